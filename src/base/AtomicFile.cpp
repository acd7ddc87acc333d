#include "base/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "base/FileKind.h"
#include "base/PathNames.h"
#include "base/SystemError.h"

namespace quillon {
namespace {

/// The temporary name is short and fixed in length whatever the target is called, so that any
/// name the directory can hold can be written: a name derived from the target's would pass the
/// file system's name limit for long targets.
std::string randomTempName() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[10];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Only the uniqueness matters, and O_EXCL retries cover a clash.
    const auto seed = static_cast<unsigned long>(::getpid()) * 2654435761u ^
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&bytes));
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  // A dot-prefixed name keeps the half-written file out of casual directory listings.
  std::string name = ".quillon-";
  for (unsigned char b : bytes) name += kLetters[b % (sizeof kLetters - 1)];
  return name;
}

/// Every temporary file not yet committed or discarded, so that a process ending at once can
/// remove them. Creating, renaming and removing one happen under its lock, so that none is made
/// or lost unseen while they are being removed.
struct TemporaryFiles {
  std::mutex mutex;
  std::map<const AtomicFile*, std::pair<std::string, std::string>> files;  ///< folder, name
};

TemporaryFiles& temporaryFiles() {
  // Never destroyed: a thread ending the process may remove the files while exit runs.
  static TemporaryFiles* files = new TemporaryFiles;
  return *files;
}

/// How many links a path may pass through, as the kernel allows (its ELOOP limit).
constexpr int kMostLinks = 40;

}  // namespace

std::string followLinks(const std::string& path, std::string& why) {
  std::string current = path;
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) {
      // A missing file may be created; a link to one may not, as cp will not write through it.
      if (errno == ENOENT && hop > 0) {
        why = "it is a symbolic link to " + current + ", which does not exist";
        return {};
      }
      return current;
    }
    if (!S_ISLNK(info.st_mode)) return current;
    std::string to(PATH_MAX, '\0');
    const ssize_t length = ::readlink(current.c_str(), to.data(), to.size());
    if (length < 0 || static_cast<size_t>(length) >= to.size()) return current;
    to.resize(static_cast<size_t>(length));
    const size_t slash = current.rfind('/');
    current = to.front() == '/' || slash == std::string::npos ? to : current.substr(0, slash + 1) + to;
  }
  why = "it is a chain of more than " + std::to_string(kMostLinks) + " symbolic links";
  return {};
}

std::string whyTargetRefused(const std::string& path) {
  std::string why;
  const std::string file = followLinks(path, why);
  if (file.empty()) return why;
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return std::string("it cannot be examined (") + systemErrorMessage(errno) + ")";
  }
  if (S_ISREG(info.st_mode)) return {};
  return std::string("it exists and is ") + fileKindName(info.st_mode) + ", not a regular file";
}

AtomicFile::AtomicFile(std::string targetPath) : target_(std::move(targetPath)) {}

AtomicFile::~AtomicFile() {
  discard();
  closeDirectory();
}

// The error number is read last, after any clean-up, as the reason a caller quotes has always
// been what the system said when the write gave up.
Failure AtomicFile::fail(std::string why) const { return quillon::fail(std::move(why), errno); }

void AtomicFile::closeDirectory() {
  if (dirFd_ >= 0) ::close(dirFd_);
  dirFd_ = -1;
}

bool AtomicFile::openDirectory() {
  if (dirFd_ < 0) dirFd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return dirFd_ >= 0;
}

