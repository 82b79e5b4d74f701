// The link's lasting identity: the one trusted phone, this desktop's id and the version of the
// companion app that ships with it. Nothing is cached. Any thread may call.
#pragma once

#include <mutex>

#include "base/json_record.h"
#include "pal/folders.h"

namespace murel {

// What the page may see of the trusted phone.
struct TrustedDeviceView {
  std::string device_key;
  std::string name;
  std::string app_version;
  std::string last_connected_at;

  void describe(Fields& fields);
};

struct TrustedDevice : TrustedDeviceView {
  std::string secret;

  void describe(Fields& fields);
};

class TrustStore {
 public:
  // While one exists nobody else reads or writes the store, so a decision made on what was loaded
  // still holds when it is saved.
  class Turn {
   public:
    std::optional<TrustedDevice> load() const;
    [[nodiscard]] Result<> save(const std::optional<TrustedDevice>& device) const;

   private:
    friend class TrustStore;
    explicit Turn(const TrustStore& store) : folder_(store.folder_), lock_(store.mutex_) {}

    const std::optional<Path>& folder_;
    std::lock_guard<std::mutex> lock_;
  };

  explicit TrustStore(std::optional<Path> app_data) : folder_(std::move(app_data)) {}

  Turn take_turn() const { return Turn(*this); }
  // None also when the file is missing or does not read.
  std::optional<TrustedDevice> load() const { return take_turn().load(); }
  // Made on first use.
  std::optional<std::string> desktop_instance_id() const;

 private:
  const std::optional<Path> folder_;
  mutable std::mutex mutex_;
};

// "0.0.0" when the manifest does not tell.
std::string bundled_app_version(const Folders& folders);

// A random version-4 UUID as 32 hexadecimal digits: the form of the link's secrets and ids.
std::string random_link_token();

}  // namespace murel
