#include "core/api/rejected_list.h"

#include "base/bytes.h"
#include "base/text.h"

namespace murel {
namespace {

bool is_revision(std::string_view text) { return text.size() == 16 && from_hex(text); }

}  // namespace

void RejectedDeviceEntryPayload::describe(Fields& fields) {
  fields.record("RejectedDeviceEntryPayload");
  fields.required("vid", vid);
  fields.required("pid", pid);
  fields.required("reason", reason);
  fields.add("label", label).omit_if_absent();
}

void RejectedListWire::describe(Fields& fields) {
  fields.record("RejectedListWire");
  fields.add("revision", revision);
  fields.add("updatedAt", updated_at);
  fields.add("entries", entries);
  fields.add("unchanged", unchanged);
}

ApiResult<std::optional<RejectedListWire>> api_rejected_devices(ApiClient& api,
                                                                std::string_view since) {
  std::string url = api.base_url() + "/drivers/rejected-devices";
  if (is_revision(trim(since))) {
    url += fmt::format("?since={}", trim(since));
  }
  ApiResult<RejectedListWire> list =
      api_exchange(api.agent(), {.url = url, .headers = {{"Accept", "application/json"}}})
          .and_then(api_decode_reply<RejectedListWire>);
  MUREL_TRY(list);
  return list->unchanged ? std::nullopt : std::optional(std::move(*list));
}

}  // namespace murel
