/*
 * Shows channel lists and a number entry, and turns key presses into cursor moves, zaps or a value
 * handed to close(). A list screen and its ServiceListBox share one ChannelList: keys change that
 * list, the box copies rows and cursor into the eListbox, and the screen then passes the current
 * service to its ServiceEvent source. Code that changes the ChannelList directly must refresh the
 * box and call selectionChanged() itself, since nothing here watches the list. Number entry stands
 * apart: it gathers digits under a timer that each accepted digit restarts, then closes with the
 * number.
 */
#include "e2/screens/channelselection.hpp"

#include <fmt/format.h>

#include "e2/gui/actions.hpp"
#include "e2/gui/session.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/navigation/navigation.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/infobar.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

python::Ref objectOf(std::shared_ptr<ActionMap> map) { return python::ref(py::cast(std::move(map))); }

// objectOf() casts the map to Python, which fails for a type pybind11 doesn't know yet, so the
// module is imported before a map is made.
std::shared_ptr<ActionMap> actionMap(std::vector<std::string> contexts, int prio = 0) {
  python::importModule("Components.ActionMap");
  return std::make_shared<ActionMap>(std::move(contexts), prio);
}

// Number 12 with name "News" gives "12 News"; a number of 0 or less leaves the bare name.
std::string rowText(const ChannelRow& row) {
  return row.number > 0 ? fmt::format("{} {}", row.number, row.name) : row.name;
}

bool isFolder(const eServiceReference& ref) { return (ref.flags & eServiceReference::isDirectory) != 0; }

python::Ref values(py::tuple t) { return python::ref(t); }

constexpr long kNumberZapWaitMs = 3000;
constexpr std::size_t kNumberZapDigits = 4;

}  // namespace

// ---- ServiceListBox ----------------------------------------------------------------------------

ServiceListBox::ServiceListBox(std::shared_ptr<ChannelList> list)
    : onSelectionChanged(python::Ref::steal(PyList_New(0))), list_(std::move(list)) {}

std::unique_ptr<eWidget> ServiceListBox::makeWidget() const { return std::make_unique<eListbox>(); }

// The list may have been moved before there was a widget, so a new widget takes its rows and
// cursor from the list here.
void ServiceListBox::postWidgetCreate(eWidget&) { refresh(); }

// Rebuilds all rows, each as one cell over the full width. Does nothing when there is no eListbox,
// so it may be called before the widget is made.
void ServiceListBox::refresh() {
  if (auto* box = as<eListbox>()) {
    const eSize cell{box->size().w, box->itemHeight()};
    std::vector<eListbox::Row> rows;
    for (const auto& row : list_->rows()) {
      eListbox::Cell c;
      c.rect = {{0, 0}, cell};
      c.text = rowText(row);
      c.font = box->font(0);
      rows.push_back({c});
    }
    box->setRows(std::move(rows));
    // After setRows, because the index counts in the new rows.
    box->moveSelectionTo(list_->index());
  }
}

void ServiceListBox::selectionChanged() {
  if (auto* box = as<eListbox>()) box->moveSelectionTo(list_->index());
  // Iterates over a copy, so a hook may add or remove hooks while they run. The copy fails if
  // Python has replaced the attribute with something that isn't iterable, and that error is thrown
  // on.
  auto hooks = py::reinterpret_steal<py::list>(PySequence_List(onSelectionChanged.get()));
  if (!hooks) throw py::error_already_set();
  for (auto fn : hooks) python::callLogged("onSelectionChanged", [&] { fn(); });
}

void ServiceListBox::moveUp() {
  list_->moveUp();
  selectionChanged();
}

void ServiceListBox::moveDown() {
  list_->moveDown();
  selectionChanged();
}

void ServiceListBox::moveToIndex(int index) {
  list_->moveToIndex(index);
  selectionChanged();
}

// The hooks run even when ref isn't found; the result tells the caller which case it was.
bool ServiceListBox::setCurrent(const eServiceReference& ref) {
  const bool found = list_->setCurrent(ref);
  selectionChanged();
  return found;
}

