// The conversion as code written in Python reaches it: a skin loader of its own that parses a
// skin with xml.etree and hands each screen element to velmora_sdhd gets the same screens as the
// host's loader makes; the module's other functions and its state are the conversion's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "Plugins/Extensions/kelvoMenu/skinshift/rewrite.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinmods.hpp"
#include "Plugins/Extensions/kelvoMenu/skinshift/skinshift.hpp"
#include "e2/base/directories.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/skin.hpp"
#include "e2/python/python.hpp"
#include "e2/text/unicode.hpp"
#include "hostscreens.hpp"
#include "pluginbox.hpp"

namespace {

namespace fs = std::filesystem;
namespace py = pybind11;
namespace ss = kelvo::skinshift;


// A skin laid out for a standard-definition desktop: list widgets, a list template, a picture
// with an HD variant, offsets, a font without the HD face, a text beyond ASCII, a great-grandchild
// (never visited); and screens the decision or the rewrite leave as they are.
constexpr const char* kSkin = R"XML(<skin>
  <screen name="Listed" position="center,center" size="560,400" title="Listed">
    <widget name="list" position="10,10" size="540,300" scrollbarMode="showOnDemand" />
    <widget source="menu" render="Listbox" position="10,320" size="540,60">
      <convert type="TemplatedMultiContent">
        {"template": [MultiContentEntryText(pos=(5,2), size=(400, 30), font=0, text=0)],
         "fonts": [gFont("Regular", 20)],
         "itemHeight": 30}
      </convert>
    </widget>
    <ePixmap pixmap="skin_default/buttons/red.png" position="e-150,e-40" size="140,40" alphatest="on" />
    <widget name="key_red" position="c+5, 40" size="1,30" font="Bold; 20" halign="center" />
    <eLabel text="Ünïcode" position="0, 0" size="3,3">
      <deep position="10,10"><deeper position="100,100" /></deep>
    </eLabel>
  </screen>
  <screen name="Broken" position="0,0" size="400,300">
    <widget name="list" position="10,10" size="100,100" />
    <widget name="menu" itemHeight="auto" position="10,10" size="100,100" />
  </screen>
  <screen name="NativeHD" resolution="1920, 1080" size="1280,720" />
  <screen name="Huge" position="10,0" size="1280,720" />
  <screen name="Forced" size="1920,1080"><widget name="config" font="Bold;24" itemHeight="30" size="100,100" /></screen>
  <screen name="InfoBarSummary" size="132,64" />
  <screen name="Plain" size="100,100" />
</skin>
)XML";

constexpr const char* kScreens[] = {"Listed", "Broken", "NativeHD", "Huge", "Forced", "InfoBarSummary", "Plain"};

class SkinShiftPythonTest : public kelvo::test::PluginBoxTest {
 protected:
  void SetUp() override {
    PluginBoxTest::SetUp();
    python();
    e2::skin::setDesktopSize({1920, 1080});
    e2::python::exec(
        "import builtins\nimport Plugins.Extensions.kelvoMenu.skinshift.skinshift as skinshift\n"
        "builtins.skinshift = skinshift\n");
  }
  void TearDown() override {
    e2::python::exec("import builtins\ndel builtins.skinshift\n");
    e2::skin::setDesktopSize({1280, 720});
    PluginBoxTest::TearDown();
  }
  std::string eval(const std::string& expr) { return py::repr(py::eval(expr, py::globals())).cast<std::string>(); }
  std::string takeDebugLog() {
    const auto path = box(ss::kDebugLog);
    if (!fs::exists(path)) return "";
    std::string text = kelvo::test::readFile(path);
    fs::remove(path);
    return text;
  }
};

