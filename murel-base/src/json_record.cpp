#include "base/json_record.h"

#include <algorithm>

#include "base/numbers.h"
#include "base/text.h"

namespace murel {
namespace {

bool is_integer(const Json& json) { return json.as_i64() || json.as_u64(); }

std::string describe_value(const Json& json) {
  if (json.as_bool()) {
    return fmt::format("boolean `{}`", json.dump());
  }
  if (json.as_double()) {
    return fmt::format("{} `{}`", is_integer(json) ? "integer" : "floating point", json.dump());
  }
  if (json.as_string() != nullptr) {
    return "string " + quote(json.text());
  }
  return json.is_null() ? "null" : json.as_array() != nullptr ? "sequence" : "map";
}

template <class T, class Found>
Result<> take(const Found& found, T& value, const Json& json, std::string_view expected) {
  if (!found) {
    return fail(json_type_error(json, expected));
  }
  value = static_cast<T>(*found);
  return {};
}

}  // namespace

std::string json_type_error(const Json& found, std::string_view expected) {
  if (found.is_too_deep()) {
    return "recursion limit exceeded";
  }
  return fmt::format("invalid type: {}, expected {}", describe_value(found), expected);
}

std::string json_detail::integer_error(const Json& found, bool is_signed, size_t size) {
  const std::string kind = fmt::format("{}{}", is_signed ? 'i' : 'u', 8 * size);
  return is_integer(found)
             ? fmt::format("invalid value: {}, expected {}", describe_value(found), kind)
             : json_type_error(found, kind);
}

Result<size_t> json_detail::read_enum(const Json& json, std::span<const std::string_view> names) {
  if (json.as_string() == nullptr) {
    return fail(json_type_error(json, "a string"));
  }
  const auto found = std::ranges::find(names, json.text());
  if (found == names.end()) {
    return fail("unknown variant `{}`, expected one of `{}`", json.text(),
                join({names.begin(), names.end()}, "`, `"));
  }
  return static_cast<size_t>(found - names.begin());
}

std::string json_detail::length_error(size_t found, size_t expected) {
  return fmt::format("invalid length {}, expected an array of length {}", found, expected);
}

// By way of its own shortest text: widening 0.95F would write 0.949999988079071.
Json json_detail::write_float(float value) { return parse_double(fmt::format("{}", value)); }

Result<> JsonCodec<Json>::read(const Json& json, Json& value, RecordForms /*forms*/) {
  return json.canonical().map([&](Json&& canonical) { value = std::move(canonical); });
}

Result<> JsonCodec<bool>::read(const Json& json, bool& value, RecordForms /*forms*/) {
  return take(json.as_bool(), value, json, "a boolean");
}

Result<> JsonCodec<std::string>::read(const Json& json, std::string& value, RecordForms /*forms*/) {
  return take(json.as_string(), value, json, "a string");
}

Result<> JsonCodec<double>::read(const Json& json, double& value, RecordForms /*forms*/) {
  return take(json.as_double(), value, json, "f64");
}

Result<> JsonCodec<float>::read(const Json& json, float& value, RecordForms /*forms*/) {
  return take(json.as_double(), value, json, "f32");
}

Fields::Fields() { fields_.reserve(8); }
Fields::~Fields() = default;

void Fields::record(std::string_view name) {
  if (name_.empty()) {
    name_ = name;
  }
}

Fields::Field& Fields::append(std::string_view key, void* member) {
  Field& field = fields_.emplace_back();
  field.key_ = key;
  field.member_ = member;
  return field;
}

Fields::Field& Fields::computed(std::string_view key, Json value) {
  Field& field = append(key, nullptr);
  field.computed_ = std::move(value);
  return field;
}

const Fields::Field* Fields::find(std::string_view key) const {
  const auto found = std::ranges::find(fields_, key, &Field::key_);
  return found != fields_.end() ? &*found : nullptr;
}

Result<> Fields::read(const Json& json, RecordForms forms) {
  if (const Json::Object* const members = json.as_object()) {
    return read_object(*members, forms);
  }
  const bool takes_array = forms == RecordForms::object_or_array && extras_ == nullptr;
  if (takes_array && json.as_array() != nullptr) {
    return read_array(json.elements(), forms);
  }
  return fail(json_type_error(json, name_.empty() ? "an object" : fmt::format("struct {}", name_)));
}

Result<> Fields::read_field(const Field& field, const Json& json, RecordForms forms) {
  if (field.read_ == nullptr || (field.null_keeps_default_ && json.is_null())) {
    return {};
  }
  return field.read_(json, field.member_, forms);
}

Result<> Fields::read_object(const Json::Object& members, RecordForms forms) {
  std::vector<bool> seen(fields_.size());
  Json::Object unnamed;
  for (const auto& [key, value] : members) {
    const Field* const field = find(key);
    if (field == nullptr) {
      if (extras_ != nullptr) {
        unnamed.emplace_back(key, value);
      }
      continue;
    }
    const auto index = static_cast<size_t>(field - fields_.data());
    if (seen[index]) {
      return fail("duplicate field `{}`", key);
    }
    seen[index] = true;
    MUREL_TRY(read_field(*field, value, forms));
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].required_ && !seen[i]) {
      return fail("missing field `{}`", fields_[i].key_);
    }
  }
  if (extras_ != nullptr) {
    return JsonCodec<Json>::read(Json::object_in_order(std::move(unnamed)), *extras_, forms);
  }
  return {};
}

Result<> Fields::read_array(const Json::Array& values, RecordForms forms) {
  const auto given = std::min(values.size(), fields_.size());
  if (given < values.size() ||
      std::ranges::any_of(std::span(fields_).subspan(given), &Field::required_)) {
    if (name_.empty()) {
      return fail(json_detail::length_error(values.size(), fields_.size()));
    }
    return fail("invalid length {}, expected struct {} with {} element{}", values.size(), name_,
                fields_.size(), fields_.size() == 1 ? "" : "s");
  }
  for (size_t i = 0; i < given; ++i) {
    MUREL_TRY(read_field(fields_[i], values[i], forms));
  }
  return {};
}

Json Fields::write() const {
  Json::Object members;
  members.reserve(fields_.size());
  for (const Field& field : fields_) {
    if (field.omit_ || (field.member_ != nullptr && field.write_ == nullptr)) {
      continue;
    }
    Json value = field.member_ != nullptr ? field.write_(field.member_) : field.computed_;
    if (!field.omit_null_ || !value.is_null()) {
      members.emplace_back(field.key_, std::move(value));
    }
  }
  if (extras_ != nullptr) {
    std::ranges::copy_if(
        extras_->members(), std::back_inserter(members),
        [this](const Json::Member& extra) { return find(extra.first) == nullptr; });
  }
  return Json::object_in_order(std::move(members));
}

}  // namespace murel
