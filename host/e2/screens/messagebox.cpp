/*
 * Shows a text with the picture of its kind and a list of answers, and closes with one value. Keys
 * and the countdown lead to ok, cancel or timeoutAnswer, which end in answer; there answered_
 * keeps a second value from following the first. Moving the selection ends the countdown, since
 * the user is then choosing. The rows live in a ListChoice, and selectedChoice repeats the text of
 * the selected one for the skin.
 */
#include "e2/screens/messagebox.hpp"

#include "e2/gui/actions.hpp"
#include <algorithm>

#include "e2/gui/component.hpp"
#include "e2/gui/skin.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

std::string typeTitle(int type) {
  switch (type) {
    case MessageBox::TYPE_YESNO: return i18n::gettext("Question");
    case MessageBox::TYPE_WARNING: return i18n::gettext("Warning");
    case MessageBox::TYPE_ERROR: return i18n::gettext("Error");
    default: return i18n::gettext("Information");
  }
}
}  // namespace

MessageBox::MessageBox(Session& session, std::string text, Options options)
    : Screen(session), options_(std::move(options)) {
  python::importModule("Components.ActionMap");
  python::importModule("Components.Label");
  python::importModule("Components.Pixmap");
  add<Label>("text", text);
  add<Pixmap>("ErrorPixmap");
  add<Pixmap>("QuestionPixmap");
  add<Pixmap>("InfoPixmap");
  add<Pixmap>("WarningPixmap");
  // What receivers' skins place besides: the kind's picture in one widget, texts around the
  // question (empty: the box has none of them), and the label whose font a skin sizes rows by.
  add<Pixmap>("icon");
  for (const char* name : {"footnote", "introduction", "description", "autoresize"}) add<Label>(name);
  // A warning shows the error's picture unless the skin has a picture for warnings.
  const int icon = typeIcon();
  const bool warning = icon == TYPE_WARNING;
  const char* visible = icon == TYPE_YESNO  ? "QuestionPixmap"
                        : icon == TYPE_INFO ? "InfoPixmap"
                                            : "ErrorPixmap";
  // For a warning, both the error's and the warning's picture stay shown here; one of them is
  // hidden once the layout is done.
  for (const char* name : {"ErrorPixmap", "QuestionPixmap", "InfoPixmap", "WarningPixmap"}) {
    if (std::string(name) != visible && !(warning && std::string(name) == "WarningPixmap")) {
      python::object(item(name)).cast<GUIComponent&>().hide();
    }
  }
  if (warning) {
    // Whether the skin has a warning picture shows in whether its widget was made, which is known
    // when the layout has finished. With a widget the error's picture goes, without one the
    // warning's.
    py::list(python::object(onLayoutFinish)).append(py::cpp_function([this] {
      auto& own = python::object(item("WarningPixmap")).cast<GUIComponent&>();
      python::object(item(own.instance() ? "ErrorPixmap" : "WarningPixmap")).cast<GUIComponent&>().hide();
    }));
  }

  // The answers: the caller's, Yes / No for a question, none for a notice.
  py::list rows;
  if (options_.list && py::len(python::object(options_.list)) > 0) {
    // The rows are copied into a list of the box's own, so a caller that changes its list later
    // does not change the answers.
    for (auto row : python::object(options_.list)) rows.append(row);
  } else if (options_.type == TYPE_YESNO) {
    rows.append(py::make_tuple(i18n::gettext("Yes"), true));
    rows.append(py::make_tuple(i18n::gettext("No"), false));
  }
  choices_.attach(*this, python::ref(rows));
  // Row 1 is "No", so a question starts there unless the caller wants Yes as the default.
  if (!options_.list && options_.type == TYPE_YESNO && !options_.defaultYes) choices_.moveTo(1);
  python::importModule("Components.Sources.StaticText");
  auto selected = py::module_::import("Components.Sources.StaticText").attr("StaticText")("");
  setItem("selectedChoice", python::ref(selected));
  showSelected();

  baseTitle_ = options_.title ? *options_.title : typeTitle(options_.type);
  if (options_.enableInput) {
    auto actions = std::make_shared<ActionMap>(std::vector<std::string>{"MsgBoxActions"}, -1);
    // Wraps a key's method so that, with closeOnAnyKey, the key closes the box with True instead,
    // even the cancel key.
    auto anyKey = [this](void (MessageBox::*fn)()) {
      return [this, fn] {
        if (options_.closeOnAnyKey) {
          answer(python::ref(py::bool_(true)));
        } else {
          (this->*fn)();
        }
      };
    };
    actions->setAction("ok", anyKey(&MessageBox::ok));
    actions->setAction("cancel", anyKey(&MessageBox::cancel));
    actions->setAction("up", anyKey(&MessageBox::up));
    actions->setAction("down", anyKey(&MessageBox::down));
    actions->setAction("left", anyKey(&MessageBox::up));
    actions->setAction("right", anyKey(&MessageBox::down));
    // A notice closed by any key takes every key, digits, MENU and POWER included, as a
    // receiver's does, whatever the key maps give them.
    if (options_.closeOnAnyKey) actions->setAnyKey([this] { answer(python::ref(py::bool_(true))); });
    add("actions", actions);
  }
  if (options_.timeout > 0) {
    secondsLeft_ = options_.timeout;
    timer_ = std::make_unique<eTimer>();
    timer_->callback().append([this] { tick(); });
    timer_->start(1000);
  }
  // Comes after the timer's start, because the title shows the seconds just while the timer runs:
  // a question with 10 seconds starts as "Question (10)".
  showTitle();
}

