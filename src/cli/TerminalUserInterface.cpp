#include "cli/TerminalUserInterface.h"

#include <ostream>
#include <string>

#include "cli/QuotedName.h"
#include "cli/StopSignals.h"

namespace quillon {
namespace {
constexpr int kBarWidth = 40;
}

TerminalUserInterface::~TerminalUserInterface() { clearBar(); }

void TerminalUserInterface::setProgress(int done, int total) {
  if (!progressBar_ || total <= 0) return;
  int percent = static_cast<int>(static_cast<long long>(done) * 100 / total);
  percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  int filled = percent * kBarWidth / 100;
  err_ << '\r' << '[' << std::string(static_cast<size_t>(filled), '#')
       << std::string(static_cast<size_t>(kBarWidth - filled), ' ') << "] " << percent << '%' << std::flush;
  barShown_ = true;
}

void TerminalUserInterface::clearBar() {
  if (!barShown_) return;
  err_ << '\r' << std::string(kBarWidth + 8, ' ') << '\r' << std::flush;
  barShown_ = false;
  lastPercent_ = -1;
}

void TerminalUserInterface::showMessage(const std::string& text, const std::string& caption, MessageIcon) {
  clearBar();
  err_ << (caption.empty() ? "quillon-convert" : caption) << ": " << text << '\n';
}

void TerminalUserInterface::showFailure(const std::string& text, const std::string& caption,
                                        const std::string& input, const std::string& reason) {
  showMessage(text, caption, MessageIcon::Warning);
  if (!reason.empty()) err_ << quotedName(input) << ": " << reason << '\n';
}

void TerminalUserInterface::warn(const std::string& text) {
  clearBar();
  err_ << "warning: " << text << '\n';
}

}  // namespace quillon

namespace quillon {

bool TerminalUserInterface::stopRequested() { return quillon::stopRequested(); }

}  // namespace quillon
