// One QApplication for a whole test program, made when the tests run (not
// when CTest only lists them) and gone before the program ends.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace marquill::test {

class QtTestApplication : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "marquill";
    static char* argv[] = {name, nullptr};
    FApp = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("marquill"));
  }
  void TearDown() override { FApp.reset(); }

 private:
  std::unique_ptr<QApplication> FApp;
};

}  // namespace marquill::test
