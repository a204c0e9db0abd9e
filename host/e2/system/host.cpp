#include "e2/system/host.hpp"

#include <optional>

#include "e2/base/boxpath.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/base/mainloop.hpp"
#include "e2/base/notice.hpp"
#include "e2/config/config.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/gui/keymap.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/gui/skin.hpp"
#include "e2/i18n/builtins.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/navigation/recordtimer.hpp"
#include "e2/python/plugins.hpp"
#include "e2/screens/infobar.hpp"
#include "e2/screens/messagebox.hpp"
#include "e2/screens/notifications.hpp"
#include "e2/screens/osd.hpp"
#include "e2/screens/parental.hpp"
#include "e2/screens/standby.hpp"
#include "e2/service/eventlookup.hpp"
#include "e2/system/host_modules.hpp"

namespace e2 {

struct Host::State {
  bool started = false;  // the settings read and the interpreter up: there is something to shut down
  bool booted = false;
  bool down = false;
  std::unique_ptr<Session> session;
  pybind11::object sessionObject;
  // The interpreter's cyclic collector, paused from the start of the interpreter to the end of
  // the session's start, which make objects that live on: it would walk them again and again for
  // nothing. Whether it ran before the pause.
  std::optional<bool> collectorPaused;
};

void Host::pauseCollector() {
  if (!state_->collectorPaused) state_->collectorPaused = PyGC_Disable() != 0;
}

void Host::resumeCollector() {
  if (state_->collectorPaused && *state_->collectorPaused) PyGC_Enable();
  state_->collectorPaused.reset();
}

Host::Host(HostOptions options) : options_(std::move(options)), state_(std::make_unique<State>()) {}

Host::~Host() { shutdown(); }

namespace {

// How long a pop-up of what the box tells its user stays (any key closes it).
constexpr int kUserNoticeSeconds = 15;

// The host's own settings that the suite and plug-ins read.
void defineHostSettings() {
  auto& root = config();
  auto& osd = root.contains("osd") ? root.at<ConfigSubsection>("osd") : root.emplace<ConfigSubsection>("osd");
  if (!osd.contains("language")) osd.emplace<ConfigText>("language", std::string(i18n::kDefaultLanguage));
  auto& skin = root.contains("skin") ? root.at<ConfigSubsection>("skin") : root.emplace<ConfigSubsection>("skin");
  if (!skin.contains("primary_skin")) skin.emplace<ConfigText>("primary_skin", "kelvoHD/skin.xml");
}

}  // namespace

void Host::boot() {
  if (state_->booted) return;
  log::forgetRepeats();  // a run starts: what is logged once per run may be logged again
  setBoxRoot(options_.root);
  // What writes of the box's files killed before their rename left (a run ended by SIGKILL), and
  // copies kept aside cut short: the folder of the settings, the timers, the service list and the
  // bouquets, and beside the file each link there leads to (a file kept on a disk).
  removeInterruptedWrites(boxPath("/etc/enigma2"));
  defineHostSettings();
  defineParentalControlSettings();
  defineOsdSettings();
  Navigation::defineSettings();
  defineInfoBarSettings();
  standbyCounter();
  defineRecordingSettings();
  config().load();
  phase("settings");
  RecordTimer::instance().load();
  phase("record timers");
  // Defines config.misc.epgcache_filename for plug-ins that read it; the cache's file may lie in
  // a folder of its own (or be a link to one), where only its own leftovers are removed.
  const auto epgFile = boxPath(epgCacheFilename());
  removeInterruptedWrites(epgFile.parent_path(), epgFile.filename().native());
  setEventLookup([](const eServiceReference& ref, std::time_t when) { return EpgCache::instance().lookup(ref, when, 0); });

  auto& language = configAt<ConfigText>("config.osd.language");
  i18n::bindHostDomain();
  language.addNotifier(
      [](ConfigElement& e) { i18n::setLanguageFromSettings(static_cast<ConfigText&>(e).value()); });
  auto& skin = configAt<ConfigText>("config.skin.primary_skin");
  skin.addNotifier([](ConfigElement& e) { setCurrentSkin(static_cast<ConfigText&>(e).value()); });

  skin::setDesktopSize(options_.hd ? eSize{1920, 1080} : osdDesktopSize());
  phase("language");
  skin::loadPrimarySkin();
  phase("skin");
  readKeymap(boxPath("/usr/share/enigma2/keymap.xml"));
  phase("key map");

  registerHostModules();
  python::start(options_.bytecodeCache);
  pauseCollector();
  state_->started = true;
  python::boxRootChanged();
  phase("interpreter");
  i18n::installBuiltins();
  phase("builtins");
  python::PluginComponent::instance().readPluginList();
  phase("plug-ins");
  state_->booted = true;
  log::info("host booted on {}", log::quotePath(options_.root));
}

void Host::startSession() {
  namespace py = pybind11;
  state_->session = std::make_unique<Session>(skin::desktopSize());
  python::importModule("e2host");  // the session's Python type
  state_->sessionObject = py::reinterpret_borrow<py::object>(state_->session->pythonObject().get());
  // The navigation and the global sources come before any screen that shows them.
  state_->session->startServices();
  phase("services");
  // The info bar is the first dialog, at the bottom of the stack for the whole session.
  py::object infoBar = python::importModule("Screens.InfoBar").attr("InfoBar");
  auto dialog = state_->session->instantiateDialog(python::Ref::borrow(infoBar.ptr()), python::Ref::steal(PyTuple_New(0)),
                                                   python::Ref::steal(PyDict_New()));
  state_->session->execDialog(dialog);
  phase("info bar");
  // An ended record timer's standby and deep-standby actions open their screens in this session.
  RecordTimer::instance().setAfterEventHook([state = state_.get()](AfterEvent action, const RecordTimerEntry&) {
    python::callLogged("a record timer's after-event action", [&] {
      py::object standby = python::importModule("Screens.Standby");
      if (action == AfterEvent::Standby && !Standby::current()) {
        state->sessionObject.attr("open")(standby.attr("Standby"));
      } else if (action == AfterEvent::DeepStandby) {
        state->sessionObject.attr("open")(standby.attr("TryQuitMainloop"), 1);
      }
    });
  });
  // What the areas below the screens tell the user (a save that failed, a file kept aside) comes
  // as a pop-up, in the language of the moment, naming the receiver's paths.
  setNoticeTranslator([](std::string_view messageId) { return i18n::gettext(messageId); });
  setUserNotice([](std::string_view id, std::string_view text, NoticeKind kind) {
    notifications::addPopup(text, kind == NoticeKind::Warning ? MessageBox::TYPE_WARNING : MessageBox::TYPE_ERROR,
                            kUserNoticeSeconds, id);
  });
  python::PluginComponent::instance().runSessionStart(state_->sessionObject);
  resumeCollector();
  phase("session start hooks");
}

Session& Host::session() { return *state_->session; }

bool Host::shutdown() {
  if (!state_->started || state_->down) return true;
  state_->down = true;
  // No collection while the receiver shuts down (still paused when the session did not start): the
  // first one would walk everything the boot made, which goes with the interpreter right after.
  pauseCollector();
  // An interrupt asked for while no Python code ran is not meant for the shut-down hooks.
  python::discardInterrupt();
  python::PluginComponent::instance().shutdown();
  phase("shut-down hooks");
  bool saved = true;
  try {
    saved = config().saveFile();  // false: a settings file that could not be read, left as it is
  } catch (const std::exception&) {
    saved = false;  // said in the log and on screen by the save
  }
  if (EpgCache::instance().changed()) EpgCache::instance().save();  // logs when it cannot
  auto& timers = RecordTimer::instance();
  timers.setAfterEventHook(nullptr);
  timers.save();  // logs when it cannot
  timers.reset();
  phase("settings, guide and timers saved");
  setUserNotice({});
  setNoticeTranslator({});
  state_->sessionObject = pybind11::object();
  if (state_->session) state_->session->clear();
  dropDelayedCalls();
  config().reset();
  if (options_.finalizeInterpreter) {
    resumeCollector();
    python::stop();
  } else {
    python::runExitHandlers();
    resumeCollector();
  }
  phase("interpreter left");
  log::reportRepeats();
  return saved;
}

}  // namespace e2
