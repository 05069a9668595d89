#pragma once
// A value, or why there is none: what an operation of the DOS layer gives
// back where its caller must tell "not there" from "there but unreadable".
// It reads as a std::optional, with the failure beside it.
#include <optional>
#include <utility>

#include "dos/reasons.h"

namespace vlm::dos {

template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(const Failure& failure) : failure_(failure) {}

  bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return &*value_; }
  template <class U>
  T value_or(U&& other) const {
    return value_.value_or(std::forward<U>(other));
  }
  const std::optional<T>& optional() const { return value_; }
  operator const std::optional<T>&() const { return value_; }

  // Why there is no value; meaningless when there is one.
  const Failure& failure() const { return failure_; }

  // Compared by the value alone; the failure is no part of it.
  friend bool operator==(const Result& a, const Result& b) { return a.value_ == b.value_; }
  friend bool operator==(const Result& a, const std::optional<T>& b) { return a.value_ == b; }
  template <class U>
  friend bool operator==(const Result& a, const U& b) {
    return a.value_ == b;
  }

 private:
  std::optional<T> value_;
  Failure failure_;
};

}  // namespace vlm::dos
