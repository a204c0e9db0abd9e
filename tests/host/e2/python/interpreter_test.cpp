#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "boxtest.hpp"
#include "e2/base/log.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/python/etree.hpp"
#include "e2/python/published_timer.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace {

namespace py = pybind11;
using kelvo::test::BoxTest;

class PythonTest : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    python();
  }
  py::object eval(const std::string& expr) { return py::eval(expr, py::globals()); }
};

TEST_F(PythonTest, PublishedModulesAreImportableWithTheirParents) {
  e2::python::registerModule("Kv.Deep.tool", [](py::module_& m) {
    m.def("twice", [](int x) { return 2 * x; });
  });
  writeBoxFile("/usr/lib/enigma2/python/Kv/Deep/neighbour.py", "from Kv.Deep.tool import twice\nVALUE = twice(21)\n");
  e2::python::exec(
      "import Kv, Kv.Deep\n"
      "from Kv.Deep import tool\n"
      "assert tool.twice(4) == 8\n"
      "from Kv.Deep.neighbour import VALUE\n"
      "assert VALUE == 42, VALUE\n");
  // A module on the box's Python folder imports like on the receiver.
  writeBoxFile("/usr/lib/enigma2/python/toplevel_thing.py", "X = 'here'\n");
  EXPECT_EQ(e2::python::importModule("toplevel_thing").attr("X").cast<std::string>(), "here");

  // The folder of a published module is another party's package: its own __init__.py runs as
  // the package's body, read as Python reads a source file.
  e2::python::registerModule("KvFolder.tool", [](py::module_& m) { m.attr("READY") = true; });
  writeBoxFile("/usr/lib/enigma2/python/KvFolder/__init__.py",
               "# -*- coding: latin-1 -*-\nNAME = '\xe9t\xe9'\nLENGTH = len(NAME)\n"
               "def f(x: int): pass\nANNOTATION = f.__annotations__['x']\n");
  e2::python::exec(
      "import KvFolder, KvFolder.tool\n"
      "assert KvFolder.NAME == '\\u00e9t\\u00e9' and KvFolder.LENGTH == 3, KvFolder.NAME\n"
      "assert KvFolder.ANNOTATION is int\n"
      "assert KvFolder.__file__.endswith('/KvFolder/__init__.py') and KvFolder.tool.READY\n");
  e2::python::registerModule("KvBroken.tool", [](py::module_&) {});
  writeBoxFile("/usr/lib/enigma2/python/KvBroken/__init__.py", std::string("X = 1\0\n", 7));
  e2::python::exec(
      "try:\n"
      "    import KvBroken\n"
      "except SyntaxError as e:\n"
      "    assert 'null bytes' in str(e), e\n"
      "else:\n"
      "    raise AssertionError('a NUL in the source imported')\n");
}

// Setting up another party's module when it is first imported, and module globals made when
// first read: what lets the host and the suite start without importing what they seldom use.
TEST_F(PythonTest, WorkWaitsForTheFirstImportOrRead) {
  writeBoxFile("/usr/lib/enigma2/python/kv_later.py", "BODY_RAN = True\n");
  int calls = 0;
  e2::python::afterImport("kv_later", "first", [&](py::module_& m) { m.attr("SEEN") = ++calls; });
  e2::python::afterImport("kv_later", "second", [](py::module_& m) { m.attr("BODY_BEFORE") = m.attr("BODY_RAN"); });
  EXPECT_EQ(calls, 0);
  e2::python::exec("import kv_later\nassert kv_later.SEEN == 1 and kv_later.BODY_BEFORE\n");
  e2::python::exec("import kv_later\n");  // once only
  EXPECT_EQ(calls, 1);
  e2::python::afterImport("kv_later", "first", [&](py::module_&) { ++calls; });  // already there: at once
  EXPECT_EQ(calls, 2);

  long reads = 0;
  e2::python::registerModule("KvLazy", [&](py::module_& m) {
    e2::python::lazyGlobal(m, "heavy", [&] {
      ++calls;
      return py::str("made");
    });
    e2::python::liveGlobal(m, "current", [&] { return py::int_(++reads); });
  });
  e2::python::exec(
      "import KvLazy\n"
      "assert 'heavy' not in vars(KvLazy)\n"
      "from KvLazy import heavy\n"
      "assert heavy == 'made' and KvLazy.heavy == 'made' and vars(KvLazy)['heavy'] == 'made'\n"
      "try:\n"
      "    KvLazy.missing\n"
      "    raise SystemExit('no AttributeError')\n"
      "except AttributeError:\n"
      "    pass\n"
      // a live global is read at every use and never kept
      "from KvLazy import current\n"
      "assert (KvLazy.current, KvLazy.current) == (current + 1, current + 2) and 'current' not in vars(KvLazy)\n");
  EXPECT_EQ(calls, 3);
}

