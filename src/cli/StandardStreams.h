#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace quillon {

/// A folder of the run's own under $TMPDIR (or /tmp), for standard input kept as a file and for
/// a movie on its way to standard output. What it holds goes with it, and with a second stop
/// signal too.
class ScratchFolder {
 public:
  ScratchFolder() = default;
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  /// False, with the reason in `why`, when no folder could be made.
  [[nodiscard]] bool create(std::string& why);
  /// The path of a file `name` in the folder, to be removed with it.
  [[nodiscard]] std::string file(const std::string& name);

 private:
  std::string path_;
  std::vector<std::string> files_;
};

/// The ending that names the kind of clip a file's first bytes begin, empty for anything else:
/// the conversion picks a clip's reader by its ending, while pictures, animated ones included,
/// are known by their bytes whatever their name.
[[nodiscard]] std::string clipEndingOf(std::span<const uint8_t> head);

/// Copies everything `fd` gives, up to its end, into a file of `scratch` named after the kind of
/// clip it holds (clips are read with seeks, which a pipe does not allow). Waits for input in
/// short steps, so that a stop signal ends the wait. The file's path, or empty with the reason in
/// `why` (which is empty when a stop was asked for). `read` hears how many bytes have come so far.
[[nodiscard]] std::string spoolInput(int fd, ScratchFolder& scratch, std::string& why,
                                     const std::function<void(uint64_t)>& read = {});

/// Writes the file at `path` to `out` and flushes it; false, with the reason in `why`, when it
/// cannot be read or `out` cannot be written.
[[nodiscard]] bool sendFile(const std::string& path, std::ostream& out, std::string& why);

}  // namespace quillon
