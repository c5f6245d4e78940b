// A host object: the thing a host class's static field ("ctx") holds, with
// named methods whose argument and result types are read off the C++
// callable it was given, so a call can be checked before it runs.
//
//   HostObject ctx;
//   ctx.method("hideSplashView", [&] { splash.hide(); });
//   ctx.method("submitScoreOnGBoard", [&](int score, const std::string& board) { ... });
//   ctx.method("isLogin", [&] { return signedIn; });
//
// Parameters may be bool, int, float, std::string (by value or const
// reference), std::string_view or BridgeValue (takes any type); results may
// be void, bool, int, float, std::string, const char* or BridgeValue.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/bridge/bridge_value.h"

namespace gm {

// Why a list of arguments does not fit a method: which argument, and how.
struct ArgumentMismatch {
  BridgeFailure failure;  // ArgumentCount or ArgumentType
  int index;              // the first argument that is missing, extra or of the wrong type
  std::string detail;     // "is string, expected int", "is missing", "is extra"
};

class HostMethod {
 public:
  using Body = std::function<BridgeValue(std::span<const BridgeValue>)>;

  HostMethod(std::vector<BridgeType> parameters, BridgeType result, Body body)
      : parameters_(std::move(parameters)), result_(result), body_(std::move(body)) {}

  const std::vector<BridgeType>& parameters() const { return parameters_; }
  BridgeType result() const { return result_; }
  // "name(int, string) -> bool"
  std::string signature(std::string_view name) const;

  std::optional<ArgumentMismatch> checkArguments(std::span<const BridgeValue> arguments) const;
  // Throws BridgeError (without a site) when checkArguments would have refused;
  // whatever the host's own code throws passes through untouched.
  BridgeValue invoke(std::span<const BridgeValue> arguments) const;

 private:
  std::vector<BridgeType> parameters_;
  BridgeType result_;
  Body body_;
};

namespace bridge_detail {

template <class F>
struct CallableTraits : CallableTraits<decltype(&F::operator())> {};
template <class R, class... A>
struct CallableTraits<R (*)(A...)> {
  using Result = R;
  using Arguments = std::tuple<A...>;
};
template <class R, class... A>
struct CallableTraits<R (*)(A...) noexcept> : CallableTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...)> : CallableTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...) const> : CallableTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...) noexcept> : CallableTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...) const noexcept> : CallableTraits<R (*)(A...)> {};

template <class P>
struct Parameter {
  using Bare = std::remove_cvref_t<P>;
  static_assert(!std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>,
                "host method parameters are taken by value or by const reference");
  static_assert(std::is_same_v<Bare, bool> || std::is_same_v<Bare, int> || std::is_same_v<Bare, float> ||
                    std::is_same_v<Bare, std::string> || std::is_same_v<Bare, std::string_view> ||
                    std::is_same_v<Bare, BridgeValue>,
                "host method parameters must be bool, int, float, std::string, std::string_view or gm::BridgeValue");

  static constexpr BridgeType type() {
    if constexpr (std::is_same_v<Bare, bool>) return BridgeType::Bool;
    else if constexpr (std::is_same_v<Bare, int>) return BridgeType::Int;
    else if constexpr (std::is_same_v<Bare, float>) return BridgeType::Float;
    else if constexpr (std::is_same_v<Bare, BridgeValue>) return BridgeType::Any;
    else return BridgeType::String;
  }

  static decltype(auto) get(const BridgeValue& value) {
    if constexpr (std::is_same_v<Bare, BridgeValue>) return (value);
    else if constexpr (std::is_same_v<Bare, std::string_view>) return std::string_view(std::get<std::string>(value));
    else return (std::get<Bare>(value));
  }
};

template <class R>
struct Result {
  using Bare = std::remove_cvref_t<R>;
  static constexpr bool isText = std::is_same_v<Bare, std::string> || std::is_same_v<Bare, const char*> ||
                                 std::is_same_v<Bare, char*>;
  static_assert(std::is_void_v<Bare> || std::is_same_v<Bare, bool> || std::is_same_v<Bare, int> ||
                    std::is_same_v<Bare, float> || isText || std::is_same_v<Bare, BridgeValue>,
                "host method results must be void, bool, int, float, std::string, const char* or gm::BridgeValue");

  static constexpr BridgeType type() {
    if constexpr (std::is_void_v<Bare>) return BridgeType::None;
    else if constexpr (std::is_same_v<Bare, bool>) return BridgeType::Bool;
    else if constexpr (std::is_same_v<Bare, int>) return BridgeType::Int;
    else if constexpr (std::is_same_v<Bare, float>) return BridgeType::Float;
    else if constexpr (isText) return BridgeType::String;
    else return BridgeType::Any;
  }
};

template <class Fn, class R, class... A, std::size_t... I>
BridgeValue callWith(Fn& fn, [[maybe_unused]] std::span<const BridgeValue> arguments, std::index_sequence<I...>) {
  if constexpr (std::is_void_v<R>) {
    fn(Parameter<A>::get(arguments[I])...);
    return {};
  } else if constexpr (Result<R>::isText) {
    return BridgeValue(std::string(fn(Parameter<A>::get(arguments[I])...)));
  } else {
    return BridgeValue(fn(Parameter<A>::get(arguments[I])...));
  }
}

template <class Fn, class R, class... A>
HostMethod makeHostMethod(Fn fn, std::tuple<A...>*) {
  std::vector<BridgeType> parameters{Parameter<A>::type()...};
  // shared_ptr keeps move-only callables usable inside std::function.
  auto shared = std::make_shared<Fn>(std::move(fn));
  return HostMethod(std::move(parameters), Result<R>::type(), [shared](std::span<const BridgeValue> arguments) {
    return callWith<Fn, R, A...>(*shared, arguments, std::index_sequence_for<A...>{});
  });
}

}  // namespace bridge_detail

class HostObject {
 public:
  // Registers a method; a name may be registered once (removeMethod first to replace it).
  template <class F>
  HostObject& method(std::string name, F&& fn) {
    using Fn = std::decay_t<F>;
    using Traits = bridge_detail::CallableTraits<Fn>;
    using Arguments = typename Traits::Arguments;
    add(std::move(name), bridge_detail::makeHostMethod<Fn, typename Traits::Result>(
                             Fn(std::forward<F>(fn)), static_cast<Arguments*>(nullptr)));
    return *this;
  }

  void removeMethod(std::string_view name);
  bool hasMethod(std::string_view name) const;
  // Shared so that a call in progress survives its method being removed by the host.
  std::shared_ptr<const HostMethod> findMethod(std::string_view name) const;
  std::vector<std::string> methodNames() const;

 private:
  void add(std::string name, HostMethod method);

  std::map<std::string, std::shared_ptr<const HostMethod>, std::less<>> methods_;
};

}  // namespace gm
