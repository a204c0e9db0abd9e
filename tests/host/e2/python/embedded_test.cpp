#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "boxtest.hpp"
#include "e2/python/python.hpp"
#include "frozen_sample.hpp"  // generated from embedded_sample.py

namespace {

namespace py = pybind11;
using e2::python::EmbeddedSource;
using e2::python::frozen::kEmbeddedSample;

class EmbeddedTest : public kelvo::test::BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    python();
  }
  static py::dict scope(bool refuse) {
    py::dict s;
    s["refuse"] = refuse;
    return s;
  }
};

// The build compiles with the interpreter the host embeds: the magic numbers agree, so a start
// runs the compiled code. A source's own text is not what runs then: the rows give another text
// (double triples) and tell by the result which of the two ran.
TEST_F(EmbeddedTest, CompiledCodeRunsWhenItsInterpreterRunsElseTheText) {
  const long magic = PyImport_GetMagicNumber();
  ASSERT_EQ(kEmbeddedSample.magic, magic);
  EXPECT_STREQ(kEmbeddedSample.filename, "tests/host/e2/python/embedded_sample.py");
  constexpr std::string_view kTriples = "def double(x):\n    return 3 * x\n";
  const struct {
    const char* what;
    std::string_view code;
    long magic;
    int doubleOfTwo;
  } cases[] = {
      {"the compiled code", kEmbeddedSample.code, magic, 4},
      {"code of another interpreter", kEmbeddedSample.code, magic + 1, 6},
      {"damaged code", "\xe3garbage", magic, 6},
      {"no code object (the int 7)", std::string_view("i\x07\0\0\0", 5), magic, 6},
      {"no code", "", magic, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const EmbeddedSource source{kEmbeddedSample.filename, kTriples, c.code, c.magic};
    py::dict s = scope(false);
    e2::python::runEmbedded(source, s);
    EXPECT_TRUE(s.contains("__builtins__"));
    EXPECT_EQ(s["double"](2).cast<int>(), c.doubleOfTwo);
    EXPECT_EQ(s["double"].attr("__code__").attr("co_filename").cast<std::string>(), kEmbeddedSample.filename);
  }
  py::dict s = scope(false);
  e2::python::runEmbedded(kEmbeddedSample, s);
  EXPECT_EQ(s["double"](21).cast<int>(), 42);
}

// A failure raises as py::exec's does, and its traceback names the file and line of the source.
TEST_F(EmbeddedTest, FailuresNameTheSourceFileAndLine) {
  const std::string text(kEmbeddedSample.source);
  const long raiseLine = 1 + std::count(text.begin(), text.begin() + text.find("raise LookupError"), '\n');
  const struct {
    const char* what;
    EmbeddedSource source;
  } cases[] = {
      {"compiled code", kEmbeddedSample},
      {"text", {kEmbeddedSample.filename, kEmbeddedSample.source, "", 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      e2::python::runEmbedded(c.source, scope(true));
      ADD_FAILURE() << "no exception";
    } catch (py::error_already_set& e) {
      EXPECT_TRUE(e.matches(PyExc_LookupError));
      const std::string where = "File \"" + std::string(c.source.filename) + "\", line " + std::to_string(raiseLine);
      EXPECT_NE(e2::python::describe(e).find(where), std::string::npos) << e2::python::describe(e);
    }
  }
}

}  // namespace
