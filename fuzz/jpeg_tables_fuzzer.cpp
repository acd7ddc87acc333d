// Motion JPEG pictures' marker segments, as the AVI reader reads them to tell whether a picture
// can be decoded apart from the ones before it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/MotionJpegTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const quillon::JpegTables tables = quillon::readJpegTables(data, size);
  // A picture is only ever taken as whole once its first scan has been reached.
  if (tables.complete && !tables.baseline) std::abort();
  return 0;
}
