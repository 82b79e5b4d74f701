#include <cmath>
#include <ostream>

#include "base/json.h"
#include "base/numbers.h"
#include "base/text.h"

namespace murel {

class JsonWriter {
 public:
  enum class Layout { compact, indented };

  static std::string text_of(const Json& value, Layout layout) {
    JsonWriter writer(layout);
    writer.write_value(value);
    return std::move(writer.text_);
  }

 private:
  explicit JsonWriter(Layout layout) : layout_(layout) {}

  void write_value(const Json& value) {
    std::visit([this](const auto& held) { write(held); }, value.value_);
  }

  void write(std::nullptr_t) { text_ += "null"; }
  void write(Json::TooDeep) { text_ += "null"; }
  void write(bool value) { text_ += value ? "true" : "false"; }
  void write(int64_t value) { text_ += std::to_string(value); }
  void write(uint64_t value) { text_ += std::to_string(value); }
  void write(double value) { text_ += std::isfinite(value) ? format_double(value) : "null"; }

  void write(const std::string& value) {
    constexpr std::u32string_view kEscaped = U"\"\\\b\f\n\r\t";
    constexpr std::string_view kEscapeLetters = "\"\\bfnrt";
    text_ += '"';
    for (std::string_view rest = value; !rest.empty();) {
      const Utf8Character character = decode_utf8(rest);
      rest.remove_prefix(character.size);
      if (const size_t index = kEscaped.find(character.value); index != std::u32string_view::npos) {
        text_ += {'\\', kEscapeLetters[index]};
      } else if (character.value < 0x20) {
        text_ += fmt::format("\\u{:04x}", static_cast<unsigned>(character.value));
      } else {
        append_utf8(text_, character.value);
      }
    }
    text_ += '"';
  }

  void write(const Json::Array& elements) { write_list('[', elements, ']'); }
  void write(const Json::Object& members) { write_list('{', members, '}'); }

  void write_item(const Json& element) { write_value(element); }
  void write_item(const Json::Member& member) {
    write(member.first);
    text_ += layout_ == Layout::indented ? ": " : ":";
    write_value(member.second);
  }

  template <class List>
  void write_list(char opening, const List& items, char closing) {
    text_ += opening;
    ++depth_;
    for (const auto& item : items) {
      if (&item != items.data()) {
        text_ += ',';
      }
      break_line();
      write_item(item);
    }
    --depth_;
    if (!items.empty()) {
      break_line();
    }
    text_ += closing;
  }

  void break_line() {
    if (layout_ == Layout::indented) {
      text_ += '\n';
      text_.append(2 * depth_, ' ');
    }
  }

  Layout layout_;
  size_t depth_ = 0;
  std::string text_;
};

std::string Json::dump() const { return JsonWriter::text_of(*this, JsonWriter::Layout::compact); }

std::string Json::dump_pretty() const {
  return JsonWriter::text_of(*this, JsonWriter::Layout::indented);
}

std::ostream& operator<<(std::ostream& stream, const Json& value) { return stream << value.dump(); }

}  // namespace murel
