/*
 * Runs the command line inside the test process: parseCommandLine for what the words mean,
 * runCommandLine for what a run prints, writes and returns. Output and messages go into string
 * streams and movies into temporary folders, whose listings show a stray file as well as a missing
 * one. Status 0 is success, 1 a run with a failed input, 2 a refusal before anything is converted,
 * and 128 plus the signal's number a stopped run. The stop signal belongs to the whole process, so
 * a test that sends one must clear it before another run starts.
 */
#include "cli/CommandLine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <utility>
#include <filesystem>
#include <sstream>

#include "cli/StopSignals.h"
#include "support/ReadEndings.h"
#include "cli/TerminalScreen.h"

#include "support/MovieStructure.h"
#include "support/SwfListing.h"
#include "support/TestFiles.h"

namespace quillon {
namespace {

/// A small grey BMP, for runs in which what the pictures show does not matter.
void writeGreyBmp(const std::string& path, int width, int height) {
  // The three colour bytes are equal, so the picture is the same in either channel order.
  test::writeFileBytes(path, test::makeBmp24(width, height, [](int, int) { return 0x808080u; }));
}

/// A run off a terminal whose clock stands still, so that its times read 0.0 s.
RunConsole stoppedClock() {
  RunConsole console;
  // Any two readings are equal, so every elapsed time is zero and the messages of two runs can be
  // compared letter for letter.
  console.clock = [] { return std::chrono::steady_clock::time_point{}; };
  return console;
}

// Only the parser runs here. The inputs and the sound file named in the rows are never made, so a
// name has to be accepted without the file being there.
TEST(CommandLine, OptionsReachTheSettings) {
  using Check = std::function<void(const CommandLineRequest&)>;
  const struct {
    const char* name;
    std::vector<std::string> args;
    Check check;
  } rows[] = {
      {"long and short options, values attached or apart",
       {"-q", "80", "--frame-rate=12", "-o", "out.swf", "-v", "clip.avi"},
       [](const CommandLineRequest& r) {
         EXPECT_EQ(r.settings.quality, 80u);
         EXPECT_EQ(r.settings.frameRate, 12u);
         EXPECT_EQ(r.settings.requestedOutputPath, "out.swf");
         EXPECT_TRUE(r.verbose);
         EXPECT_EQ(r.inputs, std::vector<std::string>{"clip.avi"});
         EXPECT_EQ(r.settings.jobs, 0u) << "all hardware threads unless told";
         EXPECT_FALSE(r.skipExisting);
         // A fresh dialog's sound settings: nothing chosen.
         EXPECT_EQ(r.settings.encodeAudio, 0);
         EXPECT_EQ(r.settings.useExternalAudio, 0);
         // Without the size and sound options every track and picture keeps its usual encoding.
         EXPECT_FALSE(r.settings.optimizeJpeg);
         EXPECT_EQ(r.settings.chroma, ChromaSampling::k420);
         // 0 is outside the accepted depths, 2 to 5, so it can mean that no depth was asked for.
         EXPECT_EQ(r.settings.soundBits, 0u);
       }},
      {"jobs and skipping",
       {"-j", "3", "--skip-existing", "a.bmp"},
       [](const CommandLineRequest& r) {
         EXPECT_EQ(r.settings.jobs, 3u);
         EXPECT_TRUE(r.skipExisting);
       }},
      {"size and sound depth",
       {"--optimize", "--chroma", "444", "--sound-bits=3", "clip.avi"},
       [](const CommandLineRequest& r) {
         EXPECT_TRUE(r.settings.optimizeJpeg);
         EXPECT_EQ(r.settings.chroma, ChromaSampling::k444);
         EXPECT_EQ(r.settings.soundBits, 3u);
         // The choices must also survive the step from the settings to the JPEG options. No -q is
         // given in this row, so 50 is the default quality.
         const JpegOptions jpeg = jpegOptionsFor(r.settings);
         EXPECT_TRUE(jpeg.optimizeTables);
         EXPECT_EQ(jpeg.chroma, ChromaSampling::k444);
         EXPECT_EQ(jpeg.quality, 50);
       }},
      {"the last of a repeated option holds",
       {"--chroma=420", "--sound-bits", "2", "--sound-bits", "5", "clip.avi"},
       [](const CommandLineRequest& r) {
         // Repeating an option is no error: the 5 replaces the 2 given before it.
         EXPECT_EQ(r.settings.chroma, ChromaSampling::k420);
         EXPECT_EQ(r.settings.soundBits, 5u);
       }},
      {"a sound file",
       {"--audio-file", "music.wav", "a.avi"},
       [](const CommandLineRequest& r) {
         EXPECT_EQ(r.settings.encodeAudio, 1);
         EXPECT_EQ(r.settings.useExternalAudio, 1);
         EXPECT_EQ(r.settings.externalAudioPath, "music.wav");
       }},
      {"no sound",
       {"--no-audio", "a.avi"},
       [](const CommandLineRequest& r) {
         // Two fields together tell what sound is wanted: 0 and 0 is nothing chosen, 1 and 1 is
         // the named sound file, and 0 with 1, as here, is silence. Checking encodeAudio alone
         // would not tell silence from an untouched setting.
         EXPECT_EQ(r.settings.encodeAudio, 0);
         EXPECT_EQ(r.settings.useExternalAudio, 1);
         EXPECT_EQ(r.settings.soundSync, SoundSync::Event);
       }},
      {"a sound stream",
       {"--sound-sync", "stream", "a.avi"},
       [](const CommandLineRequest& r) { EXPECT_EQ(r.settings.soundSync, SoundSync::Stream); }},
      {"a stream asked for, then an event sound",
       {"--sound-sync=stream", "--sound-sync", "event", "a.avi"},
       [](const CommandLineRequest& r) { EXPECT_EQ(r.settings.soundSync, SoundSync::Event); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error;
    const std::optional<CommandLineRequest> request = parseCommandLine(row.args, error);
    // The test must stop here on a refusal, because the check below reads the request and an empty
    // optional has none.
    ASSERT_TRUE(request) << error;
    row.check(*request);
  }
}

TEST(CommandLine, RefusesUsageErrorsWithAReason) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // Values just outside a range are tried at both ends, such as 24 and 101 for 25 to 100, or 0 and
  // 65536 for 1 to 65535. Text that is no number, such as 5x, gets the same words as a number out
  // of range. Some rows break two rules, and the text settles which is told: -o x.swf - - is
  // refused for reading standard input twice, not for having two inputs.
  const Case cases[] = {
      {{"-q", "24", "a.bmp"}, "quality: Please enter an integer between 25 and 100."},
      {{"-q", "101", "a.bmp"}, "quality: Please enter an integer between 25 and 100."},
      {{"--quality=5x", "a.bmp"}, "quality: Please enter an integer between 25 and 100."},
      {{"-r", "1", "a.avi"}, "frame rate: Please enter an integer between 2 and 25."},
      {{"-r", "30", "a.avi"}, "frame rate: Please enter an integer between 2 and 25."},
      {{"-r", "-8", "a.avi"}, "frame rate: Please enter an integer between 2 and 25."},
      {{"-r"}, "-r needs a value"},
      {{"-o", "x.swf", "a.bmp", "b.bmp"}, "--output takes one input only"},
      {{"--frobnicate", "a.bmp"}, "unknown option --frobnicate"},
      {{"--sound-sync", "both", "a.avi"}, "sound sync: \"both\" is neither \"event\" nor \"stream\""},
      {{"--sound-sync"}, "--sound-sync needs a value"},
      {{"--split-frames", "0", "a.avi"}, "split frames: Please enter an integer between 1 and 65535."},
      {{"--split-frames=65536", "a.avi"}, "split frames: Please enter an integer between 1 and 65535."},
      {{"--chroma", "422", "a.bmp"}, "chroma: please enter 420 or 444."},
      {{"--chroma="}, "chroma: please enter 420 or 444."},
      {{"--chroma"}, "--chroma needs a value"},
      {{"--optimize=yes", "a.bmp"}, "unknown option --optimize=yes"},
      {{"--sound-bits", "1", "a.avi"}, "sound bits: Please enter an integer between 2 and 5."},
      {{"--sound-bits", "6", "a.avi"}, "sound bits: Please enter an integer between 2 and 5."},
      {{"-j", "0", "a.bmp"}, "jobs: Please enter an integer between 1 and 1024."},
      {{"--jobs=1025", "a.bmp"}, "jobs: Please enter an integer between 1 and 1024."},
      {{"--skip-existing=yes", "a.bmp"}, "unknown option --skip-existing=yes"},
      {{"--output-dir", "d", "-o", "x.swf", "a.bmp"}, "--output and --output-dir do not go together"},
      {{"--output-dir="}, "--output-dir needs a folder name"},
      {{"--keep-extension=yes", "a.bmp"}, "unknown option --keep-extension=yes"},
      {{}, "no input file"},
      {{"--quiet=yes", "a.bmp"}, "unknown option --quiet=yes"},
      {{"-o", "x.swf", "-", "-"}, "standard input (-) can be read only once"},
      {{"a.bmp", "-"},
       "standard input (-) needs -o FILE to name its movie, or -o - to send it to standard output"},
      {{"--output-dir", "d", "-"},
       "standard input (-) needs -o FILE to name its movie, or -o - to send it to standard output"},
      {{"-o", "-", "a.bmp", "b.bmp"}, "--output takes one input only"},
      {{"-o-", "--split-frames", "9", "a.avi"},
       "-o - sends one movie to standard output, so it does not go with --split-frames"},
      {{"--page", "-o", "-", "a.bmp"},
       "--page writes its page beside the movie, which -o - sends to standard output instead"},
      {{"--skip-existing", "-o", "-", "-"},
       "--skip-existing has no movie to look for when -o - sends it to standard output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::string error;
    EXPECT_FALSE(parseCommandLine(c.args, error));
    // The whole text is compared, so a change of wording in the parser has to be made here too.
    EXPECT_EQ(error, c.error);
  }
}

// Short options as getopt takes them: the value attached or separate, flags bundled in front of
// an option with a value; each form gives the same request.
TEST(CommandLine, ShortOptionsTakeAttachedOrSeparateValues) {
  struct Case {
    std::vector<std::string> args;
    unsigned quality, frameRate, jobs;
    const char* output;
    bool verbose;
  };
  // In a bundle, the first letter that takes a value claims the rest of its word: -vq30 is -v and
  // -q 30. If nothing is left of the word, the next one is the value, as in -vo x.swf. What a row
  // does not set shows the defaults: quality 50, frame rate 8, jobs 0 and no output name.
  const Case cases[] = {
      {{"-q80", "-r25", "-j4", "a.avi"}, 80, 25, 4, "", false},
      {{"-q", "80", "-r", "25", "-j", "4", "a.avi"}, 80, 25, 4, "", false},
      {{"-oout.swf", "a.avi"}, 50, 8, 0, "out.swf", false},
      {{"-vq30", "a.avi"}, 30, 8, 0, "", true},
      {{"-vh", "a.avi"}, 50, 8, 0, "", true},
      {{"-vo", "x.swf", "a.avi"}, 50, 8, 0, "x.swf", true},
      {{"--", "-q80"}, 50, 8, 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::string error;
    auto r = parseCommandLine(c.args, error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->settings.quality, c.quality);
    EXPECT_EQ(r->settings.frameRate, c.frameRate);
    EXPECT_EQ(r->settings.jobs, c.jobs);
    EXPECT_EQ(r->settings.requestedOutputPath, c.output);
    EXPECT_EQ(r->verbose, c.verbose);
  }
  std::string error;
  // The table compares no inputs: its last row shows only that -q80 left the quality at 50. This
  // second parse shows where the word went.
  auto dashName = parseCommandLine({"--", "-q80"}, error);
  ASSERT_TRUE(dashName) << error;
  EXPECT_EQ(dashName->inputs, std::vector<std::string>{"-q80"}) << "after -- every word is an input";
}

TEST(CommandLine, RefusesBadShortOptions) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // An unknown letter is named alone: -x80 is reported as -x, without the characters attached to
  // it, and -vx names the letter inside the bundle. In -r-8 the second dash belongs to the value,
  // so the complaint is about the range and not about an option -8.
  const Case cases[] = {
      {{"-q24", "a.bmp"}, "quality: Please enter an integer between 25 and 100."},
      {{"-q8x", "a.bmp"}, "quality: Please enter an integer between 25 and 100."},
      {{"-r-8", "a.avi"}, "frame rate: Please enter an integer between 2 and 25."},
      {{"-j0", "a.bmp"}, "jobs: Please enter an integer between 1 and 1024."},
      {{"-x", "a.bmp"}, "unknown option -x"},
      {{"-x80", "a.bmp"}, "unknown option -x"},
      {{"-vx", "a.bmp"}, "unknown option -x"},
      {{"-vq"}, "-q needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::string error;
    EXPECT_FALSE(parseCommandLine(c.args, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(CommandLine, RangeEndsAndDashNamesAreAccepted) {
  std::string error;
  // 25 is the lowest quality and the highest frame rate, so the one number tries an end of each
  // range and shows that both ends are included.
  auto r = parseCommandLine({"-q", "25", "-r", "25", "--", "-odd-name.bmp"}, error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->settings.quality, 25u);
  EXPECT_EQ(r->settings.frameRate, 25u);
  EXPECT_EQ(r->inputs, std::vector<std::string>{"-odd-name.bmp"});
}

TEST(CommandLine, ExitStatusTellsUsageErrorsFromFailedConversions) {
  std::ostringstream out, err;
  // A bad value gives 2 although a.bmp, which this test never makes, could not be opened either;
  // that failure alone would give 1.
  EXPECT_EQ(runCommandLine({"-q", "7", "a.bmp"}, out, err, false), 2);
  EXPECT_NE(err.str().find("Please enter an integer between 25 and 100."), std::string::npos);
  EXPECT_TRUE(out.str().empty());

  std::ostringstream out2, err2;
  // Searching backwards from position 0 can match only at the very start, so the check below
  // allows nothing in front of the failure but leaves open what follows it.
  EXPECT_EQ(runCommandLine({"/nonexistent/picture.bmp"}, out2, err2, false), 1);
  // The failure, then the input and why, each on a line of its own.
  EXPECT_EQ(err2.str().rfind("Caution: Failed to convert video.\n"
                             "/nonexistent/picture.bmp: it cannot be opened (No such file or directory)\n",
                             0),
            0u)
      << err2.str();
  EXPECT_TRUE(out2.str().empty());

  std::ostringstream out3, err3;
  // Help that was asked for is output, not an error: it goes to the first stream and the status is
  // 0.
  EXPECT_EQ(runCommandLine({"--help"}, out3, err3, false), 0);
  EXPECT_NE(out3.str().find("Usage: quillon-convert"), std::string::npos);
}

// The help's list of endings is what the shell completion offers: every ending a source or a
// picture reader takes is in it, with its dot.
TEST(CommandLine, HelpNamesEveryEndingTheProgramReads) {
  std::ostringstream out, err;
  ASSERT_EQ(runCommandLine({"--help"}, out, err, false), 0);
  const std::string help = out.str();
  // Only the text before the first blank line is searched, so an ending that is mentioned just in
  // an option's description further down does not count as listed.
  const std::string intro = help.substr(0, help.find("\n\n"));
  for (std::string_view ending : test::everyEndingRead()) {
    const std::string dotted = "." + std::string(ending);
    bool named = false;
    // One ending can be the beginning of another, as .tif is of .tiff. A hit therefore counts only
    // when a separator or the end of the text follows it; otherwise the search goes on one
    // character later.
    for (size_t at = intro.find(dotted); at != std::string::npos && !named; at = intro.find(dotted, at + 1)) {
      const size_t after = at + dotted.size();
      named = after == intro.size() || intro[after] == ' ' || intro[after] == '\n' || intro[after] == ';' ||
              intro[after] == ',';
    }
    EXPECT_TRUE(named) << ending;
  }
}

// Movies sent to another folder, or named by their inputs' whole names, land there and only
// there; a folder that cannot take them refuses the run before anything is converted.
TEST(CommandLine, OutputFolderAndWholeNamesPlaceTheMovies) {
  test::TempDir dir;
  writeGreyBmp(dir.file("rose.bmp"), 9, 7);
  // The two names differ only in the case of their endings, so without --keep-extension both lead
  // to rose.swf. This needs a file system that tells upper from lower case.
  test::writeFileBytes(dir.file("rose.BMP"), test::readFileBytes(dir.file("rose.bmp")));
  std::filesystem::create_directories(dir.file("out"));
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> movies;  ///< what the run writes, in input order
  } rows[] = {
      {{"--keep-extension"}, {dir.file("rose.bmp.swf"), dir.file("rose.BMP.swf")}},
      {{"--output-dir", dir.file("out"), "--keep-extension"},
       {dir.file("out/rose.bmp.swf"), dir.file("out/rose.BMP.swf")}},
      {{"--output-dir=" + dir.file("out") + "/"}, {dir.file("out/rose.swf")}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.options.front());
    std::vector<std::string> args = row.options;
    args.push_back(dir.file("rose.bmp"));
    // The second picture joins only where two movies are expected. In the row without
    // --keep-extension both would become out/rose.swf, and the run would be refused.
    if (row.movies.size() > 1) args.push_back(dir.file("rose.BMP"));
    std::ostringstream out, err;
    ASSERT_EQ(runCommandLine(args, out, err, false), 0) << err.str();
    std::string listed;
    for (const std::string& movie : row.movies) {
      listed += movie + "\n";
      EXPECT_TRUE(std::filesystem::is_regular_file(movie)) << movie;
      // Each movie is removed once it has been seen, so the listings below show only what should
      // not be there, and the next row starts without it.
      std::filesystem::remove(movie);
    }
    // The paths must match letter for letter. The last row gives its folder with a slash at the
    // end, and the printed path must not hold two.
    EXPECT_EQ(out.str(), listed);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out", "rose.BMP", "rose.bmp"}));
    EXPECT_EQ(test::folderEntries(dir.file("out")), std::vector<std::string>{});
  }
  const struct {
    std::string folder;
    const char* why;
  } refusals[] = {
      {dir.file("missing"), "cannot be opened (No such file or directory)"},
      {dir.file("rose.bmp"), "is not a folder"},
  };
  for (const auto& refusal : refusals) {
    std::ostringstream out, err;
    // A missing folder is refused, not created, and a path that leads to a file gets a reason of
    // its own. Both count as usage errors, status 2, although the input itself is fine.
    EXPECT_EQ(runCommandLine({"--output-dir", refusal.folder, dir.file("rose.bmp")}, out, err, false), 2);
    EXPECT_EQ(err.str(), "quillon-convert: nothing was converted: the output folder " + refusal.folder + " " +
                             refusal.why + "\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out", "rose.BMP", "rose.bmp"}));
  }
  // Without the options the two make one movie, and the refusal says what would keep them apart.
  std::ostringstream out, err;
  EXPECT_EQ(runCommandLine({dir.file("rose.bmp"), dir.file("rose.BMP")}, out, err, false), 2);
  EXPECT_NE(err.str().find("--keep-extension"), std::string::npos) << err.str();
}

/// Sends the process `signal` and waits until the run has taken it in: the signals are received
/// by a thread of their own.
void sendStopSignal(int signal) {
  ::kill(::getpid(), signal);
  // Delivery takes time, so returning straight after kill could let a run begin before the signal
  // is known. The wait is at most 5000 steps of a millisecond, about five seconds plus overhead,
  // and then returns without a word, so the caller has to check for itself that the signal was
  // taken in.
  for (int waited = 0; stopSignal() == 0 && waited < 5000; ++waited) ::usleep(1000);
}

// A signal that arrives before or while an input is converted stops the run: nothing is written,
// nothing more is said, the inputs after it are left alone, and the status is the signal's.
TEST(CommandLine, StopSignalsEndTheRunWithTheirStatusAndNoFileLeft) {
  // The statuses follow the shells' convention of 128 plus the signal's number: SIGINT is 2 and
  // gives 130, SIGTERM is 15 and gives 143.
  for (const auto& [signal, status] :
       {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}, std::pair{SIGQUIT, 131}}) {
    SCOPED_TRACE(signal);
    test::TempDir dir;
    writeGreyBmp(dir.file("a.bmp"), 8, 8);
    test::writeFileBytes(dir.file("b.bmp"), test::readFileBytes(dir.file("a.bmp")));
    // This has to come before the signal is sent: by default each of these four signals ends the
    // process, and the test program would go with it.
    installStopSignals();
    sendStopSignal(signal);  // taken in: the process goes on
    // sendStopSignal gives up silently after its wait. This check tells a signal that never
    // arrived from a run that took no notice of one.
    ASSERT_EQ(stopSignal(), signal);
    std::ostringstream out, err;
    EXPECT_EQ(runCommandLine({dir.file("a.bmp"), dir.file("b.bmp")}, out, err, false), status);
    // The run does not clear the signal itself. Left in place, it would stop the next run in this
    // process before it had converted anything.
    clearStopSignal();
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
  }
}

/// A terminal that is sent `signal` as soon as anything is drawn on it, as when the person
/// presses Ctrl-C on seeing the bar.
class SignalOnFirstOutput final : public std::stringbuf {
 public:
  explicit SignalOnFirstOutput(int signal) : signal_(signal) {}

 protected:
  // Text written to the stream as a string arrives here. The signal is sent and waited for before
  // the text is stored, so the writer does not get control back until the signal has been taken in
  // or the wait has run out.
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    // The exchange leaves 0 behind as it reads the signal, so it is sent once however often the
    // bar is redrawn.
    if (const int signal = std::exchange(signal_, 0); signal != 0) sendStopSignal(signal);
    return std::stringbuf::xsputn(text, count);
  }

 private:
  // The signal still to be sent; 0 once it has gone out.
  int signal_;
};

TEST(CommandLine, ASignalDuringAConversionStopsItBeforeTheNextFrame) {
  test::TempDir dir;
  const std::string input = dir.file("long.avi");
  // The clip is copied because its movie would be placed beside it, and the listing at the end
  // must cover that folder.
  test::writeFileBytes(input,
                       test::readFileBytes(std::string(QUILLON_TEST_DATA_DIR) + "/avi/mpeg4_long.avi"));
  installStopSignals();
  SignalOnFirstOutput terminal(SIGINT);
  std::ostream err(&terminal);
  std::ostringstream out;
  // The last argument makes this a terminal run. The live line it draws is what sets off the
  // signal; off a terminal, the first text could come too late to interrupt the conversion.
  EXPECT_EQ(runCommandLine({"-r", "25", input}, out, err, true), 130);
  EXPECT_EQ(stopSignal(), SIGINT);
  clearStopSignal();
  EXPECT_EQ(out.str(), "");
  // The terminal already holds some of the bar, so its text cannot be expected to be empty as in
  // the test before; only a failure message is ruled out.
  EXPECT_EQ(terminal.str().find("Failed"), std::string::npos) << terminal.str();
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"long.avi"}) << "no movie, no temporary file";
}

TEST(CommandLine, ConvertsEachInputAndPrintsWhereTheMovieWent) {
  test::TempDir dir;
  writeGreyBmp(dir.file("a.bmp"), 6, 4);
  writeGreyBmp(dir.file("b.bmp"), 4, 6);
  std::ostringstream out, err;
  // The input that fails stands in the middle: the run must go on to b.bmp and still return 1 at
  // the end.
  EXPECT_EQ(runCommandLine({"-q", "60", dir.file("a.bmp"), dir.file("missing.bmp"), dir.file("b.bmp")}, out,
                           err, false),
            1);
  // The first stream holds only the paths of movies that were made; the missing input leaves no
  // line there and is reported on the other stream.
  EXPECT_EQ(out.str(), dir.file("a.swf") + "\n" + dir.file("b.swf") + "\n");
  EXPECT_NE(err.str().find("[2/3] " + dir.file("missing.bmp") + ": not converted\n"), std::string::npos);
  EXPECT_TRUE(test::readMovie(dir.file("b.swf")).valid);

  std::ostringstream out2, err2;
  EXPECT_EQ(runCommandLine({"-o", dir.file("named.swf"), dir.file("a.bmp")}, out2, err2, false), 0)
      << err2.str();
  EXPECT_EQ(out2.str(), dir.file("named.swf") + "\n");
}

// What a run of a warned picture, a missing one and a plain one says, by where stderr goes:
// a terminal gets the live line too, a file the results and the summary, and --quiet only the
// failure, wherever it goes.
TEST(CommandLine, ProgressResultsAndQuietByWhereStderrGoes) {
  test::TempDir dir;
  std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/stills/two_pages.tif", dir.file("a.tif"));
  writeGreyBmp(dir.file("c.bmp"), 5, 3);
  const std::string failure = "Caution: Failed to convert video.\n" + dir.file("b.bmp") +
                              ": it cannot be opened (No such file or directory)\n";
  const struct {
    const char* name;
    bool terminal, quiet;
    // What is expected of the messages: a redrawn live line, the warning about the pages, and the
    // numbered result lines with the summary.
    bool live, warned, results;
  } rows[] = {
      {"a terminal", true, false, true, true, true},
      {"a file", false, false, false, true, true},
      {"--quiet on a terminal", true, true, false, false, false},
      {"--quiet into a file", false, true, false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Removing a file that is not there is no error, so the first row passes through here as well.
    for (const char* movie : {"a.swf", "c.swf"}) std::filesystem::remove(dir.file(movie));
    RunConsole console = stoppedClock();
    console.errIsTerminal = row.terminal;
    std::vector<std::string> args = {"-j", "1", dir.file("a.tif"), dir.file("b.bmp"), dir.file("c.bmp")};
    if (row.quiet) args.insert(args.begin(), "--quiet");
    std::ostringstream out, err;
    EXPECT_EQ(runCommandLine(args, out, err, console), 1);
    EXPECT_EQ(out.str(), dir.file("a.swf") + "\n" + dir.file("c.swf") + "\n");
    // The live line is redrawn by going back to the start of the line, so a carriage return gives
    // it away. The raw text is searched, before test::screen turns it into what would be shown.
    EXPECT_EQ(err.str().find('\r') != std::string::npos, row.live) << err.str();
    const std::string said = test::screen(err.str());
    EXPECT_EQ(said.find("warning: the TIFF file holds 2 pages") != std::string::npos, row.warned) << said;
    if (row.results) {
      EXPECT_NE(said.find(failure + "[2/3] " + dir.file("b.bmp") + ": not converted\n"), std::string::npos)
          << said;
      EXPECT_NE(said.find("[3/3] " + dir.file("c.bmp") + ": converted, "), std::string::npos) << said;
      EXPECT_NE(said.find("quillon-convert: 2 converted, 1 failed, 0 skipped; "), std::string::npos) << said;
    } else {
      // Here the whole text is compared, not parts of it: under --quiet the failure and one
      // closing line must be all that is said, with no warning and no summary. Standard output
      // still lists the movies, as checked above for each row.
      EXPECT_EQ(said, failure + "quillon-convert: " + dir.file("b.bmp") + " was not converted\n");
    }
  }
}

TEST(CommandLine, ASplitClipPrintsEveryMovieItBecame) {
  test::TempDir dir;
  std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/avi/mjpeg_ima.avi", dir.file("clip.avi"));
  std::ostringstream out, err;
  EXPECT_EQ(runCommandLine({"-r", "8", "--split-frames", "5", dir.file("clip.avi")}, out, err, false), 0)
      << err.str();
  EXPECT_EQ(out.str(), dir.file("clip-1.swf") + "\n" + dir.file("clip-2.swf") + "\n");
  // At 8 frames a second this clip gives 8 frames: 5 fill the first movie and the remaining 3 go
  // into the second.
  EXPECT_EQ(test::readMovie(dir.file("clip-2.swf")).frameCount, 3u);
}

TEST(CommandLine, ABatchReportsInInputOrderWhateverTheJobs) {
  test::TempDir dir;
  std::vector<std::string> args = {"-q", "70"};
  std::string expectedOut;
  // Larger pictures first, so that later inputs tend to finish before earlier ones.
  for (int i = 0; i < 12; ++i) {
    const std::string name = "p" + std::to_string(i);
    // The missing picture goes in ahead of p5, which makes it the sixth of 13 inputs, hence the
    // [6/13] below. It adds nothing to expectedOut, since no movie comes of it.
    if (i == 5) {
      args.push_back(dir.file("missing.bmp"));
    }
    // The widths go from 200 down to 35. The colours depend on i as well as on x, so a movie
    // stored under another input's name would not pass unseen. The largest factor is 199, and
    // 0x010203 times 199 still fits in 24 bits.
    test::writeFileBytes(dir.file(name + ".bmp"),
                         test::makeBmp24(200 - 15 * i, 40, [i](int x, int) { return 0x010203u * (x + i); }));
    args.push_back(dir.file(name + ".bmp"));
    expectedOut += dir.file(name + ".swf") + "\n";
  }
  // What the run with one job gave; the runs with more jobs must match its movies and its messages
  // byte for byte.
  std::vector<std::vector<uint8_t>> first;
  std::string firstErr;
  // 16 is more than the 13 inputs, so the case of more jobs than work is tried too.
  for (const char* jobs : {"1", "4", "16"}) {
    SCOPED_TRACE(testing::Message() << "--jobs " << jobs);
    std::vector<std::string> run = args;
    run.insert(run.begin(), {"-j", jobs});
    std::ostringstream out, err;
    // The standing clock is needed because the messages are compared between runs, and real times
    // would differ from one to the next.
    EXPECT_EQ(runCommandLine(run, out, err, stoppedClock()), 1);
    EXPECT_EQ(out.str(), expectedOut);
    // One input's lines, all together, ending with its result; the run's summary last.
    EXPECT_NE(err.str().find("Caution: Failed to convert video.\n" + dir.file("missing.bmp") +
                             ": it cannot be opened (No such file or directory)\n[6/13] " +
                             dir.file("missing.bmp") + ": not converted\n[7/13] "),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("\nquillon-convert: 12 converted, 1 failed, 0 skipped; "), std::string::npos)
        << err.str();
    if (firstErr.empty()) firstErr = err.str();
    EXPECT_EQ(err.str(), firstErr);
    std::vector<std::vector<uint8_t>> movies;
    for (int i = 0; i < 12; ++i)
      movies.push_back(test::readFileBytes(dir.file("p" + std::to_string(i) + ".swf")));
    if (first.empty()) first = movies;
    EXPECT_EQ(movies, first) << "the movies depend on the number of jobs";
  }
}

TEST(CommandLine, SkipExistingLeavesMoviesThatAreThere) {
  test::TempDir dir;
  writeGreyBmp(dir.file("a.bmp"), 6, 4);
  writeGreyBmp(dir.file("b.bmp"), 4, 6);
  std::ostringstream first, ignored;
  ASSERT_EQ(runCommandLine({dir.file("a.bmp")}, first, ignored, false), 0) << ignored.str();
  // The bytes of a complete movie. The damaged files further down are made from them, and a
  // conversion done again must reproduce them.
  const std::vector<uint8_t> movie = test::readFileBytes(dir.file("a.swf"));
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(testing::Message() << "--jobs " << jobs);
    // With b.swf gone and a.swf in place, each pass has one input to skip and one to convert.
    std::filesystem::remove(dir.file("b.swf"));
    std::ostringstream out, err;
    EXPECT_EQ(runCommandLine({"-j", jobs, "--skip-existing", dir.file("a.bmp"), dir.file("b.bmp")}, out, err,
                             stoppedClock()),
              0);
    EXPECT_EQ(out.str(), dir.file("b.swf") + "\n");
    // The size is read back from the file, so the expected text does not depend on how many bytes
    // the encoder produces.
    const std::string size = sizeText(std::filesystem::file_size(dir.file("b.swf")));
    // Only what this run wrote is added up: the total equals the size of b.swf alone, and the
    // skipped a.swf counts for nothing.
    EXPECT_EQ(err.str(), "[1/2] " + dir.file("a.bmp") + ": skipped: " + dir.file("a.swf") +
                             " exists\n[2/2] " + dir.file("b.bmp") + ": converted, " + size +
                             " in 0.0 s\nquillon-convert: 1 converted, 0 failed, 1 skipped; " + size +
                             " written in 0.0 s\n");
    EXPECT_TRUE(test::readMovie(dir.file("b.swf")).valid);
  }

  // Only a complete movie counts as done: anything else is converted again, or refused when it
  // cannot be replaced.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;  ///< what lies at a.swf; none for a folder
    bool folder;
    int status;
  } rows[] = {
      {"a complete movie", movie, false, 0},
      {"an empty file", {}, false, 0},
      {"a text file", {'o', 'l', 'd'}, false, 0},
      {"a movie cut short", std::vector<uint8_t>(movie.begin(), movie.end() - 1), false, 0},
      {"a movie with bytes after its end",
       [&] {
         auto m = movie;
         m.push_back(0);
         return m;
       }(),
       false, 0},
      {"a folder", {}, true, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // remove_all takes away a folder as well as a file, whatever was left at this name.
    std::filesystem::remove_all(dir.file("a.swf"));
    if (row.folder)
      std::filesystem::create_directory(dir.file("a.swf"));
    else
      test::writeFileBytes(dir.file("a.swf"), row.bytes);
    std::ostringstream out, err;
    EXPECT_EQ(runCommandLine({"--skip-existing", dir.file("a.bmp")}, out, err, false), row.status)
        << err.str();
    const bool skipped = err.str().find("skipped") != std::string::npos;
    // Status 0 covers both a skip and a conversion, so the message has to tell them apart. Only
    // the first row's bytes equal the complete movie; the folder's row has none, so no skip is
    // expected there.
    EXPECT_EQ(skipped, row.bytes == movie) << err.str();
    if (row.folder) {
      EXPECT_NE(err.str().find("not a regular file"), std::string::npos) << err.str();
    } else {
      // The same picture and settings give the same bytes, so this holds whether the movie was
      // left alone or written again.
      EXPECT_EQ(test::readFileBytes(dir.file("a.swf")), movie);
      EXPECT_EQ(out.str(), skipped ? "" : dir.file("a.swf") + "\n");
    }
  }
}

// A split clip is done only when its whole set is there, complete, as this split cuts it.
TEST(CommandLine, SkipExistingSkipsASplitClipOnlyForItsWholeSet) {
  test::TempDir dir;
  std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/avi/mjpeg_ima.avi", dir.file("clip.avi"));
  // The messages are handed back through said, not returned, so that an assertion on the status
  // can print them: the call is finished before the failure text is put together.
  const auto run = [&](const char* split, bool skip, std::string& said) {
    std::vector<std::string> args = {"-r", "8", "--split-frames", split, dir.file("clip.avi")};
    if (skip) args.insert(args.begin(), "--skip-existing");
    std::ostringstream out, err;
    const int status = runCommandLine(args, out, err, false);
    said = err.str();
    return status;
  };
  std::string said;
  ASSERT_EQ(run("5", false, said), 0) << said;
  // Split at 4, the clip's 8 frames also make two movies, under the same two names as split at 5.
  // Names alone therefore cannot show that the set belongs to another split; the contents have to
  // be looked at.
  const struct {
    const char* name;
    const char* split;
    std::function<void()> change;
    bool skipped;
  } rows[] = {
      {"the whole set", "5", [] {}, true},
      {"a set of another split", "4", [] {}, false},
      {"a set missing its last movie", "5", [&] { std::filesystem::remove(dir.file("clip-2.swf")); }, false},
      {"a set with a broken movie", "5", [&] { std::filesystem::resize_file(dir.file("clip-2.swf"), 30); },
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The set is made anew for every row, because the row before may have removed or cut a movie,
    // or left the set of another split.
    ASSERT_EQ(run("5", false, said), 0) << said;
    row.change();
    ASSERT_EQ(run(row.split, true, said), 0) << said;
    EXPECT_EQ(said.find("skipped") != std::string::npos, row.skipped) << said;
    if (row.skipped) {
      EXPECT_NE(said.find(dir.file("clip-1.swf") + " to " + dir.file("clip-2.swf") + " exist"),
                std::string::npos)
          << said;
    }
  }
  // A clip that fits in one movie of the split is done when that movie is there.
  std::filesystem::remove(dir.file("clip-1.swf"));
  std::filesystem::remove(dir.file("clip-2.swf"));
  // 8 frames fill one movie of 8 exactly, so there is no second one and the name carries no
  // number. The numbered movies were removed first so that they cannot be taken for this result.
  ASSERT_EQ(run("8", false, said), 0) << said;
  ASSERT_EQ(run("8", true, said), 0) << said;
  EXPECT_NE(said.find(dir.file("clip.swf") + " exists"), std::string::npos) << said;
}

// An animated picture is a clip to the split and to --skip-existing: its six frames at 10 a
// second make two movies, and the next run finds the set.
TEST(CommandLine, AnAnimatedPictureIsSplitAndSkippedAsAClipIs) {
  test::TempDir dir;
  std::filesystem::copy_file(std::string(QUILLON_TEST_DATA_DIR) + "/animations/disposal.gif",
                             dir.file("a.gif"));
  // Both passes use one folder: the second finds the set that the first has written.
  for (bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "again, skipping what exists" : "first run");
    // Cut at 4, the six frames make a movie of 4 and one of 2.
    std::vector<std::string> args = {"-r", "10", "--split-frames", "4", dir.file("a.gif")};
    if (skip) args.insert(args.begin(), "--skip-existing");
    std::ostringstream out, err;
    ASSERT_EQ(runCommandLine(args, out, err, false), 0) << err.str();
    EXPECT_TRUE(std::filesystem::exists(dir.file("a-1.swf")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("a-2.swf")));
    EXPECT_EQ(err.str().find("skipped") != std::string::npos, skip) << err.str();
  }
}

// A movie named through a symbolic link goes where the link leads, as cp writes, and the link
// stays; a link to nothing is refused with the reason, and nothing is made.
TEST(CommandLine, AMovieNamedByALinkGoesWhereItLeads) {
  const struct {
    const char* name;
    bool output;        ///< named with -o, else the input's own movie name
    const char* leads;  ///< where the link points, relative to the folder
    bool exists;        ///< whether that file is there before the run
  } rows[] = {
      {"-o through a link", true, "kept/movie.swf", true},
      {"the default name through a link", false, "kept/movie.swf", true},
      {"-o through a dangling link", true, "kept/gone.swf", false},
      {"the default name through a dangling link", false, "kept/gone.swf", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir;
    writeGreyBmp(dir.file("a.bmp"), 6, 4);
    std::filesystem::create_directory(dir.file("kept"));
    // Three bytes that are no movie, so a valid movie at this place afterwards proves that the
    // file behind the link was written.
    if (row.exists) test::writeFileBytes(dir.file(row.leads), {'o', 'l', 'd'});
    const std::string link = dir.file(row.output ? "out.swf" : "a.swf");
    // The link holds a relative path, which is resolved from the folder the link lies in and not
    // from the working directory.
    std::filesystem::create_symlink(row.leads, link);
    std::vector<std::string> args = {dir.file("a.bmp")};
    if (row.output) args.insert(args.begin(), {"-o", link});
    std::ostringstream out, err;
    EXPECT_EQ(runCommandLine(args, out, err, false), row.exists ? 0 : 1) << err.str();
    // A finished movie moved onto the link's own name would replace the link with a plain file;
    // this shows that it did not happen.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    if (row.exists) {
      // The path printed is the one that was asked for, the link, although the bytes went to the
      // file behind it.
      EXPECT_EQ(out.str(), link + "\n");
      EXPECT_TRUE(test::readMovie(dir.file(row.leads)).valid);
      // The listing also shows that no temporary file stayed beside the movie in the folder the
      // link leads to.
      EXPECT_EQ(test::folderEntries(dir.file("kept")), std::vector<std::string>{"movie.swf"});
    } else {
      EXPECT_NE(err.str().find("it is a symbolic link to " + dir.file(row.leads) + ", which does not exist"),
                std::string::npos)
          << err.str();
      EXPECT_TRUE(test::folderEntries(dir.file("kept")).empty());
    }
  }
}

TEST(CommandLine, ACollidingRunConvertsNothingAndOddNamesPrintOnOneLine) {
  test::TempDir dir;
  writeGreyBmp(dir.file("a.bmp"), 6, 4);
  // These four bytes are no whole picture, and they need not be: both inputs would become a.swf,
  // so the run is refused before either is converted.
  test::writeFileBytes(dir.file("a.png"), {0x89, 'P', 'N', 'G'});
  std::ostringstream out, err;
  EXPECT_EQ(runCommandLine({dir.file("a.bmp"), dir.file("a.png")}, out, err, false), 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("nothing was converted"), std::string::npos) << err.str();
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.bmp", "a.png"}));

  // A newline in a name must not make one written path read as two.
  const std::string odd = dir.file("two\nlines.bmp");
  writeGreyBmp(odd, 6, 4);
  std::ostringstream out2, err2;
  EXPECT_EQ(runCommandLine({odd}, out2, err2, false), 0) << err2.str();
  // The name is printed in shell quotes that close before the newline, write it as $'\n' and open
  // again after it. The output thus holds one real newline, at its end, and a shell that knows
  // this form, such as bash, reads the true name back.
  EXPECT_EQ(out2.str(), "'" + dir.file("two") + "'$'\\n''lines.swf'\n");
}

}  // namespace
}  // namespace quillon
