// The host's further renderers: Listbox, PositionGauge, Picon, ChannelNumber, Pig, NextEpgInfo,
// VideoSize.
#include "e2/render/renderers.hpp"

#include <algorithm>
#include <filesystem>

#include "e2/base/boxpath.hpp"
#include "e2/base/log.hpp"
#include "e2/base/clock.hpp"
#include "e2/epg/epgcache.hpp"
#include "e2/gui/skin.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/converters_read.hpp"
#include "e2/service/database.hpp"
#include "e2/service/information.hpp"
#include "e2/service/reference.hpp"
#include "e2/text/str.hpp"
#include "e2/text/time.hpp"

namespace e2::render {

namespace py = pybind11;

namespace {

// Takes the skin attribute `name` out of the list; its last value, if any.
std::optional<std::string> takeAttribute(SkinAttributes& attributes, const char* name) {
  // Every entry of that name is removed, and a later one overwrites an earlier one's value. What
  // is taken out here no longer reaches the widget when the base class applies the remaining
  // attributes.
  std::optional<std::string> value;
  std::erase_if(attributes, [&](const auto& a) {
    if (a.first != name) return false;
    value = a.second;
    return true;
  });
  return value;
}

}  // namespace

// ---- Listbox ----------------------------------------------------------------------------------

ListboxRenderer::ListboxRenderer() : Renderer(Widget::Plain), ListView(true) {}

// The content object is a member and goes before the ListView base: let go of it first.
ListboxRenderer::~ListboxRenderer() { attachContent(nullptr); }

std::unique_ptr<eWidget> ListboxRenderer::makeWidget() const {
  // The method is const, but the list widget needs a renderer it can change, hence the cast.
  return std::make_unique<ListboxInstance>(const_cast<ListboxRenderer&>(*this));
}

// Null before the widget is made and after it is dropped, so callers must test the result.
eListbox* ListboxRenderer::listbox() const { return dynamic_cast<eListbox*>(instance()); }

bool ListboxRenderer::skinItemHeight() const {
  return std::any_of(skinAttributes.begin(), skinAttributes.end(), [](const auto& a) { return a.first == "itemHeight"; });
}

void ListboxRenderer::postWidgetCreate(eWidget& w) {
  if (auto* list = dynamic_cast<eListbox*>(&w)) setUpListbox(*list);
}

bool ListboxRenderer::applySkin() {
  // The attributes must reach the widget first, because the wrap-around and selection settings are
  // read back from it below.
  const bool applied = Renderer::applySkin();
  if (auto* list = listbox()) {
    // The skin's wrap-around and selection are the list's from now on.
    setWrapAround(list->wrapAround());
    // Kept as the fallback for changed(), when the source says nothing about the selection.
    skinSelection_ = list->selectionEnabled();
    selectionEnabled(skinSelection_);
    refresh();
  }
  return applied;
}

void ListboxRenderer::setContent(python::Ref content) {
  // None from Python is treated like no content at all.
  if (content && python::object(content).is_none()) content.reset();
  ListContent* list = nullptr;
  if (content) {
    py::object c = python::object(content);
    if (py::isinstance<ListContent>(c)) {
      // A plain pointer into the Python object; content_ holds the reference that keeps that
      // object alive while the list uses it.
      list = c.cast<ListContent*>();
    } else {
      // Logged once for each type of object, so a source that keeps offering the same kind does
      // not fill the log.
      log::once(log::Level::Warning, "Listbox content " + std::string(py::str(py::type::of(c))),
                "Listbox: {} is no list content; the list stays empty", log::quote(std::string(py::str(py::type::of(c)))));
      content.reset();
    }
  }
  content_ = std::move(content);
  // Marks the content as given from outside, so changed() will not overwrite its entries with the
  // source's list.
  ownContent_ = false;
  attachContent(list);
  listChanged();
}

void ListboxRenderer::changed(const python::Ref& what) {
  guarded("Listbox change", [&] {
    const ChangeNotice c = readChange(what);
    // What the source says of the selection; when it says nothing, the skin's.
    py::object selection = read::attr(source(), "selectionEnabled");
    // Only a real Python bool counts as an answer; anything else falls back to the skin's setting.
    selectionEnabled(PyBool_Check(selection.ptr()) ? selection.cast<bool>() : skinSelection_);
    py::object scrollbar = read::attr(source(), "scrollbarMode");
    if (auto* list = listbox(); list && PyUnicode_Check(scrollbar.ptr())) {
      const std::string mode = scrollbar.cast<std::string>();
      // Other words are ignored, and the list keeps the scrollbar mode it has.
      if (mode == "showOnDemand" || mode == "showAlways" || mode == "showNever") list->setScrollbarMode(mode);
    }
    // A change of style alone needs no new entries. The test stands after the selection and
    // scrollbar, which are updated even then.
    if (c.kind == CHANGED_SPECIFIC && c.detail == "style") return;
    // Content that was handed over stays attached, and later changes do not fetch it again.
    // Content made here goes on, so that its texts are refreshed.
    if (content_ && !ownContent_) return;
    py::object content = read::attr(source(), "content");
    if (!content.is_none()) {
      setContent(python::ref(content));
      return;
    }
    // A source without a content: its list as texts.
    py::object list = read::attr(source(), "list");
    if (list.is_none()) return;
    // Made once and then refilled on each change. ownContent_ records that the texts come from
    // this renderer, which lets later changes pass the test above.
    if (!content_) {
      content_ = python::ref(py::module_::import("enigma").attr("eListboxPythonStringContent")());
      ownContent_ = true;
      attachContent(python::object(content_).cast<ListContent*>());
    }
    listContent()->setList(python::ref(list));
  });
}

void ListboxRenderer::selectionChanged() {
  py::object fn = read::attr(source(), "selectionChanged");
  // The source's method is optional; when it exists it gets the index of the selected entry.
  if (!fn.is_none()) python::callLogged("Listbox selectionChanged", [&] { fn(index()); });
}

void ListboxRenderer::entryChanged(int) { refresh(); }

void ListboxRenderer::doSuspend(bool suspended) {
  // Keys are bound to the list only while it is active: suspending releases them, resuming takes
  // them again.
  if (suspended) {
    endListKeys();
  } else {
    beginListKeys();
  }
}

void ListboxRenderer::destroy() {
  endListKeys();
  // The list has to let go of the content before the reference is dropped, or it would point at an
  // object that may be gone.
  attachContent(nullptr);
  content_.reset();
  Renderer::destroy();
}

// ---- PositionGauge ----------------------------------------------------------------------------

void PositionGaugeRenderer::changed(const python::Ref& what) {
  auto* slider = dynamic_cast<eSlider*>(instance());
  if (!slider) return;
  long long length = 0;
  long long position = 0;
  // A clear skips the reading, so length and position stay 0 and the gauge empties.
  if (readChange(what).kind != CHANGED_CLEAR) {
    guarded("PositionGauge change", [&] {
      length = read::integer(read::attr(source(), "length")).value_or(0);
      position = read::integer(read::attr(source(), "position")).value_or(0);
    });
  }
  // 90 kHz ticks, shown in seconds.
  slider->setRange(0, static_cast<int>(std::clamp(length / 90000, 0LL, 0x7fffffffLL)));
  // A position of 162000000 ticks shows as 1800. Negative values become 0, and the upper bound
  // keeps the cast to int from overflowing.
  slider->setValue(static_cast<int>(std::clamp(position / 90000, 0LL, 0x7fffffffLL)));
}

void PositionGaugeRenderer::cutlistChanged() {
  // Set to 0 first, so a source without a cut list leaves no old count behind. Only the number of
  // marks is kept.
  cutMarks_ = 0;
  guarded("PositionGauge cutlist", [&] {
    py::object cuts = read::attr(source(), "cutlist");
    if (!cuts.is_none()) cutMarks_ = static_cast<int>(py::len(cuts));
  });
}

// ---- Picon ------------------------------------------------------------------------------------

bool PiconRenderer::applySkin() {
  while (auto folder = takeAttribute(skinAttributes, "path")) {
    std::string f = text::strip(*folder);
    if (f.empty()) continue;
    // find() joins folder and file name directly, so each folder must end in a slash. With the
    // slash added, the same folder written both ways is kept once, even when the skin is applied
    // again.
    if (f.back() != '/') f += '/';
    if (std::find(folders_.begin(), folders_.end(), f) == folders_.end()) folders_.push_back(f);
  }
  return Renderer::applySkin();
}

std::string PiconRenderer::find(const std::vector<std::string>& skinFolders, const std::string& stem) {
  static const char* const kFolders[] = {"/media/hdd/picon/", "/media/usb/picon/", "/media/mmc/picon/",
                                         "/usr/share/enigma2/picon/", "/picon/"};
  // A name with a slash would point into another folder, so it finds nothing, as does an empty
  // one.
  if (stem.empty() || stem.find('/') != std::string::npos) return {};
  // The skin's folders come first and so win over the fixed ones; within each group the order
  // decides.
  std::vector<std::string> folders = skinFolders;
  folders.insert(folders.end(), std::begin(kFolders), std::end(kFolders));
  for (const auto& folder : folders) {
    std::filesystem::path p = boxPath(folder + stem + ".png");
    if (isRegularFile(p)) return p.string();
  }
  return {};
}

std::string PiconRenderer::piconPath(const std::string& reference, const std::string& serviceName) const {
  return lookUp(folders_, reference, serviceName);
}

std::string PiconRenderer::piconName(const std::string& reference) {
  const eServiceReference ref(reference);
  // No skin folders take part in this static lookup, only the fixed ones. An invalid reference has
  // no service name to try.
  return lookUp({}, reference, ref.valid() ? ServiceDatabase::instance().name(ref) : std::string());
}

// Tries names from the most exact to the most general and returns the first file found: the
// reference, its TV form, the service name, that name without hd, and last picon_default. The
// result is empty if even that file is missing.
std::string PiconRenderer::lookUp(const std::vector<std::string>& skinFolders, const std::string& reference,
                                  const std::string& serviceName) {
  auto find = [&](const std::string& stem) { return PiconRenderer::find(skinFolders, stem); };
  // The reference's first ten fields, ':' made '_'.
  auto fields = text::split(reference, ":", 10);
  // The split can leave an eleventh part with the rest of the reference, such as a path or name,
  // which is no part of the file name.
  if (fields.size() > 10) fields.resize(10);
  const std::string stem = text::join("_", fields);
  std::string found = find(stem);
  if (found.empty() && !stem.empty()) {
    // Another service type, or a stream: the picture of the TV service.
    auto parts = text::split(stem, "_", 3);
    // Only the first and third fields are replaced: 4097_0_19_283D_3FB_1_C00000_0_0_0 becomes
    // 1_0_1_283D_3FB_1_C00000_0_0_0.
    if (parts.size() > 2 && parts[2] != "1") parts[2] = "1";
    if (!parts.empty() && parts[0] != "1") parts[0] = "1";
    found = find(text::join("_", parts));
  }
  if (found.empty()) {
    // By the service's name: its letters and digits in lower case.
    std::string name;
    // The signs are spelled out before the filter below drops everything but ASCII letters and
    // digits: News+ HD becomes newsplushd.
    for (char ch : text::replace(text::replace(text::replace(serviceName, "&", "and"), "+", "plus"), "*", "star")) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) name += ch;
    }
    if (!name.empty()) found = find(name);
    // Tries newsplus after newsplushd. The length test keeps a service called just HD from ending
    // up with an empty name.
    if (found.empty() && name.size() > 2 && name.ends_with("hd")) found = find(name.substr(0, name.size() - 2));
  }
  if (found.empty()) found = find("picon_default");
  return found;
}