void ServiceListBox::setRoot(const eServiceReference& root) {
  list_->setRoot(root);
  // The rows go in before the hooks run, so a hook sees the new bouquet in the widget too.
  refresh();
  selectionChanged();
}

// ---- ChannelSelectionBase -------------------------------------------------------------------

ChannelSelectionBase::ChannelSelectionBase(Session& session, std::shared_ptr<ChannelList> list)
    : Screen(session), list_(std::move(list)) {
  setTitle(i18n::gettext("Channel selection"));
  python::importModule("Components.ServiceList");
  auto component = std::make_shared<ServiceListBox>(list_);
  add("list", component);
  setItem("ServiceEvent", python::ref(python::importModule("Components.Sources.ServiceEvent").attr("ServiceEvent")()));
  auto cursor = actionMap({"DirectionActions"});
  // The handlers hold a bare this, so the maps, kept as items of this screen, must not outlive it.
  // "actions" is left free for derived screens to set their own map.
  cursor->setAction("up", [this] { moveUp(); });
  cursor->setAction("down", [this] { moveDown(); });
  setItem("directionActions", objectOf(cursor));
  auto bouquets = actionMap({"ChannelSelectBaseActions"});
  bouquets->setAction("nextBouquet", [this] { nextBouquet(); });
  bouquets->setAction("prevBouquet", [this] { prevBouquet(); });
  bouquets->setAction("showFavourites", [this] { showFavourites(); });
  setItem("channelSelectBaseActions", objectOf(bouquets));
  auto colours = actionMap({"ColorActions"});
  colours->setAction("red", [this] { showAllServices(); });
  colours->setAction("blue", [this] { showFavourites(); });
  setItem("colorActions", objectOf(colours));
  // The colour keys' captions are buttons (skins name them with widget name=).
  py::object button = python::importModule("Components.Button").attr("Button");
  setItem("key_red", python::ref(button(i18n::gettext("All"))));
  setItem("key_green", python::ref(button("")));
  setItem("key_yellow", python::ref(button("")));
  setItem("key_blue", python::ref(button(i18n::gettext("Favourites"))));
  // No key has been pressed when the screen opens, so this gives the event source its first
  // service.
  python::object(onLayoutFinish).attr("append")(py::cpp_function([this] { selectionChanged(); }));
}

ServiceListBox& ChannelSelectionBase::serviceList() const { return python::object(item("list")).cast<ServiceListBox&>(); }

// Sends None for a folder or an invalid reference, which covers a list without a current entry.
// Runs after the list has moved, as it reads list_->current().
void ChannelSelectionBase::selectionChanged() {
  if (!hasItem("ServiceEvent")) return;
  const eServiceReference ref = list_->current();
  // The first event looked up may start the import of the guides, which a stop may interrupt.
  python::callLogged("ServiceEvent", [&] {
    python::object(item("ServiceEvent"))
        .attr("newService")(ref.valid() && !isFolder(ref) ? py::cast(ref) : py::object(py::none()));
  });
}

void ChannelSelectionBase::setRoot(const eServiceReference& root) {
  serviceList().setRoot(root);
  selectionChanged();
}

bool ChannelSelectionBase::setCurrentSelection(const eServiceReference& ref) {
  const bool found = serviceList().setCurrent(ref);
  selectionChanged();
  return found;
}

void ChannelSelectionBase::moveUp() {
  serviceList().moveUp();
  selectionChanged();
}

void ChannelSelectionBase::moveDown() {
  serviceList().moveDown();
  selectionChanged();
}

// Does nothing without bouquets. A root that isn't among them, such as the bouquet list itself,
// leads to the first one in either direction.
void ChannelSelectionBase::stepBouquet(int direction) {
  const auto all = list_->bouquets();
  if (all.empty()) return;
  auto it = std::find(all.begin(), all.end(), list_->root());
  std::size_t at = 0;
  if (it != all.end()) {
    const auto n = all.size();
    // A step back adds n - 1 so the unsigned sum can't go below zero. With three bouquets, back
    // from 0 is (0 + 3 + 2) % 3 = 2, and forward from 2 is (2 + 3 + 1) % 3 = 0.
    at = (static_cast<std::size_t>(it - all.begin()) + n + (direction > 0 ? 1 : n - 1)) % n;
  }
  setRoot(all[at]);
}

