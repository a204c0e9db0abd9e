#include <gtest/gtest.h>

#include <cstdlib>

#include "e2/python/interpreter.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Local time in tests is Central European unless a test says otherwise.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  int rc = RUN_ALL_TESTS();
  e2::python::stop();
  return rc;
}
