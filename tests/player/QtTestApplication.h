#pragma once

#include <QApplication>

namespace quillon::test {

/// The one QApplication of a test executable, made on first use (GoogleTest owns main).
inline QApplication& qtApplication() {
  static int argc = 1;
  static char name[] = "quillon-tests";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  return application;
}

}  // namespace quillon::test
