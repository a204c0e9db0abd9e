#pragma once
// A timers.xml as the box writes it: `count` timers an hour apart from `first`, every attribute the
// box writes, a log of two lines (made at `now`) on every third one.
#include <cstdio>
#include <ctime>
#include <string>

namespace kelvo::bench {

inline std::string timersFile(int count, std::time_t first, std::time_t now) {
  std::string out = "<?xml version=\"1.0\" ?>\n<timers>\n";
  char line[1024];
  for (int i = 0; i < count; ++i) {
    const long long begin = static_cast<long long>(first) + 3600LL * i;
    std::snprintf(line, sizeof line,
                  "\t<timer begin=\"%lld\" end=\"%lld\" marginBefore=\"300\" eventBegin=\"%lld\" eventEnd=\"%lld\" "
                  "marginAfter=\"300\" hasEndTime=\"True\" serviceref=\"1:0:19:283D:3FB:1:C00000:0:0:0:\" eit=\"%d\" "
                  "repeated=\"0\" rename_repeat=\"1\" name=\"Programme %d\" description=\"What programme %d is about, "
                  "in a few words\" afterevent=\"auto\" tags=\"\" disabled=\"0\" justplay=\"0\" always_zap=\"0\" "
                  "zap_wakeup=\"always\" conflict_detection=\"1\" descramble=\"1\" record_ecm=\"0\" isAutoTimer=\"0\"",
                  begin, begin + 1800, begin + 300, begin + 1500, i, i, i);
    out += line;
    if (i % 3 == 0) {
      std::snprintf(line, sizeof line,
                    ">\n\t\t<log code=\"15\" time=\"%lld\">record time changed, start prepare is now: %d</log>\n"
                    "\t\t<log code=\"0\" time=\"%lld\">timer added</log>\n\t</timer>\n",
                    static_cast<long long>(now), i, static_cast<long long>(now));
      out += line;
    } else {
      out += " />\n";
    }
  }
  return out + "</timers>\n";
}

}  // namespace kelvo::bench