void PiconRenderer::changed(const python::Ref& what) {
  auto* pix = dynamic_cast<ePixmap*>(instance());
  if (!pix) return;
  const int kind = readChange(what).kind;
  if (kind != CHANGED_DEFAULT && kind != CHANGED_ALL && kind != CHANGED_SPECIFIC) return;
  std::string path;
  guarded("Picon change", [&] {
    const std::string reference = read::text(read::attr(source(), "text"));
    // Without a reference the path stays empty, which hides the picture below instead of showing
    // the default one.
    if (reference.empty()) return;
    eServiceReference ref(reference);
    path = piconPath(reference, ref.valid() ? ServiceDatabase::instance().name(ref) : std::string());
  });
  // The same picture is not loaded again. CHANGED_DEFAULT is exempt, because the skin sends it to
  // a new widget that has no picture yet, whatever shown_ says.
  if (path == shown_ && kind != CHANGED_DEFAULT) return;
  shown_ = path;
  if (path.empty()) {
    hide();
  } else {
    pix->setScale(true);
    pix->setPixmap(path);
    show();
  }
}

// ---- ChannelNumber ----------------------------------------------------------------------------

std::string ChannelNumberRenderer::numberOf(const std::string& reference) {
  // Walks the bouquets in order and counts services until the wanted one is met. The first place
  // it appears gives the number; an invalid or unlisted service gives an empty text.
  const eServiceReference wanted(reference);
  if (!wanted.valid()) return {};
  auto& db = ServiceDatabase::instance();
  const eServiceReference root("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"bouquets.tv\" ORDER BY bouquet");
  // Counts on across bouquets: after a first bouquet of 20 services the second starts at 21.
  int number = 0;
  for (const auto& bouquet : db.list(root)) {
    if (!(bouquet.flags & eServiceReference::isDirectory)) continue;
    for (const auto& s : db.list(bouquet)) {
      if (s.flags & eServiceReference::isInvisible) continue;
      if (s.flags & eServiceReference::isMarker) {
        // A numbered marker uses up a number without being a service: service, plain marker,
        // numbered marker, service gives the last one number 3.
        if (s.flags & eServiceReference::isNumberedMarker) ++number;
        continue;
      }
      if (s.flags & eServiceReference::isDirectory) continue;
      ++number;
      if (s == wanted) return std::to_string(number);
    }
  }
  return {};
}

