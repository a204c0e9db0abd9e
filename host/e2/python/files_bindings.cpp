// The Python module e2files: the host's one reader and writer of box files (e2/base/files.hpp),
// for other parties' plug-ins that read and write files of the box (the sample box's grabber
// stand-in), so that they read and save them as every part of the box does. Paths are the box's
// ("/etc/mhw_Chann.epg"), mapped under the box root as resolveFilename maps them.
#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/python/bindings.hpp"
#include "e2/python/python.hpp"

namespace e2::python {
namespace {

// Raises OSError(err, why, path) in Python: FileNotFoundError for ENOENT, as Python's own calls do.
[[noreturn]] void raiseOSError(int err, const std::string& why, const std::string& path) {
  const py::object error = py::module_::import("builtins").attr("OSError")(err, why, path);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

// The whole file, at most `limit` bytes; FileNotFoundError where nothing is there, OSError saying
// why where it is refused (no regular file, a link that is not followed, past the bound), which
// the host logs too. `seen` takes what was found there, for a later write.
py::bytes readBoxFile(const std::string& path, std::size_t limit, FileSeen* seen) {
  FileSeen found;
  std::string why;
  std::optional<std::string> data = readFile(realPath(path), why, found, limit);
  if (seen) *seen = found;
  if (!data) raiseOSError(found.kind == FileSeen::Kind::Nothing ? ENOENT : 0, why, path);
  return py::bytes(*data);
}

// Saves the whole file (writeFileAtomic): True when written, False where a link of the owner's
// leads to the null device; OSError when it is not.
bool writeBoxFile(const std::string& path, const py::bytes& data, FileSeen* seen, mode_t mode) {
  const std::string bytes = data;
  try {
    return writeFileAtomic(realPath(path), bytes, mode, seen);
  } catch (const std::system_error& e) {
    raiseOSError(e.code().value(), e.what(), path);
  }
}

void bindFiles(py::module_& m) {
  py::class_<FileSeen>(m, "FileSeen")
      .def(py::init<>())
      .def_property_readonly("missing", [](const FileSeen& s) { return s.kind == FileSeen::Kind::Nothing; });
  m.attr("READ_MAX") = kReadFileMax;
  m.def("readFile", &readBoxFile, py::arg("path"), py::arg("limit") = kReadFileMax, py::arg("seen") = nullptr);
  m.def("writeFile", &writeBoxFile, py::arg("path"), py::arg("data"), py::arg("seen") = nullptr,
        py::arg("mode") = 0644);
  m.def(
      "stillAsSeen", [](const std::string& path, const FileSeen& seen) { return fileStillAsSeen(realPath(path), seen); },
      py::arg("path"), py::arg("seen"));
  m.def(
      "keepAside",
      [](const std::string& path, const std::string& suffix, std::optional<py::bytes> text) {
        try {
          if (!text) return keepAside(realPath(path), suffix).string();
          const std::string bytes = *text;
          return keepAside(realPath(path), suffix, bytes).string();
        } catch (const std::system_error& e) {
          raiseOSError(e.code().value(), e.what(), path);
        }
      },
      py::arg("path"), py::arg("suffix"), py::arg("text") = py::none());
  // Removes the box file (see removeFile): "removed"; "nothing" where nothing was there;
  // "changed" where (with `seen`) the file there is not the one read, which is left as it is;
  // OSError saying why where it cannot be removed.
  m.def(
      "removeFile",
      [](const std::string& path, const FileSeen* seen) -> std::string {
        try {
          switch (removeFile(realPath(path), seen)) {
            case Removal::Removed: return "removed";
            case Removal::Nothing: return "nothing";
            case Removal::Changed: break;
          }
          return "changed";
        } catch (const std::system_error& e) {
          raiseOSError(e.code().value(), e.what(), path);
        }
      },
      py::arg("path"), py::arg("seen") = nullptr);
  m.def(
      "removeInterruptedWrites",
      [](const std::string& folder, const std::vector<std::string>& names) {
        return removeInterruptedWrites(realPath(folder), std::set<std::string>(names.begin(), names.end()));
      },
      py::arg("folder"), py::arg("names"));
}

}  // namespace

void registerFileModules() { registerModule("e2files", bindFiles); }

}  // namespace e2::python
