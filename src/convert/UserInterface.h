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
  /// The movie cannot be written at `path`, as `text` tells: answers another place the person
  /// chose, or empty to give up. Where nobody can be asked, the message is only shown.
  virtual std::string otherOutputPath(const std::string& text, const std::string& path) {
    (void)path;
    showMessage(text, "", MessageIcon::Warning);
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
