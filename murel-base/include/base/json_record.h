// A JSON record is described once; its reader and its writer both come from that description.
//
//   struct Scene {
//     std::string id;
//     double offset = 0.5;                // A missing key keeps the member's initial value.
//     std::optional<std::string> note;    // Null or missing gives none.
//
//     void describe(Fields& fields) {
//       fields.record("Scene");
//       fields.required("id", id);
//       fields.add("offset", offset);
//       fields.add("note", note).omit_if_absent();
//     }
//   };
//
// Members may be bool, integers, floats, texts, Json, named enumerations, records, and optionals,
// vectors, arrays and text-keyed maps of those. Any other type specialises JsonCodec.
#pragma once

#include <array>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.h"
#include "base/json.h"

namespace murel {

// The page may give a record as the array of its values in order; the cloud and the phone may not.
enum class RecordForms { object, object_or_array };

// A specialisation has one or both of:
//   static Result<> read(const Json& json, T& value, RecordForms forms);
//   static Json write(const T& value);
template <class T>
struct JsonCodec;

template <class T>
concept JsonReadable = requires(const Json& json, T& value) {
  JsonCodec<T>::read(json, value, RecordForms::object);
};
template <class T>
concept JsonWritable = requires(const T& value) {
  JsonCodec<T>::write(value);
};

// "invalid type: null, expected a string".
std::string json_type_error(const Json& found, std::string_view expected);

// What a record's describe() fills in. It refers to the members of that one object.
class Fields {
 public:
  class Field {
   public:
    // When writing: leave the key out instead of writing null.
    Field& omit_if_absent() { return set(omit_null_, true); }
    Field& omit_if(bool condition) { return set(omit_, condition); }
    // When reading: null keeps the initial value instead of being a wrong type.
    Field& null_keeps_default() { return set(null_keeps_default_, true); }

   private:
    friend class Fields;
    Field& set(bool& option, bool value) {
      option = value;
      return *this;
    }

    std::string_view key_;
    void* member_ = nullptr;
    Result<> (*read_)(const Json&, void*, RecordForms) = nullptr;
    Json (*write_)(const void*) = nullptr;
    Json computed_;
    bool required_ = false;
    bool omit_null_ = false;
    bool omit_ = false;
    bool null_keeps_default_ = false;
  };

  Fields();
  ~Fields();

  // The name in "expected struct Name". Of a record and those flattened into it, the first counts.
  void record(std::string_view name);

  template <class T>
  Field& add(std::string_view key, T& member) {
    static_assert(JsonReadable<T> || JsonWritable<T>, "this type has no JsonCodec");
    Field& field = append(key, &member);
    if constexpr (JsonReadable<T>) {
      field.read_ = [](const Json& json, void* target, RecordForms forms) {
        return JsonCodec<T>::read(json, *static_cast<T*>(target), forms);
      };
    }
    if constexpr (JsonWritable<T>) {
      field.write_ = [](const void* source) {
        return JsonCodec<T>::write(*static_cast<const T*>(source));
      };
    }
    return field;
  }

  template <class T>
  Field& required(std::string_view key, T& member) {
    Field& field = add(key, member);
    return field.set(field.required_, true);
  }

  // A key that is written but has no member: a constant, or a value derived from the others.
  Field& computed(std::string_view key, Json value);

  // Another record's keys, at this record's level.
  template <class T>
  void flatten(T& inner) {
    inner.describe(*this);
  }

  // Keeps the keys that no field names, as a free-form object, and writes them after the others.
  void extras(Json& object) { extras_ = &object; }

  [[nodiscard]] Result<> read(const Json& json, RecordForms forms);
  Json write() const;

 private:
  Field& append(std::string_view key, void* member);
  const Field* find(std::string_view key) const;
  Result<> read_object(const Json::Object& members, RecordForms forms);
  Result<> read_array(const Json::Array& values, RecordForms forms);
  static Result<> read_field(const Field& field, const Json& json, RecordForms forms);

  std::vector<Field> fields_;
  std::string_view name_;
  Json* extras_ = nullptr;
};

template <class T>
concept JsonRecord = requires(T& value, Fields& fields) {
  value.describe(fields);
};

template <JsonWritable T>
Json to_json(const T& value) {
  return JsonCodec<T>::write(value);
}

template <JsonReadable T>
[[nodiscard]] Result<T> from_json(const Json& json, RecordForms forms = RecordForms::object) {
  T value{};
  MUREL_TRY(JsonCodec<T>::read(json, value, forms));
  return value;
}

template <JsonReadable T>
[[nodiscard]] Result<T> from_json_text(std::string_view text,
                                       RecordForms forms = RecordForms::object) {
  const Result<Json> json = Json::parse_verbatim(text);
  MUREL_TRY(json);
  return from_json<T>(*json, forms);
}

}  // namespace murel

#include "base/json_codecs.h"
