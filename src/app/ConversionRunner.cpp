#include "app/ConversionRunner.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QThread>
#include <QWidget>
#include <cctype>
#include <exception>
#include <memory>
#include <string>

#include "app/ControlIds.h"
#include "app/Prompter.h"

namespace quillon {

ConversionRunner::ConversionRunner(QWidget& window, Prompter& prompter,
                                   std::function<void(int, int)> progress)
    : window_(window), prompter_(prompter), progress_(std::move(progress)) {}

ConversionRunner::~ConversionRunner() = default;

bool ConversionRunner::run(const Conversion& conversion, ConversionSettings& settings) {
  if (running_) return false;
  running_ = true;
  stop_ = false;
  bool converted = false;
  QEventLoop loop;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    // No exception may leave the worker: it would end the process. One that ends the
    // conversion is told like any other failure, outside the handler, which must not throw.
    bool threw = false;
    std::string what;
    try {
      converted = conversion(settings, *this);
    } catch (const std::exception& e) {
      threw = true;
      try {
        what = e.what();
      } catch (...) {
      }
    } catch (...) {
      threw = true;
    }
    if (threw) {
      converted = false;
      try {
        failAfterException(settings, what);
      } catch (...) {
      }
    }
  }));
  connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  qApp->installEventFilter(this);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  worker->start();
  loop.exec();
  worker->wait();
  QApplication::restoreOverrideCursor();
  qApp->removeEventFilter(this);
  running_ = false;
  // A run that wrote its movie before it saw the request has succeeded all the same.
  stopped_ = stop_ && !converted;
  return converted;
}

void ConversionRunner::failAfterException(const ConversionSettings& settings, const std::string& what) {
  // A stopped conversion says nothing more, whatever ended it.
  if (stop_) return;
  const std::string reason = what.empty() ? "an unexpected error ended the conversion"
                                          : "an unexpected error ended the conversion (" + what + ")";
  showFailure("Failed to convert video.", "Caution", settings.inputPath, reason);
}

bool ConversionRunner::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
      // Only the window is deaf: a message box the pipeline shows meanwhile is a window of its
      // own and takes its input as usual.
      auto* widget = qobject_cast<QWidget*>(watched);
      if (!widget || widget->window() != &window_) break;
      // The ways to ask for a stop reach the window, which asks whether to stop.
      if (widget->property("controlId").toInt() == kIdCancel) break;
      if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
          static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier)
        break;
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void ConversionRunner::setProgress(int done, int total) {
  QMetaObject::invokeMethod(
      this, [this, done, total] { progress_(done, total); }, Qt::QueuedConnection);
}

void ConversionRunner::askOnInterfaceThread(const std::function<void()>& ask) {
  QMetaObject::invokeMethod(
      this,
      [&] {
        // The box takes input, so it gets the normal cursor while it is open.
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        ask();
        QApplication::restoreOverrideCursor();
      },
      Qt::BlockingQueuedConnection);
}

void ConversionRunner::showMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
  askOnInterfaceThread([&] {
    prompter_.message(&window_, QString::fromStdString(text), QString::fromStdString(caption), icon);
  });
}

void ConversionRunner::showFailure(const std::string& text, const std::string& caption, const std::string&,
                                   const std::string& reason) {
  // The box keeps its text and caption; the reason goes under them. The window's path box
  // already names the input.
  std::string detail = reason;
  if (!detail.empty()) detail[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(detail[0])));
  askOnInterfaceThread([&] {
    prompter_.message(&window_, QString::fromStdString(text), QString::fromStdString(caption),
                      MessageIcon::Warning,
                      QString::fromStdString(detail.empty() || detail.back() == '.' ? detail : detail + "."));
  });
}

std::string ConversionRunner::otherOutputPath(const std::string& text, const std::string& path) {
  std::string chosen;
  askOnInterfaceThread([&] {
    if (!prompter_.question(&window_, QString::fromStdString(text), {}, MessageIcon::Warning,
                            QStringLiteral("Save Elsewhere..."), QStringLiteral("Cancel")))
      return;
    FileDialogOptions options;
    options.title = QStringLiteral("Save As");
    options.filter = kSwfFilter;
    options.defaultSuffix = QStringLiteral("swf");
    // The movie's own folder is the one that refused it; the home folder is a likelier place.
    options.initialPath = QDir::home().filePath(QFileInfo(QString::fromStdString(path)).fileName());
    chosen = prompter_.saveFileName(&window_, options).toStdString();
  });
  return chosen;
}

void ConversionRunner::warn(const std::string& text) { showMessage(text, {}, MessageIcon::Warning); }

}  // namespace quillon
