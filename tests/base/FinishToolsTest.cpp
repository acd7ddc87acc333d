/*
 * Asks holders for tools by type and checks that a holder hands back the same object each time a
 * type is asked for again.
 */
#include "base/FinishTools.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

struct Counter {
  int uses = 0;
};
struct Other {
  int uses = 0;
};

TEST(FinishTools, EachKindOfToolIsKeptOncePerHolder) {
  FinishTools mine, theirs;
  ++mine.get<Counter>().uses;
  ++mine.get<Counter>().uses;
  ++mine.get<Other>().uses;
  EXPECT_EQ(mine.get<Counter>().uses, 2) << "a tool must be the same one from picture to picture";
  EXPECT_EQ(mine.get<Other>().uses, 1) << "two kinds must not share a tool";
  EXPECT_EQ(theirs.get<Counter>().uses, 0) << "two threads' holders must not share a tool";
  // The addresses show two separate objects without leaning on the counts.
  EXPECT_NE(&mine.get<Counter>(), &theirs.get<Counter>());
}

}  // namespace
}  // namespace quillon
