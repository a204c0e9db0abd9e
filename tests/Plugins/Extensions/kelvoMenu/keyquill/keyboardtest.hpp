#pragma once
// The keyboard screen opened as text-entry code opens it, for the tests that drive it: the
// screen as its C++ class, its widgets by name, the highlight placed on a key and the questions
// it asks answered.
#include <filesystem>
#include <string>

#include <pybind11/pybind11.h>

#include "Plugins/Extensions/kelvoMenu/keyquill/keyboardscreen.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/keyquill.hpp"
#include "Plugins/Extensions/kelvoMenu/keyquill/recent.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/messagebox.hpp"
#include "pluginbox.hpp"

namespace kelvo::test {

class KeyboardTest : public PluginSessionTest {
 protected:
  void SetUp() override {
    PluginSessionTest::SetUp();
    e2::skin::setDesktopSize({1280, 720});
    std::filesystem::create_directories(box("/etc/tuxbox"));
  }
  void TearDown() override {
    keyboard_ = pybind11::object();
    e2::python::exec("import builtins\nfor n in ('kb', 'caller'):\n    builtins.__dict__.pop(n, None)\n");
    e2::setAsciiMode(false);
    e2::i18n::setLanguage("en_GB");
    e2::skin::setDesktopSize({1280, 720});
    PluginSessionTest::TearDown();
  }
  std::string prelude() const override {
    return "import builtins\nimport Plugins.Extensions.kelvoMenu.plugin as plugin\n"
           "import Plugins.Extensions.kelvoMenu.keyquill as kq\n";
  }

  // The keyboard module, loaded as the box loads it: inside the main plug-in module's load.
  pybind11::module_ keyboardModule() {
    pybind11::module_::import("Plugins.Extensions.kelvoMenu.plugin");
    return pybind11::module_::import(keyquill::kModuleName);
  }
  // Opens the keyboard with the constructor's arguments given as Python text; the screen is
  // builtins.kb, its close values go to builtins.answers.
  keyquill::KeyboardScreen& open(const std::string& args = "") {
    run("builtins.kb = session.openWithCallback(lambda *v: builtins.answers.append(v), kq.keyquill" +
        (args.empty() ? "" : ", " + args) + ")\n");
    advance(0);
    keyboard_ = pybind11::module_::import("builtins").attr("kb");
    return kb();
  }
  // Takes the current dialog as the keyboard under test.
  keyquill::KeyboardScreen& adoptCurrent() {
    keyboard_ = e2::python::object(session->currentDialog());
    return kb();
  }
  keyquill::KeyboardScreen& kb() const { return keyboard_.cast<keyquill::KeyboardScreen&>(); }
  void closeKeyboard() {
    kb().close(e2::python::ref(pybind11::tuple()));
    advance(0);
  }

  e2::GUIComponent& widget(const std::string& name) const {
    return e2::python::object(kb().item(name)).cast<e2::GUIComponent&>();
  }
  e2::Label& label(const std::string& name) const { return e2::python::object(kb().item(name)).cast<e2::Label&>(); }
  std::string text(const std::string& name) const { return label(name).getText(); }
  std::string line() const { return text("key_texto"); }

  // The highlight moved over the grid onto a key: down to its row, then right along it.
  void highlight(int key) {
    for (int step = 0; step < 30 && kb().position() != key; ++step) {
      kb().moveHighlight(keyquill::keyRow(kb().position()) == keyquill::keyRow(key) ? keyquill::kRight
                                                                                     : keyquill::kDown);
    }
    ASSERT_EQ(kb().position(), key);
  }

  // The question box on top answered.
  void answer(bool yes) {
    auto& question = e2::python::object(session->currentDialog()).cast<e2::MessageBox&>();
    yes ? question.ok() : question.cancel();
    advance(0);
  }
  std::string recent() { return readFile(box(keyquill::kRecentFile)); }

  pybind11::object keyboard_;
};

}  // namespace kelvo::test
