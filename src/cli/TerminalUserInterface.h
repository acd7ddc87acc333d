#pragma once

#include <iosfwd>
#include <string>
#include <utility>

#include "convert/UserInterface.h"

namespace quillon {

class RunProgress;

/// One input's messages as lines ("Caution: Failed to convert video."), and its progress on the
/// run's live line.
class TerminalUserInterface final : public UserInterface {
 public:
  /// Lines go to `held` when it is set (an input converted beside others waits for its turn),
  /// else straight to the terminal through `progress`. `quiet` drops warnings. `shownInput`, when
  /// not empty, names the input in failure lines in place of its path (a spooled standard input).
  TerminalUserInterface(RunProgress& progress, size_t input, std::ostream* held, bool quiet,
                        std::string shownInput = {})
      : progress_(progress), input_(input), held_(held), quiet_(quiet), shownInput_(std::move(shownInput)) {}

  void setProgress(int done, int total) override;
  void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
  void warn(const std::string& text) override;
  /// "Caution: Failed to convert video." and under it "INPUT: reason".
  void showFailure(const std::string& text, const std::string& caption, const std::string& input,
                   const std::string& reason) override;
  /// True once a stop signal arrived or the run was asked to stop (installStopSignals).
  bool stopRequested() override;

 private:
  void say(const std::string& lines);

  RunProgress& progress_;
  size_t input_;
  std::ostream* held_;
  bool quiet_;
  std::string shownInput_;
};

}  // namespace quillon
