// The phone link on a manual clock, with simulated phones wired straight to it: whatever one side
// sends, the other has handled by the time the call returns.
#pragma once

#include <gmock/gmock.h>

#include <list>

#include "app/cursor_link/bridge_attachment.h"
#include "tests/support/basics/manual_clock.h"
#include "tests/support/basics/recorded_events.h"
#include "tests/support/phone/companion_app.h"

namespace murel::test {

inline constexpr std::string_view kStatusEvent = "murel://cursor-link";
inline constexpr std::string_view kReportEvent = "murel://cursor-link-cal";

class WiredLanPhone final : public CompanionApp, private DatagramSender {
 public:
  WiredLanPhone(CursorLinkState& state, uint16_t port, PhoneTraits traits);

 private:
  Result<> send_to(const Endpoint& target, ByteView bytes, WhenFull when_full) override;
};

class WiredBridgePhone final : public CompanionApp, public BridgeLink {
 public:
  WiredBridgePhone(CursorLinkState& state, PhoneTraits traits);

  std::vector<uint32_t> blob_acks;
  int admissions = 0;
  BridgeAttachment attachment;

 private:
  Result<> send_line(std::string_view line) override;
  bool send_cursor_packet(const CursorPacketBytes& packet, CursorPacketRole role,
                          uint64_t sample_us) override;
  void send_blob_ack(uint32_t transfer_id, uint32_t next_index) override;
  void note_admission() override { ++admissions; }
};

// Like the real one, it takes no report once it has been stopped.
class FakeHidSession final : public TouchOutput {
 public:
  void start(std::string owner, std::function<void(ByteView)> deliver);

  bool is_running() const override { return running_; }
  bool owner_is(std::string_view owner) const override { return running_ && owner_ == owner; }
  Result<> send_touch(ByteView report) override;
  void shutdown() override { running_ = false; }

 private:
  std::string owner_;
  std::function<void(ByteView)> deliver_;
  std::atomic<bool> running_ = false;
};

class LinkFixture : public testing::Test {
 protected:
  LinkFixture();
  ~LinkFixture() override { state.shut_down(); }

  // Each at an address of its own.
  CompanionApp& stranger(PhoneTraits traits = {});
  CompanionApp& paired_phone(PhoneTraits traits = {});
  // Moves the link to the bridge, and attaches that anew.
  WiredBridgePhone& bridge_phone(PhoneTraits traits = {});

  Json status() { return to_json(link.record()->status(clock.now())); }
  std::string log() const;
  Path app_data() const { return folders.app_data().value(); }

  TempFolder folder;
  const Folders folders = folder.folders();
  ManualClock clock;
  RecordedEvents events;
  SerialDiagnostics diagnostics;
  FakeHidSession hid;
  std::optional<std::string> lan_address = "192.168.1.5";
  Queue<PhoneImage> uploads;
  std::vector<std::pair<std::optional<uint32_t>, uint32_t>> gear_changes;

 private:
  LinkLog::Console console();

  mutable std::mutex log_mutex_;
  std::string log_;
  std::list<WiredLanPhone> lan_phones_;
  std::list<WiredBridgePhone> bridge_phones_;

 protected:
  CursorLinkState state{events, clock, folders, diagnostics, hid, console()};
  PhoneLink& link = state.link;
};

}  // namespace murel::test
