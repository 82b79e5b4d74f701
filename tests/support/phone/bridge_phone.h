// The companion app on a phone that is plugged into the simulated board: its lines and images pass
// through the board, and the board's touches land on its screen. It pings twice a second.
#pragma once

#include "base/queue.h"
#include "base/thread.h"
#include "tests/support/board/simulated_board.h"
#include "tests/support/phone/companion_app.h"

namespace murel::test {

class BridgePhone : public CompanionApp {
 public:
  explicit BridgePhone(SimulatedBoard& board, PhoneTraits traits = {});
  ~BridgePhone() { board_.attach_phone({}); }

  // Announces the checksum of `image`, and sends `on_the_wire` in its place when that is given.
  void send_image(ByteView image, std::string_view media_type, ByteView on_the_wire = {});

 private:
  void await_blob_ack(uint32_t chunks);

  SimulatedBoard& board_;
  uint32_t transfer_id_ = 0;
  Queue<uint32_t> blob_acks_;
  Thread pinger_;
};

}  // namespace murel::test