TEST_F(PythonTest, PublishedModuleImportedAgainAfterADropIsTheSameModule) {
  auto first = e2::python::importModule("enigma");
  first.attr("eTimer")();
  auto others = e2::python::loadedModules();
  std::erase(others, "enigma");
  e2::python::dropModulesExcept(others);
  auto again = e2::python::importModule("enigma");
  EXPECT_TRUE(again.is(first));
  again.attr("eTimer")();
}

TEST_F(PythonTest, ImportErrorMeansNotInstalledOtherFailuresRaise) {
  EXPECT_FALSE(e2::python::tryImport("Plugins.Extensions.NotThere.plugin"));
  writeBoxFile("/usr/lib/enigma2/python/needs_missing.py", "import no_such_module_anywhere\n");
  EXPECT_FALSE(e2::python::tryImport("needs_missing"));
  writeBoxFile("/usr/lib/enigma2/python/broken_one.py", "raise ValueError('bad plug-in')\n");
  try {
    e2::python::tryImport("broken_one");
    FAIL() << "the module's own failure must reach the caller";
  } catch (py::error_already_set& e) {
    EXPECT_TRUE(e.matches(PyExc_ValueError));
    EXPECT_NE(e2::python::describe(e).find("bad plug-in"), std::string::npos);
  }
}

TEST_F(PythonTest, CallsAndExceptionsCrossBothWays) {
  e2::python::registerModule("Kv.calls", [](py::module_& m) {
    m.def("fail", [](const std::string& why) -> int { throw std::invalid_argument(why); });
    m.def("join", [](py::args args, py::kwargs kwargs) {
      std::string out;
      for (auto a : args) out += py::str(a).cast<std::string>() + ",";
      for (auto kv : kwargs) out += py::str(kv.first).cast<std::string>() + "=" + py::str(kv.second).cast<std::string>() + ",";
      return out;
    });
  });
  e2::python::exec(
      "from Kv.calls import fail, join\n"
      "try:\n"
      "    fail('no way')\n"
      "    raise AssertionError('not raised')\n"
      "except ValueError as e:\n"
      "    assert str(e) == 'no way'\n"
      "assert join(1, 'a', key=2) == '1,a,key=2,'\n");
  writeBoxFile("/usr/lib/enigma2/python/callee.py",
               "def greet(name, greeting='hello', *rest, **more):\n"
               "    return '%s %s %r %r' % (greeting, name, rest, sorted(more.items()))\n"
               "def explode():\n"
               "    raise KeyError('missing')\n");
  auto callee = e2::python::importModule("callee");
  using namespace pybind11::literals;
  EXPECT_EQ(callee.attr("greet")("box", "greeting"_a = "hi", "x"_a = 1).cast<std::string>(), "hi box () [('x', 1)]");
  EXPECT_EQ(callee.attr("greet")("box", "hey", 3).cast<std::string>(), "hey box (3,) []");
  std::vector<std::string> logged;
  auto old = e2::log::setSink([&](e2::log::Level, std::string_view l) { logged.emplace_back(l); });
  EXPECT_FALSE(e2::python::callLogged("explode", [&] { callee.attr("explode")(); }));
  e2::log::setSink(std::move(old));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("KeyError: 'missing'"), std::string::npos);
  EXPECT_NE(logged[0].find("callee.py"), std::string::npos);  // with its traceback
}

// A class made over a bound C++ class, with Python mix-ins, gets its __init__ from C++ as a plain
// method: it runs the C++ class's constructor itself, as often as a subclass calls it, and pybind11
// does not take it for an old-style constructor (which it warns of in a build with its checks).
struct Counted {
  int n = 0;
};

