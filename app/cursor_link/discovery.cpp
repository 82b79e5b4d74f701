#include "app/cursor_link/discovery.h"

#include "base/crypto.h"

namespace murel {
namespace {

constexpr size_t kMaxNonceSize = 256;

struct DiscoveryRequest {
  std::string desktop_id;
  std::string nonce;

  void describe(Fields& fields) {
    fields.required("desktopId", desktop_id);
    fields.required("nonce", nonce);
  }
};

struct DiscoveryReply {
  DiscoveryRequest request;
  uint16_t cursor_port = 0;
  uint16_t upload_port = 0;
  std::string proof;

  void describe(Fields& fields) {
    fields.add("cursorPort", cursor_port);
    fields.flatten(request);
    fields.add("proof", proof);
    fields.add("uploadPort", upload_port);
  }
};

std::optional<DiscoveryReply> unsigned_reply(PhoneLink& link, const DiscoveryRequest& request) {
  const auto record = link.record();
  if (record->route != CursorRoute::lan || !record->cursor_port || !record->upload_port) {
    return std::nullopt;
  }
  return DiscoveryReply{request, *record->cursor_port, *record->upload_port};
}

}  // namespace

void answer_discovery(PhoneLink& link, std::string_view request, const LineSource& source) {
  const Result<DiscoveryRequest> asked = from_json_text<DiscoveryRequest>(request);
  if (!asked || asked->nonce.empty() || asked->nonce.size() > kMaxNonceSize) {
    return;
  }
  std::optional<DiscoveryReply> reply = unsigned_reply(link, *asked);
  if (!reply || link.trust.desktop_instance_id() != asked->desktop_id) {
    return;
  }
  // Only the phone is owed an answer, and what strangers say spends none of the allowance that
  // lets it go. Nor is the proof made for an answer held back.
  link.reply_with(source, PhoneLink::Answering::discovery, [&]() -> std::string {
    const std::optional<TrustedDevice> phone = link.trust.load();
    if (!phone) {
      return {};
    }
    const std::string message = fmt::format("{}|{}|{}|{}", asked->desktop_id, reply->cursor_port,
                                            reply->upload_port, asked->nonce);
    reply->proof = to_hex(hmac_sha256(bytes_of(phone->secret), bytes_of(message)));
    return "MUHERE/1 " + to_json(*reply).dump();
  });
}

}  // namespace murel
