// Puts together an image that the phone sends through the bridge in numbered chunks. It does no
// input or output: each message yields what should happen next. One thread at a time.
#pragma once

#include "app/app_link/app_link_message.h"

namespace murel {

inline constexpr uint32_t kMaxBlobSize = 2 * 1024 * 1024;

class BlobReceiver {
 public:
  struct Ignored {};
  struct Acknowledge {
    uint32_t id;
    uint32_t next_index;
  };
  struct Progress {
    uint32_t received;
    uint32_t total;
  };
  struct Complete {
    Bytes data;
    std::string name;
  };
  struct Abandoned {
    std::string_view code;
  };
  using Outcome = std::variant<Ignored, Acknowledge, Progress, Complete, Abandoned>;

  // A begin takes the place of a transfer in progress; what is no blob message is ignored.
  Outcome receive(const AppLinkMessage& message, Instant now);
  Outcome check_stall(Instant now);

 private:
  struct Transfer {
    app_link::BlobBegin announced;
    Instant last_chunk_at;
    Bytes data{};
    uint32_t chunks = 0;
  };

  Outcome begin(const app_link::BlobBegin& announced, Instant now);
  Outcome take(const app_link::BlobChunk& chunk, Instant now);
  Outcome end(uint32_t id);
  Abandoned abandon(std::string_view code);

  std::optional<Transfer> transfer_;
};

}  // namespace murel