TEST_F(SkinShiftPythonTest, ASkinLoaderInPythonGetsTheHostLoadersScreens) {
  const std::string file = "/usr/share/enigma2/OldSD/skin_sd.xml";
  writeBoxFile(file, kSkin);
  const std::string folder = box(file).parent_path().string() + "/";  // what the host's loader gives
  writeBoxFile("/usr/share/enigma2/skin_default/buttons/red_HD.png", "picture");
  // The state through the module's names: the C++ hook of the host's loader reads the same.
  e2::python::exec(
      "skinshift.skin_incluidos = ',Listed,Broken,NativeHD,Huge,InfoBarSummary,'\n"
      "skinshift.skins_forzados = ',Forced,'\n"
      "skinshift.mododebug = True\n");

  // The host's loader, the hook running on a copy of each screen as a screen applies it.
  ASSERT_TRUE(e2::skin::loadSkin(box(file).string()));
  kelvo::test::publishHostScreens({std::begin(kScreens), std::end(kScreens)});
  const std::string hostLog = takeDebugLog();

  // A loader of its own: the same file through xml.etree, each screen handed to the hook with a
  // screen of that class, the file's folder and the names asked for.
  e2::python::exec(
      "import builtins, xml.etree.ElementTree as ET\n"
      "builtins.ET = ET\n"
      "builtins.loaded = {}\n"
      "for element in ET.parse(" + e2::text::repr(box(file).string()) + ").getroot().findall('screen'):\n"
      "    name = element.get('name')\n"
      "    skinshift.velmora_sdhd(element, type(name, (), {})(), " + e2::text::repr(folder) + ", [name])\n"
      "    loaded[name] = element\n");
  EXPECT_EQ(takeDebugLog(), hostLog);
  for (const char* name : kScreens) {
    EXPECT_EQ(eval(std::string("form(loaded['") + name + "'])"),
              eval(std::string("form(ET.fromstring(host_screens['") + name + "']))"))
        << name;
  }

  // Both converted what the decision picked, and only that.
  EXPECT_NE(hostLog.find("SKIN CONVERT ERROR [Broken]"), std::string::npos) << hostLog;
  EXPECT_NE(hostLog.find("NAME: [NativeHD]\nPATH: [" + folder + "]\n-> Skin en Incluidos\n"
                         "* Parameter resolution=1920,1080 skip convert"),
            std::string::npos)
      << hostLog;
  EXPECT_NE(hostLog.find("*** SKIN OVERFLOW -> [1935,1080]"), std::string::npos) << hostLog;
  EXPECT_EQ(eval("[(e.get('size'), e.get('position')) for e in loaded.values()]"),
            "[('840,600', 'center,center'), ('400,300', '0,0'), ('1280,720', None), ('1280,720', '10,0'), "
            "('2880,1620', None), ('132,64', None), ('100,100', None)]");
  EXPECT_EQ(eval("[list(w.items()) for w in loaded['Listed']]"),
            "[[('name', 'list'), ('position', '15,15'), ('size', '810,450'), ('scrollbarMode', 'showOnDemand'), "
            "('itemHeight', '40'), ('font', 'RegularHD;19')], "
            "[('source', 'menu'), ('render', 'Listbox'), ('position', '15,480'), ('size', '810,90')], "
            "[('pixmap', 'skin_default/buttons/red_HD.png'), ('position', 'e-225,e-60'), ('size', '210,60'), "
            "('alphatest', 'on')], "
            "[('name', 'key_red'), ('position', 'c+7,60'), ('size', '1,45'), ('font', 'RegularHD;20'), "
            "('halign', 'center')], "
            "[('text', 'Ünïcode'), ('position', '0, 0'), ('size', '4,4')]]");
  EXPECT_EQ(eval("[e.get('position') for e in loaded['Listed'].iter() if e.tag in ('deep', 'deeper')]"),
            "['15,15', '100,100']");
  EXPECT_EQ(eval("' '.join(loaded['Listed'].find('widget/convert').text.split())"),
            "'{\"template\": [MultiContentEntryText(pos = (7, 3), size = (600, 45), font=0, text=0)], "
            "\"fonts\": [gFont(\"RegularHD\", 20)], \"itemHeight\": 45}'");
  EXPECT_EQ(eval("[list(w.items()) for w in loaded['Forced']]"),
            "[[('name', 'config'), ('font', 'RegularHD;24'), ('itemHeight', '45'), ('size', '150,150')]]");
  // The screen whose rewrite failed is left whole, on both roads.
  EXPECT_EQ(eval("ET.tostring(loaded['Broken'])"),
            "b'<screen name=\"Broken\" position=\"0,0\" size=\"400,300\">\\n    <widget name=\"list\" "
            "position=\"10,10\" size=\"100,100\" />\\n    <widget name=\"menu\" itemHeight=\"auto\" position=\"10,10\" "
            "size=\"100,100\" />\\n  </screen>\\n  '");
  e2::python::exec("import builtins\ndel builtins.ET, builtins.loaded\n");
  kelvo::test::dropHostScreens();
}

