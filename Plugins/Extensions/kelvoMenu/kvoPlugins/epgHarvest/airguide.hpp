#pragma once
// The countdown screen `airguide` of the scheduled EPG download: while the box stays on an MHW2
// channel for the grabber (another party's program, which this screen neither starts nor
// addresses), it counts whole seconds against the stay, shows the elapsed share in a label, in
// the window title and on a progress bar, shows the channel's picon, and closes itself with True
// once the share passes 101 %. EXIT asks first; a yes closes with True at once.
//
// The count takes one step each time the screen is shown and then one a second (a host timer,
// one step pending at most). It goes on while the exit question is open; a no leaves the screen
// where the count has got to. A stay of 0 seconds or less is over at the first step. The screen
// closes exactly once: a close that falls while another dialog (the question too) is over it
// waits until the screen is back, and a later step or answer does nothing.
//
// C++ opens it typed: session.openWithCallback<Countdown>(done, name, seconds, service, args).
// Python sees the class `airguide` of the module below (airguide_bindings.cpp), which the first
// opening imports: its texts go through the `_` of the module's package.
#include <memory>
#include <optional>
#include <string>

#include "e2/gui/screen.hpp"
#include "e2/python/published_timer.hpp"

namespace e2 {
class Label;
class Pixmap;
class ProgressBar;
class Session;
}  // namespace e2

namespace kelvo::airguide {

inline constexpr const char* kModuleName = "Plugins.Extensions.kelvoMenu.kvoPlugins.epgHarvest.airguide";

// The count is over, and the screen closes, at the first step whose share is above this.
inline constexpr long long kLastShare = 101;

// The share of `elapsed` seconds of a stay of `total` (> 0) in whole percent: elapsed × 100
// divided by total, rounded down.
long long elapsedShare(long long elapsed, long long total);
// The percentage line of a share: "42 %", "100 %" from 100 on.
std::string shareText(long long share);
// The window title of a share, `download` the translated "Download":
// "MediaHighway2 - Download [42 %]", "MediaHighway2 - Download [100%]" from 100 on.
std::string shareTitle(long long share, const std::string& download);

// Publishes the module (it loads when first imported).
void registerModule();

class Countdown : public e2::Screen {
 public:
  // name and args are shown in the action line ("EPG Download: <args> <name>"), seconds is the
  // stay, service the reference text of the channel whose picon shows.
  Countdown(e2::Session& session, std::string name, long long seconds, std::string service = {},
            std::string args = {});
  ~Countdown() override;

  // ---- state ----
  std::string skinName = "airguide";
  long long tsec;           // the stay in seconds
  long long sec = 0;        // steps taken
  long long iprogress = 0;  // the share after the last step; runs past 100 at the end
  std::string ref;          // the channel's reference text (for its picon)
  // The next step (TimerTemp); a fresh timer for every step, none before the first.
  std::optional<e2::python::PublishedTimer> stepTimer;

  // ---- behaviour ----
  // The screen was shown: a step at once (replacing the pending one), or the close that waited
  // for the screen to come back.
  void stepOnShow();
  // One step: the bar to the last share, one second more, the new share's texts, then the close
  // or the next step a second later.
  void step();
  // The channel's picon, else the current skin's picon_default.png; nothing when neither is there.
  void loadPicon();
  // EXIT: the yes/no question (30 s; its time-out answers as the box's default does). The count
  // goes on behind it.
  void askExit();
  // The question's answer: yes closes with True, anything else leaves the screen as it is.
  void exitAnswered(bool yes);

  bool finished() const { return finished_; }
  bool questionOpen() const { return questionOpen_; }
  bool stepPending() const;

  const e2::Label& actionLine() const { return *action_; }
  const e2::Label& percentageLine() const { return *percentage_; }
  const e2::ProgressBar& progressBar() const { return *progress_; }
  const e2::Pixmap& picon() const { return *picon_; }

  void doClose() override;

 private:
  void armNextStep();
  // Closes with True, once; while another dialog is over the screen the close waits for it.
  void finish();

  std::shared_ptr<e2::Label> action_, status_, channels_, titles_, summaries_, percentage_;
  std::shared_ptr<e2::ProgressBar> progress_;
  std::shared_ptr<e2::Pixmap> picon_;
  bool finished_ = false;
  bool closeDue_ = false;
  bool questionOpen_ = false;
  // Outlives the screen in the callbacks it gives away (the question's answer).
  std::shared_ptr<const bool> answerGuard_ = std::make_shared<const bool>(true);
};

}  // namespace kelvo::airguide
