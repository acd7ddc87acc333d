#pragma once

#include <QObject>
#include <atomic>
#include <functional>

#include "convert/ConversionSettings.h"
#include "convert/UserInterface.h"

class QWidget;

namespace quillon {

class Prompter;

using Conversion = std::function<bool(ConversionSettings&, UserInterface&)>;

/// Runs one conversion on a worker thread so that the window keeps painting and the desktop
/// does not declare it hung, while to the person it behaves as if the conversion ran in the
/// window itself: the wait cursor is shown, input to the window is swallowed (not queued) until
/// the conversion ends, the progress bar moves, and the pipeline's message boxes appear and are
/// waited for. Only a request to stop gets through: the Exit button, Escape and the close box
/// reach the window, which asks whether to stop.
class ConversionRunner : public QObject, private UserInterface {
  Q_OBJECT

 public:
  /// `progress` is called on the interface thread.
  ConversionRunner(QWidget& window, Prompter& prompter, std::function<void(int, int)> progress);
  ~ConversionRunner() override;

  /// Runs `conversion` and returns its result once it has ended.
  bool run(const Conversion& conversion, ConversionSettings& settings);
  [[nodiscard]] bool isRunning() const { return running_; }
  /// The running conversion ends before its next frame and leaves nothing behind.
  void requestStop() { stop_ = true; }
  /// True when the last run ended early because it was asked to stop.
  [[nodiscard]] bool wasStopped() const { return stopped_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Called on the worker thread.
  void setProgress(int done, int total) override;
  void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
  void warn(const std::string& text) override;
  void showFailure(const std::string& text, const std::string& caption, const std::string& input,
                   const std::string& reason) override;
  std::string otherOutputPath(const std::string& text, const std::string& path) override;
  bool stopRequested() override { return stop_; }
  /// Tells the person that an exception ended the conversion, as a failure the conversion
  /// itself reports would be told; `what` is the exception's own account, if it had one.
  void failAfterException(const ConversionSettings& settings, const std::string& what);
  /// Runs `ask` on the interface thread with the normal cursor and waits for it.
  void askOnInterfaceThread(const std::function<void()>& ask);

  QWidget& window_;
  Prompter& prompter_;
  std::function<void(int, int)> progress_;
  bool running_ = false;
  std::atomic<bool> stop_ = false;
  bool stopped_ = false;
};

}  // namespace quillon
