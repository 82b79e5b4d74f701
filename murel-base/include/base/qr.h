// The one renderer of QR codes. Any thread may call it.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace murel {

// An SVG document at error correction M with a quiet zone of 4 modules, or "qr_encode_failed".
[[nodiscard]] Result<std::string> qr_svg_render(std::string_view text);

}  // namespace murel
