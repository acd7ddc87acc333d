#include <gtest/gtest.h>

#include <type_traits>

#include "support/SwfValuePrinters.h"
#include "swf/SwfValues.h"

namespace quillon::test {
namespace {

// A plain number never becomes a unit on its own, and one unit never becomes another: an argument
// list that swaps twips and pixels, or an id and a depth, does not compile.
static_assert(!std::is_convertible_v<int32_t, Twips>);
static_assert(!std::is_convertible_v<int32_t, Pixels>);
static_assert(!std::is_constructible_v<Twips, Pixels>);
static_assert(!std::is_constructible_v<Pixels, Twips>);
static_assert(!std::is_constructible_v<Fixed16_16, int32_t>, "1 and 1.0 must not be confused");
static_assert(!std::is_constructible_v<Depth, CharacterId>);
static_assert(!std::is_constructible_v<CharacterId, Depth>);
static_assert(!std::is_convertible_v<Twips, int32_t>);

TEST(SwfValues, NamedConversions) {
  struct Row {
    const char* name;
    int32_t got, expected;
  };
  const Row rows[] = {
      {"320 pixels", Twips::fromPixels(Pixels(320)).value(), 6400},
      {"a negative pixel", Twips::fromPixels(Pixels(-1)).value(), -20},
      {"one", Fixed16_16::one().raw(), 0x10000},
      // The banner's scale for a 320-pixel picture, as the float it is computed in.
      {"banner scale at 320 pixels", Fixed16_16::truncated(320 * 0.0016666667f).raw(), 34952},
      {"truncated toward zero, negative", Fixed16_16::truncated(-1.00001).raw(), -0x10000},
      {"truncated toward zero, positive", Fixed16_16::truncated(0.99999).raw(), 0xFFFF},
      {"outline span", (Twips(6400) - Twips(0) + Twips(1)).value(), 6401},
      {"negated", (-Twips(6401)).value(), -6401},
      {"12 frames per second", Fixed8_8::fromWhole(12).raw(), 0x0C00},
      {"a rate past the 8 integer bits keeps its low byte", Fixed8_8::fromWhole(300).raw(), 0x2C00},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.got, r.expected);
  }
  EXPECT_DOUBLE_EQ(Fixed16_16::fromRaw(0x18000).toDouble(), 1.5);
}

}  // namespace
}  // namespace quillon::test
