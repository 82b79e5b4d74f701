// The JsonCodec of each standard kind of member. Include json_record.h, not this file.
#pragma once

namespace murel {

namespace json_detail {
std::string integer_error(const Json& found, bool is_signed, size_t size);
Result<size_t> read_enum(const Json& json, std::span<const std::string_view> names);
std::string length_error(size_t found, size_t expected);
Json write_float(float value);
}  // namespace json_detail

template <>
struct JsonCodec<Json> {
  static Result<> read(const Json& json, Json& value, RecordForms forms);
  static Json write(const Json& value) { return value; }
};

template <>
struct JsonCodec<bool> {
  static Result<> read(const Json& json, bool& value, RecordForms forms);
  static Json write(bool value) { return value; }
};

template <>
struct JsonCodec<std::string> {
  static Result<> read(const Json& json, std::string& value, RecordForms forms);
  static Json write(const std::string& value) { return value; }
};

template <>
struct JsonCodec<std::string_view> {
  static Json write(std::string_view value) { return value; }
};

template <>
struct JsonCodec<double> {
  static Result<> read(const Json& json, double& value, RecordForms forms);
  static Json write(double value) { return value; }
};

template <>
struct JsonCodec<float> {
  static Result<> read(const Json& json, float& value, RecordForms forms);
  static Json write(float value) { return json_detail::write_float(value); }
};

template <std::integral T>
struct JsonCodec<T> {
  static Result<> read(const Json& json, T& value, RecordForms /*forms*/) {
    if (const auto positive = json.as_u64(); positive && std::in_range<T>(*positive)) {
      value = static_cast<T>(*positive);
    } else if (const auto negative = json.as_i64(); negative && std::in_range<T>(*negative)) {
      value = static_cast<T>(*negative);
    } else {
      return fail(json_detail::integer_error(json, std::is_signed_v<T>, sizeof(T)));
    }
    return {};
  }
  static Json write(T value) { return value; }
};

template <NamedEnum E>
struct JsonCodec<E> {
  static Result<> read(const Json& json, E& value, RecordForms /*forms*/) {
    const Result<size_t> index = json_detail::read_enum(json, enum_names(E{}));
    MUREL_TRY(index);
    value = static_cast<E>(*index);
    return {};
  }
  static Json write(E value) { return name_of(value); }
};

template <JsonRecord T>
struct JsonCodec<T> {
  static Result<> read(const Json& json, T& value, RecordForms forms) {
    // A record that is given starts from its own defaults, not from those its holder chose for it.
    value = T{};
    Fields fields;
    value.describe(fields);
    return fields.read(json, forms);
  }
  static Json write(const T& value) {
    Fields fields;
    // describe() only takes addresses, and writing only reads through them.
    const_cast<T&>(value).describe(fields);
    return fields.write();
  }
};

template <class T>
struct JsonCodec<std::optional<T>> {
  template <JsonReadable Element = T>
  static Result<> read(const Json& json, std::optional<T>& value, RecordForms forms) {
    if (json.is_null()) {
      value.reset();
      return {};
    }
    return JsonCodec<T>::read(json, value.emplace(T{}), forms);
  }
  template <JsonWritable Element = T>
  static Json write(const std::optional<T>& value) {
    return value ? to_json(*value) : Json();
  }
};

namespace json_detail {
template <class List>
Json write_list(const List& list) {
  Json elements = Json::array();
  for (const typename List::value_type& element : list) {
    elements.push_back(to_json(element));
  }
  return elements;
}
}  // namespace json_detail

template <class T>
struct JsonCodec<std::vector<T>> {
  template <JsonReadable Element = T>
  static Result<> read(const Json& json, std::vector<T>& value, RecordForms forms) {
    if (json.as_array() == nullptr) {
      return fail(json_type_error(json, "a sequence"));
    }
    value.clear();
    for (const Json& element : json.elements()) {
      T item{};
      MUREL_TRY(JsonCodec<T>::read(element, item, forms));
      value.push_back(std::move(item));
    }
    return {};
  }
  template <JsonWritable Element = T>
  static Json write(const std::vector<T>& value) {
    return json_detail::write_list(value);
  }
};

template <class T, size_t N>
struct JsonCodec<std::array<T, N>> {
  template <JsonReadable Element = T>
  static Result<> read(const Json& json, std::array<T, N>& value, RecordForms forms) {
    if (json.as_array() == nullptr) {
      return fail(json_type_error(json, "an array"));
    }
    if (json.size() != N) {
      return fail(json_detail::length_error(json.size(), N));
    }
    for (size_t i = 0; i < N; ++i) {
      MUREL_TRY(JsonCodec<T>::read(json.at(i), value[i], forms));
    }
    return {};
  }
  template <JsonWritable Element = T>
  static Json write(const std::array<T, N>& value) {
    return json_detail::write_list(value);
  }
};

template <class T, class Less>
struct JsonCodec<std::map<std::string, T, Less>> {
  template <JsonReadable Element = T>
  static Result<> read(const Json& json, std::map<std::string, T, Less>& value, RecordForms forms) {
    if (json.as_object() == nullptr) {
      return fail(json_type_error(json, "a map"));
    }
    value.clear();
    for (const auto& [key, member] : json.members()) {
      MUREL_TRY(JsonCodec<T>::read(member, value[key], forms));
    }
    return {};
  }
  template <JsonWritable Element = T>
  static Json write(const std::map<std::string, T, Less>& value) {
    Json object = Json::object();
    for (const auto& [key, member] : value) {
      object.set(key, to_json(member));
    }
    return object;
  }
};

}  // namespace murel
