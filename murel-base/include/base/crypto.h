// Hashes, and random values fit for secrets. The system's provider does the work; should it ever
// fail, the process ends rather than go on with a weak token or an unchecked file.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "base/bytes.h"

namespace murel {

enum class HashAlgorithm { md5, sha256 };

class Hasher {
 public:
  explicit Hasher(HashAlgorithm algorithm);
  ~Hasher();

  void update(ByteView bytes);
  // Ends the hasher's use.
  Bytes finish();

 private:
  struct Provider;
  std::unique_ptr<Provider> provider_;
};

Bytes sha256(ByteView bytes);
std::string sha256_hex(ByteView bytes);
Bytes hmac_sha256(ByteView key, ByteView message);

void fill_random(std::span<uint8_t> bytes);
Bytes random_bytes(size_t count);
// Version 4, hyphenated, lower case.
std::string random_uuid();

}  // namespace murel
