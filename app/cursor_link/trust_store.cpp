#include "app/cursor_link/trust_store.h"

#include "base/crypto.h"
#include "base/text.h"

namespace murel {
namespace {

constexpr const char* kTrustFile = "cursor-link-trust.json";
constexpr const char* kInstanceIdFile = "desktop-instance-id";

struct TrustFile {
  uint32_t version = 0;
  std::optional<TrustedDevice> device;

  void describe(Fields& fields) {
    fields.record("TrustStore");
    fields.add("version", version);
    fields.add("device", device);
  }
};

struct BundledAppConfig {
  std::string version_name;

  void describe(Fields& fields) {
    fields.record("BundledAppConfig");
    fields.required("versionName", version_name);
  }
};

bool is_hex(std::string_view text, size_t digits) {
  return text.size() == digits && from_hex(text);
}

bool is_hyphenated_uuid(std::string_view text) {
  const std::vector<std::string_view> groups = split(text, '-');
  return groups.size() == 5 && is_hex(groups[0], 8) && is_hex(groups[1], 4) &&
         is_hex(groups[2], 4) && is_hex(groups[3], 4) && is_hex(groups[4], 12);
}

bool is_uuid(std::string_view text) {
  constexpr std::string_view kUrnPrefix = "urn:uuid:";
  if (text.starts_with(kUrnPrefix)) {
    return is_hyphenated_uuid(text.substr(kUrnPrefix.size()));
  }
  if (text.starts_with('{') && text.ends_with('}')) {
    return is_hyphenated_uuid(text.substr(1, text.size() - 2));
  }
  return is_hex(text, 32) || is_hyphenated_uuid(text);
}

}  // namespace

void TrustedDeviceView::describe(Fields& fields) {
  fields.add("deviceKey", device_key);
  fields.add("name", name);
  fields.add("appVersion", app_version);
  fields.add("lastConnectedAt", last_connected_at);
}

void TrustedDevice::describe(Fields& fields) {
  fields.record("TrustedDevice");
  fields.required("deviceKey", device_key);
  fields.required("secret", secret);
  fields.required("name", name);
  fields.add("appVersion", app_version);
  fields.required("lastConnectedAt", last_connected_at);
}

std::optional<TrustedDevice> TrustStore::Turn::load() const {
  if (!folder_) {
    return std::nullopt;
  }
  const std::string text = read_file(*folder_ / kTrustFile).value_or("");
  return from_json_text<TrustFile>(text).value_or(TrustFile()).device;
}

Result<> TrustStore::Turn::save(const std::optional<TrustedDevice>& device) const {
  if (!folder_) {
    return fail("cursor_link_no_app_data_dir");
  }
  if (const OsResult<> created = create_folders(*folder_); !created) {
    return fail("cursor_link_trust_dir: {}", created.error());
  }
  const std::string text = to_json(TrustFile{1, device}).dump_pretty();
  if (const OsResult<> written = replace_file(*folder_ / kTrustFile, text, FileAccess::owner_only);
      !written) {
    return fail("cursor_link_trust_write: {}", written.error());
  }
  return {};
}

std::optional<std::string> TrustStore::desktop_instance_id() const {
  if (!folder_) {
    return std::nullopt;
  }
  const std::lock_guard lock(mutex_);
  const Path file = *folder_ / kInstanceIdFile;
  const OsResult<std::string> stored = read_file(file);
  if (stored && is_uuid(trim(*stored))) {
    return std::string(trim(*stored));
  }
  // The phone looks for this id: a read that fails for a moment must not replace it.
  if (!stored && !stored.error().is_not_found()) {
    return std::nullopt;
  }
  const std::string id = random_uuid();
  return create_folders(*folder_) && replace_file(file, id) ? std::optional(id) : std::nullopt;
}

std::string bundled_app_version(const Folders& folders) {
  for (const Path& file : folders.shipped_file_candidates("resources/bundled-app.json")) {
    const Result<BundledAppConfig> config =
        from_json_text<BundledAppConfig>(read_file(file).value_or(""));
    if (config && !trim(config->version_name).empty()) {
      return std::string(trim(config->version_name));
    }
  }
  return "0.0.0";
}

std::string random_link_token() {
  std::string token = random_uuid();
  std::erase(token, '-');
  return token;
}

}  // namespace murel
