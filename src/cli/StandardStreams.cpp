/*
 * Copies input from a descriptor into a temporary file, and a file on disk out to a stream.
 * spoolInput gathers the first bytes in a buffer, lets clipEndingOf tell the kind from them, and
 * asks a ScratchFolder for a path with that ending. The folder must have been created before a
 * path is asked of it. Its paths are also registered with the stop signal code, so that an abrupt
 * ending can remove them.
 */
#include "cli/StandardStreams.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string_view>

#include "base/SystemError.h"
#include "cli/StopSignals.h"

namespace quillon {
namespace {

/// Enough of the start of a file to tell its kind; a transport stream's third packet starts at 376.
constexpr size_t kHeadBytes = 4096;
// Must not be smaller than kHeadBytes: a full buffer then has enough bytes for spoolInput to name
// its file and empty the buffer. Otherwise the next read would ask for zero bytes, and its result
// of 0 would pass for the end of input.
constexpr size_t kChunkBytes = 1 << 20;
/// How long a wait for input lasts before it looks whether the run should stop.
constexpr int kWaitMilliseconds = 100;

bool startsWith(std::span<const uint8_t> bytes, size_t at, std::string_view text) {
  return bytes.size() >= at + text.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

std::string systemError(const char* what, int error) {
  return std::string(what) + " (" + systemErrorMessage(error) + ")";
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

ScratchFolder::~ScratchFolder() {
  // Files go first, as rmdir removes only an empty folder. Each path is forgotten after its
  // removal, so that a stop signal in between still finds it registered.
  for (const std::string& file : files_) {
    ::unlink(file.c_str());
    forgetScratchPath(file);
  }
  if (!path_.empty()) {
    ::rmdir(path_.c_str());
    forgetScratchPath(path_);
  }
}

bool ScratchFolder::create(std::string& why) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quillon-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    why = systemError(("no temporary folder can be made in " + pattern.substr(0, pattern.rfind('/'))).c_str(),
                      errno);
    return false;
  }
  path_ = pattern;
  keepScratchPath(path_);
  return true;
}

std::string ScratchFolder::file(const std::string& name) {
  // Only the name is recorded here; the caller makes the file. Registered after the folder, it is
  // removed before it when the paths are taken newest first.
  files_.push_back(path_ + "/" + name);
  keepScratchPath(files_.back());
  return files_.back();
}

std::string clipEndingOf(std::span<const uint8_t> head) {
  // Past the end this gives -1, which equals no byte value, so a short head fails the tests below
  // instead of being read out of bounds.
  const auto byteAt = [&](size_t at) { return at < head.size() ? head[at] : -1; };
  if (startsWith(head, 0, "RIFF") && startsWith(head, 8, "AVI ")) return "avi";
  if (startsWith(head, 0, std::string_view("\0\0\1\xBA", 4)) ||
      startsWith(head, 0, std::string_view("\0\0\1\xB3", 4)))
    return "mpg";
  if (startsWith(head, 4, "ftyp")) {
    if (startsWith(head, 8, "qt  ")) return "mov";
    // HEIF and AVIF pictures share the box layout; they are read as pictures.
    for (const char* brand : {"heic", "heix", "hevc", "heim", "heis", "mif1", "msf1", "avif", "avis"})
      if (startsWith(head, 8, brand)) return {};
    return "mp4";
  }
  for (const char* box : {"moov", "mdat", "wide", "free", "pnot"})
    if (startsWith(head, 4, box)) return "mov";
  if (startsWith(head, 0, "\x1A\x45\xDF\xA3")) return "mkv";
  if (startsWith(head, 0, "FLV\x01")) return "flv";
  if (startsWith(head, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11")) return "asf";
  if (startsWith(head, 0, "OggS")) return "ogv";
  if (startsWith(head, 0, "YUV4MPEG2")) return "y4m";
  if (startsWith(head, 0, "DKIF")) return "ivf";
  if (startsWith(head, 0, "\x06\x0E\x2B\x34")) return "mxf";
  // Packets are 188 bytes long, so a sync byte is due at 0, 188 and 376; the third is asked for
  // only when the head reaches that far.
  if (byteAt(0) == 0x47 && byteAt(188) == 0x47 && (head.size() <= 376 || byteAt(376) == 0x47)) return "ts";
  // Annex B streams: a start code, then a parameter set or an access unit delimiter.
  const size_t nal = startsWith(head, 0, std::string_view("\0\0\0\1", 4)) ? 4
                     : startsWith(head, 0, std::string_view("\0\0\1", 3)) ? 3
                                                                          : 0;
  if (nal > 0) {
    const int type = byteAt(nal);
    // HEVC keeps the unit type in bits 1 to 6, so 0x42 is type 33; H.264 keeps it in the low five
    // bits, so 0x67 gives 7. The three HEVC bytes have 0, 2 and 6 there, so the two tests do not
    // overlap.
    if (type == 0x40 || type == 0x42 || type == 0x46) return "hevc";
    if ((type & 0x1F) == 7 || (type & 0x1F) == 9) return "h264";
  }
  return {};
}

std::string spoolInput(int fd, ScratchFolder& scratch, std::string& why,
                       const std::function<void(uint64_t)>& read) {
  why.clear();
  if (fd < 0) {
    why = "standard input is closed";
    return {};
  }
  if (::isatty(fd) == 1) {
    why = "standard input is a terminal: send a file into it (< clip.mp4, or a pipe) or name the file";
    return {};
  }
  std::vector<uint8_t> buffer(kChunkBytes);
  size_t held = 0;
  uint64_t total = 0;
  int file = -1;
  std::string path;
  // The reason is built from errno before this runs, so the close here cannot change the error it
  // names.
  const auto fail = [&](std::string reason) {
    if (file >= 0) ::close(file);
    why = std::move(reason);
    return std::string();
  };
  // The file is made once the first bytes have told the clip's kind, which names it.
  const auto flush = [&](bool force) {
    if (file < 0) {
      // At the end of input, force makes the file even for fewer bytes, or none.
      if (held < kHeadBytes && !force) return true;
      const std::string ending = clipEndingOf(std::span(buffer.data(), held));
      path = scratch.file(ending.empty() ? "standard-input" : "standard-input." + ending);
      file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (file < 0) return false;
    }
    if (!writeAll(file, buffer.data(), held)) return false;
    held = 0;
    return true;
  };
  for (;;) {
    if (stopRequested()) {
      if (file >= 0) ::close(file);
      return {};
    }
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, kWaitMilliseconds);
    if (ready < 0 && errno != EINTR) return fail(systemError("standard input cannot be read", errno));
    // A timeout or an interrupted wait goes back to the stop check at the top.
    if (ready <= 0) continue;
    const ssize_t got = ::read(fd, buffer.data() + held, buffer.size() - held);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return fail(systemError("standard input cannot be read", errno));
    }
    if (got == 0) break;
    held += static_cast<size_t>(got);
    total += static_cast<uint64_t>(got);
    if (read) read(total);
    if (held == buffer.size() && !flush(false))
      return fail(systemError("standard input cannot be kept in a temporary file", errno));
  }
  if (!flush(true) || ::close(file) != 0) {
    file = -1;
    return fail(systemError("standard input cannot be kept in a temporary file", errno));
  }
  return path;
}

bool sendFile(const std::string& path, std::ostream& out, std::string& why) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    why = systemError("the movie cannot be read back", errno);
    return false;
  }
  std::vector<char> buffer(kChunkBytes);
  bool read = true;
  // A stream need not set errno when it fails, so an old value is cleared here and EIO stands in
  // if none appears.
  errno = 0;
  for (;;) {
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    if (got > 0 && !out.write(buffer.data(), static_cast<std::streamsize>(got))) break;
    if (got < buffer.size()) {
      read = std::ferror(file) == 0;
      break;
    }
  }
  if (out) out.flush();
  const int error = errno;
  std::fclose(file);
  if (!out) {
    why = systemError("standard output cannot be written", error != 0 ? error : EIO);
    return false;
  }
  if (!read) {
    why = "the movie cannot be read back";
    return false;
  }
  return true;
}

}  // namespace quillon
