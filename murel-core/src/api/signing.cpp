#include "core/api/signing.h"

#include <algorithm>

#include "base/crypto.h"
#include "base/text.h"

namespace murel {
namespace {

std::string_view without_trailing_slashes(std::string_view path) {
  return path.substr(0, path.find_last_not_of('/') + 1);
}

std::vector<std::string_view> segments_of(std::string_view path) {
  path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
  return split(without_trailing_slashes(path), '/');
}

bool segment_matches(std::string_view pattern, std::string_view segment) {
  return pattern == segment || (pattern.starts_with('{') && pattern.ends_with('}'));
}

int64_t millis_since_1970() { return std::max<int64_t>(0, unix_millis()); }

}  // namespace

std::vector<std::string> default_signed_paths() {
  return {"/profiles/{profileId}/runtime-token",
          "/profiles/{profileId}/runtime-config",
          "/profiles/{profileId}/runtime-package",
          "/basemaps/upload-sessions",
          "/basemaps/{baseMapId}/download-url",
          "/basemaps/{baseMapId}/thumbnail-url",
          "/driver-packages/lookup",
          "/sharing/import",
          "/feedback/logs/upload-sessions",
          "/feedback/logs"};
}

bool signed_path_matches(const std::vector<std::string>& patterns, std::string_view path) {
  const std::vector<std::string_view> segments = segments_of(path.substr(0, path.find('?')));
  return std::ranges::any_of(patterns, [&](const std::string& pattern) {
    return std::ranges::equal(segments_of(pattern), segments, segment_matches);
  });
}

std::string_view signing_base_path(std::string_view base_url) {
  constexpr std::string_view kSeparator = "://";
  const size_t scheme_end = base_url.find(kSeparator);
  if (scheme_end == std::string_view::npos) {
    return {};
  }
  const size_t start = base_url.find('/', scheme_end + kSeparator.size());
  return without_trailing_slashes(base_url.substr(std::min(start, base_url.size())));
}

std::string signing_timestamp() { return std::to_string(millis_since_1970() / 1000); }

std::string signing_nonce() {
  return fmt::format("{}-{}-{}", millis_since_1970(), to_hex(random_bytes(6)),
                     to_hex(random_bytes(6)));
}

HeaderList signing_headers(std::string_view signing_secret, const SigningInput& input) {
  const std::string body_hash = sha256_hex(bytes_of(input.body));
  // The service expects the third line, which is always empty.
  const std::string canonical_text =
      join({to_upper_ascii(input.method), input.path, "", body_hash, input.timestamp, input.nonce,
            sha256_hex(bytes_of(input.client_info))},
           "\n");
  return {{"X-Murel-Timestamp", input.timestamp},
          {"X-Murel-Nonce", input.nonce},
          {"X-Murel-Body-SHA256", body_hash},
          {"X-Murel-Signature",
           to_hex(hmac_sha256(bytes_of(signing_secret), bytes_of(canonical_text)))}};
}

}  // namespace murel
