#include "windows/com.h"

#include "base/log.h"
#include "base/text.h"
#include "com_apartment.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::win_com"};

}  // namespace

void run_in_com_apartment(const std::function<void()>& work) {
  const HRESULT entered = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(entered) && entered != RPC_E_CHANGED_MODE) {
    // The jobs still run, and each reports the failure of its own calls.
    kLog.error("murel-firewall-com: CoInitializeEx failed hresult={:#010x}",
               static_cast<uint32_t>(entered));
  }
  work();
  if (SUCCEEDED(entered)) {
    CoUninitialize();
  }
}

Result<> com_checked(HRESULT result, std::string_view call) {
  if (FAILED(result)) {
    return fail("{} failed: {:#010x}", call, static_cast<uint32_t>(result));
  }
  return {};
}

ComText::ComText(std::string_view text) : value_(SysAllocString(to_wide(text).c_str())) {}

std::string ComText::text() const { return from_wide({value_, SysStringLen(value_)}); }

}  // namespace murel
