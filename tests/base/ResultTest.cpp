#include "base/Result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

namespace quillon {
namespace {

Result<std::unique_ptr<int>> opened(bool works) {
  if (!works) return fail("it cannot be opened", ENOENT);
  return std::make_unique<int>(7);
}

Status passedOn(bool works) {
  auto value = opened(works);
  if (!value) return std::move(value).failure();
  return {};
}

// A move-only value comes out whole, and a failure keeps its words and error number as it is
// handed from one kind of result to another.
TEST(Result, CarriesTheValueOrTheWholeFailure) {
  auto good = opened(true);
  ASSERT_TRUE(good.ok());
  std::unique_ptr<int> taken = std::move(good).value();
  EXPECT_EQ(*taken, 7);
  EXPECT_TRUE(passedOn(true));
  EXPECT_TRUE(passedOn(true).reason().empty());

  const Status bad = passedOn(false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.reason(), "it cannot be opened");
  EXPECT_EQ(bad.failure().errorNumber, ENOENT);
}

}  // namespace
}  // namespace quillon
