/*
 * Builds an HTML page that plays converted movies in Ruffle, both from a web server and from disk.
 * The page writer reads the first movie's frame size, copies Ruffle in, encodes each small enough
 * movie as a script, clears leftover scripts and writes the HTML last, so that the page appears
 * only once what it loads is in place. One list of page-relative names ties the steps together:
 * the scripts store their data under those names, and the page's replacement fetch looks them up.
 * Failures travel back as a reason string that becomes the returned status.
 */
#include "convert/MoviePage.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/AtomicFile.h"
#include "base/PathNames.h"
#include "base/SystemError.h"
#include "convert/SplitMovies.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

// A unique_ptr calls its deleter only on a non-null pointer, so the result of a failed fopen can
// go straight into an InputFile and be tested afterwards.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// A failed stream call may leave errno at 0; EIO stands in for it so that the message still names
// an error.
std::string systemReason(int error) { return systemErrorMessage(error != 0 ? error : EIO); }

// An empty name is refused first, since joining it would give a bare "ruffle.js" and test the
// current directory. The error_code overload turns an unreadable folder into a plain false instead
// of an exception.
bool isRuffleFolder(const std::string& dir) {
  std::error_code error;
  return !dir.empty() && fs::is_regular_file(fs::path(dir) / "ruffle.js", error);
}

/// Where Ruffle's files go inside the page's folder, and the name pages load them by.
constexpr const char* kRuffleSubfolder = "ruffle";

/// A name as a JavaScript string literal that may stand inside an HTML <script>: "<" is escaped
/// so that no "</script>" in a file name ends the script.
std::string scriptString(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Escapes text for element content or a double-quoted attribute; an apostrophe is left as it is.
// Names that go inside a script need scriptString instead, as entities are not decoded there.
std::string htmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

/// The frame size of the movie at `path` in pixels, from its header's bit-packed rectangle.
bool readMovieSize(const std::string& path, unsigned& width, unsigned& height, std::string& why) {
  InputFile file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    why = "cannot read the movie " + path + " (" + systemReason(errno) + ")";
    return false;
  }
  // Eight fixed bytes, then the longest rectangle there can be: a 5-bit width of at most 31 and
  // four fields of that width make 129 bits, which fit in 17 bytes.
  unsigned char header[8 + 17] = {};
  const size_t got = std::fread(header, 1, sizeof header, file.get());
  const unsigned bits = got > 8 ? header[8] >> 3u : 0;
  // The order of the tests matters: with fewer than 9 bytes read, got - 8 would wrap round to a
  // huge number. At a width of 15 the rectangle takes 65 bits, so at least 9 bytes must follow the
  // first 8.
  if (got < 9 || std::memcmp(header, "FWS", 3) != 0 || 5 + 4 * bits > (got - 8) * 8 || bits == 0) {
    why = "cannot make a page for " + path + ": it is not an uncompressed SWF movie";
    return false;
  }
  // Reads field number index, highest bit first, after the 5 bits of the width. With 15-bit
  // fields, field 1 starts at bit 20, which is byte 10 of the header, shifted right by 3. A set
  // top bit means a negative number, so 2 to the power of the width is taken off.
  const auto field = [&](unsigned index) {
    long long value = 0;
    for (unsigned bit = 5 + index * bits; bit < 5 + (index + 1) * bits; ++bit)
      value = value * 2 + ((header[8 + (bit >> 3u)] >> (7 - (bit & 7u))) & 1);
    // Fields are signed; a negative extent is no frame size.
    if (value >> (bits - 1)) value -= 1ll << bits;
    return value;
  };
  // The fields come as left, right, top, bottom in twentieths of a pixel: a right edge of 11000
  // and a left edge of 0 give 550 pixels. The clamp below turns an empty or negative extent into
  // 1.
  const long long w = (field(1) - field(0)) / 20, h = (field(3) - field(2)) / 20;
  width = static_cast<unsigned>(std::clamp(w, 1ll, 65535ll));
  height = static_cast<unsigned>(std::clamp(h, 1ll, 65535ll));
  return true;
}

/// Writes `target` through an AtomicFile from `fill`, which writes to the stream and answers
/// false (with `why`) on a read failure of its own.
template <typename Fill>
bool writeWhole(const std::string& target, Fill fill, std::string& why) {
  AtomicFile out(target);
  if (Status opened = out.open(); !opened) {
    why = "cannot write " + target + ": " + opened.reason();
    return false;
  }
  // A fill that fails returns before the commit and has set the reason itself. Failures in writing
  // are left for the commit to report, so a fill need not check them.
  if (!fill(out.stream(), why)) return false;
  if (Status committed = out.commit(); !committed) {
    why = "cannot write " + target + ": " + committed.reason();
    return false;
  }
  return true;
}

