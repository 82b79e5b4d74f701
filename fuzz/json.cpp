// Whatever the reader takes, the writer gives back as valid text that reads as the same value.
#include "base/json.h"

#include "base/text.h"
#include "fuzz/target.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace murel;
  const std::string_view text = text_of({data, size});
  const Result<Json> value = Json::parse(text);
  fuzz::require(
      value.has_value() == Json::parse_verbatim(text).and_then(&Json::canonical).has_value(),
      "both ways of reading take the same texts");
  if (value) {
    fuzz::require(Json::parse(value->dump()) == value, "a value survives writing");
    fuzz::require(Json::parse(value->dump_pretty()) == value, "a value survives indenting");
  }
  fuzz::require(Json::parse(Json(text).dump()) == Json(lossy_utf8(text)), "any bytes make a text");
  return 0;
}
