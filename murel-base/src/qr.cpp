#include "base/qr.h"

#include <qrcodegen/qrcodegen.hpp>

#include "base/text.h"

namespace murel {
namespace {

using qrcodegen::QrCode;
using qrcodegen::QrSegment;

constexpr int kQuietZone = 4;

std::vector<QrSegment> segments_of(std::string_view text) {
  // makeSegments picks the densest mode, but reads only up to a NUL.
  if (contains(text, {"\0", 1})) {
    return {QrSegment::makeBytes({text.begin(), text.end()})};
  }
  return QrSegment::makeSegments(std::string(text).c_str());
}

std::string draw(const QrCode& code) {
  std::string svg = fmt::format(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {0} {0}" shape-rendering="crispEdges")"
      R"( width="100%" height="100%"><rect width="{0}" height="{0}" fill="#fff"/><g fill="#000">)",
      code.getSize() + 2 * kQuietZone);
  for (int row = 0; row < code.getSize(); ++row) {
    for (int column = 0; column < code.getSize(); ++column) {
      if (code.getModule(column, row)) {
        svg += fmt::format(R"(<rect x="{}" y="{}" width="1" height="1"/>)", column + kQuietZone,
                           row + kQuietZone);
      }
    }
  }
  return svg + "</g></svg>";
}

}  // namespace

Result<std::string> qr_svg_render(std::string_view text) {
  try {
    return draw(QrCode::encodeSegments(segments_of(text), QrCode::Ecc::MEDIUM, QrCode::MIN_VERSION,
                                       QrCode::MAX_VERSION, /*mask=*/-1, /*boostEcl=*/false));
  } catch (const std::length_error&) {
    return fail("qr_encode_failed");
  }
}

}  // namespace murel
