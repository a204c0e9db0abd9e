// Element kinds: their settings text, display text and limits; notifiers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "config_testing.hpp"
#include "e2/config/config.hpp"

namespace {

using kelvo::test::BoxTest;
using kelvo::test::LogCapture;

class ConfigElements : public BoxTest {};

// One row drives a whole conversion: make builds a new element, loaded goes in through
// setValueText(), then text and display are compared. Because make is a function, no row sees a
// value left by another.
struct TextCase {
  const char* what;
  std::function<std::shared_ptr<e2::ConfigElement>()> make;
  const char* loaded;    // settings text handed to the element
  const char* text;      // its settings text afterwards
  const char* display;   // getText()
};

TEST_F(ConfigElements, SettingsTextAndDisplayTextOfEachKind) {
  using namespace e2;
  auto pairs = [] {
    return std::make_shared<ConfigSelection>(std::vector<ConfigChoice>{{"a", "Alpha"}, {"b", "Beta"}}, ConfigValue("b"));
  };
  // The default, 2, is neither the first choice nor the one a good row loads, so a fallback to the
  // default can be told from the other outcomes.
  auto ints = [] { return std::make_shared<ConfigSelection>(choicesOf({1, 2, 3}), ConfigValue(2)); };
  auto integer = [] { return std::make_shared<ConfigInteger>(5, ConfigInteger::Limits{0, 10}); };
  // The constructor takes seconds since the epoch and keeps the local time of day: 23400 s is
  // 06:30 UTC, so the 07:30 expected below holds only where local time is one hour ahead.
  auto clockAt730 = [] { return std::make_shared<ConfigClock>(std::time_t{6 * 3600 + 30 * 60}); };  // 07:30 CET
  auto dateTime = [] { return std::make_shared<ConfigDateTime>(1767294900, "%d.%m.%Y %H:%M", 60); };  // 20:15 CET
  // What happens to unusable text depends on the kind. A yes/no reads unknown words as false even
  // when its default is true; an integer brings a number outside its limits to the nearer one (42
  // gives 10) but answers text that is no number with its default, 5. A clock writes its settings
  // text without padding, "21:5", and pads only the display, "21:05".
  const TextCase cases[] = {
      {"yes/no true", [] { return std::make_shared<ConfigYesNo>(); }, "TRUE", "true", "yes"},
      {"yes/no enable", [] { return std::make_shared<ConfigYesNo>(); }, "Enable", "true", "yes"},
      {"yes/no 1", [] { return std::make_shared<ConfigYesNo>(true); }, "1", "true", "yes"},
      {"yes/no other", [] { return std::make_shared<ConfigYesNo>(true); }, "nope", "false", "no"},
      {"on/off", [] { return std::make_shared<ConfigOnOff>(); }, "on", "true", "on"},
      {"enable/disable", [] { return std::make_shared<ConfigEnableDisable>(true); }, "false", "false", "disable"},
      {"boolean", [] { return std::make_shared<ConfigBoolean>(); }, "yes", "true", "true"},
      {"selection pair", pairs, "a", "a", "Alpha"},
      {"selection not a choice", pairs, "zzz", "b", "Beta"},
      {"selection of ints", ints, "3", "3", "3"},
      {"selection of ints, bad", ints, "three", "2", "2"},
      {"integer", integer, "7", "7", "7"},
      {"integer python int()", integer, " +8 ", "8", "8"},
      {"integer above", integer, "42", "10", "10"},
      {"integer below", integer, "-3", "0", "0"},
      {"integer bad", integer, "abc", "5", "5"},
      {"number", [] { return std::make_shared<ConfigNumber>(); }, "-12345678901", "-12345678901", "-12345678901"},
      {"number underscores", [] { return std::make_shared<ConfigNumber>(); }, "1_000", "1000", "1000"},
      {"text", [] { return std::make_shared<ConfigText>("x"); }, " any = text ", " any = text ", " any = text "},
      {"clock", clockAt730, "21:5", "21:5", "21:05"},
      {"clock default", clockAt730, "7:30", "7:30", "07:30"},
      {"clock out of day", clockAt730, "25:00", "7:30", "07:30"},
      {"clock not a time", clockAt730, "noon", "7:30", "07:30"},
      {"nothing", [] { return std::make_shared<ConfigNothing>(); }, "", "", ""},
      {"date and time", dateTime, "1767300300", "1767300300", "01.01.2026 21:45"},
      {"date and time not a number", dateTime, "tonight", "1767294900", "01.01.2026 20:15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = c.make();
    e->setValueText(c.loaded);
    EXPECT_EQ(e->valueText(), c.text);
    EXPECT_EQ(e->getText(), c.display);
  }
}

TEST_F(ConfigElements, SettersKeepValuesValid) {
  e2::ConfigInteger integer(5, {10, 0});  // limits in either order
  integer.setValue(-5);
  EXPECT_EQ(integer.value(), 0);
  integer.setValue(99);
  EXPECT_EQ(integer.value(), 10);
  // Narrowing the limits acts at once on both numbers held: the value falls from 10 to 3 and the
  // default from 5 to 3, so a later fallback can't leave the new range.
  integer.setLimits({0, 3});
  EXPECT_EQ(integer.value(), 3);
  EXPECT_EQ(integer.defaultValue(), 3);
  EXPECT_EQ(e2::ConfigInteger(20000).value(), 9999);  // the usual limits are 0..9999

  e2::ConfigClock clock(std::time_t{0});  // 01:00 CET
  EXPECT_EQ(clock.value(), (e2::ClockTime{1, 0}));
  // Minutes past the hour carry over instead of being cut: 7 * 60 + 75 = 495 minutes, which is
  // 8:15.
  clock.setValue({7, 75});
  EXPECT_EQ(clock.valueText(), "8:15");
  // A time before midnight wraps round the day: -60 + 1440 = 1380 minutes, which is 23:00.
  clock.setValue({-1, 0});
  EXPECT_EQ(clock.valueText(), "23:0");

  // Choices compare as Python does: 2.0 and True match int choices; anything else gives the default.
  e2::ConfigSelection sel(e2::choicesOf({1, 2, 3}), e2::ConfigValue(7));
  EXPECT_EQ(sel.value(), e2::ConfigValue(1));  // a default that is not a choice is the first one
  sel.setValue(2.0);
  EXPECT_EQ(sel.valueText(), "2");
  sel.setValue(true);
  EXPECT_EQ(sel.valueText(), "1");
  // The 3 is set first so that the next line shows a reset: the string "3" equals no int choice,
  // and the result is the default 1, not the value held before.
  sel.setValue(3);
  sel.setValue("3");
  EXPECT_EQ(sel.valueText(), "1");
  // Index 2 is the last of three, so the next step wraps to 0 and the step back wraps to 2 again.
  sel.setIndex(2);
  sel.selectNext();
  EXPECT_EQ(sel.index(), 0u);
  sel.selectPrevious();
  EXPECT_EQ(sel.valueText(), "3");

  // New choices keep the value when it is still one of them.
  sel.setChoices(e2::choicesOf({3, 4}), e2::ConfigValue(4));
  // The value decides, not the position: 3 moves from index 2 to index 0 and still wins over the
  // new default, 4.
  EXPECT_EQ(sel.valueText(), "3");
  sel.setChoices(e2::choicesOf({5, 6}), e2::ConfigValue(6));
  EXPECT_EQ(sel.valueText(), "6");

  // With no choices there is no first one to fall back on, so the value is None and its text is
  // empty.
  e2::ConfigSelection empty({});
  EXPECT_TRUE(empty.value().isNone());
  EXPECT_EQ(empty.getText(), "");
}

// Text and equality are separate matters: 1.0 keeps its fraction in text, a string never equals
// the number it spells, None is not 0, and 0.5 is not cut to an int before it is compared with 0.
TEST_F(ConfigElements, ValueStrIsPythons) {
  EXPECT_EQ(e2::ConfigValue().str(), "None");
  EXPECT_EQ(e2::ConfigValue(true).str(), "True");
  EXPECT_EQ(e2::ConfigValue(-3).str(), "-3");
  EXPECT_EQ(e2::ConfigValue(1.0).str(), "1.0");
  EXPECT_EQ(e2::ConfigValue(0.1).str(), "0.1");
  EXPECT_EQ(e2::ConfigValue("x").str(), "x");
  EXPECT_FALSE(e2::ConfigValue("1") == e2::ConfigValue(1));
  EXPECT_FALSE(e2::ConfigValue() == e2::ConfigValue(0));
  EXPECT_FALSE(e2::ConfigValue(0.5) == e2::ConfigValue(0));
}

// A selection wraps at its ends, while an integer stops at its limits: Right at 9 leaves 9. A
// false result means that the element did not take the key, as text does here for Left and for
// digits.
TEST_F(ConfigElements, KeysOfAConfigurationList) {
  e2::ConfigYesNo yes;
  EXPECT_TRUE(yes.handleKey(e2::ConfigKey::Right));
  EXPECT_TRUE(yes.value());
  e2::ConfigSelection sel(e2::choicesOf({"a", "b", "c"}));
  sel.handleKey(e2::ConfigKey::Left);
  EXPECT_EQ(sel.valueText(), "c");
  sel.handleKey(e2::ConfigKey::Home);
  EXPECT_EQ(sel.valueText(), "a");
  e2::ConfigInteger integer(9, {0, 9});
  integer.handleKey(e2::ConfigKey::Right);
  EXPECT_EQ(integer.value(), 9);
  integer.handleKey(e2::ConfigKey::Left);
  EXPECT_EQ(integer.value(), 8);
  e2::ConfigText text;
  EXPECT_FALSE(text.handleKey(e2::ConfigKey::Left));
  EXPECT_FALSE(text.handleDigit(1));
}

// A moment steps by its increment; one that steps by less than a day takes typed times of day:
// the hours' digits, then the minutes', each part kept within the day, the date kept.
TEST_F(ConfigElements, AMomentStepsAndTakesTypedTimesOfDay) {
  // A first digit sets the tens and a second the units, with the part brought back into range
  // after each one. From 20:15, "9" asks for ninety hours and gives 23. In "0780" the 8 asks for
  // eighty minutes and gives 59, then the 0 replaces only the units, giving 50. Steps, unlike
  // digits, may cross midnight and change the date.
  const struct {
    const char* keys;  // digits, or < and > for LEFT and RIGHT
    const char* shows;
  } cases[] = {
      {">", "Thu 01.01.2026 20:16"},
      {"<<", "Thu 01.01.2026 20:13"},
      {"2130", "Thu 01.01.2026 21:30"},
      {"9", "Thu 01.01.2026 23:15"},
      {"07", "Thu 01.01.2026 07:15"},
      {"078", "Thu 01.01.2026 07:59"},
      {"0780", "Thu 01.01.2026 07:50"},
      {"00001", "Thu 01.01.2026 10:00"},  // after the fourth digit the hours again
      {"1<3", "Thu 01.01.2026 23:14"},  // another key: the hours again
      {"2359>", "Fri 02.01.2026 00:00"},
      {"0000<", "Wed 31.12.2025 23:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // Each row needs a new moment, since both the time and the place of the next digit carry over
    // from one key to the next.
    e2::ConfigDateTime moment(1767294900, "%a %d.%m.%Y %H:%M", 60);
    for (const char* k = c.keys; *k; ++k) {
      if (*k == '<' || *k == '>') {
        EXPECT_TRUE(moment.handleKey(*k == '<' ? e2::ConfigKey::Left : e2::ConfigKey::Right));
      } else {
        EXPECT_TRUE(moment.handleDigit(*k - '0'));
      }
    }
    EXPECT_EQ(moment.getText(), c.shows);
  }
  // Typed seconds are 0; a moment of days takes no digits, and no other keys.
  e2::ConfigDateTime moment(1767294930, "%H:%M:%S", 60);
  // The moment starts at 20:15:30. Typing 2 leaves the hour at 20, so the dropped 30 seconds are
  // the only visible change.
  moment.handleDigit(2);
  EXPECT_EQ(moment.getText(), "20:15:00");
  // An increment of 86400 seconds is a full day, which is what turns digits off; Left and Right
  // still step.
  e2::ConfigDateTime day(1767294900, "%d.%m.%Y", 86400);
  EXPECT_FALSE(day.handleDigit(1));
  EXPECT_FALSE(day.handleKey(e2::ConfigKey::Ok));
  EXPECT_TRUE(day.handleKey(e2::ConfigKey::Right));
  EXPECT_EQ(day.getText(), "02.01.2026");
}

// ---------------------------------------------------------------------------------------------

class ConfigNotifiers : public BoxTest {
 protected:
  // Puts a yes/no, false at first, into the shared configuration tree, so that it has a path,
  // config.plugins.n.flag, by which the log can name it. The reference is to the element held by
  // the tree.
  e2::ConfigYesNo& element() {
    auto& sub = e2::config().plugins().emplace<e2::ConfigSubsection>("n");
    return sub.emplace<e2::ConfigYesNo>("flag");
  }
};

TEST_F(ConfigNotifiers, InitialAndImmediateCalls) {
  auto& e = element();
  std::vector<bool> seen;
  // The cast holds because this callback is only ever added to the yes/no element made above.
  auto record = [&](e2::ConfigElement& el) { seen.push_back(static_cast<e2::ConfigYesNo&>(el).value()); };
  e.addNotifier(record);
  EXPECT_EQ(seen, (std::vector<bool>{false}));
  e.addNotifier(record, /*initialCall=*/false);
  EXPECT_EQ(seen.size(), 1u);
  // Two notifiers are registered by now, so each set adds two entries: one becomes three here, and
  // five after the next set.
  e.setValue(true);
  EXPECT_EQ(seen, (std::vector<bool>{false, true, true}));
  e.setValue(true);  // a set notifies even when the value stays
  EXPECT_EQ(seen.size(), 5u);
}

// The three counters cover three mixes of flags: told on save if the value moved, told on every
// save or cancel, and told on every set as well as on every save or cancel.
TEST_F(ConfigNotifiers, FinalFeedbackRunsOnSaveWhenTheValueMoved) {
  auto& e = element();
  int finals = 0, onSaveOrCancel = 0, immediateOnSave = 0;
  e.addNotifier([&](e2::ConfigElement&) { ++finals; }, false, /*immediateFeedback=*/false);
  e.addNotifier([&](e2::ConfigElement&) { ++onSaveOrCancel; }, false, false, /*callOnSaveOrCancel=*/true);
  e.addNotifier([&](e2::ConfigElement&) { ++immediateOnSave; }, false, true, true);
  e.setValue(true);
  EXPECT_EQ(finals, 0);
  EXPECT_EQ(immediateOnSave, 1);
  e.save();
  EXPECT_EQ(finals, 1);
  // The value moved and a save happened, yet this notifier runs once: the two reasons for calling
  // it are not added up.
  EXPECT_EQ(onSaveOrCancel, 1);
  EXPECT_EQ(immediateOnSave, 2);
  e.save();  // nothing moved: only the ones that want every save
  EXPECT_EQ(finals, 1);
  EXPECT_EQ(onSaveOrCancel, 2);
  e.cancel();  // nothing to undo
  EXPECT_EQ(finals, 1);
  EXPECT_EQ(onSaveOrCancel, 3);
  EXPECT_EQ(immediateOnSave, 4);
  // changedFinal() tells them early; save() then has nothing new for them.
  e.setValue(false);
  e.changedFinal();
  EXPECT_EQ(finals, 2);
  e.save();
  EXPECT_EQ(finals, 2);
}

TEST_F(ConfigNotifiers, CancelReturnsToTheSavedValueAndNotifiesOnce) {
  auto& e = element();
  e.setValue(true);
  // Saved before the notifiers are added, so true is the value to return to and both counters
  // start from nothing.
  e.save();
  int immediate = 0, both = 0;
  e.addNotifier([&](e2::ConfigElement&) { ++immediate; }, false);
  e.addNotifier([&](e2::ConfigElement&) { ++both; }, false, true, true);
  e.setValue(false);
  EXPECT_TRUE(e.isChanged());
  e.cancel();
  EXPECT_TRUE(e.value());
  EXPECT_FALSE(e.isChanged());
  EXPECT_EQ(immediate, 2);
  EXPECT_EQ(both, 2);  // the set and the return; not again for the cancel itself
}

TEST_F(ConfigNotifiers, AThrowingNotifierIsLoggedAndTheOthersRun) {
  // The capture has to stand before the notifiers are added, because one of them throws already in
  // its initial call, inside addNotifier().
  LogCapture log;
  auto& e = element();
  int before = 0, after = 0;
  e.addNotifier([&](e2::ConfigElement&) { ++before; }, false);
  e.addNotifier([](e2::ConfigElement&) { throw std::runtime_error("broken notifier"); });  // its initial call too
  // An int is not a std::exception, so a handler for that type alone would let this one through
  // and end the round before the last notifier.
  e.addNotifier([](e2::ConfigElement&) { throw 42; }, false);
  e.addNotifier([&](e2::ConfigElement&) { ++after; }, false);
  EXPECT_NO_THROW(e.setValue(true));
  EXPECT_TRUE(e.value());
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(log.contains("config.plugins.n.flag"));
  EXPECT_TRUE(log.contains("broken notifier"));
  // Three throws are expected: the initial call of the first thrower, then one from each of the
  // two on the set.
  EXPECT_GE(log.lines.size(), 3u);
}

TEST_F(ConfigNotifiers, RemovingNotifiersAlsoFromInsideACall) {
  auto& e = element();
  int self = 0, other = 0;
  // The ids are captured by reference because they are known only once addNotifier() returns. Both
  // notifiers therefore skip the initial call, which would run while selfId is still 0.
  e2::ConfigElement::NotifierId selfId = 0, otherId = 0;
  selfId = e.addNotifier(
      [&](e2::ConfigElement& el) {
        ++self;
        // The callback goes on to read its captures after removing itself, so the element must
        // keep a running callback alive until it returns.
        el.removeNotifier(selfId);
        el.removeNotifier(otherId);  // removed before its turn: it does not run
      },
      false);
  otherId = e.addNotifier([&](e2::ConfigElement&) { ++other; }, false);
  e.setValue(true);
  // Both are gone after the first set, so this one reaches nobody and self stays at 1.
  e.setValue(false);
  EXPECT_EQ(self, 1);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(e.notifierCount(), 0u);
  // Removing an id a second time does no harm and reports false.
  EXPECT_FALSE(e.removeNotifier(selfId));
}

}  // namespace
