// svcdossier: the converter (reading its source, files and settings; the load of the channel
// and satellite names) and its reachability checks.
#include "e2/render/svcdossier.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "e2/base/boxpath.hpp"
#include "e2/base/clock.hpp"
#include "e2/base/consoleapp.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/navigation/playable.hpp"
#include "e2/net/network.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/service/database.hpp"
#include "e2/service/information.hpp"
#include "e2/service/transponder.hpp"

namespace e2::render {

namespace py = pybind11;

namespace {

constexpr const char* kDomain = "svcdossier";
constexpr const char* kLocaleFolder = "/usr/lib/enigma2/python/Components/Converter/locale";
constexpr std::size_t kMaxCamFile = 4096;

// Each query lists the bouquets themselves; loadStep then opens them one by one for their
// services.
constexpr const char* kTvQuery =
    "1:7:1:0:0:0:0:0:0:0:(type == 1) || (type == 17) || (type == 195) || (type == 25) FROM BOUQUET \"bouquets.tv\" "
    "ORDER BY bouquet";
constexpr const char* kRadioQuery = "1:7:2:0:0:0:0:0:0:0:(type == 2) FROM BOUQUET \"bouquets.radio\" ORDER BY bouquet";

// A switch: the setting's truth, true when it cannot be read.
bool switchOn(std::string_view path) {
  const auto v = plainValue(configFind(path));
  return v ? v->truthy() : true;
}

}  // namespace

dossier::TransponderData transponderFromObject(const python::Ref& object) {
  dossier::TransponderData data;
  py::handle o(object.get());
  if (!o || o.is_none()) return data;
  // A Python float alone counts as Number; an int falls through to Other.
  if (PyFloat_Check(o.ptr())) {
    data.kind = dossier::TransponderData::Kind::Number;
    return data;
  }
  if (!PyDict_Check(o.ptr())) {
    data.kind = dossier::TransponderData::Kind::Other;
    return data;
  }
  data.kind = dossier::TransponderData::Kind::Map;
  for (auto [key, value] : py::reinterpret_borrow<py::dict>(o)) {
    // Entries whose key is no text are left out; the rest of the map is still read.
    if (!PyUnicode_Check(key.ptr())) continue;
    const std::string name = key.cast<std::string>();
    // Floats are tested first, so a real value is stored as a double whatever read::integer would
    // make of it.
    if (PyFloat_Check(value.ptr())) {
      data.fields.emplace(name, PyFloat_AsDouble(value.ptr()));
    } else if (auto n = read::integer(value)) {
      data.fields.emplace(name, *n);
    } else {
      data.fields.emplace(name, read::text(value));
    }
  }
  return data;
}

namespace {

// Gives typed data the same Map form that transponderFromObject builds from a dict, so the text
// functions need not know which kind of service was playing.
dossier::TransponderData transponderDataOf(const Transponder& tp) {
  dossier::TransponderData data;
  data.kind = dossier::TransponderData::Kind::Map;
  for (auto& [key, value] : transponderData(tp)) {
    if (const auto* n = std::get_if<long long>(&value)) {
      data.fields.emplace(key, *n);
    } else {
      data.fields.emplace(key, std::get<std::string>(value));
    }
  }
  return data;
}

std::optional<std::string> readBoxFile(const char* path, std::size_t maxBytes) {
  return readFileStart(boxPath(path), maxBytes);
}

}  // namespace

// ---- Settings and translation -----------------------------------------------------------------

void ServiceDossier::defineSettings() {
  auto& root = config();
  ConfigNode* node = root.find("misc");
  // An absent section is created, but an existing node of another type makes the cast null and is
  // left as it is.
  auto* misc = node ? dynamic_cast<ConfigSubsection*>(node) : &root.emplace<ConfigSubsection>("misc");
  if (!misc) {
    log::once(log::Level::Warning, "svcdossier config.misc", "config.misc is no section: svcdossier's switches are not defined");
    return;
  }
  for (const char* name : {"kelvoinfobartp", "kelvoinfobarecm", "kelvoinfobarnum", "kelvoinfobarinet", "kelvoinfobarrec"}) {
    // The constructor comes here for every converter, so a switch that already exists must keep
    // its node and value. The default of true agrees with what switchOn answers for a setting it
    // cannot read.
    if (!misc->contains(name)) misc->emplace<ConfigYesNo>(name, true);
  }
}

bool ServiceDossier::transponderTextsOn() { return switchOn("config.misc.kelvoinfobartp"); }
bool ServiceDossier::numberOn() { return switchOn("config.misc.kelvoinfobarnum"); }
bool ServiceDossier::internetCheckOn() { return switchOn("config.misc.kelvoinfobarinet"); }
bool ServiceDossier::cryptoTextsOn() {
  // Either switch being off hides the texts; the usage setting is consulted after the converter's
  // own.
  if (!switchOn("config.misc.kelvoinfobarecm")) return false;
  return switchOn("config.usage.show_cryptoinfo");
}

std::optional<dossier::Composition> ServiceDossier::composition() {
  auto* section = dynamic_cast<ConfigSubsection*>(configFind("config.plugins.ExtendedServiceInfo"));
  if (!section) return std::nullopt;
  const auto number = plainValue(section->find("showServiceNumber"));
  const auto orbital = plainValue(section->find("showOrbitalPosition"));
  const auto type = plainValue(section->find("orbitalPositionType"));
  // All three settings are needed: if one is unreadable, makeText falls back to the default
  // composition instead of guessing the rest.
  if (!number || !orbital || !type) return std::nullopt;
  dossier::Composition c;
  c.showServiceNumber = *number == ConfigValue(true);
  c.showOrbitalPosition = *orbital == ConfigValue(true);
  c.byName = *type == ConfigValue("name");
  return c;
}

void ServiceDossier::bindDomain() {
  const auto folder = boxPath(kLocaleFolder);
  // translate() comes through here each time, so a locale folder that boxPath now maps elsewhere
  // is bound anew, while an unchanged one costs a comparison.
  if (i18n::boundDirectory(kDomain) != folder) i18n::bindTextDomain(kDomain, folder);
}

std::string ServiceDossier::translate(std::string_view msgid) {
  bindDomain();
  return i18n::translate(kDomain, msgid);
}

// ---- The converter ------------------------------------------------------------------------------

struct ServiceDossier::Loader {
  // The stages run in this order. `next` counts through `bouquets`, and both are refilled for
  // Radio. Names gather here, apart from the converter's tables, so readings made during a load
  // still see the old tables whole.
  enum class Stage { Satellites, Tv, Radio };
  Stage stage = Stage::Satellites;
  bool withSatellites = true;
  std::vector<eServiceReference> bouquets;
  std::size_t next = 0;
  dossier::ChannelNames names;
  dossier::SatelliteNames satellites;
};

// Both name tables start empty but not null, so the readers can dereference them before a load has
// finished.
ServiceDossier::ServiceDossier(const std::string& type)
    : Poll(type),
      mode_(dossier::modeOf(type)),
      names_(std::make_shared<dossier::ChannelNames>()),
      satellites_(std::make_shared<dossier::SatelliteNames>()) {
  defineSettings();
  bindDomain();
  setPollInterval(dossier::pollIntervalOf(mode_));
  setPollEnabled(true);
  // Each step asks for the next one through a single shot of the timer, which lets the main loop
  // run in between.
  loadTimer_.callback().append([this] {
    if (loadStep()) loadTimer_.start(0, true);
  });
  // The two network modes alone hold a reachability check, shared with other converters of the
  // same mode.
  if (mode_ == dossier::INETCONECTION) check_ = Reachability::shared(Reachability::Target::Internet);
  if (mode_ == dossier::NETCONECTION) check_ = Reachability::shared(Reachability::Target::Gateway);
}

ServiceDossier::~ServiceDossier() = default;

void ServiceDossier::destroy() {
  // The timer is stopped before the loader it works on is released.
  loadTimer_.stop();
  loader_.reset();
  check_.reset();
  Poll::destroy();
}

void ServiceDossier::startLoad(int mode, bool withSatellites) {
  // Modes outside this range start no load, although makeText asks for one in every mode.
  if (mode < dossier::SERVICENUMBER || mode > dossier::ALL) return;
  if (mode == dossier::SERVICENUMBER) withSatellites = false;
  // A load under way is left to finish; a second request is dropped, even if it wants satellites
  // and the first did not.
  if (loader_) return;
  loader_ = std::make_unique<Loader>();
  loader_->withSatellites = withSatellites;
  // Starting from the present satellite names keeps them through a load without satellites; a load
  // with satellites overwrites them position by position.
  loader_->satellites = *satellites_;
  loadTimer_.start(0, true);
}

// Does one piece of a load and tells whether another is due. With two TV bouquets and one radio
// bouquet it takes six calls: satellites and the TV list, each TV bouquet, the change to radio,
// the radio bouquet, and a last one that finds nothing left and swaps the tables in.
bool ServiceDossier::loadStep() {
  if (!loader_) return false;
  Loader& l = *loader_;
  bool more = true;
  const bool ok = guarded("svcdossier channel list", [&] {
    auto& db = ServiceDatabase::instance();
    switch (l.stage) {
      case Loader::Stage::Satellites:
        if (l.withSatellites) {
          // The key is the orbital text, because makeText looks a satellite up by the text
          // orbitalLine gives it.
          for (const auto& sat : db.satellites()) l.satellites[dossier::orbitalText(sat.position)] = sat.name;
        }
        l.bouquets = db.list(eServiceReference(kTvQuery), true);
        l.stage = Loader::Stage::Tv;
        return;
      case Loader::Stage::Tv:
      case Loader::Stage::Radio: {
        auto& out = l.stage == Loader::Stage::Tv ? l.names.tv : l.names.radio;
        if (l.next < l.bouquets.size()) {
          for (const auto& entry : db.list(l.bouquets[l.next++], true)) {
            const std::string ref = entry.toString();
            // Entries with this prefix take no place in the name list.
            if (ref.starts_with("1:64:")) continue;
            out.push_back(dossier::cleanName(db.name(entry)));
          }
          return;
        }
        if (l.stage == Loader::Stage::Tv) {
          l.bouquets = db.list(eServiceReference(kRadioQuery), true);
          l.next = 0;
          l.stage = Loader::Stage::Radio;
          return;
        }
        more = false;
        return;
      }
    }
  });
  if (ok && more) return true;
  // Done (or failed part-way: what was gathered counts): the tables are swapped in whole. The
  // renderer is told only when they changed, so that a box without bouquets, whose next reading
  // starts another load, does not load in a loop.
  const bool same = l.names.tv == names_->tv && l.names.radio == names_->radio && l.satellites == *satellites_;
  // New tables are installed instead of the old ones being edited. The comparison above had to
  // come first, since the move empties the loader's lists.
  names_ = std::make_shared<const dossier::ChannelNames>(std::move(l.names));
  satellites_ = std::make_shared<const dossier::SatelliteNames>(std::move(l.satellites));
  // `l` refers into the loader, so nothing below may use it. The loader also has to be gone before
  // the notice, because a reading set off by it may call startLoad, which refuses while a loader
  // exists.
  loader_.reset();
  if (same) return false;
  // The cached text was made from the old tables, so it is dropped before the renderers are told
  // to read again.
  clearCache();
  guarded("svcdossier change", [&] {
    if (!downstream() || py::len(python::object(downstream())) == 0) return;
    notify(CHANGED_ALL);
  });
  return false;
}

std::optional<ServiceDossier::ServiceView> ServiceDossier::service() const {
  py::object service = read::attr(source(), "service");
  if (service.is_none()) return std::nullopt;
  ServiceView view;
  if (py::isinstance<PlayableService>(service)) {
    // The host's playing service: read typed.
    const auto& playing = service.cast<const PlayableService&>();
    // The lists built by loadStep go through the same cleanName, so serviceNumber gets both sides
    // cleaned alike.
    view.name = dossier::cleanName(playing.name());
    view.reference = playing.infoString(info::sServiceref);
    view.provider = playing.provider();
    if (auto tp = playing.transponder()) view.transponder = transponderDataOf(*tp);
    return view;
  }
  py::object info = read::call(service, "info");
  // An info object that is None or false in Python counts as no service.
  if (info.is_none() || !PyObject_IsTrue(info.ptr())) return std::nullopt;
  view.name = dossier::cleanName(read::text(info.attr("getName")()));
  view.reference = read::text(info.attr("getInfoString")(static_cast<int>(info::sServiceref)));
  view.provider = read::text(info.attr("getInfoString")(static_cast<int>(info::sProvider)));
  // getInfoObject may be absent, which leaves the transponder data at its default; the calls above
  // have no such allowance and raise if their method is missing.
  py::object data = read::attr(info, "getInfoObject");
  if (!data.is_none()) view.transponder = transponderFromObject(python::ref(data(static_cast<int>(info::sTransponderData))));
  return view;
}

std::string ServiceDossier::text() {
  if (text_) return *text_;
  std::string out;
  guarded("svcdossier text", [&] { out = makeText(); });
  // An empty text after a failure is cached too, and stands until clearCache().
  text_ = out;
  return out;
}

std::string ServiceDossier::makeText() {
  // Loading is started by reading: while the TV list is empty, a reading asks for a load but
  // answers from the present tables, and loadStep's notice brings the next one. This comes before
  // the service is looked at, so a load can begin with nothing playing.
  if (names_->tv.empty()) {
    if (transponderTextsOn()) {
      startLoad(mode_);
    } else if (numberOn()) {
      // With the transponder texts off, the numbers still need the channel names but not the
      // satellites.
      startLoad(mode_, false);
    }
  }
  const auto view = service();
  if (!view) return "";
  const auto tr = [](std::string_view id) { return translate(id); };
  switch (mode_) {
    case dossier::SERVICENAME: return view->name;
    case dossier::CAMNAME:
      if (!cryptoTextsOn()) return "";
      return dossier::camName(readBoxFile("/tmp/cam.info", kMaxCamFile), readBoxFile("/etc/.ActiveCamd", kMaxCamFile),
                              tr);
    case dossier::SERVICENUMBER:
      if (!numberOn()) return "";
      return dossier::serviceNumber(*names_, view->name, view->reference);
    case dossier::ORBITALPOSITION:
      if (!transponderTextsOn()) return "";
      return dossier::orbitalLine(view->transponder, *satellites_);
    case dossier::TIPOTUNER:
      if (!transponderTextsOn()) return "";
      return dossier::tunerTypeLabel(view->transponder);
    case dossier::SATNAME: {
      if (!transponderTextsOn()) return "";
      const std::string orbital = dossier::orbitalLine(view->transponder, *satellites_);
      auto it = satellites_->find(orbital);
      // A position without a loaded name is shown as its orbital text.
      return it == satellites_->end() ? orbital : it->second;
    }
    case dossier::PROVIDER: return view->provider;
    case dossier::ECMINFO: {
      if (!cryptoTextsOn()) return "";
      const std::string report = readBoxFile("/tmp/ecm.info", dossier::kMaxEcmReport).value_or("");
      // A missing report is passed on as an empty one. The share list goes in as a function, so
      // the file is read when ecmSummary calls for it.
      return dossier::ecmSummary(
          report, [] { return readBoxFile("/tmp/share.info", dossier::kMaxShareList); }, dossier::systemCaids(), tr);
    }
    case dossier::FROMCONFIG:
      if (!transponderTextsOn()) return "";
      if (auto settings = composition()) {
        const std::string orbital = dossier::orbitalLine(view->transponder, *satellites_);
        auto it = satellites_->find(orbital);
        const std::string satName = it == satellites_->end() ? orbital : it->second;
        return dossier::composeConfigured(*settings, view->name,
                                          dossier::serviceNumber(*names_, view->name, view->reference), orbital,
                                          satName);
      }
      [[fallthrough]];  // without its settings section: the default composition
    default:
      // Modes without a case of their own, such as TUNERTYPE and the two network modes, get this
      // text as well.
      if (!transponderTextsOn()) return "";
      return dossier::composeDefault(view->name, dossier::serviceNumber(*names_, view->name, view->reference),
                                     dossier::orbitalLine(view->transponder, *satellites_));
  }
}

bool ServiceDossier::boolean() {
  if (boolean_) return *boolean_;
  bool out = false;
  guarded("svcdossier boolean", [&] { out = makeBoolean(); });
  // The answer is held until clearCache(), so repeated readings in between do not reach
  // evaluate(), which may start a ping.
  boolean_ = out;
  return out;
}

bool ServiceDossier::makeBoolean() {
  if (mode_ != dossier::INETCONECTION && mode_ != dossier::NETCONECTION) return false;
  // Without a playing service the answer is false and no ping is started.
  if (!service() || !check_) return false;
  if (mode_ == dossier::INETCONECTION) {
    if (!internetCheckOn()) return false;
    return check_->evaluate(Reachability::kInternetHost);
  }
  std::vector<dossier::AdapterState> adapters;
  for (const auto& a : net::Network::instance().adapters()) {
    // An adapter without a gateway is passed on with an empty one, leaving the choice among them
    // to gatewayToPing.
    adapters.push_back({a.name, a.up, a.gateway ? std::optional(net::ipv4Text(*a.gateway)) : std::nullopt});
  }
  const auto gateway = dossier::gatewayToPing(adapters);
  // Only an IPv4 address goes to the ping.
  if (!gateway || !net::parseIpv4(*gateway)) return false;
  return check_->evaluate(*gateway);
}

long long ServiceDossier::value() {
  if (value_) return *value_;
  // -1 stands for every other mode, for no service and for a failed reading.
  long long out = -1;
  if (mode_ == dossier::TUNERTYPE) {
    guarded("svcdossier value", [&] {
      if (auto view = service()) out = dossier::tunerTypeNumber(view->transponder);
    });
  }
  value_ = out;
  return out;
}

void ServiceDossier::changed(const python::Ref& what) {
  const ChangeNotice c = readChange(what);
  // A specific notice passes only if its event equals this converter's mode number; one without an
  // event is stopped. Notices of other kinds pass unchanged.
  if (c.kind != CHANGED_SPECIFIC || (c.event && *c.event == mode_)) Converter::changed(what);
}

void ServiceDossier::clearCache() {
  text_.reset();
  boolean_.reset();
  value_.reset();
  Poll::clearCache();
}

// ---- Reachability ---------------------------------------------------------------------------

std::shared_ptr<Reachability> Reachability::shared(Target target) {
  // Weak pointers let the converters own the check: it lives while one of them holds it, and the
  // next request after that gets a fresh one with no remembered answer.
  static std::array<std::weak_ptr<Reachability>, 2> checks;
  auto& slot = checks[target == Target::Internet ? 0 : 1];
  auto check = slot.lock();
  if (!check) {
    check = std::shared_ptr<Reachability>(new Reachability());
    slot = check;
  }
  return check;
}

Reachability::~Reachability() = default;

bool Reachability::running() const { return app_ && app_->running(); }

std::optional<std::string> Reachability::pingProgram() {
  for (const char* candidate : {"/bin/ping", "/usr/bin/ping", "/sbin/ping", "/usr/sbin/ping"}) {
    const std::string path = boxPath(candidate).string();
    struct stat st {};
    // lstat describes a symbolic link itself and not its target, so a linked ping is passed over
    // and the next candidate is tried.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

// Answers at once from the last finished ping and starts the next, so the result lags one reading
// behind. The first call gives false; if its ping ends with status 0, a later call for the same
// address gives true.
bool Reachability::evaluate(const std::string& address) {
  const std::int64_t now = clock().monotonicMillis();
  if (root_ != boxRoot().string()) {
    // Another box: what the last ping said is not about it.
    if (running()) app_->kill();
    last_.reset();
    root_ = boxRoot().string();
  }
  // A ping that has run for kMaxPing is killed and recorded as unanswered for the address it was
  // started with.
  if (running() && now - startedMs_ >= kMaxPing.count()) {
    app_->kill();
    last_ = {runningFor_, false};
  }
  // An answer about another address counts as none, so a changed gateway reads false until its own
  // ping has ended.
  const bool answered = last_ && last_->first == address && last_->second;
  if (!running()) start(address);
  return answered;
}

void Reachability::start(const std::string& address) {
  const auto program = pingProgram();
  if (!program) {
    log::once(log::Level::Warning, "svcdossier ping", "svcdossier: the box has no ping program; the network counts as unreachable");
    return;
  }
  if (!app_) app_ = std::make_unique<ConsoleApp>();
  // The address is captured by value because the caller's string may be gone when the ping ends.
  // The handler is set before the program starts, so that its end cannot be missed.
  app_->onClosed = [this, address](int status) { last_ = {address, status == 0}; };
  // One request is sent, with a limit of two seconds. If the program does not start, the address
  // and start time keep their old values and the next evaluate() tries again.
  if (app_->execute({*program, "-q", "-c", "1", "-s", "6", "-w", "2", address}) != 0) return;
  runningFor_ = address;
  startedMs_ = clock().monotonicMillis();
  ++starts_;
}

}  // namespace e2::render