/// Copies `source` to `target`, or leaves a target of the same bytes as it is: a folder of
/// pages shares one ruffle/ folder, written once.
bool copyFile(const std::string& source, const std::string& target, bool& copied, std::string& why) {
  copied = false;
  InputFile in(std::fopen(source.c_str(), "rb"));
  if (!in) {
    why = "cannot read " + source + " (" + systemReason(errno) + ")";
    return false;
  }
  // Both buffers must have the same size: the comparison below relies on two equal files giving
  // equal counts at each read.
  std::vector<char> buffer(1 << 16), other(1 << 16);
  if (InputFile old(std::fopen(target.c_str(), "rb")); old) {
    bool same = true;
    for (;;) {
      const size_t a = std::fread(buffer.data(), 1, buffer.size(), in.get());
      const size_t b = std::fread(other.data(), 1, other.size(), old.get());
      if (a != b || std::memcmp(buffer.data(), other.data(), a) != 0) {
        same = false;
        break;
      }
      // A short read in both files at once is the end. For files of exactly 65536 bytes the second
      // round reads 0 and 0, compares nothing and stops here.
      if (a < buffer.size()) break;
    }
    // A read error also gives a short count and could pass for the end of equal files, so both
    // streams are checked before the target is left alone.
    if (same && !std::ferror(in.get()) && !std::ferror(old.get())) return true;
    // The comparison has used up part of the source; going back to the start also clears its error
    // flag, so that the check after copying sees only errors of the copying itself.
    std::rewind(in.get());
  }
  copied = true;
  return writeWhole(
      target,
      [&](std::FILE* out, std::string& readWhy) {
        for (;;) {
          const size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
          if (got > 0 && std::fwrite(buffer.data(), 1, got, out) != got) return true;  // commit reports it
          if (got < buffer.size()) break;
        }
        if (std::ferror(in.get())) {
          readWhy = "cannot read " + source + " (" + systemReason(errno) + ")";
          return false;
        }
        return true;
      },
      why);
}

/// Writes `source` as a script that hands the page its bytes as a data: address, which a page
/// opened from disk may fetch where it may fetch no file.
bool writeScriptCopy(const std::string& source, const std::string& key, const char* type,
                     const std::string& target, std::string& why) {
  InputFile in(std::fopen(source.c_str(), "rb"));
  if (!in) {
    why = "cannot read " + source + " (" + systemReason(errno) + ")";
    return false;
  }
  return writeWhole(
      target,
      [&](std::FILE* out, std::string& readWhy) {
        static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::fprintf(out, "(window.quillonPageFiles ?\?= {})[%s] = \"data:%s;base64,",
                     scriptString(key).c_str(), type);
        // A multiple of 3, so that each full chunk encodes without padding. Otherwise "=" would
        // appear in the middle of the data, where base64 allows it only at the end.
        std::vector<unsigned char> chunk(3 * (1 << 15));
        std::string text;
        for (;;) {
          const size_t got = std::fread(chunk.data(), 1, chunk.size(), in.get());
          text.clear();
          for (size_t i = 0; i < got; i += 3) {
            // Three bytes become four digits of 6 bits; bytes past the end count as 0 and their
            // digits become "=". A lone last byte 0x4D gives 19 and 16, hence "TQ==".
            const unsigned a = chunk[i], b = i + 1 < got ? chunk[i + 1] : 0,
                           c = i + 2 < got ? chunk[i + 2] : 0;
            const unsigned triple = a << 16 | b << 8 | c;
            text += kDigits[triple >> 18];
            text += kDigits[(triple >> 12) & 63];
            text += i + 1 < got ? kDigits[(triple >> 6) & 63] : '=';
            text += i + 2 < got ? kDigits[triple & 63] : '=';
          }
          std::fwrite(text.data(), 1, text.size(), out);
          if (got < chunk.size()) break;
        }
        if (std::ferror(in.get())) {
          readWhy = "cannot read " + source + " (" + systemReason(errno) + ")";
          return false;
        }
        std::fputs("\";\n", out);
        return true;
      },
      why);
}

