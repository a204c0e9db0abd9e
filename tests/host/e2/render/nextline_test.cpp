// The next-event converter nextline: its texts as functions of a plain event, and over the
// playing service with a guide of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "e2/navigation/navigation.hpp"
#include "e2/python/python.hpp"
#include "e2/render/nextline.hpp"
#include "sessiontest.hpp"

namespace {

using N = e2::render::NextEventInfo;

// 2026-01-01 21:05:00 in Central European time (the tests' zone).
constexpr long long kEvening = 1767225600 + 20 * 3600 + 5 * 60;

TEST(NextEventTexts, Described) {
  const N::EventFields film{kEvening, 2730, "Film"};
  struct Case {
    std::optional<N::EventFields> event;
    bool running;
    double now;
    const char* start;
    const char* title;
    const char* time;
  } cases[] = {
      {film, false, 0, "21:05", "Film", "45 min."},
      {N::EventFields{kEvening, 59, "Film"}, false, 0, "21:05", "Film", "0 min."},
      // The running event: minutes left, toward zero, negative past its end.
      {film, true, kEvening + 2730 - 30, "21:05", "Film", "+0 min"},
      {film, true, kEvening + 2730 - 750, "21:05", "Film", "+12 min"},
      {film, true, kEvening + 2730 + 90, "21:05", "Film", "+-1 min"},
      // No event, or one without a title, is none.
      {std::nullopt, false, 0, "", "", ""},
      {N::EventFields{kEvening, 60, ""}, false, 0, "", "", ""},
  };
  for (const auto& c : cases) {
    const auto d = N::describe(c.event, c.running, c.now);
    EXPECT_EQ(d.start + "|" + d.title + "|" + d.time, std::string(c.start) + "|" + c.title + "|" + c.time);
  }
}

TEST(NextEventTexts, EachMode) {
  const N::Described film{"21:05", "Film", "45 min."};
  const std::string t55(55, 't');
  const std::string t56(56, 't');
  const std::string t50(50, 't');
  struct Case {
    N::Mode mode;
    N::Described next;
    std::optional<std::string> text;  // none: None
  } cases[] = {
      {N::NEXT_NAME, film, "Film (45 min.)"},
      {N::NEXT_NAME, {"21:05", t55, "45 min."}, t55 + " (45 min.)"},
      {N::NEXT_NAME, {"21:05", t56, "45 min."}, std::string(53, 't') + "... (45 min.)"},
      {N::NEXT_NAME, {"21:05", "Film", "0 min."}, "Film (0 min.)"},
      {N::NEXT_NAME, {}, ""},
      {N::NEXT_TIME, film, "45 min."},
      {N::NEXT_TIME, {}, ""},
      {N::NEXT_START, film, ">> 21:05"},
      // No following event, or a title of one character: no start, and no text at all.
      {N::NEXT_START, {}, std::nullopt},
      {N::NEXT_START, {"21:05", "F", "1 min."}, std::nullopt},
      {N::NEXT_EVENT_FULL, film, ">> 21:05 Film (45 min.)"},
      // The whole line is cut before the length is added.
      {N::NEXT_EVENT_FULL, {"21:05", t50, "45 min."}, ">> 21:05 " + std::string(44, 't') + "... (45 min.)"},
      {N::NEXT_EVENT_FULL, {}, " "},
      {N::NEXT_EVENT_FULL, {"21:05", "F", "1 min."}, " "},
      {N::NONE, film, " "},
  };
  for (const auto& c : cases) EXPECT_EQ(N::textOf(c.mode, c.next), c.text) << c.mode << " " << c.text.value_or("None");
}

constexpr const char* kOne = "1:0:19:1001:401:1:C00000:0:0:0:";

constexpr const char* kProbe = R"PY(
from Screens.Screen import Screen

class NextProbe(Screen):
    skin = """<screen name="NextProbe" position="0,0" size="600,300" title="N">
        <widget source="session.CurrentService" render="Label" name="name" position="0,0" size="600,20"><convert type="nextline">NextEvent</convert></widget>
        <widget source="session.CurrentService" render="Label" name="start" position="0,20" size="600,20"><convert type="nextline">NextStart</convert></widget>
        <widget source="session.CurrentService" render="Label" name="time" position="0,40" size="600,20"><convert type="nextline">NextTime</convert></widget>
        <widget source="session.CurrentService" render="Label" name="full" position="0,60" size="600,20"><convert type="nextline">NextEventFull</convert></widget>
        <widget source="session.CurrentService" render="Label" name="lower" position="0,80" size="600,20"><convert type="nextline">nextevent</convert></widget>
    </screen>"""

builtins.probe = session.open(NextProbe)
)PY";

