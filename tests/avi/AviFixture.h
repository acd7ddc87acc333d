/*
 * Joins a fixture's file name to the test data's avi folder.
 */
#pragma once

#include <string>

namespace quillon::test {

// The name must not be null; the file need not exist.
inline std::string aviFixture(const char* name) {
  return std::string(QUILLON_TEST_DATA_DIR) + "/avi/" + name;
}

}  // namespace quillon::test
