/*
 * Runs AtomicFile against real files, links and special nodes in a temporary folder and checks
 * what is left on disk afterwards. An AtomicFile is opened, which creates a temporary file beside
 * the target, written through its stream and then committed, which puts the new content in the
 * target's place; one destroyed without a commit leaves the target as it was. Most tests go
 * through a helper that runs these steps and returns the first failure's reason, while others hold
 * the object themselves to look at the folder between steps. Cases that need another user or a
 * sudden process end run in a forked child, which reports through its exit code.
 */
#include "base/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/NonRegularFiles.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

using test::SpecialKind;

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// proves that the file exists.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each step runs only if the one before succeeded, so the reason handed out is that of the first
// failure. The file object dies on return, so callers see the folder after its cleanup. Text
// passes as a C string and would end at its first zero byte.
bool writeAtomically(const std::string& path, const std::string& text, std::string* error = nullptr) {
  AtomicFile file(path);
  Status written = file.open();
  if (written && std::fputs(text.c_str(), file.stream()) < 0) written = fail("fputs failed");
  if (written) written = file.commit();
  if (error) *error = written.reason();
  return written.ok();
}

// Follows links, and drops the file type bits from the mode. A path that cannot be examined gives
// 0.
mode_t permissions(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(AtomicFile, NeverReplacesATargetThatIsNotARegularFile) {
  struct Row {
    SpecialKind kind;
    mode_t type;
    const char* named;
  };
  const Row rows[] = {{SpecialKind::Fifo, S_IFIFO, "FIFO"},
                      {SpecialKind::Socket, S_IFSOCK, "socket"},
                      {SpecialKind::Directory, S_IFDIR, "directory"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.named);
    test::TempDir dir;
    const std::string node = dir.file("movie.swf");
    ASSERT_TRUE(test::makeSpecialFile(row.kind, node));
    EXPECT_NE(whyTargetRefused(node).find(row.named), std::string::npos) << whyTargetRefused(node);
    std::string error;
    EXPECT_FALSE(writeAtomically(node, "movie", &error));
    EXPECT_NE(error.find(row.named), std::string::npos) << error;
    EXPECT_EQ(test::fileType(node), row.type);
    // The node must be the sole entry: a refused write may not leave its own file behind.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"movie.swf"}) << "no temporary file is left";
  }
}

TEST(AtomicFile, ALinkToARegularFileMayBeReplacedButALinkToADeviceMayNot) {
  test::TempDir dir;
  const std::string link = dir.file("null.swf");
  // The link itself is harmless to rename over; the refusal has to come from looking at what it
  // leads to.
  ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
  EXPECT_FALSE(writeAtomically(link, "movie"));
  EXPECT_EQ(test::fileType(link), static_cast<mode_t>(S_IFLNK));

  const std::string movieLink = dir.file("latest.swf");
  ASSERT_TRUE(writeAtomically(dir.file("old.swf"), "old"));
  // A relative target counts from the folder holding the link, not from the working directory.
  ASSERT_EQ(::symlink("old.swf", movieLink.c_str()), 0);
  EXPECT_TRUE(whyTargetRefused(movieLink).empty());
  EXPECT_TRUE(writeAtomically(movieLink, "new"));
  EXPECT_EQ(readText(movieLink), "new");
  // A missing target is no reason to refuse: that is how a new file gets made.
  EXPECT_TRUE(whyTargetRefused(dir.file("missing.swf")).empty());
}

// Written through as cp writes: the file a link names gets the content, its temporary file lies
// beside that file, and the link stays; a link to nothing is refused and nothing is made.
TEST(AtomicFile, ALinkIsWrittenThroughAndStays) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.file("movies/real"));
  ASSERT_TRUE(writeAtomically(dir.file("movies/real/clip.swf"), "old"));
  const struct {
    const char* link;
    const char* to;  ///< as the link holds it
  } rows[] = {
      {"relative.swf", "movies/real/clip.swf"},
      {"absolute.swf", nullptr},  // the target's absolute path
      {"chained.swf", "relative.swf"},
  };
  const std::string absolute = dir.file("movies/real/clip.swf");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.link);
    const std::string link = dir.file(row.link);
    ASSERT_EQ(::symlink(row.to ? row.to : absolute.c_str(), link.c_str()), 0);
    // The text differs in each row, so content left by the row before cannot pass for a successful
    // write.
    const std::string text = std::string("new through ") + row.link;
    {
      AtomicFile file(link);
      const Status opened = file.open();
      ASSERT_TRUE(opened) << opened.reason();
      // Two entries are clip.swf and the temporary file; a temporary file made beside the link
      // would leave one here.
      EXPECT_EQ(test::folderEntries(dir.file("movies/real")).size(), 2u)
          << "the temporary file is beside the target";
      std::fputs(text.c_str(), file.stream());
      const Status committed = file.commit();
      ASSERT_TRUE(committed) << committed.reason();
    }
    EXPECT_EQ(test::fileType(link), static_cast<mode_t>(S_IFLNK));
    EXPECT_EQ(readText(absolute), text);
    EXPECT_EQ(test::folderEntries(dir.file("movies/real")), std::vector<std::string>{"clip.swf"});
  }

  const std::string dangling = dir.file("dangling.swf");
  ASSERT_EQ(::symlink("movies/real/gone.swf", dangling.c_str()), 0);
  // The link holds a relative path, but the message gives it joined to the link's folder.
  EXPECT_EQ(whyTargetRefused(dangling),
            "it is a symbolic link to " + dir.file("movies/real/gone.swf") + ", which does not exist");
  std::string error;
  EXPECT_FALSE(writeAtomically(dangling, "new", &error));
  EXPECT_EQ(error, whyTargetRefused(dangling));
  EXPECT_EQ(test::fileType(dangling), static_cast<mode_t>(S_IFLNK));
  EXPECT_FALSE(std::filesystem::exists(dir.file("movies/real/gone.swf")));
  // A link to itself never reaches a file, so following it has to stop at a limit.
  const std::string loop = dir.file("loop.swf");
  ASSERT_EQ(::symlink("loop.swf", loop.c_str()), 0);
  EXPECT_NE(whyTargetRefused(loop).find("chain of more than 40 symbolic links"), std::string::npos);
}

