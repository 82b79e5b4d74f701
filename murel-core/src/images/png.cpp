#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "images/decoders.h"

namespace murel {
namespace {

class PngDecoder {
 public:
  explicit PngDecoder(ByteView bytes)
      : unread_(bytes),
        png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, this, on_error, on_warning)),
        info_(png_create_info_struct(png_)) {}
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;
  ~PngDecoder() { png_destroy_read_struct(&png_, &info_, nullptr); }

  Result<RgbaImage> decode() {
    if (info_ == nullptr) {
      return fail("the PNG decoder could not be created");
    }
    MUREL_TRY(attempt([this] { read_header(); }));
    Result<RgbaImage> image =
        RgbaImage::allocate(png_get_image_width(png_, info_), png_get_image_height(png_, info_));
    MUREL_TRY(image);
    MUREL_TRY(attempt([&] { read_pixels(*image); }));
    return image;
  }

 private:
  // An error jumps back here and runs no destructors, so `step` must own nothing.
  template <class Step>
  Result<> attempt(Step step) {
    if (setjmp(png_jmpbuf(png_)) != 0) {
      return fail("{}", message_.data());
    }
    step();
    return {};
  }

  void read_header() {
    png_set_read_fn(png_, this, on_read);
    // Texts and colour profiles are not needed, and inflating them is a cost without bound.
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png_, info_);
  }

  void read_pixels(const RgbaImage& image) {
    png_set_expand(png_);
    png_set_scale_16(png_);
    png_set_gray_to_rgb(png_);
    png_set_add_alpha(png_, 255, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    if (png_get_rowbytes(png_, info_) != image.row_size()) {
      png_error(png_, "unsupported pixel format");
    }
    for (int pass = 0; pass < passes; ++pass) {
      for (size_t y = 0; y < image.height(); ++y) {
        png_read_row(png_, image.row(y), nullptr);
      }
    }
  }

  static void on_read(png_structp png, png_bytep target, size_t count) {
    ByteView& unread = static_cast<PngDecoder*>(png_get_io_ptr(png))->unread_;
    if (count > unread.size()) {
      png_error(png, "unexpected end of the PNG file");
    }
    std::copy_n(unread.begin(), count, target);
    unread = unread.subspan(count);
  }

  static void on_error(png_structp png, png_const_charp text) {
    auto& message = static_cast<PngDecoder*>(png_get_error_ptr(png))->message_;
    std::strncpy(message.data(), text, message.size() - 1);
    png_longjmp(png, 1);
  }

  static void on_warning(png_structp /*png*/, png_const_charp /*text*/) {}

  ByteView unread_;
  std::array<char, 200> message_{};
  png_structp png_;
  png_infop info_;
};

}  // namespace

Result<RgbaImage> decode_png(ByteView bytes) { return PngDecoder(bytes).decode(); }

}  // namespace murel