MessageBox::~MessageBox() = default;

std::vector<std::string> MessageBox::skinNameList() const {
  if (options_.simple) return {"MessageBoxSimple", "MessageBox"};
  return {"MessageBox"};
}

// The width of the widest answer in the list's own font, for sizing the box. It is 0 until the
// skin has made the list's widget.
int MessageBox::listWidth() const {
  const eListbox* box = choices_.listbox();
  if (!box) return 0;
  int widest = 0;
  for (const auto& text : choices_.texts()) widest = std::max(widest, skin::textSize(text, box->font(0), 0, false).w);
  return widest;
}

void MessageBox::showTitle() {
  setTitle(timerRunning() ? baseTitle_ + " (" + std::to_string(secondsLeft_) + ")" : baseTitle_);
}

void MessageBox::setBoxTitle(std::string title) {
  baseTitle_ = std::move(title);
  showTitle();
}

// With a timeout of 3 the title counts 3, 2, 1, and the third tick stops the timer and answers.
void MessageBox::tick() {
  if (--secondsLeft_ > 0) {
    showTitle();
    return;
  }
  stopTimer();
  timeoutAnswer();
}

// The title is shown again after the stop so that the seconds vanish from it.
void MessageBox::stopTimer() {
  if (!timer_ || !timer_->isActive()) return;
  timer_->stop();
  showTitle();
}

// The caller's default comes first, where None counts as no default; then the selected row of the
// caller's list. Otherwise a question gives its default answer and a notice gives True.
void MessageBox::timeoutAnswer() {
  if (options_.timeoutDefault && !python::object(options_.timeoutDefault).is_none()) {
    answer(options_.timeoutDefault);
  } else if (options_.list && py::len(python::object(options_.list)) > 0) {
    ok();
  } else {
    answer(python::ref(py::bool_(options_.type != TYPE_YESNO || options_.defaultYes)));
  }
}

void MessageBox::ok() {
  if (choices_.size() == 0) {
    answer(python::ref(py::bool_(true)));
    return;
  }
  py::object row = python::object(choices_.current());
  // The row ("Yes", True) answers True; a plain text, or a tuple of one element, answers with
  // itself.
  answer(python::ref(py::isinstance<py::tuple>(row) && py::len(row) > 1 ? py::object(row[py::int_(1)]) : row));
}

void MessageBox::cancel() { answer(python::ref(py::bool_(false))); }

void MessageBox::up() {
  stopTimer();
  choices_.up();
  showSelected();
}

void MessageBox::down() {
  stopTimer();
  choices_.down();
  showSelected();
}

void MessageBox::showSelected() {
  if (choices_.size() == 0 || !hasItem("selectedChoice")) return;
  py::object row = python::object(choices_.current());
  python::object(item("selectedChoice")).attr("setText")(py::str(py::isinstance<py::tuple>(row) ? row[py::int_(0)] : row));
}

void MessageBox::answer(python::Ref value) {
  if (answered_) return;
  // Set before close, so that a key or a timeout arriving while the box closes cannot answer
  // again.
  answered_ = true;
  if (timer_) timer_->stop();
  close(python::ref(py::make_tuple(python::object(value))));
  if (!execing()) return;
  // A later key can then answer after all; the countdown stays stopped.
  answered_ = false;  // the session refused: not the current dialog
}

void MessageBox::doClose() {
  // Also covers a box closed by something other than an answer, whose timer would otherwise go on
  // ticking.
  if (timer_) timer_->stop();
  Screen::doClose();
  choices_.release();
}

}  // namespace e2