/// Copies Ruffle into the page's folder; `wasm` gets the names of its WebAssembly files there.
bool copyRuffle(const std::string& ruffle, const std::string& folder, std::vector<std::string>& wasm,
                std::string& why) {
  const fs::path target = fs::path(folder) / kRuffleSubfolder;
  std::error_code error;
  fs::create_directory(target, error);
  if (error || !fs::is_directory(target, error)) {
    why = "cannot make the folder " + target.string() + " (" +
          (error ? error.message() : "a file has its name") + ")";
    return false;
  }
  std::vector<fs::path> files;
  for (fs::directory_iterator entry(ruffle, error), end; !error && entry != end; entry.increment(error))
    if (entry->is_regular_file(error) && entry->path().extension() != ".map") files.push_back(entry->path());
  if (error) {
    why = "cannot read Ruffle's folder " + ruffle + " (" + error.message() + ")";
    return false;
  }
  // Directory order is unspecified; sorting makes the copying order, and the list of names written
  // into the page, the same from run to run.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    bool copied = false;
    if (!copyFile(file.string(), (target / name).string(), copied, why)) return false;
    if (file.extension() != ".wasm") continue;
    wasm.push_back(name);
    const fs::path script = target / (name + ".js");
    // The script is made again when its .wasm was rewritten, as the old one would hold other
    // bytes, or when it is missing. Its key carries the subfolder, because the page asks for the
    // file by its path relative to the page.
    if ((copied || !fs::is_regular_file(script, error)) &&
        !writeScriptCopy(file.string(), std::string(kRuffleSubfolder) + "/" + name, "application/wasm",
                         script.string(), why))
      return false;
  }
  return true;
}

/// The page's own script, ahead of Ruffle's: opened from disk, the browser lets a page fetch no
/// file beside it, so each file that has a script copy is read from that copy instead.
std::string diskReader(const std::vector<std::string>& copies) {
  std::string names;
  for (const std::string& name : copies) names += (names.empty() ? "" : ", ") + scriptString(name);
  // Puts a wrapper in place of window.fetch. It cuts the page's folder off the address and decodes
  // the rest: a name among the copies loads NAME.js through a script element, and the data:
  // address found there goes to the real fetch, which answers with an ordinary response. Each load
  // is kept as a promise, so repeated requests add one script. Other addresses pass through
  // untouched.
  return "if (location.protocol === \"file:\") {\n"
         "  const copies = new Set([" +
         names +
         "]);\n"
         "  const base = new URL(\".\", location.href).href;\n"
         "  const plainFetch = window.fetch.bind(window);\n"
         "  const loading = {};\n"
         "  const copyOf = (name) => loading[name] ?\?= new Promise((resolve, reject) => {\n"
         "    const script = document.createElement(\"script\");\n"
         "    script.src = name.split(\"/\").map(encodeURIComponent).join(\"/\") + \".js\";\n"
         "    script.onload = () => resolve(window.quillonPageFiles[name]);\n"
         "    script.onerror = () => reject(new TypeError(\"cannot read \" + name + \".js beside the "
         "page\"));\n"
         "    document.head.appendChild(script);\n"
         "  });\n"
         "  window.fetch = (input, init) => {\n"
         "    const url = new URL(input instanceof Request ? input.url : String(input), "
         "location.href).href;\n"
         "    const name = url.startsWith(base) ? decodeURIComponent(url.slice(base.length)) : \"\";\n"
         "    return copies.has(name) ? copyOf(name).then((data) => plainFetch(data)) : plainFetch(input, "
         "init);\n"
         "  };\n"
         "  window.quillonDiskCopies = copies;\n"
         "}\n";
}