void ChannelNumberRenderer::changed(const python::Ref& what) {
  auto* label = dynamic_cast<eLabel*>(instance());
  if (!label || !readChange(what).concerns({PlayEvent::Start})) return;
  std::string number;
  // Built aside first, so a reference that is not found clears the old number instead of leaving
  // it standing.
  guarded("ChannelNumber change", [&] { number = numberOf(serviceOf(source()).referenceText()); });
  label->setText(number);
}

// ---- NextEpgInfo ------------------------------------------------------------------------------

bool NextEpgInfoRenderer::applySkin() {
  if (auto n = takeAttribute(skinAttributes, "NumberOfItems")) {
    try {
      // Held within 1 to 20: 0 gives 1 and 50 gives 20. Text that is no number, or one too large
      // for int, leaves items_ as it was.
      items_ = std::clamp(std::stoi(*n), 1, 20);
    } catch (const std::exception&) {
      log::once(log::Level::Warning, "NextEpgInfo NumberOfItems " + *n, "skin: NextEpgInfo NumberOfItems {} is no number",
                log::quote(*n));
    }
  }
  if (auto noLabel = takeAttribute(skinAttributes, "noLabel")) label_ = !skin::parseBool(*noLabel);
  // Taken out and dropped, so they do not reach the widget with the remaining attributes.
  for (const char* unused : {"timeColor", "numOfSpaces"}) takeAttribute(skinAttributes, unused);
  return Renderer::applySkin();
}