// The hook never fails its loader, and does not touch the element before it must: not on a
// desktop that is not HD, not before the debug block; what it is handed that is no element is a
// conversion error, logged.
TEST_F(SkinShiftPythonTest, TheHookNeverFailsItsLoader) {
  e2::python::exec(
      "skinshift.skins_forzados = ',Probe,'\n"
      "skinshift.mododebug = True\n"
      "class Probe: pass\n"
      "import builtins\n"
      "builtins.Probe = Probe\n"
      "skinshift.velmora_sdhd(None, Probe(), None, ['Probe'])\n"
      "skinshift.velmora_sdhd(myscreen=42, screen=Probe(), path='/x/', names=('Probe', 'Other'))\n");
  EXPECT_EQ(takeDebugLog(),
            "***************************************\nSKIN NAMES: [`Probe`]\nNAME: [Probe]\nPATH: [None]\n"
            "SKIN CONVERT ERROR [Probe]\n"
            "***************************************\nSKIN NAMES: (`Probe`, `Other`)\nNAME: [Probe]\nPATH: [/x/]\n"
            "SKIN CONVERT ERROR [Probe]\n");
  e2::skin::setDesktopSize({1280, 720});
  e2::python::exec("skinshift.velmora_sdhd(None, Probe(), None, [])\n");
  EXPECT_EQ(takeDebugLog(), "***************************************\nSKIN NAMES: []\nNAME: [Probe]\nPATH: [None]\n");
  // With `enable` off the host's loader does not call it, but a loader that does gets the
  // conversion: the setting is the loader's to follow.
  e2::skin::setDesktopSize({1920, 1080});
  e2::configAt<e2::ConfigYesNo>("config.plugins.sdhdmaster.enable").setValue(false);
  e2::python::exec(
      "import builtins, xml.etree.ElementTree as ET\n"
      "e = ET.Element('screen', size='100,50')\n"
      "skinshift.velmora_sdhd(e, Probe(), None, [])\n"
      "assert e.get('size') == '150,75', e.get('size')\n"
      "del builtins.Probe\n");
}

