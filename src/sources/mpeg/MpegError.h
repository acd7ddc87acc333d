#pragma once

#include <exception>

namespace quillon::mpeg {

/// A damaged stream, or a stream element this decoder cannot handle. It is thrown deep inside
/// the decoder and never leaves the module: MpegSource turns it into a status code.
class MpegError : public std::exception {
 public:
  explicit MpegError(const char* what) : what_(what) {}
  const char* what() const noexcept override { return what_; }

 private:
  const char* what_;
};

[[noreturn]] inline void damaged(const char* what) { throw MpegError(what); }

}  // namespace quillon::mpeg
