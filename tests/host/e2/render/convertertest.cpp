#include "convertertest.hpp"

#include <fmt/format.h>

#include "e2/gui/render.hpp"
#include "e2/python/python.hpp"
#include "e2/service/information.hpp"

namespace kelvo::test {

namespace py = pybind11;

namespace {

// The stand-ins, as other parties' Python sources would offer what the converters read.
constexpr const char* kStandins = R"PY(
from Components.Sources.Source import Source
from Screens.Screen import Screen
from enigma import eServiceEvent, eServiceReference

class Stand(Source):
    """A source with whatever attributes a test gives it."""
    def __init__(self, **attributes):
        Source.__init__(self)
        for name, value in attributes.items():
            setattr(self, name, value)

class Track:
    def __init__(self, description):
        self.description = description
    def getDescription(self):
        return self.description

class Tracks:
    def __init__(self, descriptions):
        self.descriptions = descriptions
    def getNumberOfTracks(self):
        return len(self.descriptions)
    def getTrackInfo(self, i):
        return Track(self.descriptions[i])

class Info:
    """The playing service's information."""
    def __init__(self, values=None, strings=None, objects=None, name="Kelvo One", event=None):
        self.values, self.strings, self.objects = values or {}, strings or {}, objects or {}
        self.name, self.event = name, event
    def getInfo(self, key):
        return self.values.get(key, -1)
    def getInfoString(self, key):
        return self.strings.get(key, "")
    def getInfoObject(self, key):
        return self.objects.get(key)
    def getName(self):
        return self.name
    def getEvent(self, which):
        return self.event

class RefInfo:
    """A reference's information, asked with the reference."""
    def __init__(self, values=None, strings=None, objects=None, name="", length=0):
        self.values, self.strings, self.objects = values or {}, strings or {}, objects or {}
        self.name, self.length = name, length
    def getInfo(self, ref, key):
        return self.values.get(key, -1)
    def getInfoString(self, ref, key):
        return self.strings.get(key, "")
    def getInfoObject(self, ref, key):
        return self.objects.get(key)
    def getName(self, ref):
        return self.name
    def getLength(self, ref):
        return self.length
    def getEvent(self, ref):
        return None

class Seek:
    def __init__(self, position, length):
        self.position, self.length = position, length
    def getPlayPosition(self):
        return (0, self.position)
    def getLength(self):
        return (0, self.length)

class Playing:
    """The playing service."""
    def __init__(self, info=None, tracks=None, seek=None):
        self._info, self._tracks, self._seek = info, tracks, seek
    def info(self):
        return self._info
    def audioTracks(self):
        return self._tracks
    def seek(self):
        return self._seek
    def subServices(self):
        return None
    def streamed(self):
        return None
    def cueSheet(self):
        return None

class Genre:
    def __init__(self, level1):
        self.level1 = level1
    def getLevel1(self):
        return self.level1
    def getLevel2(self):
        return 0

class OtherEvent:
    """Another party's event object: only some of the methods."""
    def __init__(self, name, genre=None):
        self.name, self.genre = name, genre
    def getEventName(self):
        return self.name
    def getGenreData(self):
        return self.genre

class Probe(Screen):
    def __init__(self, session, skin, items):
        Screen.__init__(self, session)
        self.skin = skin
        for name, item in items.items():
            self[name] = item

def convert(converter, argument, source):
    """A converter of the host connected to the source."""
    import importlib
    cls = getattr(importlib.import_module("Components.Converter." + converter), converter)
    element = cls(argument)
    element.connect(source)
    return element
)PY";

std::string keysSource() {
  using namespace e2::info;
  std::string out = "class keys:\n";
  // The first pair fixes the element type as a C string and an int, which is why its value is
  // converted explicitly. The bare braces after it take on that type.
  for (auto [name, value] : {std::pair{"sIsCrypted", int(sIsCrypted)}, {"sAspect", sAspect}, {"sFrameRate", sFrameRate},
                             {"sProgressive", sProgressive}, {"sVideoPID", sVideoPID}, {"sAudioPID", sAudioPID},
                             {"sTXTPID", sTXTPID}, {"sSID", sSID}, {"sProvider", sProvider},
                             {"sDescription", sDescription}, {"sServiceref", sServiceref}, {"sTimeCreate", sTimeCreate},
                             {"sFileSize", sFileSize}, {"sVideoHeight", sVideoHeight}, {"sVideoWidth", sVideoWidth},
                             {"sTransponderData", sTransponderData}, {"sCAIDs", sCAIDs}}) {
    // The indent of four spaces makes each line a member of the class opened above.
    out += fmt::format("    {} = {}\n", name, value);
  }
  return out;
}

}  // namespace

void ConverterTest::SetUp() {
  // The base class comes first, because the box it prepares is where the module file is written.
  BoxTest::SetUp();
  python();
  writeBoxFile("/usr/lib/enigma2/python/render_standins.py", std::string(kStandins) + keysSource());
  e2::python::importModule("Components.Converter");
  e2::python::importModule("Components.Renderer");
  e2::python::boxRootChanged();
  session = std::make_unique<e2::Session>(e2::eSize{1280, 720});
}

void ConverterTest::TearDown() {
  // Undoes SetUp backwards: the session is emptied and destroyed while the box still exists, and
  // the base class goes last.
  session->clear();
  session.reset();
  BoxTest::TearDown();
}

// Borrowing adds a reference of its own, so the returned object does not take away the one the
// session holds.
py::object ConverterTest::sessionObject() { return py::reinterpret_borrow<py::object>(session->pythonObject().get()); }

py::object ConverterTest::open(const std::string& widgets, py::dict items) {
  // The widgets are pasted in as they are, so they must already be valid skin XML.
  const std::string skin = "<screen name=\"Probe\" position=\"0,0\" size=\"400,300\" title=\"P\">" + widgets + "</screen>";
  // Skin and items follow the session in the order Probe's constructor takes them. It stores each
  // item under its name, which is how a widget in the skin finds it.
  return sessionObject().attr("open")(standin("Probe"), skin, items);
}

std::string ConverterTest::shown() {
  // Rendered anew at each call, so a test can compare the text before and after a change.
  std::string out = e2::renderStack(*session);
  std::string lines;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    // A last line without a line break is still taken, and it gets one in the result.
    if (end == std::string::npos) end = out.size();
    // Screen headers start with "== " and are dropped. A line shorter than three characters simply
    // does not match.
    if (out.compare(at, 3, "== ") != 0) lines += out.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return lines;
}

void ConverterTest::run(const std::string& code) {
  py::module_ m = e2::python::importModule("render_standins");
  py::exec(code, m.attr("__dict__"));
}

py::object ConverterTest::standin(const char* name) { return e2::python::importModule("render_standins").attr(name); }

}  // namespace kelvo::test
