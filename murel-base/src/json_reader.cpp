// The only file that sees the JSON library. Its event parser does not recurse, whatever the depth.
#include <nlohmann/json.hpp>

#include "base/json.h"

namespace murel {

class JsonBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit JsonBuilder(std::string_view text) : text_(text) {}

  Result<Json> build() {
    // The library would skip a byte-order mark, and take a NUL for the end of the text.
    if (text_.starts_with("\xEF\xBB\xBF")) {
      return fail(with_position("expected value", 1));
    }
    if (!nlohmann::json::sax_parse(text_.data(), text_.data() + text_.size(), this)) {
      return fail(error_);
    }
    if (const size_t nul = text_.find('\0'); nul != std::string_view::npos) {
      return fail(with_position("trailing characters", nul + 1));
    }
    return std::move(*root_);
  }

  Result<Json> build_canonical() {
    Result<Json> value = build();
    if (value && !value->make_canonical()) {
      return fail("recursion limit exceeded");
    }
    return value;
  }

  bool null() override { return add({}); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t&) override { return add(value); }
  bool string(string_t& value) override { return add(std::move(value)); }
  bool binary(binary_t&) override { return false; }
  bool start_object(size_t) override { return open(Json::object()); }
  bool start_array(size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (skipped_depth_ == 0) {
      std::get<Json::Object>(open_.back().value_).emplace_back(std::move(name), Json());
    }
    return true;
  }

  // The library's own message quotes the input, which may hold a secret.
  bool parse_error(size_t position, const std::string&,
                   const nlohmann::json::exception& error) override {
    constexpr int kNumberOverflow = 406;
    const char* const reason = root_                         ? "trailing characters"
                               : error.id == kNumberOverflow ? "number out of range"
                               : position > text_.size()     ? "EOF while parsing a value"
                                                             : "invalid JSON";
    error_ = with_position(reason, position);
    return false;
  }

 private:
  bool add(Json value) {
    if (skipped_depth_ > 0) {
      return true;
    }
    if (open_.empty()) {
      root_ = std::move(value);
    } else if (auto* const members = std::get_if<Json::Object>(&open_.back().value_)) {
      members->back().second = std::move(value);
    } else {
      open_.back().push_back(std::move(value));
    }
    return true;
  }

  bool open(Json container) {
    if (open_.size() < Json::kMaxDepth) {
      open_.push_back(std::move(container));
    } else {
      ++skipped_depth_;
    }
    return true;
  }

  bool close() {
    Json finished;
    if (skipped_depth_ > 0) {
      --skipped_depth_;
      finished.value_ = Json::TooDeep{};
    } else {
      finished = std::move(open_.back());
      open_.pop_back();
    }
    return add(std::move(finished));
  }

  std::string with_position(std::string_view reason, size_t bytes_read) const {
    const std::string_view read = text_.substr(0, bytes_read);
    return fmt::format("{} at line {} column {}", reason, 1 + std::ranges::count(read, '\n'),
                       read.size() - (read.rfind('\n') + 1));
  }

  std::string_view text_;
  std::vector<Json> open_;
  size_t skipped_depth_ = 0;
  std::optional<Json> root_;
  std::string error_;
};

Result<Json> Json::parse(std::string_view text) { return JsonBuilder(text).build_canonical(); }

Result<Json> Json::parse_verbatim(std::string_view text) { return JsonBuilder(text).build(); }

}  // namespace murel
