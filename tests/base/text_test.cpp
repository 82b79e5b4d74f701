#include "base/text.h"

#include <gmock/gmock.h>

#include <cmath>

#include "base/crypto.h"
#include "base/numbers.h"
#include "base/time.h"

namespace murel::test {
namespace {

using testing::ElementsAre;

TEST(Text, SurvivesAnyBytes) {
  EXPECT_EQ(lossy_utf8("a\xE4\xB8z\xC0\xAF\xED\xA0\x80\xF0\x9F\x98\x80"), "a�z�����😀");
  EXPECT_EQ(trim("\u3000\t a b\u00A0\u2003"), "a b");
  EXPECT_EQ(trim(" \x85 "), "\x85");
  EXPECT_THAT(split_words(" a\u3000b  c "), ElementsAre("a", "b", "c"));
  EXPECT_EQ(cut_at_boundary("a中文", 6), "a中");
  EXPECT_EQ(first_characters("中文ab", 3), "中文a");
  EXPECT_EQ(from_wide(to_wide("a中😀")), "a中😀");
  EXPECT_EQ(quote("a\"\\\n\x1B"), R"("a\"\\\n\u{1b}")");
}

TEST(Numbers, ParseStrictly) {
  EXPECT_EQ(parse_integer<int32_t>("+7"), 7);
  EXPECT_EQ(parse_integer<int32_t>("-2147483648"), INT32_MIN);
  for (const char* text : {"", "+", "+-1", "7a", " 7", "2147483648", "0x1"}) {
    EXPECT_EQ(parse_integer<int32_t>(text), std::nullopt) << text;
  }
  EXPECT_EQ(parse_integer<uint16_t>("-0"), std::nullopt);
  EXPECT_EQ(parse_double("+1.5e2"), 150);
  EXPECT_EQ(parse_double("1,5"), std::nullopt);
}

TEST(Numbers, Saturate) {
  EXPECT_EQ(saturating_cast<int64_t>(1e300), INT64_MAX);
  EXPECT_EQ(saturating_cast<int32_t>(-1e300), INT32_MIN);
  EXPECT_EQ(saturating_cast<int32_t>(-1.9), -1);
  EXPECT_EQ(saturating_cast<uint8_t>(std::nan("")), 0);
  EXPECT_EQ(saturating_cast<uint8_t>(-5), 0);
  EXPECT_EQ(saturating_add(INT64_MAX - 1, 5), INT64_MAX);
  EXPECT_EQ(saturating_add(INT64_MIN + 1, -5), INT64_MIN);
  EXPECT_EQ(saturating_sub(3U, 5), 0U);
  EXPECT_EQ(deadline_after(duration_from_millis(UINT64_MAX)), kNever);
}

TEST(Bytes, TextFormsAreExact) {
  EXPECT_EQ(to_base64(bytes_of("\xFB\xFF")), "+/8=");
  EXPECT_EQ(to_base64(bytes_of("\xFB\xFF"), Base64::url_safe), "-_8");
  EXPECT_EQ(from_base64("Zm9vYg=="), (Bytes{'f', 'o', 'o', 'b'}));
  for (const char* text : {"Zm9vYg", "Zm9vYh==", "Zm9v Yg=="}) {
    EXPECT_EQ(from_base64(text), std::nullopt) << text;
  }
  EXPECT_EQ(from_hex("0aFf"), (Bytes{0x0A, 0xFF}));
  EXPECT_EQ(from_hex("+1"), std::nullopt);
}

// The vectors of RFC 1321, FIPS 180 and RFC 4231.
TEST(Crypto, MatchesThePublishedVectors) {
  Hasher md5(HashAlgorithm::md5);
  md5.update(bytes_of("a"));
  md5.update(bytes_of("bc"));
  EXPECT_EQ(to_hex(md5.finish()), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(to_hex(hmac_sha256(bytes_of("Jefe"), bytes_of("what do ya want for nothing?"))),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(to_hex(hmac_sha256({}, {})),
            "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
  EXPECT_THAT(random_uuid(), testing::MatchesRegex("........-....-4...-....-............"));
}

}  // namespace
}  // namespace murel::test
