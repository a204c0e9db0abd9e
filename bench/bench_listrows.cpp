// The rows of a skin's template list (TemplatedMultiContent over a list of 2000 entries: three
// texts and a picture named by element number) as the Listbox renderer builds them, beside a
// baseline that builds the same cells in Python, as a Python list content would, in one call.
// Both run in alternation (A B A B); judge the template rows by the ratio Template_Rows /
// Baseline_PythonRows of one run (the C++ rows should not cost more than the Python ones).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "e2/base/boxpath.hpp"
#include "e2/gui/lists.hpp"
#include "e2/python/interpreter.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/system/host_modules.hpp"
#include "benchfolder.hpp"

namespace {

namespace py = pybind11;

constexpr const char* kSetup = R"PY(
from Components.MultiContent import MultiContentEntryText, MultiContentEntryPixmapAlphaTest
template = [
    MultiContentEntryText(pos=(0, 0), size=(200, 30), font=0, text=1),
    MultiContentEntryText(pos=(200, 0), size=(200, 30), font=1, text=2),
    MultiContentEntryText(pos=(400, 0), size=(100, 30), font=1, text=3),
    MultiContentEntryPixmapAlphaTest(pos=(500, 0), size=(30, 30), png=4),
]
items = [("key%d" % i, "Name %d" % i, "Description of %d" % i, "%d min" % (i % 90), None) for i in range(2000)]

def pythonRows(items, template):
    rows = []
    for item in items:
        row = []
        for e in template:
            if e[0] == 0:
                text = e[7]
                if isinstance(text, int):
                    text = item[text]
                row.append(((e[1], e[2], e[3], e[4]), "" if text is None else str(text)))
            else:
                png = e[5]
                if isinstance(png, int):
                    png = item[png]
                row.append(((e[1], e[2], e[3], e[4]), png))
        rows.append(row)
    return rows
)PY";

struct Fixture {
  std::filesystem::path dir;
  py::object scope;  // a dict once the interpreter runs
  e2::MultiListContent content;

  Fixture() {
    dir = makeBenchFolder();
    e2::setBoxRoot(dir);
    e2::registerHostModules();
    e2::python::start();
    scope = py::dict();
    scope["__builtins__"] = py::module_::import("builtins");
    py::exec(kSetup, scope);
    content.setList(e2::python::ref(scope["items"]));
    content.setTemplate(e2::python::ref(scope["template"]));
  }

  void release() {
    content.setList(e2::python::Ref());
    content.setTemplate(e2::python::Ref());
    scope = py::object();
    e2::python::stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void Baseline_PythonRows(benchmark::State& state) {
  auto& f = fixture();
  py::object rows = f.scope["pythonRows"];
  py::object items = f.scope["items"];
  py::object tmpl = f.scope["template"];
  for (auto _ : state) {
    py::object out = rows(items, tmpl);
    benchmark::DoNotOptimize(out.ptr());
  }
}

void Template_Rows(benchmark::State& state) {
  auto& f = fixture();
  const int n = f.content.size();
  for (auto _ : state) {
    std::size_t cells = 0;
    for (int i = 0; i < n; ++i) cells += f.content.buildRow(f.content.item(i), {530, 30}, nullptr).size();
    benchmark::DoNotOptimize(cells);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int round = 0; round < 2; ++round) {
    benchmark::RegisterBenchmark("Baseline_PythonRows", Baseline_PythonRows)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Template_Rows", Template_Rows)->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  fixture().release();
  benchmark::Shutdown();
  return 0;
}
