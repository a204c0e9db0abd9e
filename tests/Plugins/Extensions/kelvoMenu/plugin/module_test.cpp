// The plug-in module's load (globals, settings, translation) and its shared helpers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>
#include <sys/stat.h>

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/menustore.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/modulestate.hpp"
#include "Plugins/Extensions/kelvoMenu/plugin/settings.hpp"
#include "Plugins/suite.hpp"
#include "pluginbox.hpp"
#include "e2/base/notice.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/skin.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/interpreter.hpp"
#include "e2/python/toolkit.hpp"

namespace {

namespace py = pybind11;
namespace plugin = kelvo::plugin;

// Checks the plug-in's Python module against the C++ helpers behind it, on a box laid out in a
// test folder. A test reaches the code two ways: eval() imports the module and evaluates a Python
// expression on it, while calls into the plugin namespace go straight to C++. Both sides read the
// same state, such as the desktop size, the language and the settings, so a change made in C++
// shows in the next Python expression. The desktop size is put to 1280x720 before and after each
// test, because the scaling and picture folder results depend on it.
class PluginModuleTest : public kelvo::test::PluginBoxTest {
 protected:
  void SetUp() override {
    PluginBoxTest::SetUp();
    e2::skin::setDesktopSize({1280, 720});
    python();
  }
  void TearDown() override {
    e2::skin::setDesktopSize({1280, 720});
    PluginBoxTest::TearDown();
  }
  // Python keeps an imported module in sys.modules, so repeated calls within one load return the
  // same module and its rebound names persist. A fresh load needs the entry removed from there
  // first.
  py::module_ load() { return py::module_::import("Plugins.Extensions.kelvoMenu.plugin"); }
  // The scope is a new dict on each call, holding just the module as plugin. The result goes
  // through str(), so True reads "True" and None reads "None", while the number 1 and the text '1'
  // look alike; expressions wrap the value in repr() where that difference matters.
  std::string eval(const std::string& expr) {
    py::dict scope;
    scope["plugin"] = load();
    return py::str(py::eval(expr, scope)).cast<std::string>();
  }
};

TEST_F(PluginModuleTest, LoadSetsGlobalsAndSettings) {
  auto m = load();
  EXPECT_EQ(eval("plugin.archivoXml"), "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/homemenu.xml");
  EXPECT_EQ(eval("plugin.checkmenugesplugins"), "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/homemenuxml");
  EXPECT_EQ(eval("plugin.MODELOKVO"), "vuplus");
  // This follows from the brand above: defaultHomeKey("vuplus") gives menu_long, and the mapkey
  // setting below starts from the same value.
  EXPECT_EQ(eval("plugin.VALOR_DEFECTO"), "menu_long");
  EXPECT_EQ(eval("list(plugin.KEYMAPPINGS)"), "['home', 'stop', 'help', 'menu_long', 'recordlist', 'radio']");
  EXPECT_EQ(eval("plugin.KEYMAPPINGS['radio']"),
            "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/keymap-radio.xml");
  EXPECT_EQ(eval("(plugin.cambiadalista, plugin.home_menu_sw, plugin.nombredes, plugin.setAnim_cur)"),
            "(False, None, '', None)");
  EXPECT_EQ(eval("plugin.cElementTree.__name__"), "xml.etree.cElementTree");
  EXPECT_EQ(eval("type(plugin.TimerTempMN).__name__"), "eTimer");
  EXPECT_EQ(eval("plugin.rutaimagen"), "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/iconosMenus/");
  EXPECT_EQ(eval("plugin.config.plugins.kvoMenu.mapkey.value"), "menu_long");
  // The choices are the six keys of KEYMAPPINGS in the same order, then tv and none, which have no
  // keymap file in that dict.
  EXPECT_EQ(eval("list(plugin.config.plugins.kvoMenu.mapkey.choices)"),
            "['home', 'stop', 'help', 'menu_long', 'recordlist', 'radio', 'tv', 'none']");
  for (const char* yes : {"config.plugins.kvoMenu.showinmenu", "config.misc.kelvoMenuVelmora",
                          "config.plugins.kvoMenu.showaudio", "config.misc.kelvoclearram",
                          "config.misc.replacekvokeyboard"}) {
    EXPECT_EQ(eval(std::string("plugin.") + yes + ".value"), "True") << yes;
  }
  EXPECT_EQ(eval("plugin.config.misc.kelvoupdates.value"), "1");
  // Read from the process environment after the load. EXPECT_STREQ accepts a null pointer, so an
  // unset variable fails the test instead of crashing it.
  EXPECT_STREQ(std::getenv("LANGUAGE"), "en");
}

// What the home menu, the editor and the actions engine share is one C++ object per load; Python
// reads and rebinds it through the module's names, and each load starts afresh.
TEST_F(PluginModuleTest, TheSharedStateIsTheModulesNamesOverOneObject) {
  auto m = load();
  // The dict serves as the globals of the script below, so what it defines, timer included, can be
  // fetched from ns afterwards.
  py::dict ns(py::arg("plugin") = m);
  py::exec(R"PY(
plugin.cambiadalista = 1
plugin.setAnim_cur = 0
def runner(*args):
    pass
plugin.newrunVyxActions = runner
class Editor:
    pass
plugin.editaLista = Editor
from enigma import eTimer
plugin.TimerTempMN = timer = eTimer()
)PY",
           ns);
  const plugin::ModuleState& state = plugin::moduleState();
  // The script assigned the number 1, and the state holds it as a bool, which is why Python reads
  // back True further down. In the same way setAnim_cur = 0 becomes AnimationMemory::Gone and
  // reads back as 0, distinct from the None of a fresh load.
  EXPECT_TRUE(state.listChanged);
  EXPECT_EQ(state.animation, plugin::AnimationMemory::Gone);
  EXPECT_EQ(eval("(plugin.cambiadalista, plugin.setAnim_cur, plugin.newrunVyxActions.__name__, plugin.editaLista.__name__)"),
            "(True, 0, 'runner', 'Editor')");
  // The engine's own runner stays where the module defined it; the state takes the rebound one.
  EXPECT_EQ(eval("plugin.__dict__['newrunVyxActions'] is not plugin.newrunVyxActions"), "True");
  EXPECT_EQ(e2::python::object(state.actionRunner).attr("__name__").cast<std::string>(), "runner");
  // The rebound timer is the one the module starts (its C++ callback moved with it).
  EXPECT_TRUE(e2::python::object(state.homeMenuDelay.pythonObject()).is(ns["timer"]));
  // Started from C++ and seen as active on the Python timer, which shows both are one timer. It is
  // stopped at once so that the 1000 ms never run out.
  state.homeMenuDelay.start(1000, true);
  EXPECT_TRUE(ns["timer"].attr("isActive")().cast<bool>());
  state.homeMenuDelay.stop();

