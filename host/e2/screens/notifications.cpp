/*
 * Keeps a Python list of screens waiting to be shown and opens them from a timer on the main loop.
 * The add functions, addPopup included, end in addWithCallback, which appends a 5-tuple and starts
 * the timer. Each tick runs pump, which takes the front entry once the info bar is the executing
 * current dialog, and stops the timer when the list is empty. The list is shared with Python code,
 * so entries are read defensively and the list object is changed in place.
 */
#include "e2/screens/notifications.hpp"

#include <stdexcept>
#include <string>
#include <utility>

#include "e2/base/mainloop.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/infobar.hpp"
#include "e2/screens/messagebox.hpp"

namespace e2::notifications {

namespace py = pybind11;

namespace {
constexpr long kInterval = 100;
constexpr const char* kModule = "Tools.Notifications";

eTimer& timer() {
  // Lives as long as the process: the main loop may outlive any owner.
  static eTimer* t = [] {
    auto* timer = new eTimer();
    // Connected once, inside the static's initialiser, so repeated schedule() calls restart the
    // timer without adding a second pump per tick.
    timer->callback().append([] { pump(); });
    return timer;
  }();
  return *t;
}

// The bare slot, which is empty before first use and after release(); waiting() is the accessor
// that fills it.
python::Ref& list() {
  static python::Ref waiting;
  return waiting;
}

// An id of C++'s as Python holds it: a text, or None for none.
py::object idObject(std::string_view id) {
  if (id.empty()) return py::none();
  return py::str(std::string(id));
}

// The current dialog of the info bar's session, when the info bar runs.
py::object infoBarCurrent() {
  InfoBar* bar = InfoBar::instance();
  if (!bar) return py::none();
  return python::object(bar->session().currentDialog());
}
}  // namespace

const python::Ref& waiting() {
  if (!list()) list() = python::ref(py::list());
  return list();
}

void release() { list().reset(); }

// The order of the tuple is what pump and removePopup index by: 0 callback, 1 screen class, 2
// args, 3 kwargs, 4 id. Absent args and kwargs become an empty tuple and dict, so that pump can
// convert them.
void addWithCallback(const python::Ref& callback, const python::Ref& screenClass, const python::Ref& args,
                     const python::Ref& kwargs, const python::Ref& id) {
  py::object a = args ? python::object(args) : py::tuple();
  py::object kw = kwargs ? python::object(kwargs) : py::dict();
  python::object(waiting()).cast<py::list>().append(
      py::make_tuple(python::object(callback), python::object(screenClass), a, kw, python::object(id)));
  schedule();
}

void add(const python::Ref& screenClass, const python::Ref& args, const python::Ref& kwargs, CloseCallback done,
         std::string_view id) {
  py::object callback = py::none();
  if (done) {
    python::importModule(kModule);  // binds the class that holds the callback
    callback = py::cast(PendingClose{std::move(done)});
  }
  addWithCallback(python::ref(callback), screenClass, args, kwargs, python::ref(idObject(id)));
}

void addBoundClass(const std::type_info& type, const char* module, CloseCallback done) {
  python::importModule(module);  // binds the class
  // The lookup goes by C++ type and yields null until the binding module has registered the class,
  // hence the import before it.
  const auto* info = py::detail::get_type_info(type);
  if (info == nullptr) throw std::logic_error(std::string("a screen class not bound by ") + module);
  add(python::ref(py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(info->type))), {}, {},
      std::move(done));
}

void addPopup(std::string_view text, int type, int timeout, const python::Ref& id) {
  py::object key = python::object(id);
  // None equals None, so without this test a pop-up that has no id would drop the waiting entries
  // that have none either.
  if (!key.is_none()) removePopup(id);
  python::importModule("Screens.MessageBox");  // binds the class
  py::dict kw;
  kw["type"] = type;
  kw["timeout"] = timeout;
  kw["close_on_any_key"] = true;
  // The id travels twice: here, so that the open box can be recognised, and as the tuple's last
  // field, so that the waiting entry can.
  kw["msgBoxID"] = key;
  addWithCallback(python::ref(py::none()), python::ref(py::type::of<MessageBox>()),
                  python::ref(py::make_tuple(std::string(text))), python::ref(kw), id);
}

void addPopup(std::string_view text, int type, int timeout, std::string_view id) {
  addPopup(text, type, timeout, python::ref(idObject(id)));
}

void removePopup(const python::Ref& id) {
  py::object key = python::object(id);
  py::list all = python::object(waiting()).cast<py::list>();
  py::list kept;
  for (auto n : all) {
    // An entry another party put in that is no 5-tuple has no id.
    const bool hasId = py::isinstance<py::tuple>(n) && py::len(n) == 5;
    if (!hasId || !py::object(n[py::int_(4)]).equal(key)) kept.append(n);
  }
  // Assigning to the full slice keeps the same list object, which Python code may hold; a new list
  // would leave that code with a stale one.
  all[py::slice(0, static_cast<py::ssize_t>(py::len(all)), 1)] = kept;
  // A pop-up of that id on screen goes as well.
  py::object current = infoBarCurrent();
  if (!py::isinstance<MessageBox>(current)) return;
  auto& box = current.cast<MessageBox&>();
  if (box.msgBoxID() && python::object(box.msgBoxID()).equal(key)) box.close(python::ref(py::make_tuple(false)));
}

void removePopup(std::string_view id) { removePopup(python::ref(idObject(id))); }

void schedule() { timer().start(kInterval); }

// With entries waiting but another dialog in front, it returns with the timer still running, so
// the next tick tries again.
bool pump() {
  if (!python::running()) return false;
  bool opened = false;
  python::callLogged("showing a notification", [&] {
    py::list all = python::object(waiting()).cast<py::list>();
    if (py::len(all) == 0) {
      timer().stop();
      return;
    }
    InfoBar* bar = InfoBar::instance();
    if (!bar || !bar->execing()) return;
    Session& session = bar->session();
    const auto& current = session.currentDialog();
    if (!current || &python::object(current).cast<Screen&>() != bar) return;
    // Taken off the list before it is opened, so an entry whose opening fails is not tried again
    // at each tick.
    py::object n = all.attr("pop")(0);
    py::object callback = n[py::int_(0)];
    const python::Ref screen = python::ref(n[py::int_(1)]);
    const python::Ref args = python::ref(py::tuple(n[py::int_(2)]));
    const python::Ref kwargs = python::ref(py::dict(n[py::int_(3)]));
    opened = true;
    if (callback.is_none()) {
      session.open(screen, args, kwargs);
    } else if (py::isinstance<PendingClose>(callback)) {
      session.open(screen, args, kwargs, callback.cast<const PendingClose&>().done);
    } else {
      session.openWithCallback(python::ref(callback), screen, args, kwargs);
    }
  });
  return opened;
}

}  // namespace e2::notifications
