// Programs run beside the main loop as Python sees them: enigma.eConsoleAppContainer over
// e2::ConsoleApp. Its signals are lists of Python callables: dataAvail and stdoutAvail get each
// chunk of standard output as bytes, stderrAvail each chunk of standard error, appClosed the
// exit status once.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "e2/base/consoleapp.hpp"
#include "e2/python/bindings.hpp"
#include "e2/python/python.hpp"

namespace e2::python {
namespace {

using Callables = std::vector<py::object>;

// Calls each callable present when the call starts; one that raises is logged with its
// traceback and the others still run. Touches nothing of the container, which a callback may
// drop.
void callEach(Callables fns, std::string_view what, const py::object& arg) {
  for (auto& fn : fns) callLogged(what, [&] { fn(arg); });
}

class ConsoleAppObject {
 public:
  ConsoleAppObject() {
    app.onStdout = [this](std::string_view chunk) {
      Callables fns = dataAvail;
      fns.insert(fns.end(), stdoutAvail.begin(), stdoutAvail.end());
      callEach(std::move(fns), "eConsoleAppContainer.dataAvail", py::bytes(chunk.data(), chunk.size()));
    };
    app.onStderr = [this](std::string_view chunk) {
      callEach(stderrAvail, "eConsoleAppContainer.stderrAvail", py::bytes(chunk.data(), chunk.size()));
    };
    app.onClosed = [this](int status) { callEach(appClosed, "eConsoleAppContainer.appClosed", py::int_(status)); };
  }
  ConsoleAppObject(const ConsoleAppObject&) = delete;
  ConsoleAppObject& operator=(const ConsoleAppObject&) = delete;

  int execute(const py::args& args) {
    std::vector<std::string> argv;
    if (args.size() == 1) {
      argv = ConsoleApp::splitCommandLine(args[0].cast<std::string>());
    } else {
      for (const auto& a : args) argv.push_back(a.cast<std::string>());
    }
    return app.execute(argv);
  }

  ConsoleApp app;
  Callables dataAvail, stdoutAvail, stderrAvail, appClosed;
};

// One of the container's signals, as plug-ins use it: a list they append to and remove from.
struct SignalView {
  std::shared_ptr<ConsoleAppObject> owner;
  Callables* list;
};

template <Callables ConsoleAppObject::*member>
SignalView viewOf(std::shared_ptr<ConsoleAppObject> c) {
  Callables* list = &((*c).*member);
  return SignalView{std::move(c), list};
}

std::string bytesOf(const py::object& data) {
  if (py::isinstance<py::bytes>(data)) return data.cast<std::string>();
  return py::str(data).cast<std::string>();
}

}  // namespace

void registerConsoleModules() {
  registerModule("enigma", [](py::module_& m) {
    py::class_<SignalView>(m, "_ConsoleAppSignal")
        .def("append", [](SignalView& v, py::object fn) { v.list->push_back(std::move(fn)); })
        .def("remove",
             [](SignalView& v, const py::object& fn) {
               for (auto it = v.list->begin(); it != v.list->end(); ++it) {
                 if (it->equal(fn)) {
                   v.list->erase(it);
                   return;
                 }
               }
               throw py::value_error("list.remove(x): x not in list");
             })
        .def("get", [](SignalView& v) { return v; })
        .def("__len__", [](SignalView& v) { return v.list->size(); })
        .def("__contains__",
             [](SignalView& v, const py::object& fn) {
               for (auto& f : *v.list)
                 if (f.equal(fn)) return true;
               return false;
             })
        .def("__iter__", [](SignalView& v) {
          py::list fns;
          for (auto& f : *v.list) fns.append(f);
          return py::iter(fns);
        });
    py::class_<ConsoleAppObject, std::shared_ptr<ConsoleAppObject>>(m, "eConsoleAppContainer")
        .def(py::init<>())
        .def("execute", &ConsoleAppObject::execute)
        .def("running", [](ConsoleAppObject& c) { return c.app.running(); })
        .def("getPID", [](ConsoleAppObject& c) { return c.app.running() ? c.app.pid() : -1; })
        .def("kill", [](ConsoleAppObject& c) { c.app.kill(); })
        .def("sendCtrlC", [](ConsoleAppObject& c) { c.app.sendCtrlC(); })
        .def("sendEOF", [](ConsoleAppObject& c) { c.app.sendEOF(); })
        .def("write", [](ConsoleAppObject& c, const py::object& data) { c.app.write(bytesOf(data)); })
        .def_property_readonly("dataAvail", &viewOf<&ConsoleAppObject::dataAvail>)
        .def_property_readonly("stdoutAvail", &viewOf<&ConsoleAppObject::stdoutAvail>)
        .def_property_readonly("stderrAvail", &viewOf<&ConsoleAppObject::stderrAvail>)
        .def_property_readonly("appClosed", &viewOf<&ConsoleAppObject::appClosed>);
  });
}

}  // namespace e2::python
