/*
 * Gives tests scratch directories of their own, plus helpers to list a folder and write raw bytes.
 * Setup throws on a filesystem error, while cleanup swallows errors, since a destructor must not
 * throw.
 */
#include "support/TestFiles.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>

namespace quillon::test {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  // The process id keeps parallel test runs apart, and the counter keeps objects within one
  // process apart.
  path_ = std::filesystem::temp_directory_path() /
          ("quillon-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Without the owner's rights, which a test may have taken away, the entries could not be
  // removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::entries() const { return folderEntries(path_.string()); }

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no set order.
  std::sort(names.begin(), names.end());
  return names;
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quillon::test
