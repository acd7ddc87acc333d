#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace quillon::test {

/// The one QApplication of a test executable (GoogleTest owns main). It lives from before the
/// first test to after the last and is destroyed before the process's static objects, which
/// Qt's own statics depend on.
class QtEnvironment final : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "quillon-tests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { application_.reset(); }
  static QApplication& application() { return *application_; }

 private:
  static inline std::unique_ptr<QApplication> application_;
};

// GoogleTest takes ownership of the environment it is handed.
inline testing::Environment* const kQtEnvironment = testing::AddGlobalTestEnvironment(new QtEnvironment);

inline QApplication& qtApplication() { return QtEnvironment::application(); }

}  // namespace quillon::test
