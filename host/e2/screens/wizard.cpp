/*
 * Drives a wizard as a small state machine over the steps read in the constructor. begin() enters
 * step 1, enter() passes over steps whose condition is false, shows the one it finds and runs its
 * entry codes, and ok() runs the leaving codes before advanceFrom() picks the next step. While an
 * async code is pending, waiting_ holds the keys back until afterAsyncCode() ends the wait. Step
 * codes, conditions and list methods all work on the screen's Python object, and their failures
 * are logged.
 */
#include "e2/screens/wizard.hpp"

#include <algorithm>

#include "e2/base/log.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/gui/session.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/render/converters.hpp"
#include "e2/render/sources.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

// Runs source, a step file's Python, with `self` as the only name of a fresh namespace; the
// value of an expression when `expression` (nothing when the source is no expression).
py::object runStepCode(const std::string& source, const std::string& file, const py::object& self, bool expression) {
  py::module_ builtins = py::module_::import("builtins");
  // Each run gets its own globals, so a name assigned by one code is not seen by the next; what
  // has to last must be set on self.
  py::dict scope;
  scope["__builtins__"] = builtins;
  scope["self"] = self;
  if (expression) {
    py::object code;
    try {
      code = builtins.attr("compile")(source, file, "eval");
    } catch (py::error_already_set& e) {
      // Compiling for eval takes expressions only, so a syntax error here means the source may be
      // statements, and exec below gets it. Other errors go to the caller.
      if (!e.matches(PyExc_SyntaxError)) throw;
      code = py::none();
    }
    if (!code.is_none()) return builtins.attr("eval")(code, scope);
  }
  builtins.attr("exec")(builtins.attr("compile")(source, file, "exec"), scope);
  // Ellipsis stands for "no value", because None is a proper result of an expression.
  return py::reinterpret_borrow<py::object>(Py_Ellipsis);
}

}  // namespace

Wizard::Wizard(Session& session, std::string stepFile, Options options)
    : Screen(session), stepFile_(std::move(stepFile)), options_(options) {
  python::importModule("Components.ActionMap");
  python::importModule("Components.Label");
  python::importModule("Components.Slider");
  python::importModule("Components.Sources.List");
  WizardSteps read = loadWizardSteps(stepFile_);
  if (!read.error.empty()) {
    // The error is only logged here; steps_ is then empty, which begin() checks.
    log::error("wizard: the step file {} gives no steps: {}", log::quote(stepFile_), log::quote(read.error));
  }
  steps_ = std::move(read.steps);

  text_ = add<Label>("text");
  if (options_.showSteps) stepLabel_ = add<Label>("step");
  // The lower bound of 1 keeps the slider's range from ending before it starts when there are no
  // steps.
  if (options_.showStepSlider) stepSlider_ = add<Slider>("stepslider", 1, std::max(1, numSteps()));
  list_ = render::add<render::ListSource>(*this, "list", python::Ref(), false, 25, python::Ref());
  if (options_.showConfig) {
    py::object configList = python::importModule("Components.ConfigList").attr("ConfigList");
    // Hidden: no step of the host's wizards edits settings in it.
    py::object config = configList(py::list(), python::object(session.pythonObject()));
    config.cast<GUIComponent&>().hide();
    setItem("config", python::ref(config));
  }
  add<Label>("backtext");
  add<Label>("nexttext");

  // The keys go through the Python object, so that a subclass's own methods count.
  auto actions = std::make_shared<ActionMap>(std::vector<std::string>{"WizardActions"}, -1);
  for (const char* name : {"ok", "back", "up", "down"}) {
    actions->setAction(name, whileAlive([this, name] {
      python::callLogged(std::string("wizard key ") + name, [&] { python::object(self()).attr(name)(); });
    }));
  }
  actions->setAction("left", [] {});
  actions->setAction("right", [] {});
  add("actions", actions);

  // While this constructor runs, a derived class is not built yet and a Python subclass may not
  // have finished its __init__, so the first step has to wait until later.
  py::list(python::object(onFirstExecBegin)).append(py::cpp_function(whileAlive([this] { begin(); })));
}

