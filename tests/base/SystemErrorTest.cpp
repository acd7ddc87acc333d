#include "base/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace quillon {
namespace {

// The words must be strerror's own, known or not: messages the user sees quote them.
TEST(SystemErrorMessage, SaysWhatStrerrorSays) {
  for (int error : {0, ENOENT, EACCES, ENOSPC, EISDIR, 12345, -1}) {
    SCOPED_TRACE(error);
    EXPECT_EQ(systemErrorMessage(error), std::string(std::strerror(error)));
  }
}

// Threads asking at once each get their own text, never another's.
TEST(SystemErrorMessage, ThreadsAskingAtOnceGetTheirOwnText) {
  const int errors[] = {ENOENT, 23456, EACCES, 34567};
  std::vector<std::string> expected;
  for (int error : errors) expected.push_back(std::strerror(error));
  std::vector<std::thread> threads;
  std::vector<int> wrong(std::size(errors), 0);
  for (size_t t = 0; t < std::size(errors); ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i)
        if (systemErrorMessage(errors[t]) != expected[t]) ++wrong[t];
    });
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < std::size(errors); ++t) EXPECT_EQ(wrong[t], 0) << errors[t];
}

}  // namespace
}  // namespace quillon
