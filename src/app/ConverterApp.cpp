/*
 * Runs the main dialog modally, with generate as its conversion, and turns the outcome of a
 * command-line run into the exit status.
 */
#include "app/ConverterApp.h"

#include "app/MainDialog.h"
#include "convert/Generate.h"

namespace quillon {

bool ConverterApp::initInstance(Prompter& prompter, const QStringList& arguments) {
  MainDialog dialog(prompter, arguments,
                    [](ConversionSettings& settings, UserInterface& ui) { return generate(settings, ui); });
  dialog.runModal();
  exitStatus_ = dialog.commandLineFailed() ? 1 : 0;
  return false;
}

}  // namespace quillon