Wizard::~Wizard() = default;

python::Ref Wizard::self() const {
  // The reference policy makes no copy and gives Python no ownership. For a screen that Python
  // already knows, the cast returns that same object, which is how a subclass's methods are
  // reached.
  return python::ref(py::cast(const_cast<Wizard*>(this), py::return_value_policy::reference));
}

// The result is 1-based, which leaves 0 free for "not found". When two steps share an id, the
// first one wins.
int Wizard::getStepWithID(const std::string& id) const {
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    if (steps_[i].id == id) return static_cast<int>(i) + 1;
  }
  return 0;
}

// In gettext catalogues the empty message id holds the header entry, so an empty text must not be
// looked up.
std::string Wizard::translated(const std::string& text) const { return text.empty() ? text : i18n::gettext(text); }

void Wizard::begin() {
  if (begun_) return;
  begun_ = true;
  if (steps_.empty()) {
    log::error("wizard: {} has no step to show; it closes", log::quote(stepFile_));
    close(python::ref(py::tuple()));
    return;
  }
  enter(1, true);
}

bool Wizard::conditionHolds(int n) {
  const auto& condition = steps_[n - 1].condition;
  if (!condition) return true;
  bool holds = true;
  const bool ran = python::callLogged("wizard condition of step " + log::quote(steps_[n - 1].id), [&] {
    py::object self = python::object(this->self());
    py::object value = runStepCode(*condition, stepFile_, self, true);
    // A condition written as statements has no value and gives its answer in self.condition, where
    // a missing attribute counts as true. The attribute outlives the step, so such a condition
    // should set it each time, or an earlier step's answer is read.
    if (value.ptr() == Py_Ellipsis) value = py::getattr(self, "condition", py::bool_(true));
    holds = python::truthy(value);
  });
  return ran ? holds : true;  // a condition that fails shows the step
}

// A nextstep that names no known id falls back to file order. In a file of 5 steps without
// nextstep, step 4 leads to 5 and step 5 to 0.
int Wizard::nextOf(int n) const {
  const WizardStep& step = steps_[n - 1];
  if (!step.nextStep.empty()) {
    if (int target = getStepWithID(step.nextStep)) return target;
    log::warning("wizard: step {} names the next step {}, which {} does not have", log::quote(step.id),
                 log::quote(step.nextStep), log::quote(stepFile_));
  }
  return n < numSteps() ? n + 1 : 0;
}

void Wizard::enter(int n, bool forward) {
  if (forward) {
    int passed = 0;
    while (n != 0 && !conditionHolds(n)) {
      // A nextstep may point backwards, so steps with false conditions can form a loop. With 3
      // steps, the fourth false condition in a row ends the walk and the wizard completes.
      if (++passed > numSteps()) {
        log::warning("wizard: the conditions of {} pass over every step", log::quote(stepFile_));
        n = 0;
        break;
      }
      n = nextOf(n);
    }
  }
  if (n == 0) {
    complete();
    return;
  }
  // The mark is set before the codes run, since they may read currStep or move it. For the same
  // reason waitStep_ below takes n and not currStep.
  currStep = n;
  refresh();
  if (runCodes(n, false)) {
    waiting_ = Waiting::Entry;
    waitStep_ = n;
  }
}

void Wizard::refresh() {
  if (currStep < 1 || currStep > numSteps()) return;
  const WizardStep& step = steps_[currStep - 1];
  text_->setText(translated(step.text));
  if (stepLabel_) {
    stepLabel_->setText(i18n::gettext("Step") + " " + std::to_string(currStep) + "/" + std::to_string(numSteps()));
  }
  if (stepSlider_) stepSlider_->setValue(currStep);
  fillList(currStep);
}

