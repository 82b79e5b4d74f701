// The cloud's list of USB devices that look like phones and are none, kept in a file between runs.
// Any thread may use the store.
#pragma once

#include <map>

#include "base/files.h"
#include "base/task_pool.h"
#include "core/api/rejected_list.h"

namespace murel {

struct RejectedInfo {
  std::string reason{};
  std::optional<std::string> label{};

  void describe(Fields& fields) {
    fields.add("reason", reason);
    fields.add("label", label).omit_if_absent();
  }
};

class RejectedDeviceSnapshot {
 public:
  RejectedDeviceSnapshot() = default;
  // Entries whose ids cannot be read are left out.
  RejectedDeviceSnapshot(std::string revision, std::span<const RejectedDeviceEntryPayload> entries);

  const std::string& revision() const { return revision_; }
  std::optional<RejectedInfo> lookup(uint16_t vid, uint16_t pid) const;

 private:
  std::string revision_;
  std::map<std::pair<uint16_t, uint16_t>, RejectedInfo> entries_;
};

class RejectedDevicesStore {
 public:
  // Asks for what is newer than a revision; answers none when nothing is.
  using Source = std::function<ApiResult<std::optional<RejectedListWire>>(std::string_view since)>;
  enum class Refresh { periodic, requested };

  // Reads the file; one that is missing or damaged gives an empty list.
  RejectedDevicesStore(Path file, Source source, Clock& clock = real_clock());

  std::shared_ptr<const RejectedDeviceSnapshot> snapshot() const;

  void start_refresher();
  // Returns at once.
  void refresh_in_background();
  // Does nothing too soon after the last attempt, whatever came of that.
  void fetch(Refresh refresh);

 private:
  bool claim_attempt(Refresh refresh);

  const Path file_;
  const Source source_;
  Clock& clock_;
  mutable std::mutex mutex_;
  std::shared_ptr<const RejectedDeviceSnapshot> current_;
  std::optional<Instant> last_attempt_;
  TaskPool requested_{"murel-rejected", 1};
  Thread refresher_;
};

}  // namespace murel
