// Components.Converter.svcdossier: the class svcdossier with its mode constants and getters, and
// the module's functions skins' plug-ins use (its `_`, the switches, devStr, getFEData, devchfr,
// FormatWithCommas, the UHF channel table arrfecs). Importing it sets LANGUAGE and Python's
// default domain as the box's translated modules do, defines the switches' settings and binds
// the converter's domain.
#include "e2/i18n/builtins.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/bindings.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/render/svcdossier.hpp"
#include "e2/service/information.hpp"

namespace e2::python {

namespace {

using e2::render::ServiceDossier;
namespace dossier = e2::render::dossier;

// The transponder data an information object's getInfoObject(sTransponderData) gives.
dossier::TransponderData transponderOfInfo(const py::object& info) {
  // The attribute is looked up on the Python object, so any object offering getInfoObject serves.
  // An error raised by the call below is not caught here; the getters in bindClass wrap this
  // function in guarded for that reason.
  py::object get = render::read::attr(info, "getInfoObject");
  // The default TransponderData has kind None, which the text functions read as no data.
  if (get.is_none()) return {};
  return render::transponderFromObject(ref(get(static_cast<int>(info::sTransponderData))));
}

// None stays distinct from an empty text: for between, no end marker means no cut.
std::optional<std::string> optionalText(const py::object& o) {
  if (o.is_none()) return std::nullopt;
  return render::read::text(o);
}

// Formats value through dossier::formatWithCommas and hands the caller's own object back, type
// unchanged, when it cannot be formatted. With the defaults 1234567 becomes "1.234.567"; None and
// the empty text give "".
py::object formatWithCommas(py::object value, const std::string& thousands, const std::string& decimal,
                            py::object decimals, const std::string& currency) {
  if (value.is_none()) return py::str("");
  const std::string asText = py::str(value);
  if (asText.empty()) return py::str("");
  double number = 0;
  try {
    // Converts as Python's float() does, so numeric text such as "12.5" is accepted too; what
    // float() refuses raises and is returned as it came.
    number = py::float_(value).cast<double>();
  } catch (const py::error_already_set&) {
    return value;
  }
  long places = 0;
  // decimals arrives as a plain object, so one that does not read as an integer leaves value
  // unformatted instead of failing the call on its argument type.
  if (auto n = render::read::integer(decimals)) {
    places = static_cast<long>(*n);
  } else {
    return value;
  }
  auto out = dossier::formatWithCommas(number, thousands, decimal, places, currency);
  return out ? py::object(py::str(*out)) : value;
}

// The shared_ptr holder goes with instances made by make_shared below, and dynamic_attr lets
// Python code set attributes of its own on them.
void bindClass(py::module_& m) {
  py::class_<ServiceDossier, render::Poll, std::shared_ptr<ServiceDossier>> cls(m, "svcdossier", py::dynamic_attr());
  // None becomes the empty type string, which modeOf answers with ALL; other objects go through
  // Python's str().
  cls.def(py::init([](py::object type) {
            return std::make_shared<ServiceDossier>(type.is_none() ? std::string() : std::string(py::str(type)));
          }),
          py::arg("type") = py::none());
  using namespace dossier;
  for (auto [name, value] : {std::pair{"SERVICENAME", SERVICENAME}, {"SERVICENUMBER", SERVICENUMBER},
                             {"ORBITALPOSITION", ORBITALPOSITION}, {"SATNAME", SATNAME}, {"PROVIDER", PROVIDER},
                             {"FROMCONFIG", FROMCONFIG}, {"ALL", ALL}, {"ECMINFO", ECMINFO}, {"CAMNAME", CAMNAME},
                             {"INETCONECTION", INETCONECTION}, {"NETCONECTION", NETCONECTION},
                             {"TUNERTYPE", TUNERTYPE}, {"TIPOTUNER", TIPOTUNER}}) {
    // The enum is not registered with pybind11, so the constants are exported as plain ints.
    cls.attr(name) = static_cast<int>(value);
  }
  cls.attr("range") = ServiceDossier::kRange;
  // Gives the mode's number, to be compared with the constants above, not the type string passed
  // to the constructor.
  cls.def_property_readonly("type", [](ServiceDossier& c) { return static_cast<int>(c.mode()); })
      .def_property_readonly("text", &ServiceDossier::text)
      .def("getText", &ServiceDossier::text)
      .def_property_readonly("boolean", &ServiceDossier::boolean)
      .def("getBoolean", &ServiceDossier::boolean)
      .def_property_readonly("value", &ServiceDossier::value)
      .def("getValue", &ServiceDossier::value)
      // The loaded names, as copies: the tables are the converter's.
      .def_property_readonly("tv_list", [](ServiceDossier& c) { return c.channelNames().tv; })
      .def_property_readonly("radio_list", [](ServiceDossier& c) { return c.channelNames().radio; })
      .def_property_readonly("satNames", [](ServiceDossier& c) { return c.satelliteNames(); })
      .def_property_readonly("systemCaids", [](ServiceDossier&) { return systemCaids(); })
      .def_property_readonly("seg_plano", [](ServiceDossier& c) { return c.loading(); })
      .def("cargasat", [](ServiceDossier& c, int mode, bool withSatellites) { c.startLoad(mode, withSatellites); },
           py::arg("tipo"), py::arg("sixml") = true)
      .def("getServiceNumber",
           [](ServiceDossier& c, const std::string& name, const std::string& ref) {
             // Searches the tables the converter holds now; while a load runs these are still the
             // earlier ones, as new tables are swapped in only when complete.
             return serviceNumber(c.channelNames(), name, ref);
           },
           py::arg("name"), py::arg("ref"))
      .def("getOrbitalPosition",
           [](ServiceDossier& c, py::object info) {
             // Set before the guarded call, so a failure inside it leaves this fallback as the
             // answer; the two getters below work the same way.
             std::string out = " ";
             render::guarded("svcdossier getOrbitalPosition",
                             [&] { out = orbitalLine(transponderOfInfo(info), c.satelliteNames()); });
             return out;
           },
           py::arg("info"))
      .def("getTipo",
           [](ServiceDossier&, py::object info) {
             // The same number that tunerTypeNumber gives for no tuner type, so callers cannot
             // tell a failure from its absence.
             int out = -1;
             render::guarded("svcdossier getTipo", [&] { out = tunerTypeNumber(transponderOfInfo(info)); });
             return out;
           },
           py::arg("info"))
      .def("getTipoTxt",
           [](ServiceDossier&, py::object info) {
             std::string out;
             render::guarded("svcdossier getTipoTxt", [&] { out = tunerTypeText(transponderOfInfo(info)); });
             return out;
           },
           py::arg("info"));
}

void bindModule(py::module_& m) {
  // pybind11 needs a base class registered before a derived one names it, so Poll's module is
  // imported ahead of bindClass.
  py::module_::import("Components.Converter.Poll");
  i18n::applyLanguageOnImport();
  ServiceDossier::defineSettings();
  ServiceDossier::bindDomain();
  m.def("_", [](const std::string& text) { return ServiceDossier::translate(text); }, py::arg("txt"));
  m.def("haytp", &ServiceDossier::transponderTextsOn);
  m.def("haynum", &ServiceDossier::numberOn);
  m.def("hayinet", &ServiceDossier::internetCheckOn);
  m.def("hayecm", &ServiceDossier::cryptoTextsOn);
  m.def(
      "devStr",
      [](py::object text, py::object start, py::object end) {
        // Text that is not a Python str, such as bytes or a number, gives "" without being
        // converted. For a str, the default markers turn "a:b:c" into "b".
        if (!text.is_none() && !PyUnicode_Check(text.ptr())) return std::string();
        return dossier::between(optionalText(text), optionalText(start), optionalText(end));
      },
      py::arg("cadena"), py::arg("inicio") = ":", py::arg("fin") = py::none());
  m.def(
      "devchfr",
      [](double mhz) -> py::object {
        // 474 gives 21, since 306 + 8 * 21 = 474; a frequency off the raster gives the text "NA",
        // so callers must expect either an int or a str.
        auto channel = dossier::uhfChannel(mhz);
        return channel ? py::object(py::int_(*channel)) : py::object(py::str("NA"));
      },
      py::arg("frecu"));
  m.def(
      "getFEData",
      [](py::object data) {
        dossier::TransponderData d;
        // Falsy data (None, an empty dict, 0.0) keeps the default kind None and so gives " "
        // rather than an error.
        if (PyObject_IsTrue(data.ptr())) d = render::transponderFromObject(ref(data));
        auto out = dossier::frontendText(d);
        // Here missing values surface as a Python ValueError, whereas the converter's own orbital
        // line falls back to " ".
        if (!out) throw py::value_error("the transponder data lacks what its text needs");
        return *out;
      },
      py::arg("frontendDataOrg"));
  py::list channels;
  // Runs from (21, 474) to (69, 858), both ends included. Changing this list from Python does not
  // affect devchfr, which computes from the frequency alone.
  for (int channel = dossier::kFirstUhfChannel; channel <= dossier::kLastUhfChannel; ++channel) {
    channels.append(py::make_tuple(channel, dossier::uhfCentre(channel)));
  }
  m.attr("arrfecs") = channels;
  m.def("_commafy", [](const std::string& digits) { return dossier::commafy(digits); }, py::arg("s"));
  m.def("FormatWithCommas", &formatWithCommas, py::arg("value"), py::arg("sepmil") = ".", py::arg("sepdec") = ",",
        py::arg("ndecimales") = 0, py::arg("cmoneda") = "");
  bindClass(m);
}

}  // namespace

void registerServiceDossierModule() { registerModule("Components.Converter.svcdossier", bindModule); }

}  // namespace e2::python
