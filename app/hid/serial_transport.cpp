#include "app/hid/serial_transport.h"

#include "app/hid/held_contacts.h"
#include "app/hid/log.h"

namespace murel {
namespace {

constexpr Duration kReleaseWait = 200ms;

// In as few items as hold them, so that the lifts of ten contacts and two releases go in one.
std::vector<DownlinkBytes> in_items(const std::vector<HidReport>& reports) {
  std::vector<DownlinkBytes> items(1);
  for (const HidReport& report : reports) {
    if (!items.back().has_room_for_envelope(report.bytes().size())) {
      items.emplace_back();
    }
    items.back().append_envelope(static_cast<uint8_t>(report.kind()), report.bytes());
  }
  return items;
}

HidSendFailure write_failed(const SerialError& error) {
  const bool lost = error.kind == SerialError::Kind::not_connected;
  return {lost ? HidSendFailure::Kind::lost : HidSendFailure::Kind::failed,
          "serial write: " + error.text};
}

// Its reader ended, or it was closed.
HidSendFailure link_lost() { return {HidSendFailure::Kind::lost, "serial link lost"}; }

class SerialHidTransport final : public HidTransport {
 public:
  explicit SerialHidTransport(std::shared_ptr<SerialLink> link) : link_(std::move(link)) {}

  HidSendOutcome send_report(const HidReport& report) override {
    // The writer may still take reports after the reader has given the board up.
    if (!link_->status().reading()) {
      return fail(link_lost());
    }
    const auto queued = link_->send_report(static_cast<uint8_t>(report.kind()), report.bytes());
    if (!queued) {
      return fail(write_failed(queued.error()));
    }
    held_.note(report);
    return {};
  }

  // A write fails on the writer's thread, and the next report would hear of it; told here, as it
  // would be then.
  HidSendOutcome check_link() const override {
    if (const std::optional<SerialError> failure = link_->writer().stopping_error()) {
      return fail(write_failed(*failure));
    }
    if (!link_->alive()) {
      return fail(link_lost());
    }
    return {};
  }

  Result<> recover() override { return fail("recover_unsupported"); }

  Duration min_interval() const override { return Duration(1s) / link_->status().touch_move_hz(); }

  // The bridge knows nothing of sessions: it stays on the phone's bus with whatever it was last
  // told. The wait also covers lifts that are still queued, since the port may be closed next.
  void close() override {
    const auto sent =
        link_->writer().finish_reports(in_items(held_.releases()), deadline_after(kReleaseWait));
    if (!sent) {
      kHidLog.warn("last reports not confirmed: {}", sent.error().text);
    }
  }

 private:
  const std::shared_ptr<SerialLink> link_;
  HeldInput held_;
};

}  // namespace

std::unique_ptr<HidTransport> hid_transport_over_serial(std::shared_ptr<SerialLink> link) {
  return std::make_unique<SerialHidTransport>(std::move(link));
}

}  // namespace murel
