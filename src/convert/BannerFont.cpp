#include "convert/BannerFont.h"

#include <array>

namespace quillon {
namespace {

// Block letters with 100-unit strokes. The advances add up to 6400 over "MARBLEWAY"
// (M 900 + A 700 + R 700 + B 700 + L 600 + E 600 + W 900 + A 700 + Y 600), i.e. 320 pixels at
// scale 1, and each letter leaves 100 units of air before the next.

constexpr GlyphPoint kM[] = {{0, 200},   {200, 200}, {400, 500}, {600, 200}, {800, 200}, {800, 800},
                             {700, 800}, {700, 400}, {400, 700}, {100, 400}, {100, 800}, {0, 800}};

// The counter of the A is a triangle under the apex, reached by a cut from the inner corner of
// the left leg.
constexpr GlyphPoint kA[] = {{200, 200}, {400, 200}, {600, 800}, {450, 800}, {400, 650},
                             {200, 650}, {233, 550}, {367, 550}, {300, 350}, {233, 550},
                             {200, 650}, {150, 800}, {0, 800}};

constexpr GlyphPoint kR[] = {{0, 200},   {500, 200}, {600, 300}, {600, 450}, {500, 550}, {600, 800},
                             {450, 800}, {350, 550}, {100, 550}, {100, 450}, {500, 450}, {500, 300},
                             {100, 300}, {100, 450}, {100, 550}, {100, 800}, {0, 800}};

constexpr GlyphPoint kB[] = {{0, 200},   {500, 200}, {600, 300}, {600, 400}, {500, 500}, {600, 600},
                             {600, 700}, {500, 800}, {0, 800},   {0, 700},   {100, 700}, {450, 700},
                             {450, 550}, {100, 550}, {100, 700}, {0, 700},   {0, 450},   {100, 450},
                             {450, 450}, {450, 300}, {100, 300}, {100, 450}, {0, 450}};

constexpr GlyphPoint kL[] = {{0, 200}, {100, 200}, {100, 700}, {500, 700}, {500, 800}, {0, 800}};

constexpr GlyphPoint kE[] = {{0, 200},   {500, 200}, {500, 300}, {100, 300}, {100, 450}, {400, 450},
                             {400, 550}, {100, 550}, {100, 700}, {500, 700}, {500, 800}, {0, 800}};

constexpr GlyphPoint kW[] = {{0, 200},   {100, 200}, {100, 600}, {400, 300}, {700, 600}, {700, 200},
                             {800, 200}, {800, 800}, {600, 800}, {400, 500}, {200, 800}, {0, 800}};

constexpr GlyphPoint kY[] = {{0, 200},   {100, 200}, {250, 400}, {400, 200}, {500, 200},
                             {300, 500}, {300, 800}, {200, 800}, {200, 500}};

constexpr std::array<BannerGlyph, 9> kGlyphs = {{
    {'M', 900, kM},
    {'A', 700, kA},
    {'R', 700, kR},
    {'B', 700, kB},
    {'L', 600, kL},
    {'E', 600, kE},
    {'W', 900, kW},
    {'Y', 600, kY},
    {' ', 500, {}},
}};

}  // namespace

std::span<const BannerGlyph> bannerGlyphs() { return kGlyphs; }

}  // namespace quillon
