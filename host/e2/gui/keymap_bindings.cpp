// Key maps and the remote-control input as Python sees them: module `keymapparser`
// (readKeymap, removeKeymap) and, in `enigma`, getPrevAsciiCode and eRCInput.
#include <stdexcept>
#include <string>

#include "e2/base/directories.hpp"
#include "e2/gui/bindings.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/python/python.hpp"

namespace e2::python {
namespace {

// Raised by keymapparser.readKeymap for a file it cannot read or parse.
struct KeymapError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Plug-ins name key-map files by their box path, or by a path resolveFilename gave them.
std::filesystem::path keymapPath(const std::string& filename) {
  if (!filename.empty() && filename.front() == '/') return resolveFilename(Scope::SysEtc, filename);
  return filename;
}

// The rc input object: its keyboard mode is the host's ASCII mode.
struct RcInput {
  enum KeyboardMode { kmNone = 0, kmAscii = 1 };
};

}  // namespace

void registerKeymapModules() {
  static bool done = false;
  if (done) return;
  done = true;

  registerModule("keymapparser", [](py::module_& m) {
    py::register_exception<KeymapError>(m, "KeymapError");
    // Binds the file's keys. A missing or malformed file is logged and raises KeymapError with
    // the file and the parser's message; the table is left as it was.
    m.def(
        "readKeymap",
        [](const std::string& filename) {
          auto load = readKeymap(keymapPath(filename));
          if (!load.ok) throw KeymapError(load.error);
        },
        py::arg("filename"));
    // Drops the bindings read from the file; nothing happens for a file never read.
    m.def(
        "removeKeymap", [](const std::string& filename) { removeKeymap(keymapPath(filename)); },
        py::arg("filename"));
  });

  registerModule("enigma", [](py::module_& m) {
    m.def("getPrevAsciiCode", [] { return getPrevAsciiCode(); });
    py::class_<RcInput> rc(m, "eRCInput");
    rc.def_static(
          "getInstance",
          [] {
            static RcInput instance;
            return &instance;
          },
          py::return_value_policy::reference)
        .def("setKeyboardMode", [](RcInput&, int mode) { setAsciiMode(mode == RcInput::kmAscii); })
        .def("getKeyboardMode",
             [](RcInput&) { return asciiMode() ? int(RcInput::kmAscii) : int(RcInput::kmNone); });
    rc.attr("kmNone") = int(RcInput::kmNone);
    rc.attr("kmAscii") = int(RcInput::kmAscii);
  });
}

}  // namespace e2::python