// A process about to end at once takes every temporary file with it, waiting or still written.
TEST(AtomicFile, TemporaryFilesCanAllBeRemovedOnTheWayOut) {
  test::TempDir dir;
  ASSERT_TRUE(writeAtomically(dir.file("a.swf"), "old"));
  const pid_t child = ::fork();
  if (child == 0) {
    // One file is complete but not committed and replaces an existing target; the other is still
    // open for a new one. _exit runs no destructors, so their removal can only come from the call
    // below.
    AtomicFile waiting(dir.file("a.swf")), writing(dir.file("b.swf"));
    const bool made = waiting.open() && waiting.complete() && writing.open();
    removeTemporaryFilesForGood();
    ::_exit(made ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.swf"});
  EXPECT_EQ(readText(dir.file("a.swf")), "old");
}

TEST(AtomicFile, TheReplacementKeepsThePermissionsOfTheFileItReplaces) {
  test::TempDir dir;
  for (mode_t mode : {0600, 0640, 0444, 0755}) {
    SCOPED_TRACE(mode);
    const std::string path = dir.file("movie.swf");
    // Starting without the file makes the mode under test the one set in this round.
    std::filesystem::remove(path);
    ASSERT_TRUE(writeAtomically(path, "old"));
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(writeAtomically(path, "new"));
    EXPECT_EQ(readText(path), "new");
    EXPECT_EQ(permissions(path), mode);
  }
  // Root rewriting somebody's movie leaves it theirs.
  if (::geteuid() == 0) {
    const std::string theirs = dir.file("theirs.swf");
    ASSERT_TRUE(writeAtomically(theirs, "old"));
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(writeAtomically(theirs, "new"));
    struct stat info {};
    ASSERT_EQ(::stat(theirs.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
  }
  // A new file gets what the umask leaves of 0666, as any file the program creates.
  const mode_t mask = ::umask(022);
  const std::string fresh = dir.file("fresh.swf");
  // The mask belongs to the whole process, so it is restored before the assertion, which would
  // leave the test at once on failure. With 022, 0666 becomes 0644.
  const bool written = writeAtomically(fresh, "x");
  ::umask(mask);
  ASSERT_TRUE(written);
  EXPECT_EQ(permissions(fresh), 0644u);
}

TEST(AtomicFile, AFileTheWriterMayNotWriteIsNotReplacedThroughItsFolder) {
  // Run as an ordinary user in a child: root may write anything. The folder is open to all, so
  // a rename could replace the read-only file; only the writable one may be replaced.
  test::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string readOnly = dir.file("read-only.swf"), writable = dir.file("writable.swf");
  ASSERT_TRUE(writeAtomically(readOnly, "old"));
  ASSERT_TRUE(writeAtomically(writable, "old"));
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(writable.c_str(), 0666), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first: once the user id is no longer root's, the process may not change its
    // group.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    std::string error;
    const bool refused = !writeAtomically(readOnly, "new", &error) && error == "it is read-only";
    // Exit code 1 means the writable file was not replaced, 2 that the read-only one was not
    // refused with the expected reason, 3 that root's rights could not be dropped.
    const bool replaced = writeAtomically(writable, "new");
    ::_exit(refused && replaced ? 0 : refused ? 1 : 2);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_EQ(readText(readOnly), "old");
  EXPECT_EQ(readText(writable), "new");
}

TEST(AtomicFile, WritesNamesAndPathsAtTheSystemsLimits) {
  test::TempDir dir;
  // The longest name a directory entry may have.
  const std::string longName = dir.file(std::string(NAME_MAX - 4, 'n') + ".swf");
  // The temporary file shares the folder, so a name formed by adding a suffix to this one would be
  // too long to create.
  ASSERT_TRUE(writeAtomically(longName, "long name"));
  EXPECT_EQ(readText(longName), "long name");

  // A path one byte short of PATH_MAX, reached through folders of long names.
  std::string folder = dir.path().string();
  // Each round adds 201 bytes and the loop stops while a file name still fits. With a PATH_MAX of
  // 4096 and a 20-byte start, 20 rounds give 4040 bytes, leaving 54 for the name: 4040 + 1 + 54 =
  // 4095, the last byte being for the terminating zero.
  while (folder.size() + 1 + 200 < PATH_MAX - 20) {
    folder += "/" + std::string(200, 'd');
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder.size();
  }
  const size_t nameLength = PATH_MAX - 1 - folder.size() - 1;
  const std::string longPath = folder + "/" + std::string(nameLength - 4, 'p') + ".swf";
  ASSERT_EQ(longPath.size(), static_cast<size_t>(PATH_MAX - 1));
  ASSERT_TRUE(writeAtomically(longPath, "long path"));
  EXPECT_EQ(readText(longPath), "long path");
  // The first long folder holds the whole chain, so removing it removes everything below.
  std::filesystem::remove_all(dir.path() / std::string(200, 'd'));
}

TEST(AtomicFile, AnUncommittedFileLeavesTheOldContentAndNoTemporaryFile) {
  test::TempDir dir;
  const std::string path = dir.file("movie.swf");
  ASSERT_TRUE(writeAtomically(path, "old"));
  {
    // The inner block ends the object's life without a commit, which must discard the half-written
    // file before the checks below.
    AtomicFile file(path);
    ASSERT_TRUE(file.open());
    std::fputs("half", file.stream());
    EXPECT_EQ(dir.entries().size(), 2u) << "the new bytes go to a file beside the target";
  }
  EXPECT_EQ(readText(path), "old");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"movie.swf"});
}

}  // namespace
}  // namespace quillon
