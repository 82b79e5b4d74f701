#include "core/api/signing.h"

#include <gmock/gmock.h>

#include "base/text.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::Pair;

// The expected values were computed with another language's HMAC and SHA-256.
TEST(Signing, MatchesIndependentVectors) {
  SigningInput input{"post",       "/api/v1/feedback/logs?x=%20",
                     R"({"a":1})", "e30",
                     "1700000000", "1700000000123-0123456789ab-ba9876543210"};
  EXPECT_THAT(
      signing_headers("key", input),
      ElementsAre(Pair("X-Murel-Timestamp", input.timestamp), Pair("X-Murel-Nonce", input.nonce),
                  Pair("X-Murel-Body-SHA256",
                       "015abd7f5cc57a2dd94b7590f04ad8084273905ee33ec5cebeae62276a97f862"),
                  Pair("X-Murel-Signature",
                       "3173ae159a03072b984f2157918ed3475fa7703f3512e27f1c09358728c5bd00")));
  input = {"GET", "/profiles", "", "e30", input.timestamp, input.nonce};
  EXPECT_EQ(signing_headers(std::string(100, 'k'), input).back().second,
            "adaf12083163c395c5b2767be347aa98b03e5a41f05d9d51fba93dbd3a47d45d");

  const std::string nonce = signing_nonce();
  EXPECT_THAT(split(nonce, '-'),
              ElementsAre(testing::SizeIs(13), testing::SizeIs(12), testing::SizeIs(12)));
}

TEST(Signing, PathsMatchSegmentBySegment) {
  for (const auto& [path, matches] : {std::pair("/profiles/7/runtime-config?a=/b", true),
                                      {"//profiles/7/runtime-config/", true},
                                      {"/profiles//runtime-config", true},
                                      {"/profiles/7/runtime-config/x", false},
                                      {"/Profiles/7/runtime-config", false},
                                      {"/profiles/7", false},
                                      {"/", false}}) {
    EXPECT_EQ(signed_path_matches(default_signed_paths(), path), matches) << path;
  }
  for (const auto& [url, base_path] : {std::pair("https://h/api/v1//", "/api/v1"),
                                       {"https://h", ""},
                                       {"https://h/", ""},
                                       {"h/api", ""}}) {
    EXPECT_EQ(signing_base_path(url), base_path);
  }
}

}  // namespace
}  // namespace murel::test