TEST_F(PythonTest, AnInitSetOnADerivedClassIsAPlainMethod) {
  e2::python::registerModule("Kv.counted", [](py::module_& m) {
    py::class_<Counted>(m, "Counted", py::dynamic_attr()).def(py::init<>()).def_readwrite("n", &Counted::n);
  });
  py::object base = e2::python::importModule("Kv.counted").attr("Counted");
  py::module_ warnings = py::module_::import("warnings");
  py::object catcher = warnings.attr("catch_warnings")(py::arg("record") = true);
  py::object caught = catcher.attr("__enter__")();
  warnings.attr("simplefilter")("always");
  py::object cls = e2::python::deriveClass("Kv.counted", "Made", py::make_tuple(base));
  e2::python::setMethod(
      cls, "__init__",
      [base](py::object self, int n) {
        base.attr("__init__")(self);
        self.cast<Counted&>().n += n;
      },
      py::arg("n") = 1);
  catcher.attr("__exit__")(py::none(), py::none(), py::none());
  EXPECT_EQ(py::len(caught), 0u) << py::repr(caught).cast<std::string>();
  EXPECT_EQ(cls(5).attr("n").cast<int>(), 5);
  py::dict names;
  names["Made"] = cls;
  names["__builtins__"] = py::module_::import("builtins");
  py::exec("class Sub(Made):\n"
           "    def __init__(self):\n"
           "        Made.__init__(self, 2)\n"
           "        Made.__init__(self, 3)\n"
           "made = Sub()\n",
           names);
  EXPECT_EQ(names["made"].attr("n").cast<int>(), 5);
}

// An xml.etree element as C++ code on pugixml sees it, and what that code changes back in the
// Python elements: attributes in their order, texts, comments, instructions and tails.
TEST_F(PythonTest, AnElementTreeElementAsPugixmlAndBack) {
  e2::python::exec(
      "import builtins, xml.etree.ElementTree as ET\n"
      "builtins.ET = ET\n"
      "parser = ET.XMLParser(target=ET.TreeBuilder(insert_comments=True, insert_pis=True))\n"
      "builtins.root = ET.fromstring('<screen b=\"2\" a=\"&#233;\">text<!--c--><w x=\"1\">t<g/></w>tail<?pi some data?></screen>',"
      " parser)\n"
      "root.tail = ' after'\n"
      "root.find('w/g').set('n', 5)  # not a str: left as it is unless changed\n");
  py::object root = eval("root");
  auto copy = std::make_unique<e2::python::ElementCopy>(root);
  std::ostringstream printed;
  copy->node().print(printed, "", pugi::format_raw);
  copy->node().next_sibling().print(printed, "", pugi::format_raw);
  EXPECT_EQ(printed.str(), "<screen b=\"2\" a=\"\xc3\xa9\">text<!--c--><w x=\"1\">t<g n=\"5\"/></w>tail<?pi some data?></screen> after");

  pugi::xml_node screen = copy->node();
  screen.attribute("a").set_value("9");
  screen.append_attribute("z").set_value("new");
  screen.remove_attribute("b");
  pugi::xml_node w = screen.child("w");
  w.first_child().set_value("T");
  screen.remove_child(screen.first_child());  // the screen's text
  copy->writeBack();
  EXPECT_EQ(eval("(list(root.items()), root.text, root.find('w').text, list(root.find('w').items()), "
                 "root.find('w/g').get('n'), root.tail)")
                .cast<py::tuple>()
                .attr("__repr__")()
                .cast<std::string>(),
            "([('a', '9'), ('z', 'new')], None, 'T', [('x', '1')], 5, ' after')");

  // However deep the element: no recursion.
  e2::python::exec(
      "import builtins\n"
      "builtins.deep = ET.Element('a')\n"
      "e = deep\n"
      "for _ in range(100000):\n"
      "    e = ET.SubElement(e, 'a')\n");
  copy = std::make_unique<e2::python::ElementCopy>(eval("deep"));
  int depth = 0;
  for (pugi::xml_node n = copy->node(); n; n = n.first_child()) ++depth;
  EXPECT_EQ(depth, 100001);
  copy.reset();

  // What is no element, or holds what XML cannot.
  auto refusal = [&](const char* element) -> std::string {
    try {
      e2::python::ElementCopy taken(eval(element));
      return "taken";
    } catch (const py::type_error&) {
      return "TypeError";
    } catch (const py::value_error&) {
      return "ValueError";
    }
  };
  EXPECT_EQ(refusal("None"), "TypeError");
  EXPECT_EQ(refusal("ET.Element(5)"), "TypeError");
  EXPECT_EQ(refusal("ET.Element('')"), "ValueError");
  EXPECT_EQ(refusal("ET.Element('a', b='x\\0y')"), "ValueError");
  e2::python::exec("import builtins\ndel builtins.root, builtins.deep, builtins.ET\n");
}

