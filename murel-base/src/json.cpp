#include "base/json.h"

#include <algorithm>
#include <limits>

namespace murel {
namespace {

const Json& null_value() {
  static const Json kNull;
  return kNull;
}

// Into byte order; of equal keys the last one stays.
void sort_members(Json::Object& members) {
  std::ranges::reverse(members);
  std::ranges::stable_sort(members, {}, &Json::Member::first);
  const auto same_key = [](const auto& left, const auto& right) {
    return left.first == right.first;
  };
  members.erase(std::unique(members.begin(), members.end(), same_key), members.end());
}

}  // namespace

Json::Json() = default;
Json::Json(std::nullptr_t) {}
Json::Json(double value) : value_(value) {}
Json::Json(std::string value) : value_(std::move(value)) {}
Json::Json(std::string_view value) : value_(std::string(value)) {}
Json::Json(const char* value) : value_(std::string(value)) {}
Json::Json(Array elements) : value_(std::move(elements)) {}
Json::Json(const Json&) = default;
Json::Json(Json&&) noexcept = default;
Json& Json::operator=(Json&&) noexcept = default;
Json::~Json() = default;

// By way of a copy, so that a value can be assigned one of its own members.
Json& Json::operator=(const Json& other) { return *this = Json(other); }

Json Json::boolean(bool value) {
  Json json;
  json.value_ = value;
  return json;
}

Json Json::signed_integer(int64_t value) {
  Json json = unsigned_integer(static_cast<uint64_t>(value));
  if (value < 0) {
    json.value_ = value;
  }
  return json;
}

Json Json::unsigned_integer(uint64_t value) {
  Json json;
  json.value_ = value;
  return json;
}

Json Json::object(std::initializer_list<Member> members) {
  Object sorted(members);
  sort_members(sorted);
  return object_in_order(std::move(sorted));
}

Json Json::array(std::initializer_list<Json> elements) { return Array(elements); }

Json Json::object_in_order(Object members) {
  Json json;
  json.value_ = std::move(members);
  return json;
}

Result<Json> Json::canonical() const {
  Json copy = *this;
  if (!copy.make_canonical()) {
    return fail("recursion limit exceeded");
  }
  return copy;
}

bool Json::make_canonical() {
  if (auto* const elements = std::get_if<Array>(&value_)) {
    return std::ranges::all_of(*elements, &Json::make_canonical);
  }
  if (auto* const members = std::get_if<Object>(&value_)) {
    const bool whole = std::ranges::all_of(*members, &Json::make_canonical, &Member::second);
    sort_members(*members);
    return whole;
  }
  return !is_too_deep();
}

bool Json::is_null() const { return std::holds_alternative<std::nullptr_t>(value_); }
bool Json::is_too_deep() const { return std::holds_alternative<TooDeep>(value_); }

std::optional<bool> Json::as_bool() const {
  const auto* const value = std::get_if<bool>(&value_);
  return value != nullptr ? std::optional(*value) : std::nullopt;
}

std::optional<int64_t> Json::as_i64() const {
  if (const std::optional<uint64_t> positive = as_u64();
      positive && std::in_range<int64_t>(*positive)) {
    return static_cast<int64_t>(*positive);
  }
  const auto* const negative = std::get_if<int64_t>(&value_);
  return negative != nullptr ? std::optional(*negative) : std::nullopt;
}

std::optional<uint64_t> Json::as_u64() const {
  const auto* const value = std::get_if<uint64_t>(&value_);
  return value != nullptr ? std::optional(*value) : std::nullopt;
}

std::optional<double> Json::as_double() const {
  if (const std::optional<uint64_t> positive = as_u64()) {
    return static_cast<double>(*positive);
  }
  if (const std::optional<int64_t> negative = as_i64()) {
    return static_cast<double>(*negative);
  }
  const auto* const value = std::get_if<double>(&value_);
  return value != nullptr ? std::optional(*value) : std::nullopt;
}

const std::string* Json::as_string() const { return std::get_if<std::string>(&value_); }
const Json::Array* Json::as_array() const { return std::get_if<Array>(&value_); }
const Json::Object* Json::as_object() const { return std::get_if<Object>(&value_); }

const Json* Json::find(std::string_view key) const {
  const Object& all = members();
  const auto found = std::ranges::find(all.rbegin(), all.rend(), key, &Member::first);
  return found != all.rend() ? &found->second : nullptr;
}

const Json& Json::operator[](std::string_view key) const {
  const Json* const member = find(key);
  return member != nullptr ? *member : null_value();
}

const Json& Json::at(size_t index) const {
  return index < elements().size() ? elements()[index] : null_value();
}

size_t Json::size() const { return elements().size() + members().size(); }

std::string_view Json::text() const {
  return as_string() != nullptr ? std::string_view(*as_string()) : std::string_view("");
}

const Json::Array& Json::elements() const {
  static const Array kNone;
  return as_array() != nullptr ? *as_array() : kNone;
}

const Json::Object& Json::members() const {
  static const Object kNone;
  return as_object() != nullptr ? *as_object() : kNone;
}

void Json::set(std::string_view key, Json value) {
  Object& all = as_object() != nullptr ? std::get<Object>(value_) : value_.emplace<Object>();
  if (const auto found = std::ranges::find(all, key, &Member::first); found != all.end()) {
    found->second = std::move(value);
    return;
  }
  const auto next = std::ranges::find_if(all, [&](const Member& one) { return one.first > key; });
  all.emplace(next, key, std::move(value));
}

void Json::push_back(Json element) {
  Array& all = as_array() != nullptr ? std::get<Array>(value_) : value_.emplace<Array>();
  all.push_back(std::move(element));
}

void Json::erase(std::string_view key) {
  if (auto* const all = std::get_if<Object>(&value_)) {
    std::erase_if(*all, [&](const Member& member) { return member.first == key; });
  }
}

bool Json::operator==(const Json& other) const {
  if (as_object() == nullptr || other.as_object() == nullptr) {
    return value_ == other.value_;
  }
  return size() == other.size() && std::ranges::all_of(members(), [&](const Member& member) {
           const Json* const twin = other.find(member.first);
           return twin != nullptr && *twin == member.second;
         });
}

}  // namespace murel