// The module's functions and globals are the conversion's C++ state and code: what one side
// sets, the other sees.
TEST_F(SkinShiftPythonTest, TheFunctionsAndGlobalsAreTheConversionsState) {
  ss::SkinShift& c = ss::conversion();
  // Read-write globals over the state.
  EXPECT_EQ(eval("(skinshift.escala, skinshift.mododebug, skinshift.modoautomatico, skinshift.activadosdhd, "
                 "skinshift.rutaSkin)"),
            "(1.5, False, False, True, '')");
  e2::python::exec("skinshift.escala = 1.2\nskinshift.modoautomatico = 1\nskinshift.skins_excluidos = ',X,'\n");
  EXPECT_EQ(c.scale(), 1.2);
  EXPECT_TRUE(c.automatic);
  EXPECT_EQ(c.lists.exclude, ",X,");
  EXPECT_EQ(eval("skinshift.cambiaPosSize('=(10, 20')"), "' = (12, 24'");
  c.debug = true;
  EXPECT_EQ(eval("skinshift.mododebug"), "True");
  e2::python::exec(
      "for name, value, error in (('escala', 'x', ValueError), ('escala', 0, ValueError), ('escala', 1e400, ValueError),\n"
      "                           ('rutaSkin', None, TypeError), ('skin_incluidos', 5, TypeError)):\n"
      "    try:\n"
      "        setattr(skinshift, name, value)\n"
      "        raise AssertionError('%s took %r' % (name, value))\n"
      "    except error:\n"
      "        pass\n"
      "assert 'escala' not in vars(skinshift)\n");
  EXPECT_EQ(c.scale(), 1.2);

  // definevars, autostart and the saves reload the state; the globals follow.
  e2::configAt<e2::ConfigSelection>("config.plugins.sdhdmaster.scale").setValue(e2::ConfigValue("1.8"));
  e2::python::exec("skinshift.definevars()\n");
  EXPECT_EQ(eval("(skinshift.escala, skinshift.mododebug, skinshift.modoautomatico)"), "(1.8, False, False)");
  e2::python::exec("skinshift.autostart(0)\n");
  EXPECT_EQ(eval("(skinshift.esRutaSkin(skinshift.rutaSkin), skinshift.esRutaSkin(), skinshift.esRutaSkin(None))"),
            "(True, False, False)");
  EXPECT_EQ(c.skinFolder, e2::resolveFilename(e2::Scope::Skin) + "kelvoHD/");
  EXPECT_EQ(eval("(skinshift.guardaconfig([('A', '[+INC]'), ('B', '[*NA]'), ('C', '[++FOR]')]), skinshift.skin_incluidos, "
                 "skinshift.skins_excluidos, skinshift.skins_forzados, skinshift.getListas())"),
            "(True, ',A,', ',', ',C,', (',A,', '', ',C,'))");

  // The decision and the rewriting, on an element or on values.
  EXPECT_EQ(eval("(skinshift.esHD(), skinshift.esHDSD(), skinshift.skinsd('C', '/x/', __import__('xml.etree.ElementTree')"
                 ".etree.ElementTree.Element('screen')), skinshift.skinsd(skinxName='A', ruta=None, root=__import__('xml."
                 "etree.ElementTree').etree.ElementTree.Element('screen')))"),
            "(True, True, True, False)");
  e2::python::exec(
      "import xml.etree.ElementTree as ET\n"
      "e = ET.fromstring('<screen size=\"100,50\"><widget name=\"list\" position=\"2,4\">MultiContent pos=(10,10)</widget></screen>')\n"
      "skinshift.cambiaElemento(e, 'size', e.get('size'))\n"
      "assert e.get('size') == '180,90', e.get('size')\n"
      "skinshift.ajustaTexto(e[0])\n"
      "assert e[0].text == 'MultiContent pos = (18, 18)', e[0].text\n"
      "skinshift.ajustahdSkin(e)\n"
      "assert ET.tostring(e) == b'<screen size=\"324,162\"><widget name=\"list\" position=\"3,7\" itemHeight=\"40\" "
      "font=\"RegularHD;19\">MultiContent pos = (32, 32)</widget></screen>', ET.tostring(e)\n"
      "e = ET.fromstring('<screen size=\"10,10\"><widget itemHeight=\"auto\" size=\"10,10\" /></screen>')\n"
      "for call in (lambda: skinshift.ajustahdSkin(e, False), lambda: skinshift.parseaMulti('MultiContent pos = (fhd(5), 0)')):\n"
      "    try:\n"
      "        call()\n"
      "        raise AssertionError('taken')\n"
      "    except ValueError:\n"
      "        pass\n"
      "assert ET.tostring(e) == b'<screen size=\"10,10\"><widget itemHeight=\"auto\" size=\"10,10\" /></screen>'\n"
      "assert (skinshift.chequeaGuion(None), skinshift.chequeaGuion('e-10')) == (None, 'e-18'), skinshift.chequeaGuion('e-10')\n"
      "assert skinshift.obtenValor(' 15, 25,') == ('15', '25') and skinshift.obtenValor('Regular', ';') == ('Regular', 'None')\n"
      "assert (skinshift.devStr('NAME: [X] rest', 'NAME: [', ']'), skinshift.devStr(None, 'a'), skinshift.devStr('abc', '')) == ('X', '', '')\n"
      "assert (skinshift.limpiacars('A,,,,,B'), skinshift.limpiacomas('A B.C:D;E')) == ('A,,B', ',ABCD,E,')\n"
      "assert skinshift._('No such message') == 'No such message'\n");
  // The dumps of the rewrite on its own.
  EXPECT_NE(kelvo::test::readFile(box(ss::kDumpBefore)).find("<screen size=\"180,90\">"), std::string::npos);
  EXPECT_NE(kelvo::test::readFile(box(ss::kDumpAfter)).find("<screen size=\"324,162\">"), std::string::npos);

  // The debug log's entries.
  fs::remove(box(ss::kDebugLog));
  e2::python::exec("skinshift.debugTxts(\"it's\", 'T')\nskinshift.debugTxts(titulo='NAME')\n"
                   "class NoText:\n    def __str__(self): raise RuntimeError('no text')\n"
                   "skinshift.debugTxts(NoText(), 'Broken')\n");
  EXPECT_EQ(kelvo::test::readFile(box(ss::kDebugLog)), "T: it`s\nNAME: (VACIO)\nERROR[Broken]\n");

  // The first-run question and its answer (the list's download finds no server).
  kelvo::skinmods::serverSetting().setValue("http://127.0.0.1:9/");
  e2::python::exec("skinshift.firsRun()\n");
  EXPECT_EQ(eval("[n[1].__name__ for n in __import__('Tools.Notifications').Notifications.notifications]"),
            "['avisoBox']");
  e2::python::exec("skinshift.cbFrun(False)\n");
  EXPECT_FALSE(e2::configAt<e2::ConfigYesNo>("config.plugins.sdhdmaster.enable").value());
  EXPECT_TRUE(kelvo::test::readFile(box(ss::kMarker)).ends_with("\nFalse\n"));
  EXPECT_EQ(eval("skinshift.activadosdhd"), "False");
}

}  // namespace