// Rebuilds the rows and puts the selection back on the first one. A fixed list fills targets_ and
// leaves dynamicValues_ null, a dynamic list does the reverse; ok() and advanceFrom() tell the two
// apart by this.
void Wizard::fillList(int n) {
  const WizardStep& step = steps_[n - 1];
  captions_.clear();
  targets_.clear();
  dynamicValues_ = python::Ref();
  listIndex_ = 0;
  py::list rows;
  if (step.hasList && !step.listSource.empty()) {
    py::list values;
    python::callLogged("wizard list " + log::quote(step.listSource), [&] {
      py::object items = python::object(self()).attr(step.listSource.c_str())();
      for (auto item : items) {
        if (captions_.size() == kWizardListEntriesMax) {
          log::warning("wizard: the list {} has more rows than are shown", log::quote(step.listSource));
          break;
        }
        const bool pair = py::isinstance<py::tuple>(item) || py::isinstance<py::list>(item);
        const py::object caption = pair ? py::object(item[py::int_(0)]) : py::reinterpret_borrow<py::object>(item);
        // An item ("Yes", 1) gives the caption Yes and the value 1; a bare item serves as both.
        // The value goes in before the caption, so a caption that fails never leaves a shown row
        // without its value.
        values.append(pair && py::len(item) > 1 ? py::object(item[py::int_(1)]) : caption);
        captions_.push_back(python::text(caption));
      }
    });
    dynamicValues_ = python::ref(values);
  } else if (step.hasList) {
    for (const auto& entry : step.list) {
      captions_.push_back(translated(entry.caption));
      targets_.push_back(entry.step);
    }
  }
  for (std::size_t i = 0; i < captions_.size(); ++i) rows.append(py::make_tuple(captions_[i], py::int_(i)));
  list_->setList(python::ref(rows));
  if (!captions_.empty()) list_->setIndex(0);
}

bool Wizard::runCodes(int n, bool after) {
  // A copy: the code may change the wizard, its steps included.
  const std::vector<WizardCode> codes = steps_[n - 1].code;
  for (const auto& code : codes) {
    if (code.after != after) continue;
    const bool ran = python::callLogged("wizard code of step " + log::quote(steps_[n - 1].id), [&] {
      runStepCode(code.source, stepFile_, python::object(self()), false);
    });
    if (completed_) return false;
    // An async code ends the loop, and the codes after it are not taken up again after the wait,
    // so it belongs last in its position.
    if (ran && code.async) return true;
  }
  return false;
}

void Wizard::ok() {
  if (!begun_ || completed_ || waiting()) return;
  // The step is fixed before any Python runs. A currStep set by the evaluation method or by a code
  // that is not async therefore does not change where OK leads.
  const int n = currStep;
  if (n < 1 || n > numSteps()) return;
  const WizardStep& step = steps_[n - 1];
  // The evaluation method gets the chosen row's value before the leaving codes run, so they can
  // use what it stored on self.
  if (!step.listEvaluation.empty() && dynamicValues_ && listIndex_ < static_cast<int>(captions_.size())) {
    const std::string method = step.listEvaluation;
    py::object value = py::list(python::object(dynamicValues_))[py::int_(listIndex_)];
    python::callLogged("wizard list choice " + log::quote(method),
                       [&] { python::object(self()).attr(method.c_str())(value); });
  }
  if (runCodes(n, true)) {
    waiting_ = Waiting::Leaving;
    waitStep_ = n;
    return;
  }
  advanceFrom(n);
}

void Wizard::advanceFrom(int n) {
  // The leaving codes may themselves have completed the wizard.
  if (completed_) return;
  int target = 0;
  if (listIndex_ < static_cast<int>(targets_.size()) && !targets_[listIndex_].empty()) {
    target = getStepWithID(targets_[listIndex_]);
    if (target == 0) {
      log::warning("wizard: a list entry of step {} names the step {}, which {} does not have",
                   log::quote(steps_[n - 1].id), log::quote(targets_[listIndex_]), log::quote(stepFile_));
    }
  }
  if (target == 0) target = nextOf(n);
  // Only the step left is remembered, not those passed over: if OK on step 2 skips step 3 and
  // shows step 4, BACK from 4 returns to 2.
  if (target != 0) history_.push_back(n);
  enter(target, true);
}

