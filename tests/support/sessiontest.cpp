/*
 * Drives screens in tests from key presses and Python snippets, and reads the outcome back as
 * text. Set-up loads the sample key map and skin into the host's shared state and opens a 1280x720
 * session, which Python code reaches through builtins. Python snippets and C++ meet in builtins
 * too: callbacks record into answers, and evaluated expressions come back through result.
 * Tear-down empties that shared state again, so the next test starts without it.
 */
#include "sessiontest.hpp"

#include "e2/gui/actions.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/gui/keys.hpp"
#include "e2/gui/render.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/plugins.hpp"
#include "e2/python/python.hpp"

namespace kelvo::test {

namespace py = pybind11;

void SessionTest::SetUp() {
  // Must come first: python() points the interpreter at the box root made here.
  BoxTest::SetUp();
  python();
  e2::keymaps().clear();
  e2::readKeymap(std::string(KELVO_SOURCE_DIR) + "/box/usr/share/enigma2/keymap.xml");
  e2::skin::clearSkins();
  if (!e2::skin::loadSkin(std::string(KELVO_SOURCE_DIR) + "/box/usr/share/enigma2/kelvoHD/skin.xml")) {
    ADD_FAILURE() << "the sample skin does not load";
  }
  e2::python::importModule("e2host");  // the session's Python type
  session = std::make_unique<e2::Session>(e2::eSize{1280, 720});
  auto builtins = py::module_::import("builtins");
  builtins.attr("answers") = py::list();
  builtins.attr("session") = sessionObject();
}

void SessionTest::TearDown() {
  session->clear();
  session.reset();
  // The None defaults let the pops pass when a test has already deleted a name.
  e2::python::exec("import builtins\nbuiltins.__dict__.pop('answers', None)\nbuiltins.__dict__.pop('session', None)\n");
  e2::python::PluginComponent::instance().clear();
  e2::ActionDispatcher::instance().clear();
  e2::keymaps().clear();
  e2::skin::clearSkins();
  BoxTest::TearDown();
}

void SessionTest::press(const std::string& keys) {
  std::size_t start = 0;
  while (start < keys.size()) {
    // For "KEY_DOWN KEY_OK" the first name ends at 8 and the next starts at 9; repeated blanks
    // give empty names, which are skipped.
    auto end = keys.find(' ', start);
    if (end == std::string::npos) end = keys.size();
    const std::string name = keys.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    auto code = e2::keyCode(name);
    if (!code) {
      ADD_FAILURE() << "unknown key " << name;
      continue;
    }
    e2::ActionDispatcher::instance().keyPressed(*code, 0);
    // Zero milliseconds leaves the clock where it is but fires timers already due, before the key
    // is released.
    advance(0);
    e2::ActionDispatcher::instance().keyPressed(*code, 1);
    advance(0);
  }
}

void SessionTest::run(const std::string& code) {
  try {
    e2::python::exec(prelude() + code);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
}

std::string SessionTest::eval(const std::string& expr) {
  // An overriding prelude() must still import builtins. Being a repr, a string result keeps its
  // quotes.
  run("builtins.result = repr(" + expr + ")\n");
  return py::str(py::module_::import("builtins").attr("result")).cast<std::string>();
}

std::string SessionTest::shown() const { return e2::renderStack(*session); }

py::object SessionTest::sessionObject() const {
  return py::reinterpret_borrow<py::object>(session->pythonObject().get());
}

std::string SessionTest::answers() const {
  return py::repr(py::module_::import("builtins").attr("answers")).cast<std::string>();
}

void SessionTest::startInfoBar() {
  auto cls = e2::python::importModule("Screens.InfoBar").attr("InfoBar");
  // The class is borrowed because cls keeps its own reference; the new tuple and dict are handed
  // over.
  auto bar = session->instantiateDialog(e2::python::Ref::borrow(cls.ptr()), e2::python::Ref::steal(PyTuple_New(0)),
                                        e2::python::Ref::steal(PyDict_New()));
  session->execDialog(bar);
}

std::string SessionTest::current() const {
  if (!session->currentDialog()) return "none";
  py::object dlg = py::reinterpret_borrow<py::object>(session->currentDialog().get());
  return py::str(py::type::of(dlg).attr("__name__"));
}

}  // namespace kelvo::test
