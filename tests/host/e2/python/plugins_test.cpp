/*
 * Checks the plug-in registry and the Python modules Tools.Directories and Components.Scanner from
 * both sides of the C++/Python border. Plug-in sources are written as text into a box root,
 * PluginComponent loads them, and their hooks append to a list in builtins that C++ reads back as
 * one repr string, so the order of calls and their arguments are compared together. The registry
 * and that list outlive a single test, so the fixture empties them around each one. The later
 * tests run Python asserts, where a failed assert surfaces as an exception from exec.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/boxpath.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/log.hpp"
#include "e2/python/plugins.hpp"

namespace {

namespace py = pybind11;
using e2::python::PluginComponent;
using kelvo::test::BoxTest;

// A plug-in as other parties write them; it records every call in builtins.calls.
constexpr const char* kHello = R"PY(
import builtins
from Plugins.Plugin import PluginDescriptor
from Tools.BoundFunction import boundFunction
calls = builtins.__dict__.setdefault('calls', [])

def autostart(reason, **kwargs):
    calls.append(('hello-auto', reason, sorted(kwargs)))

def main(session, **kwargs):
    calls.append(('hello-main', session))

def menu(menuid, **kwargs):
    if menuid == 'mainmenu':
        return [('Hello entry', boundFunction(main, 'from-menu'), 'hello_id', 40)]
    return []

def Plugins(path, **kwargs):
    calls.append(('hello-Plugins', path.endswith('Plugins/Extensions/Hello')))
    return [
        PluginDescriptor(name='Hello', description='says hello', where=PluginDescriptor.WHERE_EXTENSIONSMENU, fnc=main, weight=10),
        PluginDescriptor(where=[PluginDescriptor.WHERE_AUTOSTART, PluginDescriptor.WHERE_SESSIONSTART], fnc=autostart, wakeupfnc=lambda: 5000),
        PluginDescriptor(name='Hello menu', where=PluginDescriptor.WHERE_MENU, fnc=menu),
    ]
)PY";

// Differs from kHello on purpose: Plugins takes keywords only, so a path passed by position would
// fail, and it returns a bare descriptor instead of a list. The negative weight must sort it ahead
// of the others although it is loaded last.
constexpr const char* kEarly = R"PY(
from Plugins.Plugin import PluginDescriptor
def Plugins(**kwargs):
    return PluginDescriptor(name='Early', where=PluginDescriptor.WHERE_EXTENSIONSMENU, fnc=lambda session: None, wakeupfnc=lambda: 3000, weight=-5)
)PY";

class PluginsTest : public BoxTest {
 protected:
  // The registry is one shared instance, so it is emptied here as well as in TearDown; descriptors
  // left from elsewhere would change the exact lists compared below.
  void SetUp() override {
    BoxTest::SetUp();
    python();
    PluginComponent::instance().clear();
  }
  // The descriptors are Python objects, so they are dropped before the base fixture is torn down.
  // The calls list must go too, because kHello uses setdefault and would append to an old one; the
  // None default lets tests that never loaded kHello pass through.
  void TearDown() override {
    PluginComponent::instance().clear();
    e2::python::exec("import builtins\nbuiltins.__dict__.pop('calls', None)\n");
    BoxTest::TearDown();
  }
  // Compares as text, so tuple order, quoting and nesting all count. Throws if no plug-in has
  // created the list yet.
  std::string calls() { return py::repr(py::module_::import("builtins").attr("calls")).cast<std::string>(); }
  std::vector<std::string> names(const std::vector<py::object>& list) {
    std::vector<std::string> out;
    for (auto& p : list) out.push_back(p.attr("name").cast<std::string>());
    return out;
  }
};

TEST_F(PluginsTest, LoadsBuiltinAndBoxPluginsAndCallsTheirHooks) {
  // A built-in plug-in: a published module with a Plugins function, like the suite's.
  e2::python::registerModule("Plugins.Extensions.Builtin.plugin", [](py::module_& m) {
    // With py::kwargs as its sole parameter the function rejects positional arguments, so the
    // loader has to pass the path by keyword.
    m.def("Plugins", [](py::kwargs) {
      auto cls = py::module_::import("Plugins.Plugin").attr("PluginDescriptor");
      using namespace pybind11::literals;
      // The places are given as a tuple of plain numbers rather than the named constants; the
      // lookup for WHERE_EXTENSIONSMENU further down has to find this descriptor through one of
      // them.
      return cls("name"_a = "Builtin", "where"_a = py::make_tuple(0, 1), "fnc"_a = py::cpp_function([](py::object) {}),
                 "weight"_a = 20);
    });
  });
  PluginComponent::registerBuiltin("Extensions/Builtin", "Plugins.Extensions.Builtin.plugin");
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/Hello/plugin.py", kHello);
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/Hello/__init__.py", "");
  // This folder gets no __init__.py, unlike Hello, and must load all the same.
  writeBoxFile("/usr/lib/enigma2/python/Plugins/SystemPlugins/Early/plugin.py", kEarly);
  // The import fails while the module is being loaded, before any Plugins function exists;
  // BadReturn instead loads well and fails on what it returns.
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/Broken/plugin.py", "import not_installed_anywhere\n");
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/NoPlugin/readme.txt", "no plugin.py here");
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/BadReturn/plugin.py", "def Plugins(**kw):\n    return [42]\n");
  // A plug-in for hardware the box lacks returns nothing: it offers no descriptor and is no fault.
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/NoDisplay/plugin.py", "def Plugins(**kw):\n    pass\n");

  std::vector<std::string> logged;
  auto old = e2::log::setSink([&](e2::log::Level, std::string_view l) { logged.emplace_back(l); });
  auto& plugins = PluginComponent::instance();
  plugins.readPluginList();
  // Restored before the first assertion: the sink refers to the local vector, and a failing ASSERT
  // leaves the test at once.
  e2::log::setSink(std::move(old));

  // Load order, not weight: the built-in first, then Extensions, then SystemPlugins, with Hello's
  // descriptors in the order it returned them. "Plugin" is the name of its second descriptor,
  // which was given none.
  EXPECT_EQ(names(plugins.pluginList()), (std::vector<std::string>{"Builtin", "Hello", "Plugin", "Hello menu", "Early"}));
  ASSERT_EQ(plugins.warnings().size(), 2u);
  EXPECT_EQ(plugins.warnings()[0].first, "Extensions/BadReturn");
  EXPECT_EQ(plugins.warnings()[1].first, "Extensions/Broken");
  EXPECT_NE(plugins.warnings()[1].second.find("not_installed_anywhere"), std::string::npos);
  // One line for each warning; the folder without plugin.py and the plug-in returning None add
  // neither.
  EXPECT_EQ(logged.size(), 2u);
  EXPECT_EQ(calls(), "[('hello-Plugins', True), ('hello-auto', 0, [])]");

  // Here weight decides: -5, 10, 20, the reverse of the load order for these three.
  EXPECT_EQ(names(plugins.getPlugins({e2::python::WHERE_EXTENSIONSMENU})), (std::vector<std::string>{"Early", "Hello", "Builtin"}));
  // The smaller of 3000 and 5000. The 3000 comes from Early, which is registered for the
  // extensions menu alone, so the wake-up time does not depend on an autostart place.
  EXPECT_EQ(plugins.getNextWakeupTime(), 3000);

  py::list menu = plugins.getPluginsForMenu("mainmenu");
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0].attr("__getitem__")(0).cast<std::string>(), "Hello entry");
  // Called without arguments: boundFunction already holds 'from-menu', which main records as its
  // session.
  menu[0].attr("__getitem__")(1)();
  EXPECT_EQ(plugins.getPluginsForMenu("setup").size(), 0u);

  plugins.runSessionStart(py::str("the-session"));
  plugins.shutdown();
  EXPECT_TRUE(plugins.pluginList().empty());
  // The same autostart function serves two places: reason 0 without keywords on loading, reason 0
  // with a session at session start, then reason 1 once at shutdown although it is registered
  // twice.
  EXPECT_EQ(calls(),
            "[('hello-Plugins', True), ('hello-auto', 0, []), ('hello-main', 'from-menu'), "
            "('hello-auto', 0, ['session']), ('hello-auto', 1, [])]");
}

TEST_F(PluginsTest, DirectoriesAndInstalledPluginsFromPython) {
  writeBoxFile("/usr/lib/enigma2/python/Plugins/Extensions/Hello/plugin.py", kHello);
  writeBoxFile("/etc/enigma2/marker", "alpha beta");
  // The plug-in list is not read in this test, so isPluginInstalled has to answer without loaded
  // descriptors. Cutting 'etc/enigma2/marker' off the marker's path leaves the box root with its
  // slash, from which the expected plug-in path is built.
  e2::python::exec(R"PY(
from Tools.Directories import resolveFilename, SCOPE_PLUGINS, SCOPE_SYSETC, fileExists, fileContains, isPluginInstalled
root = resolveFilename(SCOPE_SYSETC)
assert root.endswith('/etc/'), root
marker = resolveFilename(SCOPE_SYSETC, 'enigma2/marker')
assert fileExists(marker) and fileContains(marker, 'beta') and not fileContains(marker, 'gamma')
assert not fileExists(resolveFilename(SCOPE_SYSETC, 'nothing'))
assert resolveFilename(SCOPE_PLUGINS, 'Extensions/Hello/plugin.py') == marker[:-len('etc/enigma2/marker')] + 'usr/lib/enigma2/python/Plugins/Extensions/Hello/plugin.py'
assert isPluginInstalled('Hello') and isPluginInstalled('Hello', 'plugin', 'Extensions')
assert not isPluginInstalled('Hello', 'plugin', 'SystemPlugins') and not isPluginInstalled('Nope')
)PY");
}

// Plug-ins name the box's files by their box paths: Tools.Directories finds them under the box
// root, never the machine's, and takes the real paths it gave as they are.
TEST_F(PluginsTest, DirectoriesTakeBoxPathsUnderTheRoot) {
  writeBoxFile("/etc/enigma2/settings", "config.a=1\n");
  // Builds a neighbour of the root, such as /x/box-sibling for /x/box. Trailing slashes go first,
  // or the suffix would name a folder inside the root. A bare prefix comparison would take the
  // neighbour for a path already resolved.
  std::string sibling = e2::boxRoot().string();
  while (sibling.size() > 1 && sibling.back() == '/') sibling.pop_back();
  sibling += "-sibling";
  e2::python::exec(R"PY(
import os
from Tools.Directories import resolveFilename, SCOPE_CONFIG, fileExists, pathExists, fileCheck, createDir, fileContains
settings = resolveFilename(SCOPE_CONFIG, 'settings')
assert fileExists('/etc/enigma2/settings') and fileExists(settings), settings
assert pathExists('/etc/enigma2') and fileContains('/etc/enigma2/settings', 'config.a')
assert fileCheck('/etc/enigma2/settings') == settings and fileCheck(settings) == settings
assert resolveFilename(SCOPE_CONFIG, '/etc/enigma2/settings') == settings
for missing in ('/etc/enigma2/nothing', '/etc/passwd-of-no-box'):
    assert not fileExists(missing) and not pathExists(missing) and fileCheck(missing) is False, missing
assert createDir('/tmp/made') and os.path.isdir(resolveFilename(SCOPE_CONFIG, '/tmp/made'))
assert not createDir('/tmp/deep/er') and createDir('/tmp/deep/er', True)
assert not createDir('/tmp/made')  # there already
# The machine's files are not the box's.
if os.path.exists('/etc/hostname') and not os.path.exists(resolveFilename(SCOPE_CONFIG, '/etc/hostname')):
    assert not fileExists('/etc/hostname')
)PY");
  EXPECT_TRUE(std::filesystem::is_directory(box("/tmp/deep/er")));
  // A link someone else may have placed (in a folder anyone may write) is not followed to make one.
  std::filesystem::create_directories(box("/media/elsewhere"));
  std::filesystem::permissions(box("/tmp"), static_cast<std::filesystem::perms>(01777));
  // The target lies under the box root as well, so createDir must refuse because of the link
  // itself, not because the path leaves the root. Passing True rules out a missing parent as the
  // reason.
  std::filesystem::create_symlink(box("/media/elsewhere"), box("/tmp/planted"));
  e2::python::exec(R"PY(
from Tools.Directories import createDir
assert not createDir('/tmp/planted/inside', True)
)PY");
  EXPECT_FALSE(std::filesystem::exists(box("/media/elsewhere/inside")));
  // A folder beside the root whose name starts like it is no path in it.
  EXPECT_EQ(e2::realPath(sibling + "/x"), box(sibling + "/x").string());
}

TEST_F(PluginsTest, ScannerDescriptionsOfFileScanPlugins) {
  // Videos has no MIME types, so its checkFile alone decides and b.txt is dropped; Music keeps the
  // base checkFile and selects by type, so d.mkv is dropped. Results are keyed by the scanner
  // object, and open hands the collected files and the session to openfnc.
  e2::python::exec(R"PY(
from Components.Scanner import Scanner, ScanPath, ScanFile
calls = []
class Videos(Scanner):
    def checkFile(self, file):
        return file.path.endswith('.mkv')
s = Videos(name='Videos', mimetypes=None, paths_to_scan=(ScanPath(path='', with_subdirs=False),),
           description='Watch', openfnc=lambda lista, session, **kw: calls.append(([f.path for f in lista], session)))
res = {}
for f in (ScanFile('/media/a.mkv'), ScanFile('/media/b.txt', 'text/plain')):
    s.handleFile(res, f)
assert list(res) == [s] and [f.path for f in res[s]] == ['/media/a.mkv'], res
m = Scanner('Music', mimetypes=['audio/mpeg'])
m.handleFile(res, ScanFile('/media/c.mp3', 'audio/mpeg'))
m.handleFile(res, ScanFile('/media/d.mkv', 'video/x-matroska'))
assert [f.path for f in res[m]] == ['/media/c.mp3'], res
s.open(res[s], 'S')
assert calls == [(['/media/a.mkv'], 'S')], calls
assert ScanPath('', False) == ScanPath(path='', with_subdirs=False) and repr(s) == '<Scanner Videos>'
)PY");
}

}  // namespace
