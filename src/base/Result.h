#pragma once

#include <optional>
#include <string>
#include <utility>

namespace quillon {

/// Why something failed, in the person's words ("the file ends inside its index"), and the
/// system's error number where a system call said why, so that a caller can put the failure in
/// its own words ("cannot write PATH: no space left on device"). An empty reason is allowed: the
/// caller then has nothing better than its own general message.
struct Failure {
  std::string reason;
  int errorNumber = 0;
};

[[nodiscard]] inline Failure fail(std::string reason, int errorNumber = 0) {
  return Failure{std::move(reason), errorNumber};
}

/// A value, or the Failure that kept it from being made. The one way our modules say that
/// something failed and why: the reason travels with the answer, never beside it.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}              // NOLINT: a value converts, as a return reads
  Result(Failure failure) : failure_(std::move(failure)) {}  // NOLINT: so does a failure

  [[nodiscard]] bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  /// The value; only of a result that is ok().
  [[nodiscard]] T& value() & { return *value_; }
  [[nodiscard]] const T& value() const& { return *value_; }
  [[nodiscard]] T&& value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

  /// Empty for a result that is ok().
  [[nodiscard]] const Failure& failure() const& { return failure_; }
  [[nodiscard]] Failure&& failure() && { return std::move(failure_); }
  [[nodiscard]] const std::string& reason() const { return failure_.reason; }

 private:
  std::optional<T> value_;
  Failure failure_;
};

/// Success, or the Failure that kept it: a Result with no value.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : ok_(false), failure_(std::move(failure)) {}  // NOLINT: as a return reads

  [[nodiscard]] bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  [[nodiscard]] const Failure& failure() const& { return failure_; }
  [[nodiscard]] Failure&& failure() && { return std::move(failure_); }
  [[nodiscard]] const std::string& reason() const { return failure_.reason; }

 private:
  bool ok_ = true;
  Failure failure_;
};

using Status = Result<void>;

}  // namespace quillon
