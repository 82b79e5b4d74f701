#include "app/cursor_link/cursor_context.h"

#include "app/cursor_link/word_reader.h"

namespace murel {

Result<bool> send_cursor_context(PhoneLink& link, const CursorContext& context) {
  const Result<LineSource> target = link.active_target();
  MUREL_TRY(target);
  const CursorContextReady& identity = context.identity;
  const std::string line =
      fmt::format("CURSOR_CONTEXT {} {} {} {} {:.2f} {:.2f} {:.2f} {:.2f} content_v1",
                  identity.epoch, identity.generation, context.topology_kind, identity.display_id,
                  context.x, context.y, context.width, context.height);
  link.record()->context_ready.reset();
  link.log.desktop("tx {}", line);

  for (const Duration limit : {120ms, 200ms, 320ms, 500ms, 800ms}) {
    ignore_error(target->send_line(line), "a lost line is sent again, until the tries run out");
    if (link.wait_for(limit,
                      [&](LinkRecord& record) { return record.context_ready == identity; })) {
      return true;
    }
  }
  link.log.desktop("CURSOR_CONTEXT epoch={} generation={} no READY", identity.epoch,
                   identity.generation);
  return false;
}

void handle_cursor_context_ready(PhoneLink& link, const PhoneLine& line) {
  CursorContextReady ready;
  if (!link.source_is_peer(line.source) ||
      !read_first_words(fmt::format("{} {}", line.argument, line.rest), ready.epoch,
                        ready.generation, ready.display_id)) {
    return;
  }
  link.log.heard("rx CURSOR_CONTEXT_READY epoch={} generation={} displayId={}", ready.epoch,
                 ready.generation, ready.display_id);
  link.record()->context_ready = ready;
  link.notify_waiters();
}

}  // namespace murel
