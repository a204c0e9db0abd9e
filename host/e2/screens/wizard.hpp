#pragma once
// The wizard: a screen that walks through the steps of a step file (wizardsteps.hpp). Each step
// shows its text ("text"), its list ("list", a list source), and with showSteps / showStepSlider
// its number ("step": "Step 2/5") and a slider over the steps ("stepslider").
//
// Entering a step: a step whose condition is false is passed over (forward: to its next step;
// none left: the wizard completes), else it becomes currStep, shows, and its codes of the
// entry run. An async code makes the wizard wait at the step: keys do nothing until
// afterAsyncCode(), which goes on from currStep as the code left it (the same step: it stays,
// shown again; another step: that step is entered). A code that fails is logged and the wizard
// does not wait for it.
//
// OK: the codes of the leaving (pos="after") run, then the wizard goes to the chosen list
// entry's step, else the step's next step, else the following step of the file; past the last
// step the wizard completes: markDone(), then it closes. BACK goes to the step shown before
// (its codes run again); on the first step it does nothing. Up and down move in the list.
//
// The first step is entered at the first exec, so that its code may open screens. A step file
// that cannot be read gives a wizard that closes at once without completing.
//
// What receivers' wizard skins name besides: "config" (a configuration list, empty unless a
// subclass fills it; with showConfig), "backtext" and "nexttext" (labels beside the keys that go
// back and on, empty unless a subclass sets them).
//
// Python subclasses set xmlfile before the base's __init__; the keys and the completion go
// through the Python object (ok, back, up, down, markDone), so a subclass's own count. A C++
// subclass hands the step file to the constructor.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2/gui/screen.hpp"
#include "e2/python/ref.hpp"
#include "e2/screens/wizardsteps.hpp"

namespace e2 {

class Label;
class Slider;
namespace render {
class ListSource;
}

class Wizard : public Screen {
 public:
  static constexpr const char* kPythonModule = "Screens.Wizard";

  struct Options {
    bool showSteps = true;
    bool showStepSlider = true;
    bool showList = true;
    bool showConfig = true;
  };

  // stepFile: a real path (resolveFilename gives one).
  Wizard(Session& session, std::string stepFile, Options options);
  ~Wizard() override;

  const std::string& stepFile() const { return stepFile_; }
  const std::vector<WizardStep>& steps() const { return steps_; }
  int numSteps() const { return static_cast<int>(steps_.size()); }
  // The current step, 1 for the file's first (0 before the first exec). Setting it only moves
  // the mark: afterAsyncCode() goes on from it.
  int currStep = 0;
  // The number of the step with that id; 0 when there is none.
  int getStepWithID(const std::string& id) const;
  bool waiting() const { return waiting_ != Waiting::None; }
  bool completed() const { return completed_; }
  // The list's selection, and its captions as shown.
  int listIndex() const { return listIndex_; }
  const std::vector<std::string>& listCaptions() const { return captions_; }
  const Label& text() const { return *text_; }

  // The keys.
  void ok();
  void back();
  void up();
  void down();
  // An async code is done: go on from currStep.
  void afterAsyncCode();

  // A C++ wizard that is also a ShowRemoteControl gets the remote control's items here.
  void applySkin() override;

 protected:
  // A step's text as shown: translated through the host's catalogues.
  virtual std::string translated(const std::string& text) const;
  // Shows the current step again (its text and list), running no code.
  void refresh();

 private:
  enum class Waiting { None, Entry, Leaving };
  void begin();
  // Enters step n (1-based) going forward (conditions checked) or back (no check); pushes the
  // step left on the history when `from` is given.
  void enter(int n, bool forward);
  // The step OK leads to from step n: 0 when the wizard completes.
  int nextOf(int n) const;
  void advanceFrom(int n);
  // Runs the codes of step n of one position; true when an async one now waits.
  bool runCodes(int n, bool after);
  bool conditionHolds(int n);
  void fillList(int n);
  void complete();
  // The Python object of this screen (what code sees as self).
  python::Ref self() const;

  std::string stepFile_;
  Options options_;
  std::vector<WizardStep> steps_;
  std::vector<int> history_;
  Waiting waiting_ = Waiting::None;
  int waitStep_ = 0;
  bool completed_ = false;
  bool begun_ = false;
  std::vector<std::string> captions_;
  std::vector<std::string> targets_;  // per row of a fixed list: the step id it leads to
  python::Ref dynamicValues_;         // per row of a dynamic list: the value (a Python list)
  int listIndex_ = 0;
  std::shared_ptr<Label> text_;
  std::shared_ptr<Label> stepLabel_;
  std::shared_ptr<Slider> stepSlider_;
  std::shared_ptr<render::ListSource> list_;
};

// The wizard with the box's language shown ("languagetext") beside its steps.
class WizardLanguage : public Wizard {
 public:
  static constexpr const char* kPythonModule = "Screens.Wizard";
  WizardLanguage(Session& session, std::string stepFile, Options options);
  ~WizardLanguage() override;

 private:
  std::shared_ptr<Label> language_;
};

// Screens.HelpMenu's ShowRemoteControl: a mix-in of screens that point at keys of a pictured
// remote control. It keeps which keys are pointed at and whether the remote shows; the host
// draws no picture. Its screen has the items skins place for it: the picture "rc", the arrows
// "arrowup", "arrowup2", "arrowdown", "arrowdown2" and the key marks "indicatorU0".."15" and
// "indicatorL0".."15" (pictures; the arrows and marks hidden, as nothing is pointed at).
class ShowRemoteControl {
 public:
  static constexpr const char* kPythonModule = "Screens.HelpMenu";
  ShowRemoteControl() = default;
  virtual ~ShowRemoteControl() = default;

  // Adds the items above to the screen (those it has already stay).
  static void addRemoteControlItems(Screen& screen);

  void showRc() { rcShown_ = true; }
  void hideRc() { rcShown_ = false; }
  bool rcShown() const { return rcShown_; }
  void selectKey(const std::string& key);
  void clearSelectedKeys() { selectedKeys_.clear(); }
  const std::vector<std::string>& selectedKeys() const { return selectedKeys_; }

 private:
  bool rcShown_ = true;
  std::vector<std::string> selectedKeys_;
};

}  // namespace e2