// Character data C++ code sets anywhere in the copy reaches the Python elements as ElementTree
// holds it (a text is the data before the first child, a tail the data after an element or a
// comment), so that ElementTree writes what pugixml holds.
TEST_F(PythonTest, TextsAndTailsOfTheCopyReachTheElements) {
  e2::python::exec(
      "import builtins, xml.etree.ElementTree as ET\n"
      "parser = ET.XMLParser(target=ET.TreeBuilder(insert_comments=True))\n"
      "builtins.root = ET.fromstring('<s><a/><b>x<c/>c</b><!--n-->n<d><e/></d><f><g/></f><h>y</h></s>', parser)\n"
      "root.tail = 'after'\n"
      "def canonical(text):\n"
      "    return ET.canonicalize(text, with_comments=True)\n"
      "def written(e):\n"
      "    tail, e.tail = e.tail, None\n"
      "    try:\n"
      "        return canonical(ET.tostring(e, encoding='unicode'))\n"
      "    finally:\n"
      "        e.tail = tail\n"
      "builtins.canonical, builtins.written = canonical, written\n");
  e2::python::ElementCopy copy(eval("root"));
  pugi::xml_node s = copy.node();
  s.insert_child_after(pugi::node_pcdata, s.child("a")).set_value("A");     // a tail where there was none
  s.child("b").prepend_child(pugi::node_pcdata).set_value("w");             // a text in two nodes
  s.child("b").child("c").next_sibling().set_value("C");                    // a tail changed
  s.child("d").previous_sibling().set_value("N");                           // the comment's tail
  s.child("d").prepend_child(pugi::node_pcdata).set_value("D");             // a text where there was none
  s.child("f").text().set("G");  // no character data in f: pugixml adds it after g, as g's tail
  s.child("h").remove_child(s.child("h").first_child());
  s.next_sibling().set_value("AFTER");
  copy.writeBack();

  std::ostringstream pugixml;
  s.print(pugixml, "", pugi::format_raw);
  const std::string expected = "<s><a></a>A<b>wx<c></c>C</b><!--n-->N<d>D<e></e></d><f><g></g>G</f><h></h></s>";
  EXPECT_EQ(eval("canonical")(pugixml.str()).cast<std::string>(), expected);
  EXPECT_EQ(eval("written(root)").cast<std::string>(), expected);
  EXPECT_EQ(eval("(root.find('h').text, root.tail)").attr("__repr__")().cast<std::string>(), "(None, 'AFTER')");
  e2::python::exec("import builtins\ndel builtins.root, builtins.canonical, builtins.written\n");
}

// A timer C++ makes and publishes: Python holds the same eTimer, and either side's calls act on
// the one timer; C++ callbacks are entries of its list, gone with the C++ handle.
TEST_F(PythonTest, TimerPublishedFromCppIsOneTimerForBoth) {
  std::vector<std::string> logged;
  auto old = e2::log::setSink([&](e2::log::Level, std::string_view l) { logged.emplace_back(l); });
  std::optional<e2::python::PublishedTimer> timer(std::in_place);
  int fired = 0;
  timer->onTimeout([&] { ++fired; });
  timer->onTimeout([] { e2::python::exec("raise KeyError('cpp side')"); });
  timer->onTimeout([&] { fired += 10; });
  auto builtins = py::module_::import("builtins");
  builtins.attr("pt") = e2::python::object(timer->pythonObject());
  auto run = [](const char* code) { e2::python::exec(std::string("import builtins\npt = builtins.pt\n") + code); };
  run("from enigma import eTimer\n"
      "assert type(pt) is eTimer and not pt.isActive()\n"
      "assert len(pt.callback) == 0\n"  // Python's list holds its own callables only
      "builtins.seen = []\n"
      "builtins.conn = pt.timeout.connect(lambda: builtins.seen.append('py'))\n");
  timer->start(100, true);
  run("assert pt.isActive()\npt.stop()\n");
  EXPECT_FALSE(timer->isActive());
  advance(200);
  EXPECT_EQ(fired, 0);
  run("pt.start(50, True)\n");
  EXPECT_TRUE(timer->isActive());
  ASSERT_NE(timer->timer(), nullptr);
  EXPECT_TRUE(timer->timer()->isActive());
  advance(50);
  EXPECT_EQ(fired, 11);  // the failing callback did not stop the third
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("KeyError: 'cpp side'"), std::string::npos);  // with the traceback
  run("assert builtins.seen == ['py'], builtins.seen\n");

  // C++ runs it again, over time on the manual clock.
  timer->startLongTimer(2);
  advance(1999);
  EXPECT_EQ(fired, 11);
  advance(1);
  EXPECT_EQ(fired, 22);
  EXPECT_FALSE(timer->isActive());

  // The handle goes: Python's timer stays and fires its own callbacks only.
  timer.reset();
  run("pt.start(10, True)\n");
  advance(10);
  EXPECT_EQ(fired, 22);
  run("assert builtins.seen == ['py', 'py', 'py'], builtins.seen\n");
  run("del builtins.pt, builtins.conn, builtins.seen\n");
  e2::log::setSink(std::move(old));
}

