#include "app/lan/lan_network.h"

#include <algorithm>
#include <tuple>

#include "app/commands/command_table.h"
#include "base/log.h"
#include "base/text.h"

namespace murel {
namespace {

constexpr Logger kLanNetworkLog{"murel_lib::lan_network"};

struct PersistedSelection {
  std::string guid;

  void describe(Fields& fields) { fields.required("guid", guid); }
};

std::optional<std::string> read_selection(const Path& file) {
  const Result<PersistedSelection> selection = from_json_text<PersistedSelection>(
      read_file(file).value_or(""), RecordForms::object_or_array);
  return selection ? std::optional(selection->guid) : std::nullopt;
}

bool has_id(const LanCandidate& candidate, const std::optional<std::string>& id) {
  return id && equals_ignoring_case(candidate.interface_id, *id);
}

bool lists(const std::vector<LanCandidate>& candidates, const std::optional<std::string>& id) {
  return std::ranges::any_of(candidates,
                             [&](const LanCandidate& candidate) { return has_id(candidate, id); });
}

bool is_same_network(const LanCandidate& left, const LanCandidate& right) {
  return has_id(left, right.interface_id) && left.ipv4 == right.ipv4 &&
         left.prefix_length == right.prefix_length && left.profiles == right.profiles;
}

}  // namespace

void LanNetworkSelection::describe(Fields& fields) {
  fields.add("generation", generation);
  fields.add("selectedInterfaceId", selected_interface_id);
  fields.add("selectionReason", selection_reason);
  fields.add("requiresConfirmation", requires_confirmation);
  fields.add("candidates", candidates);
}

LanNetworkState::LanNetworkState(const std::optional<Path>& app_data, std::function<LanScan()> scan,
                                 std::function<void()> on_user_switch)
    : file_(app_data ? std::optional(*app_data / "lan-network-selection.json") : std::nullopt),
      scan_(std::move(scan)),
      on_user_switch_(std::move(on_user_switch)),
      persisted_(file_ ? read_selection(*file_) : std::nullopt) {}

LanNetworkSelection LanNetworkState::refresh() {
  std::vector<LanCandidate> found = lan_candidates(scan_());

  const std::lock_guard lock(mutex_);
  candidates_ = std::move(found);
  if (!lists(candidates_, user_selected_)) {
    user_selected_.reset();
  }
  LanNetworkSelection selection;
  LanCandidate* const choice = choose();
  if (choice != nullptr) {
    choice->recommended = true;
    selection.selected_interface_id = choice->interface_id;
    selection.selection_reason = reason_for(*choice);
    selection.requires_confirmation = !choice->is_physical();
    persist(choice->interface_id);
  }
  adopt(choice);
  selection.generation = generation_;
  selection.candidates = candidates_;
  return selection;
}

Result<LanNetworkSelection> LanNetworkState::select(const std::string& interface_id) {
  const uint64_t before = generation_;
  {
    const std::lock_guard lock(mutex_);
    if (!lists(candidates_, interface_id)) {
      return fail("unknown_interface");
    }
    user_selected_ = interface_id;
  }
  LanNetworkSelection selection = refresh();
  if (selection.generation != before) {
    on_user_switch_();
  }
  return selection;
}

std::optional<LanSelectedInterface> LanNetworkState::selected() const {
  const std::lock_guard lock(mutex_);
  return selected_;
}

LanSelectionReason LanNetworkState::reason_for(const LanCandidate& candidate) const {
  if (has_id(candidate, user_selected_)) {
    return LanSelectionReason::user_selected;
  }
  if (has_id(candidate, persisted_)) {
    return LanSelectionReason::persisted;
  }
  if (!candidate.is_physical()) {
    return LanSelectionReason::vpn_or_virtual_fallback;
  }
  if (candidate.is_default_route) {
    return LanSelectionReason::default_route;
  }
  return candidate.has_internet ? LanSelectionReason::better_metric
                                : LanSelectionReason::other_physical;
}

LanCandidate* LanNetworkState::choose() {
  const auto best = std::ranges::min_element(candidates_, {}, [this](const LanCandidate& one) {
    return std::tuple(reason_for(one), one.metric, !one.is_default_route, one.kind);
  });
  return best == candidates_.end() ? nullptr : &*best;
}

void LanNetworkState::adopt(const LanCandidate* choice) {
  const bool unchanged =
      choice != nullptr ? selected_ && is_same_network(*selected_, *choice) : !selected_;
  if (!unchanged) {
    ++generation_;
  }
  selected_.reset();
  if (choice != nullptr) {
    selected_ = LanSelectedInterface{*choice, generation_};
  }
}

void LanNetworkState::persist(const std::string& interface_id) {
  if (persisted_ == interface_id) {
    return;
  }
  persisted_ = interface_id;
  if (!file_) {
    return;
  }
  // The choice holds for this run all the same; only the next start forgets it.
  OsResult<> saved = create_folders(file_->parent_path());
  if (saved) {
    saved = replace_file(*file_, to_json(PersistedSelection{interface_id}).dump());
  }
  if (!saved) {
    kLanNetworkLog.warn("lan network selection save failed: {} path={}", saved.error(),
                        path_text(*file_));
  }
}

void register_lan_network_commands(CommandTable& commands) {
  commands.add_in_lane("lan", "lan_network_candidates", {}, &LanNetworkState::refresh);
  commands.add_in_lane("lan", "lan_network_select", {"interfaceId"}, &LanNetworkState::select);
}

}  // namespace murel