  // With the entry gone, the import inside the next eval() runs the module again. The names then
  // show their starting values, not the ones rebound above, even though ns still holds the old
  // module.
  py::module_::import("sys").attr("modules").attr("pop")("Plugins.Extensions.kelvoMenu.plugin");
  EXPECT_EQ(eval("(plugin.cambiadalista, plugin.setAnim_cur, plugin.newrunVyxActions.__name__, plugin.editaLista.__name__)"),
            "(False, None, 'newrunVyxActions', 'editaLista')");
}

TEST_F(PluginModuleTest, DefaultHomeKeyByBrand) {
  // The brand is matched whole: vuplus2 begins with vuplus yet gets home, as does an empty brand.
  for (auto [brand, key] : std::vector<std::pair<const char*, const char*>>{
           {"vuplus", "menu_long"}, {"golden", "menu_long"}, {"azbox", "home"}, {"vuplus2", "home"}, {"", "home"}}) {
    EXPECT_EQ(plugin::defaultHomeKey(brand), key) << brand;
  }
}

TEST_F(PluginModuleTest, SettingsKeepAnotherModulesEntriesInTheSection) {
  // The section exists with a foreign entry before createSettings runs, as when another module got
  // there first.
  auto& section = e2::config().plugins().emplace<e2::ConfigSubsection>("kvoMenu");
  section.emplace<e2::ConfigText>("serverurl", "http://example.invalid/", false);
  plugin::createSettings("home", plugin::translate);
  EXPECT_NE(section.find("serverurl"), nullptr);
  // Looked up through the reference taken before the call, so finding mapkey here shows that the
  // existing section was extended, not replaced.
  EXPECT_NE(section.find("mapkey"), nullptr);
}