// Joins the page from fixed text and escaped names: htmlText in the markup, scriptString in the
// scripts. The fetch wrapper must come before ruffle.js, and the player's script after both. When
// a movie has no copy, the test for a page opened from disk becomes !false, so the page shows the
// advice to use a web server instead of starting a player that would fail on a part.
std::string pageText(const std::string& title, const std::string& first,
                     const std::vector<std::string>& copies, bool everyMovieCopied, unsigned width,
                     unsigned height) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  return "<!doctype html>\n"
         "<html lang=\"en\">\n"
         "<head>\n"
         "<meta charset=\"utf-8\">\n"
         "<title>" +
         htmlText(title) +
         "</title>\n"
         "<style>\n"
         "  body { margin: 0; min-height: 100vh; display: flex; flex-direction: column; align-items: "
         "center;\n"
         "         justify-content: center; background: #202020; color: #e0e0e0; font: 15px sans-serif; }\n"
         "  #movie { width: " +
         w + "px; height: " + h +
         "px; }\n"
         "  #note { max-width: 40em; margin: 1em; }\n"
         "  code { color: #fff; }\n"
         "</style>\n"
         "<script>\n" +
         diskReader(copies) +
         "</script>\n"
         "<script src=\"ruffle/ruffle.js\"></script>\n"
         "</head>\n"
         "<body>\n"
         "<div id=\"movie\"></div>\n"
         "<p id=\"note\" hidden></p>\n"
         "<noscript><p>This page plays " +
         htmlText(nameOf(first)) +
         " with Ruffle, which needs JavaScript.</p></noscript>\n"
         "<script>\n"
         "const note = (html) => {\n"
         "  const p = document.getElementById(\"note\");\n"
         "  p.innerHTML = html;\n"
         "  p.hidden = false;\n"
         "  document.getElementById(\"movie\").hidden = true;\n"
         "};\n"
         "if (!window.RufflePlayer) {\n"
         "  note(\"The <code>ruffle</code> folder that came with this page is missing: keep the page, its "
         "movie and \" +\n"
         "       \"that folder together.\");\n"
         "} else if (location.protocol === \"file:\" && !" +
         (everyMovieCopied ? "window.quillonDiskCopies" : "false") +
         ") {\n"
         "  note(\"Opened from disk, a browser lets a page read no file beside it, and this movie is too "
         "large to \" +\n"
         "       \"come with a copy the page can read. Serve this folder with any web server (for instance "
         "\" +\n"
         "       \"<code>python3 -m http.server</code> in it) and open the page from there.\");\n"
         "} else {\n"
         "  const player = window.RufflePlayer.newest().createPlayer();\n"
         "  document.getElementById(\"movie\").appendChild(player);\n"
         "  player.style.width = \"100%\";\n"
         "  player.style.height = \"100%\";\n"
         "  // Where the browser holds sound back until the first click, Ruffle asks for that click.\n"
         "  player.ruffle().load({ url: " +
         scriptString(siblingMovieUrl(first)) +
         ", autoplay: \"on\", unmuteOverlay: \"visible\", splashScreen: false, letterbox: \"on\" });\n"
         "}\n"
         "</script>\n"
         "</body>\n"
         "</html>\n";
}

/// Removes the script copy at `path` when it is one of ours.
void removeOurCopy(const std::string& path) {
  // The array's size less its final NUL is the length compared, so a shorter file is never taken
  // for a copy. A missing file ends the call quietly as well.
  static constexpr char kOurs[] = "(window.quillonPageFiles";
  char start[sizeof kOurs - 1] = {};
  InputFile in(std::fopen(path.c_str(), "rb"));
  if (!in || std::fread(start, 1, sizeof start, in.get()) != sizeof start ||
      std::memcmp(start, kOurs, sizeof start) != 0)
    return;
  // Closed before the removal, as some systems refuse to remove an open file.
  in.reset();
  std::error_code error;
  fs::remove(path, error);
}

/// The name a conversion's movies are numbered from: NAME.swf for NAME-1.swf, NAME-2.swf...; the
/// movie itself when there is one.
std::string unnumberedMovie(const std::vector<std::string>& movies) {
  std::string movie = movies.front();
  if (movies.size() > 1) {
    // The extension is cut off and put back around the number: of two movies, "clip-1.swf" gives
    // the stem "clip-1" and then "clip.swf". A single movie of that name keeps it. The list must
    // not be empty.
    const std::string extension = fs::path(nameOf(movie)).extension().string();
    const std::string stem = movie.substr(0, movie.size() - extension.size());
    if (stem.ends_with("-1")) movie = stem.substr(0, stem.size() - 2) + extension;
  }
  return movie;
}

/// Removes the script copies an earlier, longer split left of movies that are gone now: those
/// numbered past this conversion's (from 1 when it wrote one movie), up to the first number with
/// no copy. A copy is removed only when its movie is gone and it is one of ours.
void removeStaleCopies(const std::vector<std::string>& movies) {
  const std::string base = unnumberedMovie(movies);
  // After a split into three movies the search starts at 4; after a single movie, at 1, since all
  // the numbered ones are then left over.
  const int first = movies.size() > 1 ? static_cast<int>(movies.size()) + 1 : 1;
  for (int k = first; k <= kMostSplitMovies; ++k) {
    const std::string movie = splitMoviePath(base, k), copy = movie + ".js";
    std::error_code error;
    if (!fs::is_regular_file(copy, error)) break;
    // A movie that still exists keeps its copy, but the search goes on, as later numbers may have
    // lost theirs.
    if (fs::exists(movie, error)) continue;
    removeOurCopy(copy);
  }
}

// The folder of the running program, through Linux's /proc link. The call adds no NUL, so the
// string is built from the returned length. Empty on failure, which makes the caller leave out
// that place.
std::string programFolder() {
  std::vector<char> buffer(4096);
  const ssize_t got = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (got <= 0) return {};
  return folderOf(std::string(buffer.data(), static_cast<size_t>(got)));
}

}  // namespace

