#include "app/cursor_link/bridge_attachment.h"

#include "base/overloaded.h"
#include "base/text.h"

namespace murel {
namespace {

struct UsbBlobProgress {
  std::string_view phase;
  size_t received = 0;
  size_t total = 0;
  std::string_view code;

  void describe(Fields& fields) {
    fields.add("phase", phase);
    fields.computed("kind", name_of(CursorRoute::esp32_usb));
    fields.add("received", received);
    fields.add("total", total);
    fields.add("code", code).omit_if(code.empty());
  }
};

void emit_progress(PhoneLink& link, const UsbBlobProgress& progress) {
  link.events.emit("murel://usb-blob", to_json(progress));
}

std::string file_name_for(std::string_view media_type) {
  if (media_type == "image/png") {
    return "murel-usb.png";
  }
  return media_type == "image/webp" ? "murel-usb.webp" : "murel-usb.jpg";
}

}  // namespace

BridgeAttachment::BridgeAttachment(CursorLinkState& state, std::shared_ptr<BridgeLink> bridge)
    : state_(state), link_(state.link), bridge_(std::move(bridge)) {
  // The one it replaces is released after the lock.
  std::shared_ptr<BridgeLink> replaced = bridge_;
  link_.record()->bridge_link.swap(replaced);
}

void BridgeAttachment::on_message(const AppLinkMessage& message) {
  if (!is_current()) {
    return;
  }
  if (const auto* const text = std::get_if<app_link::Text>(&message)) {
    state_.handle_line(trim(lossy_utf8(text->bytes)), LineSource(bridge_));
  } else if (takes_blobs()) {
    finish(blobs_.receive(message, link_.clock.now()));
  }
}

void BridgeAttachment::on_idle() {
  if (is_current()) {
    finish(blobs_.check_stall(link_.clock.now()));
    // The LAN socket's thread does this too, but the socket may have failed to start.
    link_.check_path_timeouts();
  }
}

bool BridgeAttachment::is_current() const { return link_.record()->bridge_link == bridge_; }

bool BridgeAttachment::takes_blobs() const {
  const auto record = link_.record();
  return record->peer && record->peer->sends_blobs;
}

void BridgeAttachment::finish(BlobReceiver::Outcome outcome) {
  std::visit(
      Overloaded{
          [](BlobReceiver::Ignored) {},
          [&](BlobReceiver::Acknowledge ack) { bridge_->send_blob_ack(ack.id, ack.next_index); },
          [&](BlobReceiver::Progress progress) {
            emit_progress(link_, {"progress", progress.received, progress.total});
          },
          [&](BlobReceiver::Complete& image) { deliver(std::move(image)); },
          [&](BlobReceiver::Abandoned failure) {
            link_.log.phone("usb image failed: {}", failure.code);
            emit_progress(link_, {.phase = "error", .code = failure.code});
          },
      },
      outcome);
}

void BridgeAttachment::deliver(BlobReceiver::Complete image) {
  emit_progress(link_, {"received", image.data.size(), image.data.size()});
  link_.log.phone("usb image received ({} B, {})", image.data.size(), image.name);
  state_.upload_in_background({std::move(image.data), file_name_for(image.name)});
}

}  // namespace murel
