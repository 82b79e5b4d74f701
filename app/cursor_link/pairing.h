// The short-lived keys with which a phone that is not trusted yet introduces itself.
#pragma once

#include <string>
#include <vector>

#include "base/json_record.h"
#include "base/time.h"

namespace murel {

inline constexpr std::chrono::seconds kPairingLifetime = 900s;

// Not thread-safe: it lies under the link lock.
class PendingPairings {
 public:
  void add(std::string key, Instant now);
  bool is_live(std::string_view key, Instant now) const;
  void remove(std::string_view key);
  void clear() { keys_.clear(); }

 private:
  struct Key {
    std::string text;
    Instant expiry;
  };

  // A list, not a map: a look-up must not tell by its duration how close a guess was.
  std::vector<Key> keys_;
};

struct PairingInfo {
  // With a fresh token and a fresh manual code.
  [[nodiscard]] static Result<PairingInfo> make(std::string host, uint16_t port);

  std::string host;
  uint16_t port = 0;
  std::string token;
  std::string payload;
  std::string qr_svg;
  std::string manual_code;

  void describe(Fields& fields);
};

}  // namespace murel