class NextEventConverter : public kelvo::test::SessionTest {
 protected:
  void TearDown() override {
    run("import builtins\nfor n in ('probe', 'NextProbe'):\n    builtins.__dict__.pop(n, None)\n");
    session->clear();
    e2::Navigation::instance().reset();
    SessionTest::TearDown();
  }
  std::string probe() const {
    const std::string all = shown();
    const auto at = all.find("NextProbe");
    if (at == std::string::npos) return "no probe:\n" + all;
    return all.substr(all.find('\n', at) + 1);
  }
};

TEST_F(NextEventConverter, TheFollowingEventOfThePlayingService) {
  kelvo::test::LogCapture log;
  // Nothing plays: every mode is empty, the unknown one too.
  run(kProbe);
  EXPECT_EQ(probe(),
            "   name eLabel @0,0 600x20: \"\"\n   start eLabel @0,20 600x20: \"\"\n   time eLabel @0,40 600x20: \"\"\n"
            "   full eLabel @0,60 600x20: \"\"\n   lower eLabel @0,80 600x20: \"\"\n");
  EXPECT_TRUE(log.contains("nextline 'nextevent'")) << testing::PrintToString(log.lines);
  run("session.close(probe)\n");

  // The guide has the event after now only; the converter asks for that one.
  e2::Navigation::instance().setEventLookup([](const e2::eServiceReference& ref, std::time_t when, int direction) {
    std::optional<e2::EpgEvent> out;
    if (ref.toString() != kOne || direction != 1) return out;
    e2::EpgEvent event;
    event.begin = when + 600;
    event.duration = 5400;
    event.name = "Film";
    out = event;
    return out;
  });
  e2::Navigation::instance().playService(e2::eServiceReference(kOne));
  run(kProbe);
  EXPECT_EQ(probe(),
            "   name eLabel @0,0 600x20: \"Film (90 min.)\"\n   start eLabel @0,20 600x20: \">> 01:10\"\n"
            "   time eLabel @0,40 600x20: \"90 min.\"\n   full eLabel @0,60 600x20: \">> 01:10 Film (90 min.)\"\n"
            "   lower eLabel @0,80 600x20: \" \"\n");
  // A service with no following event: the start is no text (None, an empty label), the full
  // line a blank.
  run("session.close(probe)\n");
  e2::Navigation::instance().playService(e2::eServiceReference("1:0:19:1002:401:1:C00000:0:0:0:"));
  run(kProbe);
  EXPECT_EQ(probe(),
            "   name eLabel @0,0 600x20: \"\"\n   start eLabel @0,20 600x20: \"\"\n   time eLabel @0,40 600x20: \"\"\n"
            "   full eLabel @0,60 600x20: \" \"\n   lower eLabel @0,80 600x20: \" \"\n");
  const std::string starts = "{c.text for c in session.screen['CurrentService'].downstream_elements if c.type == 4}";
  EXPECT_EQ(eval(starts), "{None}");
  // No service at all: the empty text in every mode, the start's too.
  run("session.close(probe)\n");
  e2::Navigation::instance().stopService();
  run(kProbe);
  EXPECT_EQ(eval(starts), "{''}");
}

// getEPGNowNext asks the guide the converter's text asks: the running event (0) or the next (1).
TEST_F(NextEventConverter, PythonAsksTheGuideForTheRunningOrNextEvent) {
  e2::Navigation::instance().setEventLookup([](const e2::eServiceReference&, std::time_t when, int direction) {
    e2::EpgEvent event;
    event.begin = direction == 0 ? when - 60 : when + 600;
    event.duration = direction == 0 ? 780 : 2730;
    event.name = direction == 0 ? "News" : "Film";
    return std::optional<e2::EpgEvent>(event);
  });
  // Before a text was made for a service, the converter has no guide: the empty triple.
  run("from Components.Converter.nextline import nextline\n"
      "from Components.Sources.Source import Source\n"
      "from enigma import eServiceReference, eEPGCache\n"
      "ref = eServiceReference('" + std::string(kOne) + "')\n"
      "class On(Source):\n"
      "    service = ref\n"
      "c = nextline('NextEvent')\n"
      "builtins.answers.append((c.getEPGNowNext(ref, 0), c.getEPGNowNext(ref), c.epgcache))\n"
      "c.connect(On())\n"
      "builtins.answers.append(c.text)\n"
      "builtins.answers.append((c.getEPGNowNext(ref, 0)[1:], c.getEPGNowNext(ref)[1:], c.epgcache is eEPGCache.getInstance()))\n");
  EXPECT_EQ(answers(),
            "[(('', '', ''), ('', '', ''), None), 'Film (45 min.)', (('News', '+12 min'), ('Film', '45 min.'), True)]");
}

}  // namespace
