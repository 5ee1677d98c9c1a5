// How an operation that can fail says so: its value, or a Failure that carries the reason for the
// person who has to act on it (the caller's screen, the sysop's status row, a test's message). A
// module that must tell its failures apart derives its own failure from Failure and adds the kind.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

struct Failure {
  std::string reason;
};

template <class T, class E = Failure>
class [[nodiscard]] Result {
  static_assert(std::is_base_of_v<Failure, E>, "a failure carries its reason");

 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT: implicit by design
  Result(E failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }

  const E& failure() const { return std::get<1>(state_); }
  // Empty when ok, so that a test can print it either way.
  const std::string& reason() const { return ok() ? kNoReason : failure().reason; }

 private:
  inline static const std::string kNoReason;
  std::variant<T, E> state_;
};

// The form for an operation that has nothing to give back but whether it worked.
template <class E>
class [[nodiscard]] Result<void, E> {
  static_assert(std::is_base_of_v<Failure, E>, "a failure carries its reason");

 public:
  Result() = default;
  Result(E failure) : failure_(std::move(failure)) {}  // NOLINT: implicit by design

  bool ok() const { return !failure_.has_value(); }
  explicit operator bool() const { return ok(); }

  const E& failure() const { return failure_.value(); }
  const std::string& reason() const { return ok() ? kNoReason : failure_->reason; }

 private:
  inline static const std::string kNoReason;
  std::optional<E> failure_;
};

template <class E = Failure>
using Status = Result<void, E>;

}  // namespace platform