// A folder named by the environment is final: if it holds no ruffle.js the call fails rather than
// falling back to another copy unnoticed. An empty variable counts as unset.
Result<std::string> ruffleFolder() {
  if (const char* set = std::getenv("QUILLON_RUFFLE_DIR"); set != nullptr && *set != '\0') {
    if (isRuffleFolder(set)) return std::string(set);
    return fail("QUILLON_RUFFLE_DIR names " + std::string(set) + ", which holds no ruffle.js");
  }
  std::vector<std::string> places;
  if (const std::string bin = programFolder(); !bin.empty())
    places.push_back(bin + "/../share/quillon/ruffle");
#ifdef QUILLON_BUILD_RUFFLE_DIR
  places.push_back(QUILLON_BUILD_RUFFLE_DIR);
#endif
  // The first place that qualifies wins. Normalizing removes the detour from the path:
  // "/usr/bin/../share/quillon/ruffle" is returned as "/usr/share/quillon/ruffle".
  for (const std::string& place : places)
    if (isRuffleFolder(place)) return fs::path(place).lexically_normal().string();
  return fail(
      "no page can be made: Ruffle's web build is not installed (share/quillon/ruffle beside the "
      "program's folder; the build installs it when scripts/install-deps.sh has fetched it)");
}

// Looks for the dot in the file name alone, so that one in a folder's name is not cut.
// "out/clip-1.swf" and "out/clip-2.swf" give "out/clip.html"; a name without a dot, or with only a
// leading one, gets ".html" added whole. No movies give an empty path.
std::string pagePathFor(const std::vector<std::string>& movies) {
  if (movies.empty()) return {};
  const std::string movie = unnumberedMovie(movies);
  const std::string name = nameOf(movie);
  const size_t dot = name.rfind('.');
  const std::string stem =
      dot == std::string::npos || dot == 0 ? movie : movie.substr(0, movie.size() - (name.size() - dot));
  return stem + ".html";
}

// Works from checks to writes, and stops at the first failure; files already written by then, such
// as Ruffle's, stay.
Status writeMoviePage(const std::string& pagePath, const std::vector<std::string>& movies,
                      const std::string& ruffle) {
  if (movies.empty()) return fail("no movie to make a page for");
  for (const std::string& movie : movies) {
    std::error_code error;
    // Compares the files themselves, not their spelling, so that a link or another path to the
    // same movie is caught too. A page that does not exist yet compares as different.
    if (fs::equivalent(movie, pagePath, error))
      return fail("the page " + pagePath + " would replace the movie of the same name");
  }
  unsigned width = 0, height = 0;
  std::string why;
  if (!readMovieSize(movies.front(), width, height, why)) return fail(std::move(why));
  const std::string folder = folderOf(pagePath);
  std::vector<std::string> copies;
  if (!copyRuffle(ruffle, folder, copies, why)) return fail(std::move(why));
  // The names come back bare; with the subfolder in front they match the keys copyRuffle gave the
  // scripts and the addresses the fetch wrapper works out.
  for (std::string& name : copies) name = std::string(kRuffleSubfolder) + "/" + name;
  bool everyMovieCopied = true;
  for (const std::string& movie : movies) {
    std::error_code error;
    const auto size = fs::file_size(movie, error);
    if (error) return fail("cannot read the movie " + movie + " (" + error.message() + ")");
    // A movie of exactly 134217728 bytes still gets its copy, of about 179 million base64 digits.
    // One movie over the limit is enough to clear everyMovieCopied for the whole page.
    if (size > kMostPageCopyBytes) {
      // A copy of an earlier, smaller movie of that name would play the wrong pictures.
      removeOurCopy(movie + ".js");
      everyMovieCopied = false;
      continue;
    }
    // Players load a movie's next part by a name relative to it, so the copies go beside the
    // movies, under the names the page sees them by.
    const std::string key = nameOf(movie);
    if (!writeScriptCopy(movie, key, "application/x-shockwave-flash", movie + ".js", why))
      return fail(std::move(why));
    copies.push_back(key);
  }
  // Comes after the new copies are written, so a failure among them leaves the older ones alone.
  removeStaleCopies(movies);
  const std::string title = fs::path(nameOf(pagePath)).stem().string();
  const std::string text = pageText(title, movies.front(), copies, everyMovieCopied, width, height);
  if (!writeWhole(
          pagePath,
          [&](std::FILE* out, std::string&) {
            std::fwrite(text.data(), 1, text.size(), out);
            return true;
          },
          why))
    return fail(std::move(why));
  return {};
}

}  // namespace quillon
