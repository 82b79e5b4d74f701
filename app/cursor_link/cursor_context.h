// Tells the phone on which display, and in which rectangle of it, the streamed cursor lives.
#pragma once

#include "app/cursor_link/phone_link.h"

namespace murel {

struct CursorContext {
  CursorContextReady identity;
  std::string topology_kind;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// Repeats the line for about two seconds; false when the phone has not confirmed it by then.
[[nodiscard]] Result<bool> send_cursor_context(PhoneLink& link, const CursorContext& context);
void handle_cursor_context_ready(PhoneLink& link, const PhoneLine& line);

}  // namespace murel
