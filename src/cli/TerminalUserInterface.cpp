/*
 * Turns what a conversion reports into text lines and progress for one input. Lines end up in say,
 * which appends them to the held stream when there is one, while progress goes to the run's live
 * line at once either way.
 */
#include "cli/TerminalUserInterface.h"

#include <ostream>

#include "cli/QuotedName.h"
#include "cli/RunProgress.h"
#include "cli/StopSignals.h"

namespace quillon {

void TerminalUserInterface::say(const std::string& lines) {
  if (held_)
    *held_ << lines;
  else
    progress_.print(lines);
}

void TerminalUserInterface::setProgress(int done, int total) { progress_.advanced(input_, done, total); }

void TerminalUserInterface::showMessage(const std::string& text, const std::string& caption, MessageIcon) {
  say((caption.empty() ? "quillon-convert" : caption) + ": " + text + "\n");
}

void TerminalUserInterface::showFailure(const std::string& text, const std::string& caption,
                                        const std::string& input, const std::string& reason) {
  showMessage(text, caption, MessageIcon::Warning);
  // An empty reason leaves only the message line.
  if (!reason.empty()) say((shownInput_.empty() ? quotedName(input) : shownInput_) + ": " + reason + "\n");
}

void TerminalUserInterface::warn(const std::string& text) {
  if (!quiet_) say("warning: " + text + "\n");
}

bool TerminalUserInterface::stopRequested() { return quillon::stopRequested(); }

}  // namespace quillon
