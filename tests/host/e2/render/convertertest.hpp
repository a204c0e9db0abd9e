#pragma once
// A box with a session to open probe screens in, and Python stand-ins for the sources the
// converters read: events, the playing service with its information, a reference with the
// source's information, seek positions, tuner figures.
#include <memory>
#include <string>

#include <pybind11/pybind11.h>

#include "boxtest.hpp"
#include "e2/gui/session.hpp"

namespace kelvo::test {

class ConverterTest : public BoxTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  pybind11::object sessionObject();
  // Opens a probe screen (400x300) with these widgets in its skin and these items.
  pybind11::object open(const std::string& widgets, pybind11::dict items);
  // The widget lines of the shown stack, without the screens' header lines.
  std::string shown();
  // Runs Python code in the stand-ins' module namespace (its names, `keys` the information keys).
  void run(const std::string& code);
  // A name of the stand-ins' module namespace.
  pybind11::object standin(const char* name);

  std::unique_ptr<e2::Session> session;
};

}  // namespace kelvo::test
