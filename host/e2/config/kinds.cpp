// The element kinds: booleans, selections, text, numbers, clock, date and time.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "e2/base/clock.hpp"
#include "e2/config/elements.hpp"
#include "e2/i18n/i18n.hpp"
#include "e2/text/number.hpp"
#include "e2/text/time.hpp"

namespace e2 {
namespace {

// The result is a view into the caller's characters, so it must not outlive them; text made only
// of blanks gives an empty view.
std::string_view trimAscii(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only, whatever the locale. The sizes are compared first because std::equal
// reads as many characters from b as a has.
bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return low(x) == low(y);
         });
}

// A message id through the host's translations; the empty text stays empty.
std::string translated(const std::string& text) { return text.empty() ? text : i18n::gettext(text); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Booleans

ConfigBoolean::ConfigBoolean(bool defaultValue, std::string falseText, std::string trueText)
    : value_(defaultValue), default_(defaultValue), falseText_(std::move(falseText)), trueText_(std::move(trueText)) {}

// Notifies even when v equals the current value; callers that want silence on no change must
// compare first.
void ConfigBoolean::setValue(bool v) {
  value_ = v;
  valueSet();
}

void ConfigBoolean::setTexts(std::string falseText, std::string trueText) {
  falseText_ = std::move(falseText);
  trueText_ = std::move(trueText);
}

// The stored texts stay untranslated and are looked up on each call, so a getText() after a
// language change can differ from one before it.
std::string ConfigBoolean::getText() const { return translated(text(value_)); }

// Blanks around the word are ignored: " Yes\n" trims to "Yes" and matches "yes".
bool ConfigBoolean::parse(std::string_view text) {
  text = trimAscii(text);
  for (std::string_view yes : {"true", "yes", "1", "on", "enable"}) {
    if (equalsNoCase(text, yes)) return true;
  }
  return false;
}

// Accepts whatever it is given, so unknown text becomes false and not the default: with a default
// of true, "maybe" still gives false.
bool ConfigBoolean::assignText(std::string_view text) {
  value_ = parse(text);
  return true;
}

bool ConfigBoolean::handleKey(ConfigKey key) {
  switch (key) {
    // With two values, a step in either direction is the same flip; Home and End stand for the
    // first value (false) and the last (true).
    case ConfigKey::Left:
    case ConfigKey::Right:
    case ConfigKey::Toggle:
    case ConfigKey::Ok:
      toggle();
      return true;
    case ConfigKey::Home:
      setValue(false);
      return true;
    case ConfigKey::End:
      setValue(true);
      return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// ConfigValue

std::string ConfigValue::str() const {
  // A selection's settings text comes from here and assignText() compares stored text with it, so
  // changing a format would stop values already saved from matching their choices.
  struct Visit {
    std::string operator()(std::monostate) const { return "None"; }
    std::string operator()(bool b) const { return text::str(b); }
    std::string operator()(std::int64_t i) const { return text::str(i); }
    std::string operator()(double d) const { return text::repr(d); }
    std::string operator()(const std::string& s) const { return s; }
  };
  return std::visit(Visit{}, v_);
}

bool ConfigValue::truthy() const {
  return std::visit(
      [](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return false;
        } else if constexpr (std::is_same_v<T, std::string>) {
          return !x.empty();
        } else {
          // Covers bool, int and float. A NaN differs from 0 and so counts as true, as in Python.
          return x != 0;
        }
      },
      v_);
}

// The casts also match derived kinds, so ConfigYesNo answers as a boolean and ConfigNothing as a
// selection. A null node fails each cast and ends at nullopt, as clocks and date-times do.
std::optional<ConfigValue> plainValue(const ConfigNode* node) {
  if (const auto* b = dynamic_cast<const ConfigBoolean*>(node)) return ConfigValue(b->value());
  if (const auto* s = dynamic_cast<const ConfigSelection*>(node)) return s->value();
  if (const auto* t = dynamic_cast<const ConfigText*>(node)) return ConfigValue(t->value());
  if (const auto* i = dynamic_cast<const ConfigInteger*>(node)) return ConfigValue(static_cast<long long>(i->value()));
  if (const auto* n = dynamic_cast<const ConfigNumber*>(node)) return ConfigValue(static_cast<long long>(n->value()));
  return std::nullopt;
}

bool operator==(const ConfigValue& a, const ConfigValue& b) {
  // Python's ==: bool, int and float compare by numeric value; str only with str.
  auto integer = [](const ConfigValue::Variant& v, std::int64_t& out) {
    // The comma expression stores the number in out first and then returns true.
    if (auto* b = std::get_if<bool>(&v)) return out = *b ? 1 : 0, true;
    if (auto* i = std::get_if<std::int64_t>(&v)) return out = *i, true;
    return false;
  };
  std::int64_t ia = 0, ib = 0;
  bool intA = integer(a.v_, ia), intB = integer(b.v_, ib);
  if (intA && intB) return ia == ib;
  auto* da = std::get_if<double>(&a.v_);
  auto* db = std::get_if<double>(&b.v_);
  // Two NaNs compare unequal here, so a NaN choice cannot be found by its own value.
  if (da && db) return *da == *db;
  if ((da && intB) || (db && intA)) {
    double d = da ? *da : *db;
    std::int64_t i = da ? ib : ia;
    // Exact, as Python compares an int with a float.
    if (!std::isfinite(d) || d != std::floor(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return false;
    // The float is turned into an integer, not the reverse, because a large integer would be
    // rounded: 9007199254740993 as a double becomes 9007199254740992.0 and would wrongly equal it.
    // The range test above must come first, since casting a double outside int64 is undefined; its
    // upper bound is excluded because 2^63 does not fit.
    return static_cast<std::int64_t>(d) == i;
  }
  // Only pairs involving None or a string get this far, so equal indexes mean two Nones or two
  // strings, and string() is non-null for both below.
  if (a.v_.index() != b.v_.index()) return false;
  if (a.isNone()) return true;
  return *a.string() == *b.string();
}

std::vector<ConfigChoice> choicesOf(const std::vector<ConfigValue>& values) {
  std::vector<ConfigChoice> out;
  out.reserve(values.size());
  for (const auto& v : values) out.push_back({v, v.str()});
  return out;
}

// ---------------------------------------------------------------------------------------------
// Selections

ConfigSelection::ConfigSelection(std::vector<ConfigChoice> choices, std::optional<ConfigValue> defaultValue)
    : choices_(std::move(choices)) {
  // choices_ must be filled before this, as pickDefault() searches it. Nothing is notified during
  // construction.
  default_ = pickDefault(defaultValue);
  value_ = default_;
}

// The first equal choice wins. The pointer leads into choices_ and dangles once the list is
// replaced.
const ConfigChoice* ConfigSelection::find(const ConfigValue& v) const {
  for (const auto& c : choices_) {
    if (c.value == v) return &c;
  }
  return nullptr;
}

ConfigValue ConfigSelection::pickDefault(const std::optional<ConfigValue>& wanted) const {
  if (wanted) {
    // Returns the choice's own value, not the wanted one: asking for 1 where the choice is true
    // yields true, so the settings text follows the choice's type.
    if (const auto* c = find(*wanted)) return c->value;
  }
  // Without choices the default is None.
  return choices_.empty() ? ConfigValue() : choices_.front().value;
}

void ConfigSelection::setValue(const ConfigValue& v) {
  const auto* c = find(v);
  value_ = c ? c->value : default_;
  valueSet();
}

// The current value stays as it is. A value that is not a choice makes the first choice the
// default; the previous default is not kept.
void ConfigSelection::setDefault(const ConfigValue& v) { default_ = pickDefault(v); }

void ConfigSelection::setChoices(std::vector<ConfigChoice> choices, std::optional<ConfigValue> defaultValue) {
  choices_ = std::move(choices);
  // The old default is not carried over: when none is passed, the first new choice becomes the
  // default.
  default_ = pickDefault(defaultValue);
  if (const auto* c = find(value_)) {
    // Takes the new choice's form of an equal value (1 may become true) without notifying.
    value_ = c->value;
    return;
  }
  // Must be worked out before value_ is overwritten. It is false, for instance, when the list is
  // empty and the value was already None.
  bool moved = !(value_ == default_);
  value_ = default_;
  if (moved) valueSet();
}

std::size_t ConfigSelection::index() const {
  for (std::size_t i = 0; i < choices_.size(); ++i) {
    if (choices_[i].value == value_) return i;
  }
  return 0;
}

// An index past the end is ignored and notifies nobody.
void ConfigSelection::setIndex(std::size_t i) {
  if (i < choices_.size()) setValue(choices_[i].value);
}

void ConfigSelection::selectNext() {
  if (!choices_.empty()) setIndex((index() + 1) % choices_.size());
}

void ConfigSelection::selectPrevious() {
  // Adding the size before subtracting keeps the unsigned sum from wrapping below zero: from index
  // 0 of 3, (0 + 3 - 1) % 3 gives 2.
  if (!choices_.empty()) setIndex((index() + choices_.size() - 1) % choices_.size());
}

std::string ConfigSelection::getText() const {
  if (const auto* c = find(value_)) return translated(c->text);
  return value_.isNone() ? std::string() : value_.str();
}

bool ConfigSelection::handleKey(ConfigKey key) {
  // Besides refusing keys when there is nothing to select, this keeps size() - 1 in the End case
  // from wrapping.
  if (choices_.empty()) return false;
  switch (key) {
    case ConfigKey::Left:
      selectPrevious();
      return true;
    case ConfigKey::Right:
    case ConfigKey::Toggle:
      selectNext();
      return true;
    case ConfigKey::Home:
      setIndex(0);
      return true;
    case ConfigKey::End:
      setIndex(choices_.size() - 1);
      return true;
    case ConfigKey::Ok:
      break;
  }
  return false;
}

// Stored text carries no type, so choices are matched by their text: "5" selects the integer 5. If
// the integer 5 and the string "5" are both choices, the earlier one wins.
bool ConfigSelection::assignText(std::string_view text) {
  for (const auto& c : choices_) {
    const std::string* s = c.value.string();
    if (s ? *s == text : c.value.str() == text) {
      value_ = c.value;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Text and numbers

void ConfigText::setValue(std::string v) {
  value_ = std::move(v);
  valueSet();
}

// All text fits, the empty one included, and is kept untrimmed.
bool ConfigText::assignText(std::string_view text) {
  value_.assign(text);
  return true;
}

ConfigInteger::ConfigInteger(std::int64_t defaultValue, Limits limits) : limits_(limits) {
  // std::clamp needs the lower limit first, so reversed limits are swapped before the default is
  // clamped.
  if (limits_.first > limits_.second) std::swap(limits_.first, limits_.second);
  default_ = clamp(defaultValue);
  value_ = default_;
}

std::int64_t ConfigInteger::clamp(std::int64_t v) const { return std::clamp(v, limits_.first, limits_.second); }

void ConfigInteger::setValue(std::int64_t v) {
  value_ = clamp(v);
  valueSet();
}

void ConfigInteger::setLimits(Limits limits) {
  if (limits.first > limits.second) std::swap(limits.first, limits.second);
  limits_ = limits;
  // The default is clamped silently; only a value that the new limits exclude notifies. With
  // limits 0..100 cut to 0..10, a value of 50 becomes 10 through setValue().
  default_ = clamp(default_);
  if (clamp(value_) != value_) setValue(value_);
}

bool ConfigInteger::handleKey(ConfigKey key) {
  switch (key) {
    case ConfigKey::Left:
      // At a limit the key still counts as handled, but no value is set and no notifier runs. The
      // test also keeps the step from overflowing when the limit is the extreme of int64.
      if (value_ > limits_.first) setValue(value_ - 1);
      return true;
    case ConfigKey::Right:
      if (value_ < limits_.second) setValue(value_ + 1);
      return true;
    case ConfigKey::Home:
      setValue(limits_.first);
      return true;
    case ConfigKey::End:
      setValue(limits_.second);
      return true;
    case ConfigKey::Toggle:
    case ConfigKey::Ok:
      break;
  }
  return false;
}

bool ConfigInteger::assignText(std::string_view text) {
  auto v = text::tryParseInt(text);
  if (!v) return false;
  // A number outside the limits is clamped, not refused: "20000" under 0..9999 loads as 9999.
  value_ = clamp(*v);
  return true;
}

void ConfigNumber::setValue(std::int64_t v) {
  value_ = v;
  valueSet();
}

bool ConfigNumber::assignText(std::string_view text) {
  auto v = text::tryParseInt(text);
  if (!v) return false;
  value_ = *v;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Clock

ConfigClock::ConfigClock(std::optional<std::time_t> defaultTime)
    : value_(fromTime(defaultTime ? *defaultTime : clock().seconds())), default_(value_) {}

ClockTime ConfigClock::fromTime(std::time_t t) {
  std::tm tm = Clock::localTime(t);
  return {tm.tm_hour, tm.tm_min};
}

ClockTime ConfigClock::normalise(ClockTime v) {
  // Works in minutes of the day, so extra minutes carry into the hour: 25:10 is 1510, which leaves
  // 70, or 1:10. pyMod follows Python's sign rule, so 0:-10 gives 1430, or 23:50. Widening to long
  // long comes before the multiplication to avoid int overflow.
  long long minutes = text::pyMod(static_cast<long long>(v.hour) * 60 + v.minute, 24 * 60);
  return {static_cast<int>(minutes / 60), static_cast<int>(minutes % 60)};
}

void ConfigClock::setValue(ClockTime v) {
  value_ = normalise(v);
  valueSet();
}

// Written without padding, so 7:05 is stored as "7:5"; only getText() pads.
std::string ConfigClock::valueText() const { return fmt::format("{}:{}", value_.hour, value_.minute); }
std::string ConfigClock::defaultText() const { return fmt::format("{}:{}", default_.hour, default_.minute); }
std::string ConfigClock::getText() const { return fmt::format("{:02}:{:02}", value_.hour, value_.minute); }

bool ConfigClock::assignText(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  auto h = text::tryParseInt(text.substr(0, colon));
  auto m = text::tryParseInt(text.substr(colon + 1));
  // Unlike setValue(), stored text outside a day is refused, not wrapped: "24:0" returns false and
  // leaves the value alone.
  if (!h || !m || *h < 0 || *h > 23 || *m < 0 || *m > 59) return false;
  value_ = {static_cast<int>(*h), static_cast<int>(*m)};
  return true;
}

// ---------------------------------------------------------------------------------------------
// Date and time

ConfigDateTime::ConfigDateTime(std::time_t defaultValue, std::string format, std::int64_t increment)
    : value_(defaultValue), default_(defaultValue), format_(std::move(format)), increment_(increment) {}

// Leaves typing_ untouched; handleDigit() relies on that to keep its place between digits.
void ConfigDateTime::setValue(std::time_t v) {
  value_ = v;
  valueSet();
}

std::string ConfigDateTime::getText() const {
  try {
    return text::strftime(format_, text::localtime(value_));
  } catch (const std::exception&) {
    return std::to_string(value_);  // a moment the calendar cannot hold
  }
}

bool ConfigDateTime::handleKey(ConfigKey key) {
  // Reset before the switch so that keys the element ignores also restart the typing.
  typing_ = 0;
  switch (key) {
    case ConfigKey::Left:
      // The step is in elapsed seconds, so a day's step across a daylight saving change moves the
      // local time shown by the size of that change.
      setValue(value_ - static_cast<std::time_t>(increment_));
      return true;
    case ConfigKey::Right:
      setValue(value_ + static_cast<std::time_t>(increment_));
      return true;
    case ConfigKey::Home:
    case ConfigKey::End:
    case ConfigKey::Toggle:
    case ConfigKey::Ok:
      break;
  }
  return false;
}

bool ConfigDateTime::handleDigit(int digit) {
  if (increment_ >= 86400 || digit < 0 || digit > 9) return false;
  std::tm tm;
  try {
    tm = text::localtime(value_);
  } catch (const std::exception&) {
    return false;
  }
  int parts[2] = {tm.tm_hour, tm.tm_min};
  int& part = parts[typing_ / 2];
  // An even position replaces the tens and keeps the units, an odd one the reverse. Over 11:27, a
  // 3 at position 0 gives 31, cut to 23 below; a 4 at position 2 turns the 27 into 47.
  part = typing_ % 2 == 0 ? digit * 10 + part % 10 : part / 10 * 10 + digit;
  tm.tm_hour = std::min(parts[0], 23);
  tm.tm_min = std::min(parts[1], 59);
  tm.tm_sec = 0;
  // Lets mktime decide whether daylight saving applies at the typed time; the flag copied from the
  // old value could be wrong there and shift the result.
  tm.tm_isdst = -1;
  const std::time_t typed = std::mktime(&tm);
  // On failure both the value and the typing position stay as they were.
  if (typed == static_cast<std::time_t>(-1)) return false;
  // Advanced before setValue() so that notifiers reading typingPosition() see the place of the
  // next digit; after position 3 it returns to 0.
  typing_ = (typing_ + 1) % 4;
  setValue(typed);
  return true;
}

bool ConfigDateTime::assignText(std::string_view text) {
  auto v = text::tryParseInt(text);
  if (!v) return false;
  value_ = static_cast<std::time_t>(*v);
  return true;
}

}  // namespace e2