TEST_F(PluginModuleTest, HdScaling) {
  // Only the width changes while the height stays 720. The limit is exclusive: 1400 is not HD,
  // 1401 is.
  for (auto [width, hd] : std::vector<std::pair<int, bool>>{{1280, false}, {1400, false}, {1401, true}, {1920, true}}) {
    e2::skin::setDesktopSize({width, 720});
    EXPECT_EQ(plugin::hdDesktop(), hd) << width;
  }
  e2::skin::setDesktopSize({1920, 1080});
  // Halves round to the even neighbour: 25 * 1.5 = 37.5 gives 38, but 15 * 1.5 = 22.5 gives 22 and
  // 3 * 1.5 = 4.5 gives 4. Rounding halves up would turn the last two into 23 and 5.
  for (auto [num, factor, want] : std::vector<std::tuple<double, double, long long>>{
           {25, 1.5, 38}, {15, 1.5, 22}, {3, 1.5, 4}, {1, 1.5, 2}, {10, 2, 20}, {50, 1.5, 75}}) {
    EXPECT_EQ(plugin::fhd(num, factor), want) << num;
  }
  EXPECT_EQ(plugin::fontHD("Regular"), "RegularHD");
  // repr() shows a whole number, 38 and not 38.0, and the factor left out counts as 1.5.
  EXPECT_EQ(eval("repr(plugin.fhd(25))"), "38");
  e2::skin::setDesktopSize({1280, 720});
  EXPECT_EQ(eval("repr(plugin.fhd(25))"), "25");
  // Without HD nothing is scaled, yet the result is still made whole.
  EXPECT_EQ(eval("repr(plugin.fhd(2.5))"), "2");
  EXPECT_EQ(eval("plugin.fontHD('Regular')"), "Regular");
}

TEST_F(PluginModuleTest, TranslationFallsBackToTheHostCatalogue) {
  load();
  // The language changes after the load, and the module already imported follows it without being
  // loaded again.
  e2::i18n::setLanguage("es_ES");
  EXPECT_EQ(eval("plugin._('Key Home')"), "Tecla Home");
  EXPECT_EQ(eval("plugin._('Yes')"), "Sí");
  EXPECT_EQ(eval("plugin._('nobody knows this')"), "nobody knows this");
  e2::i18n::setLanguage("en_GB");
}

TEST_F(PluginModuleTest, PictureFolders) {
  const std::string pkg = "/usr/lib/enigma2/python/Plugins/Extensions/kelvoMenu/";
  EXPECT_EQ(plugin::skinFolder("logos"), pkg + "logos/");
  // An explicit nullopt as the second argument gives no folder, unlike leaving the argument out.
  EXPECT_EQ(plugin::skinFolder("logos", std::nullopt), std::nullopt);
  EXPECT_EQ(plugin::pictureFolder("iconosMenus"), pkg + "iconosMenus/");
  e2::skin::setDesktopSize({1920, 1080});
  // On an HD desktop the HD folder is used only if it exists, so it is removed first to reach the
  // fallback and then created again.
  std::filesystem::remove_all(box(pkg + "iconosMenusHD"));  // the plug-in ships one
  EXPECT_EQ(plugin::pictureFolder("iconosMenus"), pkg + "iconosMenus/");  // no HD variant installed
  std::filesystem::create_directories(box(pkg + "iconosMenusHD"));
  EXPECT_EQ(plugin::pictureFolder("iconosMenus"), pkg + "iconosMenusHD/");
  // The active skin's own folder wins on every desktop.
  std::filesystem::create_directories(box("/usr/share/enigma2/kelvoHD/iconosMenus"));
  const std::string skinFolder = plugin::pictureFolder("iconosMenus");
  EXPECT_TRUE(skinFolder.ends_with("/usr/share/enigma2/kelvoHD/iconosMenus/")) << skinFolder;
  // Each pair of slashes is replaced in a single pass, so three slashes leave two: a///b becomes
  // a//b.
  EXPECT_EQ(plugin::singleSlashes("a///b//c"), "a//b/c");
}

TEST_F(PluginModuleTest, RamCleanLogAndControl) {
  writeBoxFile("/proc/sys/vm/drop_caches", "");
  // A level of -1 leaves drop_caches untouched, while 0 is written as a value like any other.
  plugin::freeMemory(-1, "first");
  EXPECT_EQ(kelvo::test::readFile(box("/proc/sys/vm/drop_caches")), "");
  plugin::freeMemory(0, "restart - free ram");
  EXPECT_EQ(kelvo::test::readFile(box("/proc/sys/vm/drop_caches")), "0\n");
  const std::string log = kelvo::test::readFile(box("/tmp/autoclean.log"));
  // Cuts off the first log line, which is not compared. Were there no newline, npos + 1 would wrap
  // to 0 and the whole log would be compared.
  const auto lines = log.substr(log.find('\n') + 1);
  EXPECT_EQ(lines, "restart - free ram\n*******************************\n");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
}

// The module's `move` is the standard library's, for action code that moves files.
TEST_F(PluginModuleTest, MoveForActionCode) {
  const std::string from = writeBoxFile("/tmp/a.txt", "text").string();
  const std::string to = box("/tmp/b.txt").string();
  // repr() turns each path into a quoted Python literal, so special characters in it cannot break
  // the expression. The move returns the destination, hence the expected value.
  EXPECT_EQ(eval("plugin.move(" + py::repr(py::str(from)).cast<std::string>() + ", " +
                 py::repr(py::str(to)).cast<std::string>() + ")"),
            to);
  EXPECT_EQ(kelvo::test::readFile(to), "text");
  EXPECT_FALSE(std::filesystem::exists(from));
}

