// Chooses the interface whose address the phone is shown, and remembers the choice across runs.
// Any thread may call it; a refresh waits for the system.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "app/lan/lan_candidate.h"
#include "base/files.h"

namespace murel {

class CommandTable;

// In the order of preference.
enum class LanSelectionReason {
  user_selected,
  persisted,
  default_route,
  better_metric,
  other_physical,
  vpn_or_virtual_fallback,
  none,
};
constexpr auto enum_names(LanSelectionReason) {
  return names("user_selected", "persisted", "default_route", "better_metric", "other_physical",
               "vpn_or_virtual_fallback", "none");
}

struct LanNetworkSelection {
  uint64_t generation = 0;
  std::optional<std::string> selected_interface_id;
  LanSelectionReason selection_reason = LanSelectionReason::none;
  bool requires_confirmation = false;
  std::vector<LanCandidate> candidates;

  void describe(Fields& fields);
};

struct LanSelectedInterface : LanCandidate {
  // Of the refresh that chose it.
  uint64_t generation = 0;
};

class LanNetworkState {
 public:
  // `on_user_switch` drops what was issued for the old address, once the user has picked another.
  LanNetworkState(const std::optional<Path>& app_data, std::function<LanScan()> scan,
                  std::function<void()> on_user_switch);

  LanNetworkSelection refresh();
  // Among the candidates of the latest refresh.
  [[nodiscard]] Result<LanNetworkSelection> select(const std::string& interface_id);

  // As of the latest refresh.
  std::optional<LanSelectedInterface> selected() const;
  // Goes up whenever the chosen interface, its address or its profiles change.
  uint64_t generation() const { return generation_; }

 private:
  LanSelectionReason reason_for(const LanCandidate& candidate) const;
  LanCandidate* choose();
  void adopt(const LanCandidate* choice);
  void persist(const std::string& interface_id);

  const std::optional<Path> file_;
  const std::function<LanScan()> scan_;
  const std::function<void()> on_user_switch_;

  mutable std::mutex mutex_;
  std::vector<LanCandidate> candidates_;
  std::optional<std::string> user_selected_;
  std::optional<std::string> persisted_;
  std::optional<LanSelectedInterface> selected_;
  std::atomic<uint64_t> generation_ = 1;
};

void register_lan_network_commands(CommandTable& commands);

}  // namespace murel
