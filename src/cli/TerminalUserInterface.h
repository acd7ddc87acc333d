#pragma once

#include <iosfwd>

#include "convert/UserInterface.h"

namespace quillon {

/// The pipeline's messages as lines on a stream ("Caution: Failed to convert video."), and its
/// progress as a bar redrawn in place when the stream is a terminal.
class TerminalUserInterface final : public UserInterface {
 public:
  TerminalUserInterface(std::ostream& err, bool progressBar) : err_(err), progressBar_(progressBar) {}
  ~TerminalUserInterface() override;

  void setProgress(int done, int total) override;
  void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
  void warn(const std::string& text) override;
  /// "Caution: Failed to convert video." and under it "INPUT: reason".
  void showFailure(const std::string& text, const std::string& caption, const std::string& input,
                   const std::string& reason) override;
  /// True once a stop signal arrived or the run was asked to stop (installStopSignals).
  bool stopRequested() override;

 private:
  void clearBar();

  std::ostream& err_;
  bool progressBar_;
  bool barShown_ = false;
  int lastPercent_ = -1;
};

}  // namespace quillon