void ChannelSelectionBase::nextBouquet() { stepBouquet(+1); }
void ChannelSelectionBase::prevBouquet() { stepBouquet(-1); }

void ChannelSelectionBase::showFavourites() { setRoot(ChannelList::bouquetsRoot(list_->radio())); }

void ChannelSelectionBase::showAllServices() { setRoot(ChannelList::allServicesRoot(list_->radio())); }

// ---- ChannelSelection -----------------------------------------------------------------------

ChannelSelection::ChannelSelection(Session& session)
    : ChannelSelectionBase(session, std::make_shared<ChannelList>(ChannelList::radioModeKept())) {
  auto keys = actionMap({"OkCancelActions", "TvRadioActions"});
  keys->setAction("ok", [this] { channelSelected(); });
  keys->setAction("cancel", [this] { cancel(); });
  // TV and RADIO in the open list switch it as they do on the info bar.
  keys->setAction("keyTV", [this] { switchMode(false); });
  keys->setAction("keyRadio", [this] { switchMode(true); });
  setItem("actions", objectOf(keys));
}

void ChannelSelection::switchMode(bool radio) {
  channels().setMode(radio);
  if (channels().restoreLastService()) channels().zap();  // nothing more when it plays already
  // setMode and restoreLastService change the list behind the box, so its rows are stale until
  // this call.
  serviceList().refresh();
  selectionChanged();
}

// Returns the list's own result, which zapToNumber and zapStep compare with 0. The event source is
// updated whatever the result.
int ChannelSelection::zap() {
  const int result = channels().zap();
  selectionChanged();
  return result;
}

void ChannelSelection::channelSelected() {
  const eServiceReference ref = currentSelection();
  if (!ref.valid()) return;
  if (isFolder(ref)) {
    setRoot(ref);
    return;
  }
  // An entry that can't be played leaves the list open. Past this point the list closes whatever
  // zap() returns.
  if (!Navigation::playable(ref)) return;
  zap();
  close(values(py::tuple()));
}

void ChannelSelection::cancel() {
  // showPlaying moves the list directly, so the box is brought up to date before closing.
  if (channels().showPlaying()) serviceList().refresh();
  selectionChanged();
  close(values(py::tuple()));
}

// The lookup yields the service and its bouquet. Also returns false when the service exists but
// zap() gives a result other than 0.
bool ChannelSelection::zapToNumber(int number) {
  auto found = channels().serviceByNumber(number);
  if (!found) return false;
  // The bouquet is opened before the service is selected, since the cursor is looked up in the
  // list shown; an unchanged bouquet isn't reloaded.
  if (channels().root() != found->second) setRoot(found->second);
  setCurrentSelection(found->first);
  return zap() == 0;
}

// Steps from the service that plays, not from where the cursor was left, so showPlaying comes
// first. Returns false when there is nothing playable to step to or the zap gives a result other
// than 0; zap() also updates the event source.
bool ChannelSelection::zapStep(int direction) {
  if (channels().showPlaying()) serviceList().refresh();
  if (!channels().stepPlayable(direction)) return false;
  serviceList().refresh();
  return zap() == 0;
}

// ---- SimpleChannelSelection -----------------------------------------------------------------

