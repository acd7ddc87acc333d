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
};

}  // namespace quillon
