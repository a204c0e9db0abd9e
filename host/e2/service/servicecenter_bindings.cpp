// The service database as Python sees it, in module `enigma`: eServiceCenter (lists, their
// editors, static service information), eDVBDB, iServiceInformation's keys and the
// eDVBFrontendParameters* constants.
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>

#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/service/bindings.hpp"
#include "e2/service/database.hpp"
#include "e2/service/eventlookup.hpp"
#include "e2/service/information.hpp"
#include "e2/service/servicelist.hpp"
#include "e2/service/transponder_python.hpp"

namespace e2::python {

// Builds a Python dict out of the entries, integers as int and the rest as str; should a key occur
// twice, the later value stays. It creates Python objects, so the caller must hold the GIL. Unlike
// the helpers below it has external linkage.
Ref transponderDict(const TransponderEntries& entries) {
  py::dict d;
  for (const auto& [key, value] : entries) {
    // get_if gives null instead of throwing when the entry holds another type, which selects the
    // text branch.
    if (const auto* n = std::get_if<long long>(&value)) {
      d[py::str(key)] = *n;
    } else {
      // std::get throws if the value is neither type, so a further alternative in the variant
      // needs a branch of its own here.
      d[py::str(key)] = std::get<std::string>(value);
    }
  }
  return ref(d);
}

namespace {

using Constants = std::initializer_list<std::pair<const char*, int>>;

// The class arrives as a counted handle, so the attributes land on the class itself and not on a
// copy. The list's storage lives only as long as the call that passes it, so it must not be kept.
void setConstants(py::object cls, Constants constants) {
  for (const auto& [name, value] : constants) cls.attr(name) = value;
}

// One column of getContent: "R" the reference, "S" its text, "C" its text without the name,
// "N" the name, "n" the short name; any other letter None.
py::object column(char what, const eServiceReference& ref) {
  switch (what) {
    case 'R': return py::cast(ref);
    case 'S': return py::str(ref.toString());
    case 'C': return py::str(ref.toCompareString());
    case 'N': return py::str(ServiceDatabase::instance().name(ref));
    case 'n': return py::str(shortServiceName(ServiceDatabase::instance().name(ref)));
    // An unknown letter still fills its place, so the columns behind it keep their index.
    default: return py::none();
  }
}

// Serves getContent. A format of one letter gives a flat list, so "S" yields plain texts; any
// other length gives one tuple per service, so "SN" yields pairs of text and name, and an empty
// format yields empty tuples. The order is the one ServiceList::content returns.
py::list content(const ServiceList& list, const std::string& format, bool sorted) {
  py::list out;
  for (const auto& ref : list.content(sorted)) {
    if (format.size() == 1) {
      out.append(column(format[0], ref));
    } else {
      py::tuple row(format.size());
      // A tuple may be filled only while nothing else refers to it, so the row is completed first
      // and appended afterwards.
      for (std::size_t i = 0; i < format.size(); ++i) row[i] = column(format[i], ref);
      out.append(std::move(row));
    }
  }
  return out;
}

// Bound as the method getInfoObject, with info as its self. It answers the two keys whose values
// are not a plain number or text; any other key gives None instead of raising an error.
py::object infoObject(const StaticServiceInformation& info, const eServiceReference& ref, int key) {
  switch (key) {
    case info::sTransponderData:
      // A service without a known transponder gives None, not an empty dict, so Python can tell
      // the two apart with a simple test.
      if (auto tp = info.transponder(ref)) return object(transponderDict(*tp));
      return py::none();
    case info::sCAIDs:
      // Asks the database directly, whereas the transponder above comes through info.
      return py::cast(ServiceDatabase::instance().caids(ref));
    default:
      return py::none();
  }
}

// Empty types that stand for Python classes with no C++ data behind them. pybind11 registers a
// class by its C++ type and refuses the same type twice, so each Python class needs its own struct
// even though they all look alike.
struct ServiceCenter {};
struct Dvbdb {};
struct ServiceInformationKeys {};
struct SatelliteParameters {};
struct CableParameters {};
struct TerrestrialParameters {};
struct AtscParameters {};

// Registers the key numbers and the class whose getInfo, getInfoString and getInfoObject take such
// a key as their argument w.
void bindInformation(py::module_& m) {
  // No constructor is defined, so Python cannot create an instance; the class serves as a place to
  // hold the constants.
  py::object keys = py::class_<ServiceInformationKeys>(m, "iServiceInformation");
  using namespace info;
  // Each name is written out beside its constant, and nothing ties this table to the header. A key
  // added there stays unknown to Python until it gets a line here.
  setConstants(keys, {{"sIsCrypted", sIsCrypted},
                      {"sAspect", sAspect},
                      {"sFrameRate", sFrameRate},
                      {"sProgressive", sProgressive},
                      {"sIsMultichannel", sIsMultichannel},
                      {"sVideoPID", sVideoPID},
                      {"sAudioPID", sAudioPID},
                      {"sPCRPID", sPCRPID},
                      {"sPMTPID", sPMTPID},
                      {"sTXTPID", sTXTPID},
                      {"sSID", sSID},
                      {"sONID", sONID},
                      {"sTSID", sTSID},
                      {"sNamespace", sNamespace},
                      {"sProvider", sProvider},
                      {"sDescription", sDescription},
                      {"sServiceref", sServiceref},
                      {"sTimeCreate", sTimeCreate},
                      {"sFileSize", sFileSize},
                      {"sCAIDs", sCAIDs},
                      {"sCAIDPIDs", sCAIDPIDs},
                      {"sVideoType", sVideoType},
                      {"sTags", sTags},
                      {"sDVBState", sDVBState},
                      {"sVideoHeight", sVideoHeight},
                      {"sVideoWidth", sVideoWidth},
                      {"sTransponderData", sTransponderData},
                      {"sCurrentChapter", sCurrentChapter},
                      {"sCurrentTitle", sCurrentTitle},
                      {"sTotalChapters", sTotalChapters},
                      {"sTotalTitles", sTotalTitles},
                      {"sTagTitle", sTagTitle},
                      {"sTagTitleSortname", sTagTitleSortname},
                      {"sTagArtist", sTagArtist},
                      {"sTagArtistSortname", sTagArtistSortname},
                      {"sTagAlbum", sTagAlbum},
                      {"sTagAlbumSortname", sTagAlbumSortname},
                      {"sTagComposer", sTagComposer},
                      {"sTagDate", sTagDate},
                      {"sTagDateTime", sTagDateTime},
                      {"sTagGenre", sTagGenre},
                      {"sTagComment", sTagComment},
                      {"sTagExtendedComment", sTagExtendedComment},
                      {"sTagTrackNumber", sTagTrackNumber},
                      {"sTagTrackCount", sTagTrackCount},
                      {"sTagAlbumVolumeNumber", sTagAlbumVolumeNumber},
                      {"sTagAlbumVolumeCount", sTagAlbumVolumeCount},
                      {"sTagLocation", sTagLocation},
                      {"sTagHomepage", sTagHomepage},
                      {"sTagDescription", sTagDescription},
                      {"sTagVersion", sTagVersion},
                      {"sTagISRC", sTagISRC},
                      {"sTagOrganization", sTagOrganization},
                      {"sTagCopyright", sTagCopyright},
                      {"sTagCopyrightURI", sTagCopyrightURI},
                      {"sTagContact", sTagContact},
                      {"sTagLicense", sTagLicense},
                      {"sTagLicenseURI", sTagLicenseURI},
                      {"sTagCodec", sTagCodec},
                      {"sTagAudioCodec", sTagAudioCodec},
                      {"sTagVideoCodec", sTagVideoCodec},
                      {"sTagEncoder", sTagEncoder},
                      {"sTagLanguageCode", sTagLanguageCode},
                      {"sTagKeywords", sTagKeywords},
                      {"sTagChannelMode", sTagChannelMode},
                      {"sUser", sUser},
                      {"resNA", resNA},
                      {"resIsString", resIsString},
                      {"resIsPyObject", resIsPyObject}});

  using Info = StaticServiceInformation;
  using R = eServiceReference;
  // Has no constructor for Python: instances come from eServiceCenter.info. The reference is
  // passed again to every method. isPlayable accepts ignore and simulate but uses neither, and it
  // returns 1 or 0 instead of a bool.
  py::object cls =
      py::class_<Info>(m, "iStaticServiceInformation")
          .def("getName", &Info::getName, py::arg("ref"))
          .def("getLength", &Info::getLength, py::arg("ref"))
          .def("getInfo", &Info::getInfo, py::arg("ref"), py::arg("w"))
          .def("getInfoString", &Info::getInfoString, py::arg("ref"), py::arg("w"))
          .def("getInfoObject", &infoObject, py::arg("ref"), py::arg("w"))
          // Events are the EPG cache's (through the lookup the composition root sets).
          .def(
              "getEvent",
              [](const Info&, const R& ref, long long when) -> py::object {
                // The start time goes on to the lookup unchanged, including the default of -1.
                auto event = lookupEvent(ref, static_cast<std::time_t>(when));
                // The event is moved into a Python object that owns it from then on; no event
                // gives None.
                return event ? py::cast(std::move(*event)) : py::none();
              },
              py::arg("ref"), py::arg("start_time") = -1)
          .def(
              "isPlayable",
              [](const Info& i, const R& ref, const R&, bool) { return i.isPlayable(ref) ? 1 : 0; },
              py::arg("ref"), py::arg("ignore") = R(), py::arg("simulate") = false);
  // A second name for the same class object, not a subclass, so isinstance gives the same answer
  // with either name.
  m.attr("iStaticServiceInformationPtr") = cls;
}

// Registers the list and its editor, then the two entry points eServiceCenter and eDVBDB. Python
// starts at eServiceCenter.getInstance(), gets a list from list(ref) and an editor from the list's
// startEdit().
void bindLists(py::module_& m) {
  using R = eServiceReference;
  // Python cannot construct an editor, only get one from startEdit. Leaving out before in
  // addService passes an invalid reference. renameBouquet is accepted by removeService so that
  // calls may name it, but it is not passed on.
  py::object editor =
      py::class_<BouquetEditor>(m, "iMutableServiceList")
          .def("addService", &BouquetEditor::addService, py::arg("ref"), py::arg("before") = R())
          .def(
              "removeService", [](BouquetEditor& e, const R& ref, bool) { return e.removeService(ref); },
              py::arg("ref"), py::arg("renameBouquet") = true)
          .def("moveService", &BouquetEditor::moveService, py::arg("ref"), py::arg("pos"))
          .def("setListName", &BouquetEditor::setListName, py::arg("name"))
          .def("flushChanges", &BouquetEditor::flushChanges);
  m.attr("iMutableServiceListPtr") = editor;

  // The class defines its truth value as true, so a test such as "if services:" tells only whether
  // a list was returned, never whether it has entries.
  py::object list =
      py::class_<ServiceList>(m, "iListableService")
          .def("getNext", &ServiceList::getNext)
          .def("getContent", &content, py::arg("format"), py::arg("sorted") = false)
          .def(
              "startEdit",
              [](const ServiceList& l) -> py::object {
                auto e = l.startEdit();
                // The editor moves into the Python object, which then owns it. A list that gives
                // no editor returns None, so callers must test the result before using it.
                return e ? py::cast(std::move(*e)) : py::none();
              })
          .def("__bool__", [](const ServiceList&) { return true; });
  // As with the editor, both names lead to one class object.
  m.attr("iListableServicePtr") = list;

  py::class_<ServiceCenter>(m, "eServiceCenter")
      .def_static(
          "getInstance",
          [] {
            // Created on the first call and shared by all later ones, so getInstance returns the
            // same object each time. The reference policy further down is needed because pybind11
            // would otherwise take ownership of a returned pointer and in the end delete this
            // static object.
            static ServiceCenter center;
            return &center;
          },
          py::return_value_policy::reference)
      .def(
          "list",
          [](ServiceCenter&, const R& ref) -> py::object {
            // An invalid reference gives None. A valid one gives a list object even if it turns
            // out to have no entries, so None does not mean empty.
            if (!ref.valid()) return py::none();
            // Every call builds its own ServiceList, so two callers that walk through the same
            // bouquet do not share one object.
            return py::cast(ServiceList(ref));
          },
          py::arg("ref"))
      .def(
          "info",
          [](ServiceCenter&, const R& ref) -> py::object {
            // The same rule as for list: only an invalid reference is turned away here, and
            // whether the service exists is not checked.
            if (!ref.valid()) return py::none();
            return py::cast(StaticServiceInformation(ref));
          },
          py::arg("ref"));

  // Holds no state of its own. Its methods forward to the one ServiceDatabase instance that also
  // supplies the names in getContent, and they return None to Python whatever the database call
  // returns.
  py::class_<Dvbdb>(m, "eDVBDB")
      .def_static(
          "getInstance",
          [] {
            // Static with the reference policy for the same reason as the service center: Python
            // must not delete it.
            static Dvbdb db;
            return &db;
          },
          py::return_value_policy::reference)
      .def("reloadBouquets", [](Dvbdb&) { ServiceDatabase::instance().reloadBouquets(); })
      .def("reloadServicelist", [](Dvbdb&) { ServiceDatabase::instance().reloadServicelist(); })
      .def("saveServicelist", [](Dvbdb&) { ServiceDatabase::instance().saveServicelist(); });
}

// Registers four parameter classes, one for each kind of reception. dynamic_attr gives their
// instances a __dict__, so Python can create one and set attributes of its own on it; without it
// such an assignment would raise AttributeError. The constants sit on the class and are readable
// through instances too.
void bindFrontendParameters(py::module_& m) {
  using namespace dvb;
  // One Python name can stand for different C++ constants in different classes: Modulation_QAM16
  // is ModulationQam16 here, CableQam16 for cable, TerrModulationQam16 for terrestrial and
  // AtscQam16 for ATSC. A value must therefore be read from the class it is used with.
  setConstants(py::class_<SatelliteParameters>(m, "eDVBFrontendParametersSatellite", py::dynamic_attr()).def(py::init<>()),
               {{"Polarisation_Horizontal", PolarisationHorizontal},
                {"Polarisation_Vertical", PolarisationVertical},
                {"Polarisation_CircularLeft", PolarisationCircularLeft},
                {"Polarisation_CircularRight", PolarisationCircularRight},
                {"Inversion_Off", InversionOff},
                {"Inversion_On", InversionOn},
                {"Inversion_Unknown", InversionUnknown},
                {"FEC_Auto", FecAuto},
                {"FEC_1_2", Fec1_2},
                {"FEC_2_3", Fec2_3},
                {"FEC_3_4", Fec3_4},
                {"FEC_5_6", Fec5_6},
                {"FEC_7_8", Fec7_8},
                {"FEC_8_9", Fec8_9},
                {"FEC_3_5", Fec3_5},
                {"FEC_4_5", Fec4_5},
                {"FEC_9_10", Fec9_10},
                {"FEC_6_7", Fec6_7},
                {"FEC_None", FecNone},
                {"System_DVB_S", SystemDvbS},
                {"System_DVB_S2", SystemDvbS2},
                {"Modulation_Auto", ModulationAuto},
                {"Modulation_QPSK", ModulationQpsk},
                {"Modulation_8PSK", Modulation8psk},
                {"Modulation_QAM16", ModulationQam16},
                {"Modulation_16APSK", Modulation16apsk},
                {"Modulation_32APSK", Modulation32apsk},
                {"RollOff_alpha_0_35", RollOff0_35},
                {"RollOff_alpha_0_25", RollOff0_25},
                {"RollOff_alpha_0_20", RollOff0_20},
                {"RollOff_auto", RollOffAuto},
                {"Pilot_Off", PilotOff},
                {"Pilot_On", PilotOn},
                {"Pilot_Unknown", PilotUnknown},
                {"PLS_Root", PlsRoot},
                {"PLS_Gold", PlsGold},
                {"PLS_Combo", PlsCombo},
                {"PLS_Unknown", PlsUnknown}});
  // The inversion and FEC constants are the very ones of the satellite class; modulation and
  // system have cable constants of their own. Annex B is not among the systems here but in the
  // ATSC class.
  setConstants(py::class_<CableParameters>(m, "eDVBFrontendParametersCable", py::dynamic_attr()).def(py::init<>()),
               {{"Inversion_Off", InversionOff},
                {"Inversion_On", InversionOn},
                {"Inversion_Unknown", InversionUnknown},
                {"FEC_Auto", FecAuto},
                {"FEC_1_2", Fec1_2},
                {"FEC_2_3", Fec2_3},
                {"FEC_3_4", Fec3_4},
                {"FEC_5_6", Fec5_6},
                {"FEC_7_8", Fec7_8},
                {"FEC_8_9", Fec8_9},
                {"FEC_3_5", Fec3_5},
                {"FEC_4_5", Fec4_5},
                {"FEC_9_10", Fec9_10},
                {"FEC_6_7", Fec6_7},
                {"FEC_None", FecNone},
                {"Modulation_Auto", CableModulationAuto},
                {"Modulation_QAM16", CableQam16},
                {"Modulation_QAM32", CableQam32},
                {"Modulation_QAM64", CableQam64},
                {"Modulation_QAM128", CableQam128},
                {"Modulation_QAM256", CableQam256},
                {"System_DVB_C_ANNEX_A", CableSystemAnnexA},
                {"System_DVB_C_ANNEX_C", CableSystemAnnexC}});
  // FEC comes from the separate TerrFec constants, so a FEC value must not be carried over from
  // the satellite or cable class. FEC_None has no counterpart here. Only the inversion constants
  // are shared with the other classes.
  setConstants(
      py::class_<TerrestrialParameters>(m, "eDVBFrontendParametersTerrestrial", py::dynamic_attr()).def(py::init<>()),
      {{"Bandwidth_8MHz", Bandwidth8MHz},
       {"Bandwidth_7MHz", Bandwidth7MHz},
       {"Bandwidth_6MHz", Bandwidth6MHz},
       {"Bandwidth_Auto", BandwidthAuto},
       {"Bandwidth_5MHz", Bandwidth5MHz},
       {"Bandwidth_1_712MHz", Bandwidth1_712MHz},
       {"Bandwidth_10MHz", Bandwidth10MHz},
       {"FEC_1_2", TerrFec1_2},
       {"FEC_2_3", TerrFec2_3},
       {"FEC_3_4", TerrFec3_4},
       {"FEC_5_6", TerrFec5_6},
       {"FEC_7_8", TerrFec7_8},
       {"FEC_Auto", TerrFecAuto},
       {"FEC_6_7", TerrFec6_7},
       {"FEC_8_9", TerrFec8_9},
       {"TransmissionMode_2k", TransmissionMode2k},
       {"TransmissionMode_8k", TransmissionMode8k},
       {"TransmissionMode_Auto", TransmissionModeAuto},
       {"TransmissionMode_4k", TransmissionMode4k},
       {"TransmissionMode_1k", TransmissionMode1k},
       {"TransmissionMode_16k", TransmissionMode16k},
       {"TransmissionMode_32k", TransmissionMode32k},
       {"GuardInterval_1_32", GuardInterval1_32},
       {"GuardInterval_1_16", GuardInterval1_16},
       {"GuardInterval_1_8", GuardInterval1_8},
       {"GuardInterval_1_4", GuardInterval1_4},
       {"GuardInterval_Auto", GuardIntervalAuto},
       {"GuardInterval_1_128", GuardInterval1_128},
       {"GuardInterval_19_128", GuardInterval19_128},
       {"GuardInterval_19_256", GuardInterval19_256},
       {"Hierarchy_None", HierarchyNone},
       {"Hierarchy_1", Hierarchy1},
       {"Hierarchy_2", Hierarchy2},
       {"Hierarchy_4", Hierarchy4},
       {"Hierarchy_Auto", HierarchyAuto},
       {"Modulation_QPSK", TerrModulationQpsk},
       {"Modulation_QAM16", TerrModulationQam16},
       {"Modulation_QAM64", TerrModulationQam64},
       {"Modulation_Auto", TerrModulationAuto},
       {"Modulation_QAM256", TerrModulationQam256},
       {"Inversion_Off", InversionOff},
       {"Inversion_On", InversionOn},
       {"Inversion_Unknown", InversionUnknown},
       {"System_DVB_T", SystemDvbT},
       {"System_DVB_T2", SystemDvbT2},
       {"System_DVB_T_T2", SystemDvbTT2}});
  // Has no FEC constants at all. Besides ATSC itself it covers cable by Annex B, which is why QAM
  // and VSB modulations stand side by side.
  setConstants(py::class_<AtscParameters>(m, "eDVBFrontendParametersATSC", py::dynamic_attr()).def(py::init<>()),
               {{"Inversion_Off", InversionOff},
                {"Inversion_On", InversionOn},
                {"Inversion_Unknown", InversionUnknown},
                {"Modulation_Auto", AtscModulationAuto},
                {"Modulation_QAM16", AtscQam16},
                {"Modulation_QAM32", AtscQam32},
                {"Modulation_QAM64", AtscQam64},
                {"Modulation_QAM128", AtscQam128},
                {"Modulation_QAM256", AtscQam256},
                {"Modulation_VSB_8", AtscVsb8},
                {"Modulation_VSB_16", AtscVsb16},
                {"System_ATSC", SystemAtsc},
                {"System_DVB_C_ANNEX_B", SystemDvbCAnnexB}});
}

}  // namespace

// getBestPlayableServiceReference(ref, ignore, simulate=False): ServiceDatabase::bestPlayable.
void bindBestPlayable(py::module_& m) {
  // Unlike in isPlayable, ignore has no default, so Python must pass both references. simulate is
  // accepted and dropped: the answer is the same with either value.
  m.def(
      "getBestPlayableServiceReference",
      [](const eServiceReference& ref, const eServiceReference& ignore, bool) {
        return ServiceDatabase::instance().bestPlayable(ref, ignore);
      },
      py::arg("ref"), py::arg("ignore"), py::arg("simulate") = false);
}

// Hands the registration of all the classes and functions above to the module enigma as one
// callback. The caller must see to it that this runs before Python asks that module for them.
void registerServiceCenterModules() {
  registerModule("enigma", [](py::module_& m) {
    // This call and the next use an eServiceReference as a default argument, which pybind11
    // converts to a Python object at the moment of definition. That class must therefore already
    // be registered when the callback runs, or the definitions throw.
    bindInformation(m);
    bindLists(m);
    bindFrontendParameters(m);
    bindBestPlayable(m);
  });
}

}  // namespace e2::python