TEST_F(PluginModuleTest, StoreRoundTripThroughTheModule) {
  eval("plugin.guardaxml([['Films', 'Your films', 3, '12', 1], ['Hidden', 'h', 3, '13', 0], "
       "['Tools', 't', -1, 'A;B#x#a;b#x#1;2', 1]])");
  // Entries whose last field is 0 are left out unless True is passed, so Hidden is missing here
  // but counted in the three below. The action text with its semicolons and #x# marks must come
  // back unchanged.
  EXPECT_EQ(eval("plugin.cargaxml2()"),
            "[['Films', 'Your films', 3, '12', 1], ['Tools', 't', -1, 'A;B#x#a;b#x#1;2', 1]]");
  EXPECT_EQ(eval("len(plugin.cargaxml2(True))"), "3");
  EXPECT_EQ(eval("plugin.guardaxml()"), "False");
}


// A save of the home menu that Python code asks for (guardaxml), with no screen of its own to say
// a failure on, is told on screen in the box's language when it fails or is held back, once for
// each reason until a save succeeds; Python still gets what the save gives (the exception, False).
TEST_F(PluginModuleTest, AMenuSaveThatFailsOrIsHeldBackIsToldOncePerReason) {
  namespace fs = std::filesystem;
  load();
  e2::i18n::setLanguage("es_ES");
  // A destructor puts the language back even when an ASSERT leaves the test early or an expression
  // throws.
  struct Back {
    ~Back() { e2::i18n::setLanguage(e2::i18n::kDefaultLanguage); }
  } back;
  std::vector<std::pair<std::string, e2::NoticeKind>> told;
  const auto previous = e2::setUserNotice(
      [&](std::string_view, std::string_view text, e2::NoticeKind kind) { told.emplace_back(text, kind); });
  const std::string save = "plugin.guardaxml([['Films', 'Your films', 3, '12', 1]])";
  const std::string lead = "No se puede guardar el men\u00fa de inicio:\n";
  {
    // The disk is full: each save raises, told once.
    const std::string name = fs::path(plugin::kMenuFile).filename().string();
    // Makes fchmod fail with ENOSPC only for files whose open name contains the menu file's name,
    // found through /proc/self/fd; a temporary file named after it matches too. If the link cannot
    // be read, the path is empty and the real fchmod runs. The replacement ends with this block,
    // so later saves can succeed.
    kelvo::test::FileSystemCallsReplaced full({.setMode = [name](int fd, mode_t mode) {
      std::error_code error;
      const auto open = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
      if (open.filename().string().find(name) == std::string::npos) return ::fchmod(fd, mode);
      errno = ENOSPC;
      return -1;
    }});
    EXPECT_THROW(eval(save), py::error_already_set);
    EXPECT_THROW(eval(save), py::error_already_set);
  }
  // An ASSERT, since told[0] is read next and must exist.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].first.starts_with(lead)) << told[0].first;
  EXPECT_NE(told[0].first.find(plugin::kMenuFile), std::string::npos) << told[0].first;
  // The message names the file by its path on the box, without the test folder in front.
  EXPECT_EQ(told[0].first.find(root().string()), std::string::npos) << told[0].first;
  // An entry the file cannot hold: refused with ValueError, and told.
  EXPECT_THROW(eval("plugin.guardaxml([['<texto>', 'h', 3, '', 1]])"), py::error_already_set);
  // A different reason is told even though no save has succeeded in between.
  ASSERT_EQ(told.size(), 2u);
  EXPECT_TRUE(told[1].first.starts_with(lead)) << told[1].first;
  // A save that succeeds; then a file past what the box reads is left as it is, told once.
  EXPECT_EQ(eval(save), "True");
  fs::resize_file(box(plugin::kMenuFile), kelvo::test::kHugeFile);
  EXPECT_EQ(eval("len(plugin.cargaxml2())"), "0");
  // Held back, the save returns False instead of raising, and the second attempt adds no notice.
  EXPECT_EQ(eval(save), "False");
  EXPECT_EQ(eval(save), "False");
  EXPECT_EQ(eval("plugin.guardaxml()"), "False");  // nothing to save: nothing told
  e2::setUserNotice(previous);
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[2].first, lead + std::string(plugin::kMenuFile) +
                               " es mayor de lo que lee el receptor, y se deja como est\u00e1.");
  for (const auto& [text, kind] : told) EXPECT_EQ(kind, e2::NoticeKind::Error) << text;
}

}  // namespace
