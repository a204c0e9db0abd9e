#pragma once
// The message box: a text with a question (Yes / No, or the caller's own answers) or a notice,
// answered by OK, cancelled by BACK, or answered by its default once its time-out runs out.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2/base/mainloop.hpp"
#include "e2/gui/screen.hpp"
#include "e2/screens/listchoice.hpp"

namespace e2 {

class MessageBox : public Screen {
 public:
  static constexpr const char* kPythonModule = "Screens.MessageBox";
  enum Type { TYPE_YESNO = 0, TYPE_INFO = 1, TYPE_WARNING = 2, TYPE_ERROR = 3 };

  struct Options {
    int type = TYPE_YESNO;
    int timeout = -1;  // seconds; <= 0: none
    bool closeOnAnyKey = false;
    bool defaultYes = true;
    bool enableInput = true;
    bool simple = false;  // drawn with a skin's plain box (MessageBoxSimple) where it has one
    std::optional<int> typeIcon;  // the kind whose picture shows (a TYPE_*); none: the box's type
    python::Ref list;            // (text, value) answers instead of Yes / No; empty: none given
    python::Ref timeoutDefault;  // what the time-out answers; empty: the box's default
    std::optional<std::string> title;
    python::Ref msgBoxID;
  };

  MessageBox(Session& session, std::string text, Options options);
  ~MessageBox() override;

  int type() const { return options_.type; }
  // The kind whose picture the box shows (a TYPE_*): the one it was given, else its type. Skins'
  // applets read it (self.typeIcon) to lay the box out.
  int typeIcon() const { return options_.typeIcon.value_or(options_.type); }
  // The skin screens it is drawn with, the first a skin has: a skin's plain box when it was asked
  // for one, then the message box's own. Python's skinName starts as this list, so a subclass
  // draws with the message box's skin and may put names of its own before it.
  std::vector<std::string> skinNameList() const;
  const python::Ref& msgBoxID() const { return options_.msgBoxID; }
  int secondsLeft() const { return secondsLeft_; }
  bool timerRunning() const { return timer_ && timer_->isActive(); }
  // The answers as given (a Python list of rows; empty for a notice): a skin's applet sizes the
  // box by them (self.list).
  const python::Ref& answers() const { return choices_.rows(); }
  // The width of the widest answer in the list's font (getListWidth()); 0 before the skin made the list.
  int listWidth() const;

  // OK: the selected answer (True for a notice); cancel: False.
  void ok();
  void cancel();
  void up();
  void down();
  // The time-out's answer: timeout_default, else the default answer of the box.
  void timeoutAnswer();
  // A title set on the open box stays, the count-down shown after it.
  void setBoxTitle(std::string title);
  void stopTimer();
  void doClose() override;

 private:
  void answer(python::Ref value);
  void tick();
  void showTitle();
  void showSelected();

  Options options_;
  std::string baseTitle_;
  ListChoice choices_;
  std::unique_ptr<eTimer> timer_;
  int secondsLeft_ = 0;
  bool answered_ = false;
};

}  // namespace e2
