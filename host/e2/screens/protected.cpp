/*
 * Decides from the configuration whether a menu area asks for a PIN, and provides the screen that
 * asks for it. PinInput collects digits, compares the number with the accepted PINs and closes
 * with True, with False once the tries are used up, or with None when cancelled. answered_ is set
 * before each close, so later keys do nothing.
 */
#include "e2/screens/protected.hpp"

#include <algorithm>
#include <charconv>

#include "e2/config/config.hpp"
#include "e2/gui/actions.hpp"
#include "e2/gui/component.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"

namespace e2 {

namespace py = pybind11;

namespace {

bool isConfiguredOn(std::string_view path) {
  auto* node = dynamic_cast<ConfigBoolean*>(configFind(path));
  return node && node->value();
}

Label& labelOf(const Screen& screen, const char* name) { return python::object(screen.item(name)).cast<Label&>(); }
}  // namespace

// Both main switches must be on. An area with no setting of its own counts as protected, while one
// that is defined but off does not.
bool parentalProtectionActive(std::string_view section) {
  if (!isConfiguredOn("config.ParentalControl.configured") || !isConfiguredOn("config.ParentalControl.setuppinactive")) return false;
  if (section.empty()) return true;
  const std::string path = "config.ParentalControl.config_sections." + std::string(section);
  return configFind(path) == nullptr || isConfiguredOn(path);
}

std::int64_t parentalSetupPin() {
  auto* element = dynamic_cast<ConfigElement*>(configFind("config.ParentalControl.setuppin"));
  if (!element) return -1;
  const std::string text = element->valueText();
  std::int64_t pin = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pin);
  // The whole text must be a number: "12a" stops at the "a" and gives -1, like a missing setting.
  return ec == std::errc() && end == text.data() + text.size() ? pin : -1;
}

void protectScreen(Screen& screen, const std::string& section) {
  python::importModule("Screens.ProtectedScreen")
      .attr("protectScreen")(py::cast(&screen, py::return_value_policy::reference), section);
}

PinInput::PinInput(Session& session, Options options) : Screen(session), options_(std::move(options)) {
  // These modules bind the ActionMap and Label classes to Python, so they are imported before the
  // objects are added.
  python::importModule("Components.ActionMap");
  python::importModule("Components.Label");
  // At least one try and one digit, whatever the caller passed.
  options_.tries = std::max(1, options_.tries);
  options_.length = std::max(1, options_.length);
  tries_ = options_.tries;
  setTitle(options_.title.empty() ? i18n::gettext("Enter PIN code") : options_.title);
  add<Label>("text",
             options_.text.empty() ? i18n::gettext("Please enter the correct PIN code") : options_.text);
  add<Label>("input");
  add<Label>("remainingTries");
  showTries();

  auto actions = std::make_shared<ActionMap>(
      std::vector<std::string>{"OkCancelActions", "NumberActions", "DirectionActions", "SetupActions"}, -1);
  actions->setAction("ok", [this] { ok(); });
  actions->setAction("cancel", [this] { cancel(); });
  actions->setAction("left", [this] { deleteLast(); });
  actions->setAction("deleteBackward", [this] { deleteLast(); });
  for (int d = 0; d <= 9; ++d) actions->setAction(std::to_string(d), [this, d] { digit(d); });
  add("actions", actions);
}

PinInput::~PinInput() = default;

void PinInput::showInput() {
  if (hasItem("input")) labelOf(*this, "input").setText(std::string(entered_.size(), '*'));
}

void PinInput::showTries() {
  if (hasItem("remainingTries")) {
    labelOf(*this, "remainingTries").setText(i18n::gettext("Tries left:") + " " + std::to_string(tries_));
  }
}

void PinInput::digit(int d) {
  if (answered_ || d < 0 || d > 9) return;
  entered_ += static_cast<char>('0' + d);
  showInput();
  // The last digit submits by itself: with a length of 4, the fourth key runs ok(). OK can still
  // submit a shorter entry.
  if (static_cast<int>(entered_.size()) >= options_.length) ok();
}

void PinInput::deleteLast() {
  if (answered_ || entered_.empty()) return;
  entered_.pop_back();
  showInput();
}

// Compares numbers, not texts, so "0012" matches a PIN of 12. An entry too large for 64 bits
// counts as wrong, and OK on an empty entry costs no try.
void PinInput::ok() {
  if (answered_ || entered_.empty()) return;
  std::int64_t value = -1;
  auto [end, ec] = std::from_chars(entered_.data(), entered_.data() + entered_.size(), value);
  const bool right = ec == std::errc() && end == entered_.data() + entered_.size() &&
                     std::find(options_.pins.begin(), options_.pins.end(), value) != options_.pins.end();
  // Cleared whatever the result, so the next try starts empty.
  entered_.clear();
  showInput();
  if (right) {
    answered_ = true;
    close(python::ref(py::make_tuple(true)));
    return;
  }
  --tries_;
  showTries();
  // With 3 tries, the third wrong entry brings the count to 0 and closes the screen.
  if (tries_ <= 0) {
    answered_ = true;
    close(python::ref(py::make_tuple(false)));
  }
}

void PinInput::cancel() {
  if (answered_) return;
  answered_ = true;
  // None lets the caller tell a cancel from a failed entry, which gives False.
  close(python::ref(py::make_tuple(py::none())));
}

}  // namespace e2
