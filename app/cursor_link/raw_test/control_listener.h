// Lets a local tool drive a running raw-touch test: one line in and one line of JSON out for each
// connection, on loopback only. It cannot begin a test.
#pragma once

#include "app/cursor_link/raw_test/raw_test.h"
#include "base/thread.h"

namespace murel {

inline constexpr uint16_t kRawTestControlPort = 8424;

class RawTestControl {
 public:
  RawTestControl(RawTest& test, LinkLog& log) : test_(test), log_(log) {}

  // Answers the port.
  [[nodiscard]] Result<uint16_t> start(uint16_t port);
  void stop() { thread_.stop_and_join(); }

 private:
  void accept_loop(TcpListener& listener);
  void serve(TcpStream& client);
  Result<> run(std::string_view request);

  RawTest& test_;
  LinkLog& log_;
  Thread thread_;
};

}  // namespace murel
