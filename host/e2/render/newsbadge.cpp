// newsbadge: the converter (its files, settings, the updates source and the downloads
// plug-in's date formatter) and its translation.
#include "e2/render/newsbadge.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "e2/base/boxpath.hpp"
#include "e2/base/directories.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/config/config.hpp"
#include "e2/gui/screen.hpp"
#include "e2/gui/session.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/render/newsfeedsrc.hpp"
#include "e2/text/codec.hpp"

namespace e2::render {

namespace py = pybind11;

namespace {

constexpr const char* kListFile = "/etc/lastupdates.txt";
constexpr const char* kDateFile = "/etc/updates.txt";

// Built at first use, so setting the lookup does not depend on the order of static initialisation.
std::function<Session*()>& sessionLookup() {
  static std::function<Session*()> lookup;
  return lookup;
}

// A box file of the updates: a regular file (no FIFO; through a link only the owner placed) under
// the box root.
bool present(const char* path) {
  // A missing file and a directory both give false.
  const auto st = fileStatus(boxPath(path));
  return st && S_ISREG(st->st_mode);
}

// A box file's text (its first `bound` bytes), read as Python reads a text file: UTF-8, a
// malformed byte failing the reading.
std::optional<std::string> readBoxText(const char* path, std::size_t bound) {
  auto bytes = readFileStart(boxPath(path), bound);
  if (!bytes) return std::nullopt;
  return text::decodeUtf8(*bytes);
}

}  // namespace

void setInfoBarSessionLookup(std::function<Session*()> lookup) { sessionLookup() = std::move(lookup); }

// Asked anew at each call and never stored, so the answer follows the running info bar. The test
// is needed because calling an empty std::function throws.
Session* infoBarSession() { return sessionLookup() ? sessionLookup()() : nullptr; }

NewsBadge::NewsBadge(std::optional<std::string> type)
    : Poll(type.value_or("")), options_(news::parseOptions(type)) {
  for (const auto& value : options_.badMax) {
    // The value is part of the key, so each distinct bad value is logged once, however many
    // converters carry it.
    log::once(log::Level::Warning, "newsbadge max\n" + value,
              "skin: newsbadge max={} is no whole number; the list keeps its limit of {} characters", log::quote(value),
              options_.maxChars);
  }
  bindDomain();
  // Set before polling is enabled, so the timer starts with 300000 ms, five minutes, and not the
  // base's 1000.
  setPollInterval(kPollMs);
  // Must precede setPollEnabled(): the element starts out suspended, so sync() would otherwise
  // leave the timer stopped, and the empty doSuspend() override would never start it later.
  setPollsWhileSuspended(true);
  setPollEnabled(true);
}

int NewsBadge::displayLevel() {
  std::optional<std::string> updates;
  // A setting without a plain value stays empty, which news::displayLevel() can tell apart from a
  // false or empty one.
  if (auto v = plainValue(configFind("config.misc.kelvoupdates"))) updates = v->str();
  std::optional<bool> badge;
  if (auto v = plainValue(configFind("config.misc.velmoranewsbadge"))) badge = v->truthy();
  return news::displayLevel(updates, badge);
}

bool NewsBadge::newUpdates() {
  // Declared outside the guarded block, so every early return and every exception leaves the
  // answer false.
  bool out = false;
  Session* session = infoBarSession();
  if (!session || !session->globals()) return out;
  guarded("newsbadge updates source", [&] {
    py::object globals = python::object(session->globals());
    if (!py::isinstance<Screen>(globals)) return;
    const Screen& screen = globals.cast<const Screen&>();
    if (!screen.hasItem("newsfeedsrc")) return;
    py::object source = python::object(screen.item("newsfeedsrc"));
    if (py::isinstance<NewsFeedSource>(source)) {
      out = source.cast<const NewsFeedSource&>().boolean();
      return;
    }
    // A source of another class under that name is judged by the Python truth of its boolean
    // attribute.
    out = python::truthy(read::attr(source, "boolean"));
  });
  return out;
}

std::optional<std::string> NewsBadge::formatDate(const news::UpdateDate& d) {
  std::optional<std::string> out;
  guarded("newsbadge formateafecha", [&] {
    py::object format = python::importModule(NewsFeedSource::kDownloadsModule).attr("formateafecha");
    // The nine fields of a struct_time; the closing -1 leaves daylight saving unknown. Monday 1
    // January 2024, 12:30:00 gives (2024, 1, 1, 12, 30, 0, 0, 1, -1).
    py::object when = python::importModule("time").attr("struct_time")(
        py::make_tuple(d.year, d.month, d.day, d.hour, d.minute, d.second, d.weekday, d.yearday, -1));
    py::object text = format(py::arg("lafecha") = when, py::arg("sepa") = "/", py::arg("corta") = false,
                             py::arg("hora") = true);
    if (!py::isinstance<py::str>(text)) {
      log::once(log::Level::Warning, "newsbadge formateafecha text",
                "newsbadge: the downloads plug-in's formateafecha gave no text; the date shows as the file has it");
      return;
    }
    out = text.cast<std::string>();
  });
  return out;
}

void NewsBadge::bindDomain() {
  const std::filesystem::path folder = resolveFilename(Scope::Plugins) + kLocaleFolder;
  // Skipped while the binding is in place; if the domain was bound to another folder meanwhile,
  // the next translate() puts it back.
  if (i18n::boundDirectory(kDomain) != folder) i18n::bindTextDomain(kDomain, folder);
}

std::string NewsBadge::translate(std::string_view msgid) {
  bindDomain();
  return i18n::translate(kDomain, msgid);
}

std::string NewsBadge::text() {
  // The result stays until clearCache(), which changed() runs, so the files are read again at the
  // first request after a poll.
  if (text_) return *text_;
  std::string out;
  guarded("newsbadge text", [&] {
    const int level = displayLevel();
    // Levels 0 and 1 show nothing, so no file is touched for them.
    if (level <= 1) return;
    news::UpdateFiles files;
    if (options_.dateOnly) {
      if (present(kListFile)) {
        // In date mode the list only has to exist: an empty string marks it as present without
        // reading it.
        files.lastUpdates.emplace();
        files.updates = readBoxText(kDateFile, news::kMaxDateFile);
      }
    } else {
      files.lastUpdates = readBoxText(kListFile, news::kMaxListFile);
    }
    out = news::badgeText(level, files, options_, &NewsBadge::newUpdates, &NewsBadge::formatDate, &NewsBadge::translate);
  });
  // An empty result is kept too, even after a failure, so a broken file is not tried again at
  // every read.
  text_ = out;
  return out;
}

bool NewsBadge::boolean() {
  if (boolean_) return *boolean_;
  bool out = false;
  // Looks only at the setting level and the file's presence, never at its contents, and has a
  // cache separate from the text's.
  guarded("newsbadge boolean", [&] { out = displayLevel() == 2 && present(kListFile); });
  boolean_ = out;
  return out;
}

void NewsBadge::changed(const python::Ref& what) {
  const ChangeNotice c = readChange(what);
  // With the horizontal layout (1), a specific change carrying event 1 passes and one carrying 2
  // is dropped, as is a specific change without an event. A dropped change also leaves the cached
  // text and boolean as they are.
  if (c.kind != CHANGED_SPECIFIC || (c.event && *c.event == options_.layout)) Converter::changed(what);
}

void NewsBadge::clearCache() {
  // Element::changed() calls this override before it tells the downstream elements, so a renderer
  // that reads at once gets a new text.
  text_.reset();
  boolean_.reset();
  Poll::clearCache();
}

}  // namespace e2::render
