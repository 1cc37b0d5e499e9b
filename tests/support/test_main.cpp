// The main of every test binary: Qt's offscreen platform, a QApplication
// for the tests that need an event loop, and a temporary home for the XDG
// folders so that no test touches the real user's files.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tests/support/test_env.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  testing_support::TempHome home;
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
