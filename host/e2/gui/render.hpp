#pragma once
// The screen stack as text: what kelvobox prints after each key and what end-to-end tests read.
#include <cstddef>
#include <string>
#include <vector>

namespace e2 {

class Session;
class Screen;

// Every shown screen of the session, bottom first: its class, skin name and title, then each
// visible widget with its name, kind, position, size and content (list rows with the selection).
std::string renderStack(const Session& session);
std::string renderScreen(const Screen& screen);

// How a terminal shows the screen stack.
struct TerminalView {
  std::size_t lines = 0;     // the lines the stack may take; 0: no bound, every row of every list
  std::size_t columns = 80;  // the terminal's width, which long lines wrap at
};

// The screen stack for a terminal: every text escaped as log lines are (e2::log::printable), so
// that no name or title from a box file or another party acts on the terminal. With a bound on
// the lines, widgets that show nothing (no text, no picture) are left out and each list is drawn
// as a window around its selection (listWindow), its rows cut at the terminal's width: the lists
// share what the titles and the other widgets leave of the lines, each at least its selected row.
std::string renderStackForTerminal(const Session& session, TerminalView view = {});

// The lines drawn for a list's rows (each one line) within `height` lines: every row when they
// fit, else a window around the selected row (the first when none is, -1), centred where the
// rows allow, with a line for the rows left out above it and one for those below it. At least
// the selected row is drawn, whatever the height.
std::vector<std::string> listWindow(const std::vector<std::string>& rows, int selected, std::size_t height);

}  // namespace e2
