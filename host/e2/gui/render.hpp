#pragma once
// The screen stack as text: what kelvobox prints after each key and what end-to-end tests read.
#include <string>

namespace e2 {

class Session;
class Screen;

// Every shown screen of the session, bottom first: its class, skin name and title, then each
// visible widget with its name, kind, position, size and content (list rows with the selection).
std::string renderStack(const Session& session);
std::string renderScreen(const Screen& screen);

}  // namespace e2
