// The toolbox start-up is process-wide state, so this test has a process of its own.

#include <gtest/gtest.h>

#include <string>

#include "containers/QuickTimeMovie.h"
#include "sources/QuickTimeSource.h"

namespace quillon {
namespace {

using namespace source_status;

TEST(QuickTimeStartTest, FailedStartIsRetriedAndASuccessfulOneIsKept) {
  const std::string movie = std::string(QUILLON_TEST_DATA_DIR) + "/mov/h264.mov";
  quicktime::failMovieToolboxStarts(2);
  {
    QuickTimeSource source;
    EXPECT_EQ(source.open(movie.c_str()), kQtRuntimeFailed);
    // getFrame retries through open with the path open never got to keep: still no movie.
    VideoFrame frame;
    EXPECT_EQ(source.getFrame(frame, 0), kNotOpen);
  }
  QuickTimeSource source;
  ASSERT_EQ(source.open(movie.c_str()), kOk);
  VideoFrame frame;
  EXPECT_EQ(source.getFrame(frame, 0), kOk);

  // Once started, the toolbox is not started again, so a failure it would report goes unseen.
  quicktime::failMovieToolboxStarts(1);
  QuickTimeSource later;
  EXPECT_EQ(later.open(movie.c_str()), kOk);
  quicktime::failMovieToolboxStarts(0);
}

}  // namespace
}  // namespace quillon