void NextEpgInfoRenderer::changed(const python::Ref& what) {
  auto* label = dynamic_cast<eLabel*>(instance());
  if (!label) return;
  std::string out;
  // On a clear the text stays empty and the label is emptied at the end.
  if (readChange(what).kind != CHANGED_CLEAR) {
    guarded("NextEpgInfo change", [&] {
      const eServiceReference ref(serviceOf(source()).referenceText());
      if (!ref.valid()) return;
      auto& epg = EpgCache::instance();
      std::vector<std::string> lines;
      if (label_) lines.push_back(i18n::gettext("Next") + ":");
      auto event = epg.lookup(ref, -1, +1);
      for (int i = 0; event && i < items_; ++i) {
        lines.push_back(text::strftime("%H:%M", text::localtime(event->begin)) + "  " + event->name);
        // Each lookup starts from the begin of the event just listed. The loop ends at items_
        // lines or when the guide has no further event.
        event = epg.lookup(ref, event->begin, +1);
      }
      // With the heading on, one line means that no event was found, and then the heading is not
      // shown alone either.
      if (lines.size() > (label_ ? 1u : 0u)) out = text::join("\n", lines);
    });
  }
  label->setText(out);
}

// ---- VideoSize --------------------------------------------------------------------------------

void VideoSizeRenderer::changed(const python::Ref& what) {
  auto* label = dynamic_cast<eLabel*>(instance());
  if (!label) return;
  const ChangeNotice c = readChange(what);
  // Other events leave the label untouched, so the size stays visible.
  if (!c.concerns({PlayEvent::Start, PlayEvent::VideoSizeChanged, PlayEvent::UpdatedInfo})) return;
  std::string out;
  guarded("VideoSize change", [&] {
    ServiceAccess s = serviceOf(source());
    if (!s.valid() || c.kind == CHANGED_CLEAR) return;
    const long long width = s.getInfo(info::sVideoWidth);
    const long long height = s.getInfo(info::sVideoHeight);
    // Both sides must be known: 1920 and 1080 give 1920x1080, while a zero or negative value
    // empties the label.
    if (width > 0 && height > 0) out = std::to_string(width) + "x" + std::to_string(height);
  });
  label->setText(out);
}

}  // namespace e2::render
