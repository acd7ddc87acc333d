#pragma once

#include <string>

namespace quillon {

enum class MessageIcon { None, Information, Warning, Error };

/// How the pipeline talks to the person: progress, message boxes (each with one OK button), and
/// warnings about something dropped that the run survives (a sound track it could not use).
/// The dialog, the command line and the tests each implement it; the pipeline knows no toolkit.
class UserInterface {
 public:
  virtual ~UserInterface() = default;
  /// The message that ends a failed conversion of `input`, with `reason` as its detail. Where
  /// there is no room for a detail, the message alone is shown.
  virtual void showFailure(const std::string& text, const std::string& caption, const std::string& input,
                           const std::string& reason) {
    (void)input;
    (void)reason;
    showMessage(text, caption, MessageIcon::Warning);
  }
  /// The movie cannot be written at `path`, as `text` tells: answers another place the person
  /// chose, or empty to give up. Where nobody can be asked the answer is empty, and the failure
  /// message gives the reason.
  virtual std::string otherOutputPath(const std::string& text, const std::string& path) {
    (void)text;
    (void)path;
    return {};
  }

  /// done of total steps; the dialog shows done × 100 / total percent.
  virtual void setProgress(int done, int total) = 0;
  /// A message box; returns when the person dismissed it. An empty caption means the program's
  /// own name.
  virtual void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
  virtual void warn(const std::string& text) = 0;
  /// True once the person asked to stop: the conversion then ends before its next frame, leaves
  /// no file behind and shows nothing more.
  [[nodiscard]] virtual bool stopRequested() { return false; }
};

/// Shows nothing; for callers that only want the result.
class SilentUserInterface final : public UserInterface {
 public:
  void setProgress(int, int) override {}
  void showMessage(const std::string&, const std::string&, MessageIcon) override {}
  void warn(const std::string&) override {}
};

}  // namespace quillon
