// The service's list of USB devices that the application sets aside.
#pragma once

#include "core/api/api_client.h"

namespace murel {

struct RejectedDeviceEntryPayload {
  // As the service writes them.
  std::string vid;
  std::string pid;
  std::string reason;
  std::optional<std::string> label;

  void describe(Fields& fields);
};

struct RejectedListWire {
  std::string revision;
  std::string updated_at;
  std::vector<RejectedDeviceEntryPayload> entries;
  bool unchanged = false;

  void describe(Fields& fields);
};

// None when the service has nothing newer than the revision `since`. The request does not say who
// is asking, and no answer changes the account.
[[nodiscard]] ApiResult<std::optional<RejectedListWire>> api_rejected_devices(
    ApiClient& api, std::string_view since);

}  // namespace murel
