#pragma once
// Season and episode marks read by Python's re, as a plug-in written in Python reads them: the
// reference the tests read generated texts against, and the Python loop benchmarks run beside
// the search. season_episode(title, descriptions) gives (season, episode).
namespace kelvo::test {

inline constexpr const char* kPythonSeasonMarks = R"PY(
import re

P1 = re.compile(r'\(T([^\)]+)\)', re.S)
P2 = re.compile(r'T([^ ]+) ', re.S)
P3 = re.compile(r'"Episodio ([^ ]+) ', re.S)
P4 = re.compile(r'"Episodio ([^"]+)"', re.S)
P5 = re.compile(r"'Episodio ([^']+)'", re.S)
P6 = re.compile(r'Ep.([^ ]+) ', re.S)

def number(text, default):
    try:
        return int(text)
    except ValueError:
        return default

def season_episode(name, description):
    if len(description) == 0:
        return 1, 0
    found = P1.findall(name)
    if found:
        season = number(found[0], 1)
    else:
        season = 1
        for s in P2.findall(description):
            if s.isnumeric():
                season = number(s, 1)
                break
    episode = 0
    found = P3.findall(description)
    if found:
        episode = number(found[0], None)
        if episode is None:
            found = P4.findall(description)
            episode = number(found[0], 0) if found else 0
    else:
        found = P5.findall(description)
        if found:
            episode = number(found[0], 0)
        else:
            found = P6.findall(description)
            episode = number(found[0], 0) if found else 0
    return season, episode

)PY";

}  // namespace kelvo::test
