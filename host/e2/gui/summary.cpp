/*
 * Keeps a stack of summary screens per session, and beside it a table of facts about single
 * screens, both keyed by address. Entering a dialog hides the current summary, pushes it and
 * builds the next through Python; leaving closes the current one and shows the one beneath.
 * Because the keys are addresses, end() and forgetScreen() have to drop an entry before its object
 * dies, or a new object at that address would inherit it.
 */
#include "e2/gui/summary.hpp"

#include <memory>
#include <unordered_map>

#include "e2/gui/render.hpp"
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

// Both tables live as long as the process: screens may go after static objects have.
std::unordered_map<const Session*, std::unique_ptr<FrontDisplay>>& displays() {
  static auto* all = new std::unordered_map<const Session*, std::unique_ptr<FrontDisplay>>();
  return *all;
}

// An entry appears on the first write of either field; a screen without one reads as having no
// parent and not being on the front display.
struct ScreenLinks {
  python::Ref parent;
  bool front = false;
};
std::unordered_map<const Screen*, ScreenLinks>& links() {
  static auto* all = new std::unordered_map<const Screen*, ScreenLinks>();
  return *all;
}

}  // namespace

// ---- FrontDisplay -----------------------------------------------------------------------------

FrontDisplay& FrontDisplay::of(const Session& session) {
  auto& made = displays()[&session];
  if (!made) made = std::make_unique<FrontDisplay>();
  return *made;
}

void FrontDisplay::end(const Session& session) {
  auto it = displays().find(&session);
  if (it == displays().end()) return;
  // The display leaves the table before it closes, so a lookup set off by a doClose() cannot meet
  // it half closed.
  std::unique_ptr<FrontDisplay> display = std::move(it->second);
  displays().erase(it);
  display->close();
}

void FrontDisplay::enter(Session& session, const python::Ref& dialog) {
  if (summary_) screenOf(summary_).hide();
  // Pushed even when empty, so that leave() can pop one entry per enter(). If dialog B gets no
  // summary above A's, below_ ends with A's, and leaving B shows it again.
  below_.push_back(std::move(summary_));
  summary_.reset();
  python::callLogged("the front display's screen", [&] {
    py::object parent = python::object(dialog);
    py::object cls = parent.attr("createSummary")();
    if (cls.is_none()) {
      python::importModule(SimpleSummary::kPythonModule);  // binds the class
      cls = py::type::of<SimpleSummary>();
    }
    py::object made = cls(python::object(session.pythonObject()), parent);
    if (!py::isinstance<Screen>(made)) throw py::type_error("a summary screen class must derive from Screen");
    auto& screen = made.cast<Screen&>();
    // SimpleSummary's constructor has already set the parent; this covers classes that did not.
    if (!screenParent(screen)) setScreenParent(screen, dialog);
    links()[&screen].front = true;
    // Stored before applySkin() and show(), so if either throws, leave() still finds the screen
    // and closes it.
    summary_ = python::ref(made);
    screen.applySkin();
    screen.show();
  });
}

void FrontDisplay::leave() {
  if (summary_) {
    python::Ref gone = std::move(summary_);
    summary_.reset();
    python::callLogged("closing the front display's screen", [&] { screenOf(gone).doClose(); });
  }
  if (below_.empty()) return;
  summary_ = std::move(below_.back());
  below_.pop_back();
  if (summary_) screenOf(summary_).show();
}

// Collects the screens from the top down and empties the members before the first doClose(). Each
// close is logged separately, so one failure does not keep the rest open.
void FrontDisplay::close() {
  std::vector<python::Ref> all;
  if (summary_) all.push_back(std::move(summary_));
  for (auto it = below_.rbegin(); it != below_.rend(); ++it) {
    if (*it) all.push_back(std::move(*it));
  }
  summary_.reset();
  below_.clear();
  for (auto& s : all) python::callLogged("closing the front display's screen", [&] { screenOf(s).doClose(); });
}

// ---- Screen links -----------------------------------------------------------------------------

void setScreenParent(const Screen& screen, python::Ref parent) {
  // Clearing the parent of an unknown screen must not create an entry for it.
  if (!parent && !links().contains(&screen)) return;
  links()[&screen].parent = std::move(parent);
}

python::Ref screenParent(const Screen& screen) {
  auto it = links().find(&screen);
  return it == links().end() ? python::Ref() : it->second.parent;
}

bool onFrontDisplay(const Screen& screen) {
  auto it = links().find(&screen);
  return it != links().end() && it->second.front;
}

void forgetScreen(const Screen& screen) {
  auto it = links().find(&screen);
  if (it == links().end()) return;
  ScreenLinks gone = std::move(it->second);  // released after the entry is out of the table
  links().erase(it);
}

// ---- SimpleSummary ----------------------------------------------------------------------------

SimpleSummary::SimpleSummary(Session& session, python::Ref parent) : Screen(session) {
  if (parent) {
    py::object p = python::object(parent);
    if (py::isinstance<Screen>(p)) {
      for (const auto& name : askedSkinNames(p.cast<Screen&>())) names_.push_back(name + "_summary");
    }
    setScreenParent(*this, std::move(parent));
  }
  // Last, as the fallback: a dialog asking for "A" and "B" yields "A_summary", "B_summary",
  // "SimpleSummary".
  names_.emplace_back("SimpleSummary");
}

std::string renderFrontDisplay(const Session& session) {
  std::string out = "front display:\n";
  // Uses find() rather than of(), so drawing never creates a display.
  auto it = displays().find(&session);
  if (it != displays().end() && it->second->summary()) {
    const Screen& s = screenOf(it->second->summary());
    if (s.shown()) return out + renderScreen(s);
  }
  return out + "(nothing shown)\n";
}

}  // namespace e2