void Wizard::back() {
  if (!begun_ || completed_ || waiting() || history_.empty()) return;
  const int previous = history_.back();
  history_.pop_back();
  // The step being left is not put on the history, so repeated BACK keeps walking towards the
  // start.
  enter(previous, false);
}

void Wizard::up() {
  if (waiting() || listIndex_ <= 0) return;
  list_->setIndex(--listIndex_);
}

void Wizard::down() {
  if (waiting() || listIndex_ + 1 >= static_cast<int>(captions_.size())) return;
  list_->setIndex(++listIndex_);
}

void Wizard::afterAsyncCode() {
  if (!begun_ || completed_) return;
  const Waiting was = waiting_;
  // Outside a wait no step was remembered, so the current one counts and the call ends in a plain
  // refresh().
  const int from = was == Waiting::None ? currStep : waitStep_;
  // Cleared before going on, because entering the next step may start a new wait that must not be
  // wiped out.
  waiting_ = Waiting::None;
  // Python code can set currStep to any number, so it is checked before it is used as an index.
  if (currStep < 1 || currStep > numSteps()) {
    log::warning("wizard: {} goes on from step {}, which it does not have; it completes", log::quote(stepFile_),
                 currStep);
    complete();
    return;
  }
  if (was == Waiting::None || currStep != from) {
    if (currStep != from) {
      // If an async code of step 2 sets currStep to 4, step 2 goes on the history and step 4 is
      // entered with its condition checked.
      history_.push_back(from);
      enter(currStep, true);
    } else {
      refresh();
    }
    return;
  }
  if (was == Waiting::Leaving) {
    advanceFrom(currStep);
  } else {
    refresh();
  }
}

void Wizard::complete() {
  if (completed_) return;
  // Set before markDone runs, so that a markDone that calls ok() or afterAsyncCode() does not
  // complete the wizard twice.
  completed_ = true;
  python::callLogged("wizard markDone", [&] { python::object(self()).attr("markDone")(); });
  close(python::ref(py::tuple()));
}

WizardLanguage::WizardLanguage(Session& session, std::string stepFile, Options options)
    : Wizard(session, std::move(stepFile), options) {
  language_ = add<Label>("languagetext", i18n::gettext("Language") + ": " + i18n::language());
}

WizardLanguage::~WizardLanguage() = default;

void Wizard::applySkin() {
  // Wizard does not derive from ShowRemoteControl; the cast looks at the whole object and finds
  // the mix-in if a C++ subclass has it. The items must exist before the skin is applied, or it
  // has nothing to place.
  if (dynamic_cast<ShowRemoteControl*>(this)) ShowRemoteControl::addRemoteControlItems(*this);
  Screen::applySkin();
}

void ShowRemoteControl::addRemoteControlItems(Screen& screen) {
  python::importModule("Components.Pixmap");
  auto picture = [&](const std::string& name, bool shown) {
    if (screen.hasItem(name)) return;
    auto pixmap = screen.add<Pixmap>(name);
    if (!shown) pixmap->hide();
  };
  picture("rc", true);
  for (const char* arrow : {"arrowup", "arrowup2", "arrowdown", "arrowdown2"}) picture(arrow, false);
  for (const char* row : {"indicatorU", "indicatorL"}) {
    for (int i = 0; i < 16; ++i) picture(row + std::to_string(i), false);
  }
}

void ShowRemoteControl::selectKey(const std::string& key) {
  // Keeps the keys in the order they were first selected, each once.
  if (std::find(selectedKeys_.begin(), selectedKeys_.end(), key) == selectedKeys_.end()) selectedKeys_.push_back(key);
}

}  // namespace e2