// Python code may put an object of its own in a published timer's place: another eTimer takes
// the handle's callbacks; anything else is driven by its method names.
TEST_F(PythonTest, PublishedTimerFollowsWhatPythonPutsInItsPlace) {
  e2::python::PublishedTimer timer;
  int fired = 0;
  timer.onTimeout([&] { ++fired; });
  auto first = e2::python::object(timer.pythonObject());
  auto other = py::module_::import("enigma").attr("eTimer")();
  timer.assign(e2::python::ref(other));
  first.attr("start")(10, true);
  advance(10);
  EXPECT_EQ(fired, 0);  // the callbacks left the first timer
  other.attr("start")(10, true);
  advance(10);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(py::len(other.attr("callback")), 0u);

  auto scope = e2::python::definePython("kv_stand_in",
                                        "class StandIn:\n"
                                        "    calls = []\n"
                                        "    def start(self, ms, once): self.calls.append(('start', ms, once))\n"
                                        "    def isActive(self): return 1\n"
                                        "    def stop(self): raise RuntimeError('cannot stop')\n");
  auto standIn = scope["StandIn"]();
  timer.assign(e2::python::ref(standIn));
  EXPECT_EQ(timer.timer(), nullptr);
  timer.start(5, true);
  EXPECT_TRUE(timer.isActive());
  EXPECT_EQ(py::repr(standIn.attr("calls")).cast<std::string>(), "[('start', 5, True)]");
  EXPECT_THROW(timer.stop(), py::error_already_set);
  other.attr("start")(10, true);
  advance(10);
  EXPECT_EQ(fired, 1);  // nor on the eTimer it replaced

  timer.assign(e2::python::ref(first));
  timer.start(10, true);
  advance(10);
  EXPECT_EQ(fired, 2);
}

TEST_F(PythonTest, TimersAndDelayedCallsFromPython) {
  std::vector<std::string> logged;
  auto old = e2::log::setSink([&](e2::log::Level, std::string_view l) { logged.emplace_back(l); });
  e2::python::exec(
      "import builtins\n"
      "from enigma import eTimer\n"
      "from Plugins.Extensions.kelvoMenu.DelayedFunction import DelayedFunction\n"
      "seen = builtins.seen = []\n"
      "def a(): seen.append('a')\n"
      "def b(): seen.append('b')\n"
      "def bad(): raise RuntimeError('timer fault')\n"
      "t = builtins.t = eTimer()\n"
      "t.callback.append(a)\n"
      "t.callback.append(bad)\n"
      "t.callback.append(b)\n"
      "t.callback.remove(a)\n"
      "assert a not in t.callback and b in t.callback and len(t.callback) == 2\n"
      "builtins.conn = t.timeout.connect(lambda: seen.append('c'))\n"
      "t.start(100, True)\n"
      "DelayedFunction(250, seen.append, 'delayed')\n"
      "builtins.cancelled = DelayedFunction(50, seen.append, 'cancelled')\n"
      "builtins.cancelled.cancel()\n");
  advance(300);
  e2::python::exec(
      "import builtins\n"
      "assert builtins.seen == ['b', 'c', 'delayed'], builtins.seen\n"
      "del builtins.conn\n"  // dropping the connection removes its callback
      "builtins.t.start(10, True)\n");
  advance(10);
  e2::python::exec(
      "import builtins\n"
      "assert builtins.seen == ['b', 'c', 'delayed', 'b'], builtins.seen\n"
      "for n in ('seen', 't', 'cancelled'): delattr(builtins, n)\n");
  e2::log::setSink(std::move(old));
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find("timer fault"), std::string::npos);
}

}  // namespace
