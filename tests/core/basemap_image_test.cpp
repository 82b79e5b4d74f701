#include "core/api/basemap_image.h"

#include <gmock/gmock.h>

#include <random>

#include "base/crypto.h"
#include "tests/support/basics/basics.h"
#include "tests/support/cloud/pictures.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

ApiResult<BaseMapCheck> inspect(std::string_view bytes, std::string_view name,
                                std::string_view source = "inbox") {
  return basemap_image_inspect(bytes_of(bytes), name, source);
}

std::string from_digits(std::string_view hex) {
  return std::string(text_of(from_hex(hex).value()));
}

std::string noisy_jpeg(uint32_t side = 64) {
  const RgbaImage image = must(RgbaImage::allocate(side, side));
  std::minstd_rand random;
  Bytes noise(image.row_size() + 4096);
  std::ranges::generate(noise, [&] { return static_cast<uint8_t>(random() >> 8); });
  for (size_t y = 0; y < side; ++y) {
    std::copy_n(&noise[random() % 4096], image.row_size(), image.row(y));
  }
  return std::string(text_of(must(encode_jpeg(image, 90))));
}

TEST(BaseMapImage, EveryKindOfPictureDecodesToItsColour) {
  for (const auto& [kind, file, colour] : std::vector<std::tuple<const char*, std::string, Rgba>>{
           {"PNG", png_picture(2, 2, {1, 2, 3, 4}), {1, 2, 3, 4}},
           {"WebP", webp_picture(2, 2, {1, 2, 3, 4}), {1, 2, 3, 4}},
           {"interlaced 16-bit grey PNG",
            from_digits("89504e470d0a1a0a0000000d4948445200000002000000021000000001704abe2d0000000f"
                        "49444154789c6368686000a3860600150b0401ff3cdf2f0000000049454e44ae426082"),
            {128, 128, 128, 255}},
           {"PNG with a translucent palette",
            from_digits("89504e470d0a1a0a0000000d494844520000000100000001010300000025db56ca00000003"
                        "504c54450102030d8764d50000000174524e5304478b1c7f0000000a49444154789c636000"
                        "000002000148afa4710000000049454e44ae426082"),
            {1, 2, 3, 4}},
           {"animated WebP",
            from_digits("524946465400000057454250565038580a00000002000000000000000000414e494d060000"
                        "00000000000000414e4d4628000000000000000000000000000000640000005650384c0f00"
                        "00002f000000000710fd8ffe0722a2ff0100"),
            {255, 0, 0, 255}}}) {
    EXPECT_THAT(must(decode_image(bytes_of(file))).bytes().last(4),
                testing::ElementsAreArray(colour))
        << kind;
  }
}

TEST(BaseMapImage, IsFlattenedOntoWhiteAndReencodedUnderACleanName) {
  RgbaImage translucent = must(decode_image(bytes_of(png_picture(1, 1, {0, 255, 100, 128}))));
  translucent.flatten_onto_white();
  EXPECT_THAT(translucent.bytes(), ElementsAre(127, 255, 177, 255));

  const BaseMapCheck check =
      must(inspect(png_picture(16, 8, {0, 0, 0, 0}), "a.png", "guide_generated"));
  EXPECT_EQ(detect_image_format(check.bytes), ImageFormat::jpeg);
  EXPECT_EQ(check.sha256, sha256_hex(check.bytes));
  EXPECT_THAT(must(decode_image(check.bytes)).bytes(), testing::Each(255));

  for (const auto& [given, sent] : {std::pair(" a/b\\ c .JPEG", "c.jpg"),
                                    {"shot.final.webp", "shot.final.jpg"},
                                    {".png", "basemap.jpg"}}) {
    EXPECT_EQ(must(inspect(noisy_jpeg(), given)).file_name, sent);
  }
}

TEST(BaseMapImage, QualityGivesWayUntilThePictureFits) {
  constexpr size_t kLimit = 8 * 1024 * 1024;
  const std::string large = noisy_jpeg(3800);
  ASSERT_GT(must(encode_jpeg(must(decode_image(bytes_of(large))), 82)).size(), kLimit);
  EXPECT_LE(must(inspect(large, "a.jpg")).bytes.size(), kLimit);
}

TEST(BaseMapImage, AGuidesWebpGoesOutAsItCameUpToTheLimit) {
  std::string webp = webp_picture();
  webp.resize(8 * 1024 * 1024);
  const BaseMapCheck check = must(inspect(webp, " g.WebP", "guide_generated"));
  EXPECT_TRUE(text_of(check.bytes) == webp);
  EXPECT_EQ(check.file_name, " g.WebP");
  EXPECT_EQ(check.content_type, "image/webp");
  EXPECT_EQ(error_of(inspect(webp + '\0', "g.webp", "guide_generated")).code, "basemap_too_large");
  EXPECT_EQ(must(inspect(webp + '\0', "g.webp")).content_type, "image/jpeg");
}

TEST(BaseMapImage, RefusesWhatItCannotRead) {
  EXPECT_EQ(error_of(inspect("", "a.gif")).code, "basemap_empty_file");
  for (const char* const name : {"a.gif", "a.png ", "png", "a.", "my.png\\photo"}) {
    EXPECT_EQ(error_of(inspect(png_picture(), name)).code, "basemap_unsupported_type") << name;
  }
  const auto first_half = [](const std::string& file) { return file.substr(0, file.size() / 2); };
  for (const std::string& file :
       {std::string("GIF89a"), first_half(noisy_jpeg()), first_half(noisy_jpeg()) + "\xFF\xD9",
        first_half(png_picture()), first_half(webp_picture()), png_picture(65'536, 1)}) {
    EXPECT_EQ(error_of(inspect(file, "a.jpg")).code, "basemap_unreadable_image");
  }
}

TEST(BaseMapImage, RefusesAHugePictureByItsHeader) {
  std::string jpeg = noisy_jpeg();
  jpeg.replace(jpeg.find("\xFF\xC0") + 5, 4, "\xF0\xF0\xF0\xF0");
  for (const std::string& file :
       {jpeg, from_digits("89504e470d0a1a0a0000000d4948445200002d4200002d420100000000284da7c9000000"
                          "0849444154789c030000000001480689d20000000049454e44ae426082")}) {
    EXPECT_THAT(error_of(inspect(file, "a.png")).developer_message.value(),
                HasSubstr("needs more than 512 MiB"));
  }
}

}  // namespace
}  // namespace murel::test
