#include "host/page.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "base/bytes.h"
#include "base/json.h"

namespace murel {
namespace {

std::optional<std::string> decompress(ByteView compressed) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  const uint8_t* input = compressed.data();
  size_t input_left = compressed.size();
  std::string text;
  BrotliDecoderResult state = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (decoder && state == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t no_room = 0;
    state = BrotliDecoderDecompressStream(decoder.get(), &input_left, &input, &no_room, nullptr,
                                          nullptr);
    size_t size = 0;
    const uint8_t* const output = BrotliDecoderTakeOutput(decoder.get(), &size);
    text += text_of({output, size});
  }
  return state == BROTLI_DECODER_RESULT_SUCCESS ? std::optional(std::move(text)) : std::nullopt;
}

const char* content_type_of(std::string_view name) {
  return name.ends_with(".html")  ? "text/html; charset=utf-8"
         : name.ends_with(".js")  ? "text/javascript; charset=utf-8"
         : name.ends_with(".css") ? "text/css; charset=utf-8"
                                  : "application/octet-stream";
}

}  // namespace

Page::Page(std::string origin, std::vector<PageFile> files)
    : origin_(std::move(origin)), files_(std::move(files)) {}

bool Page::owns(std::string_view url) const { return url.starts_with(origin_ + '/'); }

PageResponse Page::serve(std::string_view url) const {
  if (!owns(url)) {
    return {};
  }
  const std::string_view name = url.substr(0, url.find_first_of("?#")).substr(origin_.size() + 1);
  const auto file = std::ranges::find(files_, name, &PageFile::name);
  if (file == files_.end()) {
    return {};
  }
  std::optional<std::string> body = decompress(bytes_of(file->brotli_bytes));
  if (!body) {
    return {.status = 500};
  }
  return {200, content_type_of(name), std::move(*body)};
}

std::string Page::bridge_script(std::string_view window_label, std::string_view post_function) {
  return fmt::format("window.murelHost = Object.freeze({{label: {}, post: (text) => {}(text)}});",
                     Json(window_label).dump(), post_function);
}

std::string Page::delivery_script(std::string_view message) {
  // As a text for the page to parse: written as an object, a key "__proto__" would not stay a key.
  return fmt::format("void window.dispatchEvent(new CustomEvent('murel-message', {{detail: {}}}));",
                     Json(message).dump());
}

}  // namespace murel
