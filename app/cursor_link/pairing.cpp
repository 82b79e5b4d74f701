#include "app/cursor_link/pairing.h"

#include <algorithm>

#include "app/cursor_link/trust_store.h"
#include "base/crypto.h"
#include "base/qr.h"

namespace murel {
namespace {

std::string random_manual_code() {
  // Without the characters that a reader confuses: 0, O, 1 and I.
  constexpr std::string_view kAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
  std::string code;
  for (const uint8_t byte : random_bytes(6)) {
    code += kAlphabet[byte % kAlphabet.size()];
  }
  return code;
}

}  // namespace

void PendingPairings::add(std::string key, Instant now) {
  std::erase_if(keys_, [now](const Key& pending) { return pending.expiry <= now; });
  keys_.push_back({std::move(key), now + kPairingLifetime});
}

bool PendingPairings::is_live(std::string_view key, Instant now) const {
  return std::ranges::any_of(keys_, [&](const Key& pending) {
    return pending.expiry > now && constant_time_equal(pending.text, key);
  });
}

void PendingPairings::remove(std::string_view key) {
  std::erase_if(keys_, [&](const Key& pending) { return constant_time_equal(pending.text, key); });
}

Result<PairingInfo> PairingInfo::make(std::string host, uint16_t port) {
  PairingInfo info{.host = std::move(host),
                   .port = port,
                   .token = random_link_token(),
                   .manual_code = random_manual_code()};
  info.payload =
      fmt::format(R"({{"v":1,"host":"{}","port":{},"token":"{}"}})", info.host, port, info.token);
  const Result<std::string> svg = qr_svg_render(info.payload);
  MUREL_TRY(svg);
  info.qr_svg = *svg;
  return info;
}

void PairingInfo::describe(Fields& fields) {
  fields.add("host", host);
  fields.add("port", port);
  fields.add("token", token);
  fields.add("payload", payload);
  fields.add("qrSvg", qr_svg);
  fields.add("manualCode", manual_code);
  fields.computed("expiresInSeconds", kPairingLifetime.count());
  fields.computed("reachable", true);
}

}  // namespace murel
