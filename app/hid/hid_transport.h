// A session's link to the phone's input. One thread at a time.
#pragma once

#include "app/hid/hid_report.h"
#include "base/result.h"
#include "base/time.h"

namespace murel {

struct HidSendFailure {
  enum class Kind {
    lost,       // the device or the link is gone
    retryable,  // the same report may succeed if it is sent again
    failed,
  };

  Kind kind = Kind::failed;
  std::string message{};
};

using HidSendOutcome = Result<void, HidSendFailure>;

class HidTransport {
 public:
  virtual ~HidTransport() = default;

  [[nodiscard]] virtual HidSendOutcome send_report(const HidReport& report) = 0;
  // Builds the link anew. The phone then holds nothing that the old link had put down.
  [[nodiscard]] virtual Result<> recover() = 0;
  // Between two touch moves.
  virtual Duration min_interval() const = 0;
  // Asked while no report is sent, since a link can go without a word: a pulled board says
  // nothing until the next write.
  [[nodiscard]] virtual HidSendOutcome check_link() const { return {}; }
  // Leaves nothing held down on the phone. The last call.
  virtual void close() = 0;
};

}  // namespace murel
