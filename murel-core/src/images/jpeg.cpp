#include <csetjmp>
#include <cstdio>
// These need <cstdio> first, and the second needs the first.
#include <jpeglib.h>
//
#include <jerror.h>

#include <array>

#include "base/scope_exit.h"
#include "images/decoders.h"

namespace murel {
namespace {

// Each scan is a pass over all pixels, and costs the file only a few bytes.
constexpr int kMaxScans = 500;

// The library's own handler for errors ends the process; this one jumps back into attempt().
class ErrorTrap : public jpeg_error_mgr {
 public:
  ErrorTrap() {
    jpeg_std_error(this);
    error_exit = leave;
    emit_message = on_message;
  }

  // The jump runs no destructors, so `step` must own nothing.
  template <class Step>
  Result<> attempt(Step step) {
    if (setjmp(resume_) != 0) {
      return fail("{}", message_.data());
    }
    step();
    return {};
  }

 private:
  [[noreturn]] static void leave(j_common_ptr codec) {
    auto* const trap = static_cast<ErrorTrap*>(codec->err);
    trap->format_message(codec, trap->message_.data());
    std::longjmp(trap->resume_, 1);
  }

  // Of missing or damaged data the library only warns, and fills in grey.
  static void on_message(j_common_ptr codec, int /*level*/) {
    const int code = codec->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE ||
        code == JWRN_MUST_RESYNC) {
      leave(codec);
    }
  }

  std::jmp_buf resume_{};
  std::array<char, JMSG_LENGTH_MAX> message_{};
};

void limit_scans(j_common_ptr codec) {
  if (const int scan = reinterpret_cast<j_decompress_ptr>(codec)->input_scan_number;
      scan > kMaxScans) {
    ERREXIT1(codec, JERR_BAD_SCAN_SCRIPT, scan);
  }
}

// JPEG files hold their inks inverted.
void convert_from_cmyk(const RgbaImage& image) {
  const std::span<uint8_t> all = image.bytes();
  for (size_t at = 0; at < all.size(); at += RgbaImage::kPixelSize) {
    for (uint8_t& channel : all.subspan(at, 3)) {
      channel = static_cast<uint8_t>(channel * all[at + 3] / 255);
    }
    all[at + 3] = 255;
  }
}

// Collects the encoder's output. The library's own collector loses its buffer on an error.
struct Output : jpeg_destination_mgr {
  Output() : jpeg_destination_mgr() {
    init_destination = [](j_compress_ptr encoder) { of(encoder).take(0); };
    empty_output_buffer = [](j_compress_ptr encoder) -> boolean {
      of(encoder).take(of(encoder).block.size());
      return TRUE;
    };
    term_destination = [](j_compress_ptr encoder) {
      of(encoder).take(of(encoder).block.size() - encoder->dest->free_in_buffer);
    };
  }

  static Output& of(j_compress_ptr encoder) { return *static_cast<Output*>(encoder->dest); }

  void take(size_t count) {
    append(bytes, ByteView(block).first(count));
    next_output_byte = block.data();
    free_in_buffer = block.size();
  }

  std::array<uint8_t, 16384> block{};
  Bytes bytes;
};

}  // namespace

Result<RgbaImage> decode_jpeg(ByteView bytes) {
  ErrorTrap trap;
  jpeg_progress_mgr progress{.progress_monitor = limit_scans};
  jpeg_decompress_struct decoder{.err = &trap};
  const ScopeExit release([&] { jpeg_destroy_decompress(&decoder); });
  MUREL_TRY(trap.attempt([&] {
    jpeg_create_decompress(&decoder);
    decoder.progress = &progress;
    jpeg_mem_src(&decoder, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&decoder, TRUE);
  }));

  Result<RgbaImage> image = RgbaImage::allocate(decoder.image_width, decoder.image_height);
  MUREL_TRY(image);
  const bool is_cmyk = decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK;
  decoder.out_color_space = is_cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  MUREL_TRY(trap.attempt([&] {
    jpeg_start_decompress(&decoder);
    while (decoder.output_scanline < decoder.output_height) {
      JSAMPROW row = image->row(decoder.output_scanline);
      jpeg_read_scanlines(&decoder, &row, 1);
    }
  }));
  if (is_cmyk) {
    convert_from_cmyk(*image);
  }
  return image;
}

Result<Bytes> encode_jpeg(const RgbaImage& image, int quality) {
  ErrorTrap trap;
  Output output;
  jpeg_compress_struct encoder{.err = &trap};
  const ScopeExit release([&] { jpeg_destroy_compress(&encoder); });
  MUREL_TRY(trap.attempt([&] {
    jpeg_create_compress(&encoder);
    encoder.dest = &output;
    encoder.image_width = image.width();
    encoder.image_height = image.height();
    encoder.input_components = RgbaImage::kPixelSize;
    encoder.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, quality, TRUE);
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height) {
      JSAMPROW row = image.row(encoder.next_scanline);
      jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
  }));
  return std::move(output.bytes);
}

}  // namespace murel
