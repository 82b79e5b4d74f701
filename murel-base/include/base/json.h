// A JSON value, with the program's one strict reader and one writer. For records see json_record.h.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"

namespace murel {

class Json {
 public:
  using Array = std::vector<Json>;
  using Member = std::pair<std::string, Json>;
  // Members are written in the order held. Free-form objects hold them in byte order of their keys;
  // only records (and parse_verbatim) make others.
  using Object = std::vector<Member>;

  static constexpr int kMaxDepth = 127;

  Json();
  Json(std::nullptr_t);
  Json(double value);
  Json(std::string value);
  Json(std::string_view value);
  Json(const char* value);
  Json(Array elements);
  template <std::integral T>
  Json(T value) : Json(from_integral(value)) {}
  template <class T>
  requires std::constructible_from<Json, const T&> Json(const std::optional<T>& value)
      : Json(value ? Json(*value) : Json()) {}

  Json(const Json&);
  Json(Json&&) noexcept;
  Json& operator=(const Json&);
  Json& operator=(Json&&) noexcept;
  ~Json();

  // A free-form object: Json::object({{"ok", false}, {"code", code}}).
  static Json object(std::initializer_list<Member> members = {});
  static Json array(std::initializer_list<Json> elements = {});
  static Json object_in_order(Object members);

  // Exactly one value in valid UTF-8, at most kMaxDepth deep. Of a repeated key the last counts.
  [[nodiscard]] static Result<Json> parse(std::string_view text);
  // For reading records from: repeated keys stay, and what lies too deep is cut off and marked, so
  // that either fails only a record that reads it.
  [[nodiscard]] static Result<Json> parse_verbatim(std::string_view text);
  // What parse would have made of this value.
  [[nodiscard]] Result<Json> canonical() const;

  // Compact, always valid UTF-8; 12.0 keeps its fraction, and what is not finite becomes null.
  std::string dump() const;
  // Indented by two blanks.
  std::string dump_pretty() const;

  bool is_null() const;
  bool is_too_deep() const;
  // Each is none or null for a value of another kind. 3.0 is no integer; 3 is a double.
  std::optional<bool> as_bool() const;
  std::optional<int64_t> as_i64() const;
  std::optional<uint64_t> as_u64() const;
  std::optional<double> as_double() const;
  const std::string* as_string() const;
  const Array* as_array() const;
  const Object* as_object() const;

  // Null pointer when this is no object or lacks the key.
  const Json* find(std::string_view key) const;
  // JSON null for what is not there, so that look-ups chain: reply["data"]["kind"] == "status".
  const Json& operator[](std::string_view key) const;
  const Json& at(size_t index) const;
  // Elements or members; 0 for the other kinds.
  size_t size() const;
  // Empty for a value of another kind.
  std::string_view text() const;
  const Array& elements() const;
  const Object& members() const;

  // Both first turn a value of another kind into an empty object or array.
  void set(std::string_view key, Json value);
  void push_back(Json element);
  void erase(std::string_view key);

  // The order of members does not count; 3 and 3.0 differ.
  bool operator==(const Json& other) const;

 private:
  friend class JsonBuilder;
  friend class JsonWriter;
  struct TooDeep {
    bool operator==(const TooDeep&) const = default;
  };

  template <std::integral T>
  static Json from_integral(T value) {
    if constexpr (std::same_as<T, bool>) {
      return boolean(value);
    } else if constexpr (std::is_signed_v<T>) {
      return signed_integer(value);
    } else {
      return unsigned_integer(value);
    }
  }
  static Json boolean(bool value);
  static Json signed_integer(int64_t value);
  static Json unsigned_integer(uint64_t value);
  bool make_canonical();

  // int64_t holds only negative numbers, so each integer has one form.
  std::variant<std::nullptr_t, bool, int64_t, uint64_t, double, std::string, Array, Object, TooDeep>
      value_;
};

std::ostream& operator<<(std::ostream& stream, const Json& value);

}  // namespace murel
