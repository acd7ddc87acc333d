#include "app/ConverterApp.h"

#include "app/MainDialog.h"
#include "convert/Generate.h"

namespace quillon {

bool ConverterApp::initInstance(Prompter& prompter, const QStringList& arguments) {
  MainDialog dialog(prompter, arguments,
                    [](ConversionSettings& settings, UserInterface& ui) { return generate(settings, ui); });
  dialog.runModal();
  return false;
}

}  // namespace quillon
