#pragma once

#include <ostream>

#include "swf/SwfValues.h"

// GoogleTest finds these by argument-dependent lookup, so that a failed comparison of typed
// values shows numbers, not bytes.
namespace quillon {

inline void PrintTo(Twips t, std::ostream* os) { *os << t.value() << " twips"; }
inline void PrintTo(Pixels p, std::ostream* os) { *os << p.value() << " px"; }
inline void PrintTo(Fixed16_16 f, std::ostream* os) {
  *os << f.toDouble() << " (16.16 raw " << f.raw() << ")";
}
inline void PrintTo(CharacterId id, std::ostream* os) { *os << "character " << id.value(); }
inline void PrintTo(Depth d, std::ostream* os) { *os << "depth " << d.value(); }

}  // namespace quillon
