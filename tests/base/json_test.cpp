#include <gmock/gmock.h>

#include <cmath>

#include "base/json_record.h"
#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

enum class Side { left, right };
constexpr auto enum_names(Side) { return names("Left", "Right"); }

struct Sample {
  std::string id;
  uint32_t count = 7;
  double scale = 1.5;
  std::optional<Side> side;
  std::vector<int8_t> steps;

  void describe(Fields& fields) {
    fields.record("Sample");
    fields.required("id", id);
    fields.add("count", count);
    fields.add("scale", scale);
    fields.add("side", side).omit_if_absent();
    fields.add("steps", steps);
  }
};

struct Carrier {
  Sample sample;
  Json others;

  void describe(Fields& fields) {
    fields.computed("version", 2);
    fields.flatten(sample);
    fields.extras(others);
  }
};

std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Json, RefusesAllButExactlyOneValidValue) {
  using namespace std::string_view_literals;
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}\0x"sv, "trailing characters at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"[1,\n 2,]", "invalid JSON at line 2 column 4"},
      {"\"secret\xFF\"", "invalid JSON at line 1 column 8"},
      {"1e999", "number out of range at line 1 column 5"},
  };
  for (const auto& [text, error] : cases) {
    EXPECT_EQ(error_of(Json::parse(text)), error);
  }
}

TEST(Json, DepthCountsOnlyForWhatIsRead) {
  EXPECT_TRUE(Json::parse(nested(127)));
  EXPECT_EQ(error_of(Json::parse(nested(128))), "recursion limit exceeded");

  const std::string deep = R"({"junk":)" + nested(100'000) + R"(,"id":"a"})";
  EXPECT_EQ(must(from_json_text<Sample>(deep)).id, "a");
  EXPECT_EQ(error_of(from_json_text<Carrier>(deep)), "recursion limit exceeded");
}

TEST(Json, WritesFreeFormObjectsInByteOrderAndAlwaysValidText) {
  Json value = json(R"({"b":1,"a":{"z":-2,"Z":18446744073709551615},"b":3.0})");
  value.set("aa", "\"\\\n\x01\xFF\xE4\xB8\xAD");
  EXPECT_EQ(value.dump(),
            R"({"a":{"Z":18446744073709551615,"z":-2},"aa":"\"\\\n\u0001�中","b":3.0})");
  EXPECT_EQ(Json::array({12.0, 0.1, 1e21, 1.5e-7, -0.0, NAN, INFINITY, to_json(0.95F)}).dump(),
            "[12.0,0.1,1e21,1.5e-7,-0.0,null,null,0.95]");
}

TEST(JsonRecord, SaysWhyAValueDoesNotFit) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({})", "missing field `id`"},
      {R"({"id":"a","id":"b"})", "duplicate field `id`"},
      {R"({"id":null})", "invalid type: null, expected a string"},
      {R"({"id":"a","count":3.0})", "invalid type: floating point `3.0`, expected u32"},
      {R"({"id":"a","count":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"id":"a","steps":[127,128]})", "invalid value: integer `128`, expected i8"},
      {R"({"id":"a","side":"left"})", "unknown variant `left`, expected one of `Left`, `Right`"},
      {R"(["a"])", "invalid type: sequence, expected struct Sample"},
  };
  for (const auto& [text, error] : cases) {
    EXPECT_EQ(error_of(from_json_text<Sample>(text)), error);
  }
}

TEST(JsonRecord, TakesTheArrayFormWhereItIsAllowed) {
  const auto read = [](std::string_view text) {
    return from_json_text<Sample>(text, RecordForms::object_or_array);
  };
  EXPECT_EQ(to_json(must(read(R"(["a",2])"))).dump(),
            R"({"id":"a","count":2,"scale":1.5,"steps":[]})");
  EXPECT_FALSE(read("[]"));
  EXPECT_FALSE(read(R"(["a",2,3,null,[],"more"])"));
}

TEST(JsonRecord, CarriesUnknownKeysAfterItsOwn) {
  const auto carrier = must(
      from_json_text<Carrier>(R"({"z":{"b":1,"a":2},"side":"Right","a":0,"id":"x","scale":2})"));
  EXPECT_EQ(to_json(carrier).dump(),
            R"({"version":2,"id":"x","count":7,"scale":2.0,"side":"Right","steps":[],)"
            R"("a":0,"z":{"a":2,"b":1}})");
}

}  // namespace
}  // namespace murel::test
