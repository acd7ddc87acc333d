#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/ConversionSettings.h"
#include "convert/Generate.h"
#include "convert/MoviePage.h"
#include "support/RecordingUserInterface.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

using test::RecordingUserInterface;

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

/// The bytes of a script copy: the base64 of its data: address, decoded.
std::string decodedCopy(const std::string& script) {
  const size_t start = script.find(";base64,"), end = script.rfind('"');
  if (start == std::string::npos || end == std::string::npos || end < start) return "<no data address>";
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0, value = 0;
  for (size_t i = start + 8; i < end && script[i] != '='; ++i) {
    value = value << 6 | static_cast<unsigned>(digits.find(script[i]));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

/// Sets QUILLON_RUFFLE_DIR for the life of the object.
class RuffleDirSetting {
 public:
  explicit RuffleDirSetting(const std::string& dir) { ::setenv("QUILLON_RUFFLE_DIR", dir.c_str(), 1); }
  ~RuffleDirSetting() { ::unsetenv("QUILLON_RUFFLE_DIR"); }
};

/// A stand-in for Ruffle's web build: its loader, a chunk, WebAssembly files whose lengths leave
/// each remainder of three, and a source map that pages do without.
std::string fakeRuffle(const test::TempDir& dir) {
  const std::string ruffle = dir.file("ruffle-build");
  std::filesystem::create_directory(ruffle);
  writeText(ruffle + "/ruffle.js", "/* loader */");
  writeText(ruffle + "/core.ruffle.0123.js", "/* chunk */");
  writeText(ruffle + "/ruffle.js.map", "{}");
  for (int length : {1, 2, 3, 1000}) {
    std::string bytes;
    for (int i = 0; i < length; ++i) bytes += static_cast<char>((i * 37 + length) & 0xFF);
    writeText(ruffle + "/w" + std::to_string(length) + ".wasm", bytes);
  }
  return ruffle;
}

std::string pictureIn(const test::TempDir& dir, const std::string& name, int width, int height) {
  const std::string path = dir.file(name);
  test::writeFileBytes(path,
                       test::makeBmp24(width, height, [](int x, int y) { return (x * 40) << 16 | y * 50; }));
  return path;
}

TEST(MoviePage, PageNames) {
  struct Row {
    std::vector<std::string> movies;
    const char* page;
  } rows[] = {
      {{"/clips/holiday.swf"}, "/clips/holiday.html"},
      {{"/clips/rose.gif.swf"}, "/clips/rose.gif.html"},
      {{"/clips.d/holiday"}, "/clips.d/holiday.html"},
      {{"/clips/.hidden"}, "/clips/.hidden.html"},
      // A split clip's page takes the name its movies are numbered from.
      {{"/clips/holiday-1.swf", "/clips/holiday-2.swf"}, "/clips/holiday.html"},
      {{"/clips/take.2-1.swf", "/clips/take.2-2.swf"}, "/clips/take.2.html"},
      {{"/clips/holiday-1", "/clips/holiday-2"}, "/clips/holiday.html"},
      {{"take-1.swf"}, "take-1.html"},  // one movie keeps its own name, number or not
  };
  for (const Row& row : rows) EXPECT_EQ(pagePathFor(row.movies), row.page) << row.movies.front();
}

// The page's folder holds everything it loads, so that it can be copied whole; Ruffle's
// WebAssembly and the movie also come as scripts, the only files a page opened from disk reads.
TEST(MoviePage, FolderHoldsRuffleTheMovieAndScriptCopiesOfWhatThePageFetches) {
  test::TempDir dir;
  RuffleDirSetting setting(fakeRuffle(dir));
  const std::string out = dir.file("out");
  std::filesystem::create_directory(out);
  ConversionSettings settings;
  settings.inputPath = pictureIn(dir, "my rose.bmp", 41, 23);
  settings.requestedOutputPath = out + "/my rose.swf";
  settings.page = true;
  RecordingUserInterface ui;
  ASSERT_TRUE(generate(settings, ui)) << ui.failureReason();
  EXPECT_EQ(settings.pagePath, out + "/my rose.html");
  EXPECT_EQ(test::folderEntries(out),
            (std::vector<std::string>{"my rose.html", "my rose.swf", "my rose.swf.js", "ruffle"}));
  EXPECT_EQ(
      test::folderEntries(out + "/ruffle"),
      (std::vector<std::string>{"core.ruffle.0123.js", "ruffle.js", "w1.wasm", "w1.wasm.js", "w1000.wasm",
                                "w1000.wasm.js", "w2.wasm", "w2.wasm.js", "w3.wasm", "w3.wasm.js"}));
  for (const char* name : {"w1", "w2", "w3", "w1000"}) {
    SCOPED_TRACE(name);
    const std::string wasm = out + "/ruffle/" + name + ".wasm";
    const std::string script = readText(wasm + ".js");
    EXPECT_NE(script.find("[\"ruffle/" + std::string(name) + ".wasm\"] = \"data:application/wasm;base64,"),
              std::string::npos);
    EXPECT_EQ(decodedCopy(script), readText(wasm));
  }
  const std::string copy = readText(out + "/my rose.swf.js");
  EXPECT_NE(copy.find("[\"my rose.swf\"] = \"data:application/x-shockwave-flash;base64,"), std::string::npos);
  EXPECT_EQ(decodedCopy(copy), readText(settings.outputPath));

  // The player takes the movie's size, loads it by its address, and the page reads the copies
  // by their names.
  const std::string page = readText(settings.pagePath);
  EXPECT_NE(page.find("#movie { width: 41px; height: 23px; }"), std::string::npos);
  EXPECT_NE(page.find("url: \"my%20rose.swf\""), std::string::npos);
  EXPECT_NE(page.find("new Set([\"ruffle/w1.wasm\", \"ruffle/w1000.wasm\", \"ruffle/w2.wasm\", "
                      "\"ruffle/w3.wasm\", \"my rose.swf\"])"),
            std::string::npos);
  EXPECT_NE(page.find("<script src=\"ruffle/ruffle.js\"></script>"), std::string::npos);

  // A second page in the folder shares ruffle/, and puts back a file of it that was changed.
  writeText(out + "/ruffle/ruffle.js", "/* edited */");
  writeText(out + "/ruffle/w3.wasm", "xyz");
  settings.inputPath = pictureIn(dir, "b.bmp", 2, 2);
  settings.requestedOutputPath = out + "/b.swf";
  ASSERT_TRUE(generate(settings, ui)) << ui.failureReason();
  EXPECT_EQ(readText(out + "/ruffle/ruffle.js"), "/* loader */");
  EXPECT_EQ(decodedCopy(readText(out + "/ruffle/w3.wasm.js")), readText(out + "/ruffle/w3.wasm"));
  EXPECT_EQ(readText(out + "/ruffle/w3.wasm"), readText(dir.file("ruffle-build/w3.wasm")));
  EXPECT_NE(readText(out + "/b.html").find("#movie { width: 2px; height: 2px; }"), std::string::npos);
}

TEST(MoviePage, RefusalsNameTheirCause) {
  test::TempDir dir;
  const std::string ruffle = fakeRuffle(dir);
  {
    // Without Ruffle nothing is converted.
    RuffleDirSetting setting(dir.path().string());
    ConversionSettings settings;
    settings.inputPath = pictureIn(dir, "a.bmp", 4, 4);
    settings.page = true;
    RecordingUserInterface ui;
    EXPECT_FALSE(generate(settings, ui));
    EXPECT_EQ(ui.failureReason(),
              "QUILLON_RUFFLE_DIR names " + dir.path().string() + ", which holds no ruffle.js");
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.swf")));
  }
  struct Row {
    const char* what;
    std::string movie, page, reason;
  } rows[] = {
      {"not a movie", dir.file("a.bmp"), dir.file("a.html"), "it is not an uncompressed SWF movie"},
      {"no movie", dir.file("none.swf"), dir.file("none.html"), "cannot read the movie"},
      {"the page over its movie", dir.file("m.swf"), dir.file("m.swf"), "would replace the movie"},
      {"a file where ruffle/ goes", dir.file("sub/m.swf"), dir.file("sub/m.html"), "cannot make the folder"},
  };
  test::writeFileBytes(dir.file("m.swf"),
                       {'F', 'W', 'S', 4, 20, 0, 0, 0, 0x50, 0, 0, 0, 0, 0, 0, 0, 8, 0, 1, 0});
  std::filesystem::create_directory(dir.file("sub"));
  std::filesystem::copy_file(dir.file("m.swf"), dir.file("sub/m.swf"));
  writeText(dir.file("sub/ruffle"), "");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Status written = writeMoviePage(row.page, {row.movie}, ruffle);
    EXPECT_FALSE(written);
    EXPECT_NE(written.reason().find(row.reason), std::string::npos) << written.reason();
  }
}

// A shorter split's page takes away the copies of the parts that are gone, and only ours.
TEST(MoviePage, CopiesOfPartsThatAreGoneGoWithThem) {
  test::TempDir dir;
  const std::string ruffle = fakeRuffle(dir);
  const std::vector<uint8_t> header = {'F', 'W', 'S', 4, 20, 0, 0, 0, 0x50, 0, 0, 0, 0, 0, 0, 0, 8, 0, 1, 0};
  std::vector<std::string> parts;
  for (int k = 1; k <= 4; ++k) {
    parts.push_back(dir.file("m-" + std::to_string(k) + ".swf"));
    test::writeFileBytes(parts.back(), header);
  }
  Status written = writeMoviePage(dir.file("m.html"), parts, ruffle);
  ASSERT_TRUE(written) << written.reason();
  for (const std::string& part : parts) EXPECT_TRUE(std::filesystem::exists(part + ".js")) << part;
  writeText(dir.file("m-5.swf.js"), "someone else's");
  std::filesystem::remove(parts[2]);
  std::filesystem::remove(parts[3]);
  written = writeMoviePage(dir.file("m.html"), {parts[0], parts[1]}, ruffle);
  ASSERT_TRUE(written) << written.reason();
  EXPECT_TRUE(std::filesystem::exists(parts[1] + ".js"));
  EXPECT_FALSE(std::filesystem::exists(parts[2] + ".js"));
  EXPECT_FALSE(std::filesystem::exists(parts[3] + ".js"));
  EXPECT_TRUE(std::filesystem::exists(dir.file("m-5.swf.js")));
  // The clip now fits one movie: every numbered copy whose movie is gone goes.
  std::filesystem::remove(parts[0]);
  std::filesystem::remove(parts[1]);
  test::writeFileBytes(dir.file("m.swf"), header);
  written = writeMoviePage(dir.file("m.html"), {dir.file("m.swf")}, ruffle);
  ASSERT_TRUE(written) << written.reason();
  EXPECT_FALSE(std::filesystem::exists(parts[0] + ".js"));
  EXPECT_FALSE(std::filesystem::exists(parts[1] + ".js"));
  EXPECT_TRUE(std::filesystem::exists(dir.file("m.swf.js")));
}

}  // namespace
}  // namespace quillon
