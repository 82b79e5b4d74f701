// What the jobs of the COM worker share.
#pragma once

#include <windows.h>
// The others need windows.h first.
#include <oleauto.h>
#include <wrl/client.h>

#include <string>
#include <string_view>

#include "base/result.h"

namespace murel {

using Microsoft::WRL::ComPtr;

// "<call> failed: 0x80004001" for a failing result.
[[nodiscard]] Result<> com_checked(HRESULT result, std::string_view call);

// An owned BSTR.
class ComText {
 public:
  ComText() = default;
  explicit ComText(std::string_view text);
  ComText(const ComText&) = delete;
  ComText& operator=(const ComText&) = delete;
  ~ComText() { SysFreeString(value_); }

  BSTR get() const { return value_; }
  // For a call to fill in; only while it is still empty.
  BSTR* out() { return &value_; }
  std::string text() const;

 private:
  BSTR value_ = nullptr;
};

}  // namespace murel
