#include "app/ConversionRunner.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QWidget>
#include <memory>

#include "app/Prompter.h"

namespace quillon {

ConversionRunner::ConversionRunner(QWidget& window, Prompter& prompter,
                                   std::function<void(int, int)> progress)
    : window_(window), prompter_(prompter), progress_(std::move(progress)) {}

ConversionRunner::~ConversionRunner() = default;

bool ConversionRunner::run(const Conversion& conversion, ConversionSettings& settings) {
  if (running_) return false;
  running_ = true;
  bool converted = false;
  QEventLoop loop;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    // No exception may leave the worker: it would end the process.
    try {
      converted = conversion(settings, *this);
    } catch (...) {
      converted = false;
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
  return converted;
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
    case QEvent::Close: {
      // Only the window is deaf: a message box the pipeline shows meanwhile is a window of its
      // own and takes its input as usual.
      auto* widget = qobject_cast<QWidget*>(watched);
      if (!widget || widget->window() != &window_) break;
      // A close event starts out accepted; it must be refused, not just kept from the window,
      // or the window closes all the same.
      if (event->type() == QEvent::Close) event->ignore();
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

void ConversionRunner::showMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
  QMetaObject::invokeMethod(
      this,
      [&] {
        // The box takes input, so it gets the normal cursor while it is open.
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        prompter_.message(&window_, QString::fromStdString(text), QString::fromStdString(caption), icon);
        QApplication::restoreOverrideCursor();
      },
      Qt::BlockingQueuedConnection);
}

void ConversionRunner::warn(const std::string& text) { showMessage(text, {}, MessageIcon::Warning); }

}  // namespace quillon