Status AtomicFile::open() {
  if (file_ || !temp_.empty()) return fail("it is being written already");
  if (target_.empty()) return fail("no file name was given");
  std::string why;
  const std::string file = followLinks(target_, why);
  if (file.empty()) return fail(why);
  dir_ = folderOf(file);
  name_ = nameOf(file);
  if (name_.empty()) return fail("it names a folder, not a file");
  // Everything below works relative to the directory, so that a target path near the system's
  // path limit is written as long as the target itself can be named.
  closeDirectory();
  if (!openDirectory())
    return fail(std::string("its folder cannot be opened (") + systemErrorMessage(errno) + ")");
  mode_t mode = 0;
  struct stat old {};
  const bool replacing = ::fstatat(dirFd_, name_.c_str(), &old, 0) == 0;
  if (replacing) {
    if (!S_ISREG(old.st_mode))
      return fail(std::string("it exists and is ") + fileKindName(old.st_mode) + ", not a regular file");
    // Renaming would replace a file the person may not write to; writing into it would not.
    if (::faccessat(dirFd_, name_.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
      return fail("it is read-only");
    // The replacement keeps the permissions the person gave the old movie.
    mode = old.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
  } else if (errno != ENOENT) {
    return fail(std::string("it cannot be examined (") + systemErrorMessage(errno) + ")");
  } else {
    // What a plain fopen would have given the file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  int fd = -1;
  {
    TemporaryFiles& temporary = temporaryFiles();
    std::lock_guard lock(temporary.mutex);
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temp_ = randomTempName();
      fd = ::openat(dirFd_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      temp_.clear();
      return fail(std::string("no file can be created in its folder (") + systemErrorMessage(errno) + ")");
    }
    temporary.files[this] = {dir_, temp_};
  }
  ::fchmod(fd, mode);
  // Ownership matters when root rewrites somebody's movie; anybody else keeps their own.
  if (replacing && ::geteuid() == 0) (void)::fchown(fd, old.st_uid, old.st_gid);
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    ::close(fd);
    discard();
    return fail("there is not enough memory");
  }
  return {};
}

Status AtomicFile::complete() {
  if (!file_) {
    if (temp_.empty()) return fail("it was not opened");
    return {};
  }
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok) {
    discard();
    return fail("the movie could not be written out (disk full?)");
  }
  // A file waiting for others holds no descriptor: a clip split into many movies would
  // otherwise run out of them.
  closeDirectory();
  return {};
}

Status AtomicFile::commit() {
  if (Status completed = complete(); !completed) return completed;
  if (!openDirectory()) {
    const std::string why = systemErrorMessage(errno);
    discard();
    return fail("its folder cannot be opened (" + why + ")");
  }
  // Something may have taken the target's name since open: it is still only replaced when it
  // is a regular file.
  struct stat now {};
  if (::fstatat(dirFd_, name_.c_str(), &now, 0) == 0 && !S_ISREG(now.st_mode)) {
    discard();
    return fail(std::string("it exists and is ") + fileKindName(now.st_mode) + ", not a regular file");
  }
  std::string why;
  {
    TemporaryFiles& temporary = temporaryFiles();
    std::lock_guard lock(temporary.mutex);
    if (::renameat(dirFd_, temp_.c_str(), dirFd_, name_.c_str()) == 0) {
      temporary.files.erase(this);
      temp_.clear();
    } else {
      why = std::string("the movie could not be put in place (") + systemErrorMessage(errno) + ")";
    }
  }
  if (!temp_.empty()) {
    discard();
    return fail(why);
  }
  closeDirectory();
  return {};
}

void AtomicFile::discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (temp_.empty()) return;
  TemporaryFiles& temporary = temporaryFiles();
  std::lock_guard lock(temporary.mutex);
  if (openDirectory()) ::unlinkat(dirFd_, temp_.c_str(), 0);
  temporary.files.erase(this);
  temp_.clear();
}

void removeTemporaryFilesForGood() {
  TemporaryFiles& temporary = temporaryFiles();
  temporary.mutex.lock();  // kept: nothing may create or rename a file from here on
  for (const auto& [owner, file] : temporary.files) {
    const int dir = ::open(file.first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) continue;
    ::unlinkat(dir, file.second.c_str(), 0);
    ::close(dir);
  }
}

}  // namespace quillon
