#include "app/device/rejected_devices.h"

#include "base/log.h"
#include "base/numbers.h"
#include "base/text.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::rejected_devices"};

constexpr Duration kFirstRefreshDelay = 5s;
constexpr Duration kPeriodicInterval = 12h;
constexpr Duration kRequestedInterval = 60s;

struct PersistedRejectedDeviceList {
  std::string fetched_at;
  std::string revision;
  std::string updated_at;
  std::vector<RejectedDeviceEntryPayload> entries;

  void describe(Fields& fields) {
    fields.record("PersistedRejectedDeviceList");
    fields.required("fetchedAt", fetched_at);
    fields.required("revision", revision);
    fields.add("updatedAt", updated_at);
    fields.add("entries", entries);
  }
};

RejectedDeviceSnapshot load(const Path& file) {
  if (!path_exists(file)) {
    return {};
  }
  const Result<PersistedRejectedDeviceList> list =
      read_file(file).map_error(&OsError::text).and_then([](const std::string& text) {
        return from_json_text<PersistedRejectedDeviceList>(text);
      });
  if (!list) {
    kLog.warn("rejected device cache load failed: {}", list.error());
    return {};
  }
  return {list->revision, list->entries};
}

OsResult<> persist(const Path& file, const RejectedListWire& list) {
  MUREL_TRY(create_folders(file.parent_path()));
  const PersistedRejectedDeviceList persisted{format_utc(), list.revision, list.updated_at,
                                              list.entries};
  return replace_file(file, to_json(persisted).dump());
}

}  // namespace

RejectedDeviceSnapshot::RejectedDeviceSnapshot(std::string revision,
                                               std::span<const RejectedDeviceEntryPayload> entries)
    : revision_(std::move(revision)) {
  for (const RejectedDeviceEntryPayload& entry : entries) {
    const std::optional<uint16_t> vid = parse_integer<uint16_t>(trim(entry.vid), 16);
    const std::optional<uint16_t> pid = parse_integer<uint16_t>(trim(entry.pid), 16);
    const std::string label(trim(entry.label.value_or("")));
    if (vid && pid) {
      entries_[{*vid, *pid}] = {entry.reason, label.empty() ? std::nullopt : std::optional(label)};
    }
  }
}

std::optional<RejectedInfo> RejectedDeviceSnapshot::lookup(uint16_t vid, uint16_t pid) const {
  const auto found = entries_.find({vid, pid});
  return found != entries_.end() ? std::optional(found->second) : std::nullopt;
}

RejectedDevicesStore::RejectedDevicesStore(Path file, Source source, Clock& clock)
    : file_(std::move(file)),
      source_(std::move(source)),
      clock_(clock),
      current_(std::make_shared<RejectedDeviceSnapshot>(load(file_))) {}

std::shared_ptr<const RejectedDeviceSnapshot> RejectedDevicesStore::snapshot() const {
  const std::lock_guard lock(mutex_);
  return current_;
}

void RejectedDevicesStore::start_refresher() {
  refresher_ = Thread::start_essential("murel-rejected", [this] {
    for (Duration pause = kFirstRefreshDelay; clock_.sleep_for(pause); pause = kPeriodicInterval) {
      fetch(Refresh::periodic);
    }
  });
}

void RejectedDevicesStore::refresh_in_background() {
  requested_.post([this] { fetch(Refresh::requested); });
}

bool RejectedDevicesStore::claim_attempt(Refresh refresh) {
  const std::lock_guard lock(mutex_);
  const Instant now = clock_.now();
  const Duration interval = refresh == Refresh::periodic ? kPeriodicInterval : kRequestedInterval;
  if (last_attempt_ && now - *last_attempt_ < interval) {
    return false;
  }
  last_attempt_ = now;
  return true;
}

void RejectedDevicesStore::fetch(Refresh refresh) {
  if (!claim_attempt(refresh)) {
    return;
  }
  const ApiResult<std::optional<RejectedListWire>> reply = source_(snapshot()->revision());
  if (!reply) {
    const ApiError& error = reply.error();
    kLog.warn("rejected device list refresh failed: api error [{}]{}", error.code,
              error.status ? fmt::format(" (status {})", *error.status) : "");
    return;
  }
  if (const std::optional<RejectedListWire>& list = *reply) {
    if (const OsResult<> kept = persist(file_, *list); !kept) {
      kLog.warn("rejected device cache persist failed: {}", kept.error());
    }
    auto fresh = std::make_shared<RejectedDeviceSnapshot>(list->revision, list->entries);
    const std::lock_guard lock(mutex_);
    current_ = std::move(fresh);
  }
}

}  // namespace murel
