#pragma once

#include <QStringList>

namespace quillon {

class Prompter;

/// The program's start-up: one modal run of the main dialog, converting the file named on the
/// command line unattended when there is one.
class ConverterApp {
 public:
  /// Runs the main dialog until it closes. Always false: nothing follows the dialog.
  bool initInstance(Prompter& prompter, const QStringList& arguments);
  /// The process's exit status: 1 when the command-line run wrote no movie, else 0.
  [[nodiscard]] int exitStatus() const { return exitStatus_; }

 private:
  int exitStatus_ = 0;
};

}  // namespace quillon
