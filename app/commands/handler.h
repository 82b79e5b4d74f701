// Derives from a handler's signature how its parameters are read and its reply is written.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <tuple>

#include "app/commands/state_registry.h"
#include "base/json_record.h"
#include "host/invocation.h"

namespace murel::command_detail {

// Reads one call's parameters in order. After the first failure it reads nothing more.
class ParameterReader {
 public:
  ParameterReader(const Invocation& invocation, const StateRegistry& states,
                  std::span<const std::string_view> keys)
      : invocation_(invocation), states_(states), keys_(keys) {}

  template <class T>
  T* state() {
    return state_named<T>(next_key());
  }

  template <class T>
  T* state_named(std::string_view key) {
    T* const found = states_.find<T>();
    if (found == nullptr) {
      reject_state(key);
    }
    return found;
  }

  template <class T>
  T argument() {
    T value{};
    const std::string_view key = next_key();
    if (const Json* const json = find_argument(key, is_optional<T>)) {
      if (const Result<> read = JsonCodec<T>::read(*json, value, RecordForms::object_or_array);
          !read) {
        reject_argument(key, read.error());
      }
    }
    return value;
  }

  const std::optional<std::string>& error() const { return error_; }

 private:
  template <class T>
  static constexpr bool is_optional = requires(T value) {
    value.has_value();
  };

  std::string_view next_key() { return keys_[keys_read_++]; }
  const Json* find_argument(std::string_view key, bool optional);
  void reject_argument(std::string_view key, std::string_view reason);
  void reject_state(std::string_view key);

  const Invocation& invocation_;
  const StateRegistry& states_;
  std::span<const std::string_view> keys_;
  size_t keys_read_ = 0;
  std::optional<std::string> error_;
};

// A value or a constant reference is an argument.
template <class T>
struct Parameter {
  using Held = std::remove_cvref_t<T>;
  static constexpr bool kIsArgument = true;
  static Held read(ParameterReader& reader) { return reader.argument<Held>(); }
  static Held&& pass(Held& held) { return std::move(held); }
};

// A mutable reference is a managed state.
template <class T>
requires(!std::is_const_v<T>) struct Parameter<T&> {
  using Held = T*;
  static constexpr bool kIsArgument = false;
  static Held read(ParameterReader& reader) { return reader.state<T>(); }
  static T& pass(Held held) { return *held; }
};

template <class Call>
CommandResult encode_outcome(Call call) {
  using Outcome = std::remove_cvref_t<decltype(call())>;
  if constexpr (std::is_void_v<Outcome>) {
    call();
    return Json();
  } else if constexpr (!is_result<Outcome>) {
    return to_json(call());
  } else {
    const Outcome outcome = call();
    if (!outcome) {
      return fail(to_json(outcome.error()));
    }
    if constexpr (std::is_void_v<typename Outcome::value_type>) {
      return Json();
    } else {
      return to_json(*outcome);
    }
  }
}

template <class... Parameters>
struct Signature {
  static constexpr size_t kKeyCount = sizeof...(Parameters);
  // For each key, whether the page passes it, rather than naming a managed state.
  static constexpr std::array<bool, kKeyCount> kIsArgument{Parameter<Parameters>::kIsArgument...};

  template <class Function>
  static CommandResult run(ParameterReader& reader, const Function& function) {
    // Braces evaluate from left to right.
    std::tuple<typename Parameter<Parameters>::Held...> held{
        Parameter<Parameters>::read(reader)...};
    if (reader.error()) {
      return fail(Json(*reader.error()));
    }
    return std::apply(
        [&](auto&... values) {
          return encode_outcome([&] { return function(Parameter<Parameters>::pass(values)...); });
        },
        held);
  }
};

template <class Reply, class... Parameters>
Signature<Parameters...> signature_of(Reply (*)(Parameters...));
template <class Reply, class Owner, class... Parameters>
Signature<Parameters...> signature_of(Reply (Owner::*)(Parameters...));
template <class Reply, class Owner, class... Parameters>
Signature<Parameters...> signature_of(Reply (Owner::*)(Parameters...) const);
template <class Lambda>
auto signature_of(Lambda) -> decltype(signature_of(&Lambda::operator()));

template <class Handler>
using SignatureOf = decltype(signature_of(std::declval<Handler>()));

template <class Handler>
CommandResult run_handler(ParameterReader& reader, const Handler& handler) {
  return SignatureOf<Handler>::run(reader, handler);
}

template <class Method, class State>
CommandResult run_handler(ParameterReader& reader, Method State::*method) {
  auto* const state = reader.state_named<State>("state");
  return SignatureOf<Method State::*>::run(reader, [&](auto&&... values) {
    return (state->*method)(std::forward<decltype(values)>(values)...);
  });
}

}  // namespace murel::command_detail
