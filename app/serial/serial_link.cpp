#include "app/serial/serial_link.h"

#include "app/serial/app_link_frame.h"
#include "app/serial/log.h"
#include "app/serial/port_names.h"
#include "app/serial/serial_reader.h"
#include "base/scope_exit.h"

namespace murel {
namespace {

constexpr uint32_t kBaudRate = 921'600;

auto open_failed() { return fail("serial_open_failed"); }

auto invalid_input(const char* text) {
  return fail(SerialError{SerialError::Kind::invalid_input, text});
}

}  // namespace

SerialLink::SerialLink(const std::string& port_name, SerialEnvironment& environment)
    : port_name_(port_name),
      environment_(environment),
      status_(port_name, environment.switches),
      writer_(port_name, environment.diagnostics, environment.switches, environment.owed) {}

Result<std::shared_ptr<SerialLink>> SerialLink::start(const std::string& port_name,
                                                      SerialEnvironment& environment) {
  std::shared_ptr<SerialLink> link(new SerialLink(port_name, environment));
  MUREL_TRY(link->take_port());
  if (const Result<> started = link->writer_.start(); !started) {
    kSerialLog.warn("spawn overlapped serial writer failed: {}", started.error());
    return open_failed();
  }
  link->writer_.write_owed(environment.owed.take(port_name));
  return link;
}

Result<> SerialLink::take_port() {
  OsResult<std::unique_ptr<SerialPort>> opened = environment_.open_port(port_name_, kBaudRate);
  if (!opened) {
    kSerialLog.warn("overlapped serial open failed: {} port={}", opened.error(), port_name_);
    // The player can mend this one, and needs to hear that it is not another program's hold.
    return is_port_denied(opened.error()) ? fail("serial_open_failed: permission_denied")
                                          : open_failed();
  }
  const std::shared_ptr<SerialPort> port = std::move(*opened);
  writer_.attach(port);
  port_released_ = false;
  status_.begin_reading();
  Result<Thread> reader = Thread::start("murel-serial-link", [this, port] {
    const ScopeExit ended([this] { status_.end_reading(); });
    serial_reader_run(*port, port_name_, status_);
  });
  if (reader) {
    reader_ = std::move(*reader);
  } else {
    kSerialLog.warn("spawn serial link reader failed: {}", reader.error());
    status_.end_reading();
  }
  return {};
}

void SerialLink::release_port() {
  reader_.stop_and_join();
  status_.disarm();
  writer_.detach();
  port_released_ = true;
}

void SerialLink::close() {
  const std::lock_guard lock(lifecycle_mutex_);
  closed_ = true;
  writer_.close();
  release_port();
  status_.end_subscriptions();
}

void SerialLink::suspend_for_flash() {
  const std::lock_guard lock(lifecycle_mutex_);
  release_port();
  kSerialLog.info("serial link suspended for flashing port={}", port_name_);
}

Result<> SerialLink::resume() {
  const std::lock_guard lock(lifecycle_mutex_);
  if (closed_) {
    return open_failed();
  }
  if (port_released_) {
    MUREL_TRY(take_port());
    kSerialLog.info("serial link resumed port={}", port_name_);
  }
  return {};
}

SerialResult<> SerialLink::send_report(uint8_t kind, ByteView report) {
  if (report.size() > kMaxEnvelopePayload) {
    return invalid_input("report exceeds the 255 B downlink envelope");
  }
  return writer_.post({.item_class = WriterClass::hid, .bytes = downlink_envelope(kind, report)});
}

SerialResult<> SerialLink::send_applink(ByteView frame, const CursorFrameOptions& cursor) {
  if (frame.size() > kMaxEnvelopePayload) {
    return invalid_input("applink frame exceeds the 255 B downlink envelope");
  }
  if (is_cursor_frame(frame) && status_.protocol() >= kFastCursorProtocol) {
    return writer_.post({.item_class = WriterClass::cursor,
                         .bytes = downlink_envelope(kFastCursorEnvelope, frame),
                         .replaceable = cursor.replaceable,
                         .stamp_us = cursor.stamp_us});
  }
  return writer_.send(
      {.item_class = WriterClass::reliable, .bytes = downlink_envelope(kAppLinkEnvelope, frame)});
}

SerialResult<> SerialLink::request_line(std::string_view text) {
  if (text.size() >= DownlinkBytes::kCapacity) {
    return invalid_input("command line too long");
  }
  WriterItem item{.item_class = WriterClass::control};
  item.bytes.append(bytes_of(text));
  item.bytes.append(bytes_of("\n"));
  return writer_.send(std::move(item));
}

SerialLinkState::~SerialLinkState() {
  if (current_) {
    current_->close();
  }
}

Result<std::shared_ptr<SerialLink>> SerialLinkState::open(const std::string& port_name) {
  const std::lock_guard lock(opening_mutex_);
  if (std::shared_ptr<SerialLink> link = for_port(port_name)) {
    return link;
  }
  if (reserved_port_ && is_same_port(*reserved_port_, port_name)) {
    kSerialLog.warn("serial open refused: the port is being flashed port={}", port_name);
    return open_failed();
  }
  if (const std::shared_ptr<SerialLink> old = replace(nullptr)) {
    old->close();
  }
  Result<std::shared_ptr<SerialLink>> link = SerialLink::start(port_name, environment_);
  if (link) {
    replace(*link);
  }
  return link;
}

void SerialLinkState::reserve_for_flash(const std::string& port_name) {
  const std::lock_guard lock(opening_mutex_);
  reserved_port_ = port_name;
  environment_.owed.forget(port_name);
}

void SerialLinkState::end_flash_reservation() {
  const std::lock_guard lock(opening_mutex_);
  reserved_port_.reset();
}

std::shared_ptr<SerialLink> SerialLinkState::replace(std::shared_ptr<SerialLink> link) {
  const std::lock_guard lock(slot_mutex_);
  return std::exchange(current_, std::move(link));
}

std::shared_ptr<SerialLink> SerialLinkState::current() const {
  const std::lock_guard lock(slot_mutex_);
  return current_;
}

std::shared_ptr<SerialLink> SerialLinkState::for_port(std::string_view port_name) const {
  const std::shared_ptr<SerialLink> link = current();
  return link && link->alive() && is_same_port(link->port_name(), port_name) ? link : nullptr;
}

void SerialLinkState::set_load_clamp(bool enabled) {
  environment_.switches.load_clamp = enabled;
  if (const std::shared_ptr<SerialLink> link = current(); link && !enabled) {
    link->status().release_clamp();
  }
}

}  // namespace murel
