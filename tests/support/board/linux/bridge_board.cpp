#include "tests/support/board/bridge_board.h"

#include "base/crypto.h"
#include "base/environment.h"

namespace murel::test {
namespace {

// Wine takes a COM port to be whatever the link of that name points to.
std::string claim_com_port(const Path& target, Path& link) {
  const Path devices = env_path("WINEPREFIX").value() / "dosdevices";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned number = 1000 + read_le<uint16_t>(random_bytes(2));
    link = devices / fmt::format("com{}", number);
    std::error_code taken;
    std::filesystem::create_symlink(target, link, taken);
    if (!taken) {
      return fmt::format("COM{}", number);
    }
  }
  throw std::runtime_error("no COM port could be made in " + path_text(devices));
}

}  // namespace

BridgeBoard::BridgeBoard(Firmware firmware)
    : SimulatedBoard(
          [this](ByteView bytes) {
            const std::lock_guard lock(terminal_mutex_);
            if (terminal_) {
              terminal_->write(bytes);
            }
          },
          std::move(firmware)) {
  port_ = under_wine() ? claim_com_port(folder_ / "port", link_) : path_text(folder_ / "port");
  plug_in();
}

BridgeBoard::~BridgeBoard() {
  unplug();
  ignore_error(remove_file(link_), "only Wine has a link, and one left takes one number of many");
}

void BridgeBoard::plug_in() {
  const std::lock_guard lock(terminal_mutex_);
  terminal_ = std::make_unique<PseudoTerminal>();
  std::filesystem::create_symlink(terminal_->path(), folder_ / "port");
  reader_ = Thread::start_essential("test-board", [this, &terminal = *terminal_] {
    std::array<uint8_t, 4096> buffer{};
    while (!this_thread::stop_requested()) {
      std::unique_lock reading(reading_mutex_);
      if (this_thread::wait_until(reading_changed_, reading, kNever,
                                  [this] { return !reading_stopped_; })) {
        reading.unlock();
        receive({buffer.data(), terminal.read(buffer, 10ms)});
      }
    }
  });
}

void BridgeBoard::unplug() {
  reader_.stop_and_join();
  const std::lock_guard lock(terminal_mutex_);
  ignore_error(remove_file(folder_ / "port"),
               "plugging in again fails loudly on a link that stays");
  terminal_.reset();
}

void BridgeBoard::stall(bool stalled) {
  const std::lock_guard lock(terminal_mutex_);
  terminal_->stop_flow(stalled);
}

void BridgeBoard::stop_reading(bool stopped) {
  {
    const std::lock_guard lock(reading_mutex_);
    reading_stopped_ = stopped;
  }
  reading_changed_.notify_all();
}

Json BridgeBoard::start_session(HeadlessApp& app, const std::optional<std::string>& owner) const {
  return app.ok("hid_session_start", session_start(owner));
}

Json BridgeBoard::session_start(const std::optional<std::string>& owner) const {
  const Json session =
      Json::object({{"deviceSelector", "bridge"},
                    {"devices", Json::array({"keyboard", "mouse", "touch"})},
                    {"transport", Json::object({{"kind", "serial"}, {"port", port_}})},
                    {"owner", owner}});
  return Json::object({{"args", session}});
}

void BridgeBoard::open_route(HeadlessApp& app) const {
  app.ok("connection_intent_set", args(R"({"effectiveMethod":"esp32"})"));
  app.ok("esp32_probe", Json::object({{"port", port_}}));
  if (!eventually([&] { return app.ok("esp32_route_status")["open"] == true; })) {
    throw std::runtime_error("the data route did not open");
  }
}

}  // namespace murel::test