SimpleChannelSelection::SimpleChannelSelection(Session& session, Options options)
    : ChannelSelectionBase(session, std::make_shared<ChannelList>(false)), returnBouquet_(options.returnBouquet) {
  // The caller's title replaces the skin's once the skin is applied.
  if (!options.title.empty()) {
    setTitle(options.title);
    python::object(onLayoutFinish).attr("append")(py::cpp_function([this, title = options.title] { setTitle(title); }));
  }
  auto& list = channels();
  // The first match decides the start: the caller's bouquet, the info bar's if asked for, then the
  // only bouquet if there is exactly one. Otherwise the list keeps its initial root.
  eServiceReference bouquet = options.setBouquet;
  if (!bouquet.valid() && options.currentBouquet) {
    if (auto* bar = InfoBar::instance(); bar && bar->channelSelection()) bouquet = bar->channelSelection()->channels().root();
  }
  if (!bouquet.valid()) {
    const auto all = list.bouquets();
    if (all.size() == 1) bouquet = all.front();
  }
  // The list is changed directly and needs no refresh, as postWidgetCreate fills the widget later.
  // The bouquet goes first so that setService is looked up in it.
  if (bouquet.valid()) list.setRoot(bouquet);
  if (options.setService.valid()) list.setCurrent(options.setService);
  auto keys = actionMap({"OkCancelActions"});
  keys->setAction("ok", [this] { channelSelected(); });
  keys->setAction("cancel", [this] { cancel(); });
  setItem("actions", objectOf(keys));
}

void SimpleChannelSelection::channelSelected() {
  const eServiceReference ref = currentSelection();
  // Markers are only headings in a bouquet, so OK on one does nothing.
  if (!ref.valid() || (ref.flags & eServiceReference::isMarker)) return;
  if (isFolder(ref)) {
    setRoot(ref);
    return;
  }
  // The caller gets (service, bouquet) or (service); cancel() passes an empty tuple, so the length
  // tells them apart.
  if (returnBouquet_) {
    close(values(py::make_tuple(ref, channels().root())));
  } else {
    close(values(py::make_tuple(ref)));
  }
}

void SimpleChannelSelection::cancel() { close(values(py::tuple())); }

// ---- NumberZap ------------------------------------------------------------------------------

NumberZap::NumberZap(Session& session, int number) : Screen(session), digits_(std::to_string(number)) {
  setTitle(i18n::gettext("Channel"));
  py::object label = python::importModule("Components.Label").attr("Label");
  setItem("channel", python::ref(label(i18n::gettext("Channel:"))));
  setItem("number", python::ref(label("")));
  setItem("servicename", python::ref(label("")));
  python::importModule("Components.ActionMap");
  auto digits = std::make_shared<NumberActionMap>(std::vector<std::string>{"NumberActions"});
  for (int d = 0; d <= 9; ++d) digits->setNumberAction(std::to_string(d), [this](int n) { keyNumber(n); });
  setItem("number_actions", objectOf(digits));
  auto keys = actionMap({"OkCancelActions"});
  keys->setAction("ok", [this] { keyOK(); });
  keys->setAction("cancel", [this] { quit(); });
  setItem("actions", objectOf(keys));
  timer_.callback().append([this] { keyOK(); });
  // Last, because it writes to the labels set above and starts the timer.
  update();
}

// digits_ starts from a number and only grows, so there is always something to parse. Leading
// zeros drop out: "05" gives 5.
int NumberZap::number() const { return std::stoi(digits_); }

// Shows the digits and the matching name, blank when no service has that number, and restarts the
// wait.
void NumberZap::update() {
  python::object(item("number")).cast<Label&>().setText(digits_);
  auto found = ChannelList(false).serviceByNumber(number());
  python::object(item("servicename")).cast<Label&>().setText(found ? ChannelList::nameOf(found->first) : "");
  timer_.start(kNumberZapWaitMs, true);
}

// From "12", a 3 gives "123" and a new wait; a 4 then gives "1234" and closes at once. Digits
// after that are ignored.
void NumberZap::keyNumber(int digit) {
  if (digits_.size() >= kNumberZapDigits) return;
  digits_ += static_cast<char>('0' + digit);
  if (digits_.size() >= kNumberZapDigits) {
    keyOK();
    return;
  }
  update();
}

void NumberZap::keyOK() {
  // Stopped before closing, so the timeout can't call keyOK() again on a closed screen.
  timer_.stop();
  close(values(py::make_tuple(number())));
}

void NumberZap::quit() {
  timer_.stop();
  close(values(py::tuple()));
}

}  // namespace e2
