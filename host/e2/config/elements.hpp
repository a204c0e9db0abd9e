#pragma once
// Configuration elements: the nodes of the configuration tree that hold one value each, with
// their settings text form, their display text and their change notifiers.
#include <any>
#include <compare>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace e2 {

class ConfigRoot;
class ConfigSubsection;
class ConfigSubList;

// A name or path that is not in the tree, or a node of another kind than asked for. Python
// sees it as AttributeError.
class ConfigError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// Keys a configuration list hands to the element it has selected.
enum class ConfigKey { Left, Right, Home, End, Toggle, Ok };

// A node of the configuration tree: a subsection, a list, or an element.
class ConfigNode : public std::enable_shared_from_this<ConfigNode> {
 public:
  ConfigNode(const ConfigNode&) = delete;
  ConfigNode& operator=(const ConfigNode&) = delete;
  virtual ~ConfigNode() = default;

  // The full dotted path ("config.plugins.foo.bar"), empty while the node is not in the tree.
  const std::string& path() const { return path_; }
  // The name under which the node sits in its container (empty when it sits in none).
  const std::string& name() const { return name_; }
  ConfigNode* parent() const { return parent_; }
  ConfigRoot* root() const { return root_; }
  bool attached() const { return root_ != nullptr; }

  // Writes the value(s) into the settings store (not the file; see ConfigRoot::saveFile).
  virtual void save() = 0;
  // Returns to the value(s) last saved or loaded.
  virtual void cancel() = 0;
  // True when a value differs from the one last saved or loaded.
  virtual bool isChanged() const = 0;
  // Takes the value(s) from the settings store again (the default where it has none).
  virtual void load() = 0;
  // The class name, for messages and the Python side.
  virtual std::string_view kind() const = 0;
  static constexpr std::string_view kKind = "ConfigNode";

  // The Python side keeps a node's Python object alive through this while the node sits in a
  // container (so its attributes and Python subclass survive while only the tree holds it);
  // dropped when the node leaves its container, and by releaseForeign().
  void setForeignHandle(std::shared_ptr<void> handle) { foreign_ = std::move(handle); }
  bool hasForeignHandle() const { return static_cast<bool>(foreign_); }

 protected:
  ConfigNode() = default;

  // Containers place nodes: parent and name first, then the path once the parent is in the tree.
  void place(ConfigNode* parent, std::string name);
  void unplace();
  // Called when the node (re)enters the tree under path; containers pass it on to children.
  virtual void enterTree(ConfigRoot* root, std::string path);
  // Called when the node moves to another path in the tree (its values go with it).
  virtual void movedInTree(std::string path);
  // Called when the node leaves the tree; containers pass it on to children.
  virtual void leaveTree();
  // Drops everything foreign (Python) the node keeps: notifiers and handles, recursively.
  virtual void releaseForeign();
  // Removes the node from its container, if any.
  void leaveParent();
  friend class ConfigSubsection;
  friend class ConfigSubList;
  friend class ConfigRoot;

 private:
  std::string name_;
  std::string path_;
  ConfigNode* parent_ = nullptr;
  ConfigRoot* root_ = nullptr;
  std::shared_ptr<void> foreign_;
};

// An element: one value with a default, a text form for the settings file and notifiers.
class ConfigElement : public ConfigNode {
 public:
  using NotifierId = std::uint64_t;
  using Notifier = std::function<void(ConfigElement&)>;
  static constexpr std::string_view kKind = "ConfigElement";

  // The value in settings text form (what save() stores) and the default in the same form.
  virtual std::string valueText() const = 0;
  virtual std::string defaultText() const = 0;
  // Sets the value from settings text; text that does not fit gives the default. Notifies.
  void setValueText(std::string_view text);
  // What a configuration list shows for the value.
  virtual std::string getText() const = 0;
  bool isDefault() const { return valueText() == defaultText(); }
  // A key handed to the element by a configuration list; false when it ignores the key.
  virtual bool handleKey(ConfigKey) { return false; }
  // A digit key (0..9) handed to the element by a configuration list; false when it ignores it.
  virtual bool handleDigit(int /*digit*/) { return false; }

  void save() override;
  void cancel() override;
  bool isChanged() const override;
  void load() override;
  // The text of the value last saved or loaded; nothing when that was the default.
  const std::optional<std::string>& savedValue() const { return saved_; }

  // fn(element) runs at once when initialCall; on every value set when immediateFeedback,
  // otherwise when save() finds the value moved since they last ran (see changedFinal());
  // with callOnSaveOrCancel also on every save() and cancel(). A load() that changes the value
  // runs them all. A notifier that throws is logged and the others still run. A tag marks a
  // foreign (Python) notifier and identifies it for findNotifier().
  NotifierId addNotifier(Notifier fn, bool initialCall = true, bool immediateFeedback = true,
                         bool callOnSaveOrCancel = false, std::any tag = {});
  bool removeNotifier(NotifierId id);
  // The first notifier whose tag matches, or 0.
  NotifierId findNotifier(const std::function<bool(const std::any&)>& match) const;
  std::size_t notifierCount() const { return notifiers_.size(); }
  // Runs the immediate notifiers (what a value set does).
  void changed();
  // Runs the final notifiers if the value moved since they last ran.
  void changedFinal();
  // Drops every notifier.
  void clearNotifiers();

  // An element that is never written to the settings (and takes nothing from them).
  bool saveDisabled() const { return saveDisabled_; }
  void setSaveDisabled(bool on) { saveDisabled_ = on; }
  // An element whose value is written even when it equals the default.
  bool saveForced() const { return saveForced_; }
  void setSaveForced(bool on) { saveForced_ = on; }

 protected:
  ConfigElement() = default;
  // Parses settings text into the value without notifying; false when it does not fit
  // (the value is then untouched).
  virtual bool assignText(std::string_view text) = 0;
  virtual void assignDefault() = 0;
  // Kinds call this after a value set from outside.
  void valueSet() { changed(); }

  void enterTree(ConfigRoot* root, std::string path) override;
  void releaseForeign() override;

 private:
  struct Entry {
    NotifierId id;
    Notifier fn;
    bool immediate;
    bool onSaveOrCancel;
    std::any tag;
    bool removed = false;
  };
  enum class Pass { Change, Final, SaveOrCancel };
  // Runs the notifiers a pass concerns, except those in skip; adds the ones that ran to ran.
  void notify(Pass pass, bool finalToo, const std::vector<NotifierId>* skip, std::vector<NotifierId>* ran);
  void call(Entry& entry);
  // Takes the stored text; without one the value becomes the default (or stays as it is when
  // !defaultWhenMissing). Notifies on a change.
  void takeStored(bool defaultWhenMissing);
  // The value text the final notifiers last saw.
  std::string finalBaseline() const;

  std::vector<std::shared_ptr<Entry>> notifiers_;
  NotifierId nextId_ = 1;
  std::optional<std::string> saved_;  // text of the value last saved or loaded; none: default
  std::optional<std::string> final_;  // text the final notifiers last saw; none: saved state
  bool saveDisabled_ = false;
  bool saveForced_ = false;
};

// Marks an element as never written to the settings; returns it.
template <typename T>
std::shared_ptr<T> NoSave(std::shared_ptr<T> element) {
  element->setSaveDisabled(true);
  return element;
}

// ---------------------------------------------------------------------------------------------
// Booleans: one value, two display texts.

class ConfigBoolean : public ConfigElement {
 public:
  explicit ConfigBoolean(bool defaultValue = false, std::string falseText = "false", std::string trueText = "true");
  bool value() const { return value_; }
  void setValue(bool v);
  void toggle() { setValue(!value_); }
  bool defaultValue() const { return default_; }
  void setDefault(bool v) { default_ = v; }
  // The untranslated display texts.
  const std::string& text(bool v) const { return v ? trueText_ : falseText_; }
  void setTexts(std::string falseText, std::string trueText);

  std::string valueText() const override { return value_ ? "true" : "false"; }
  std::string defaultText() const override { return default_ ? "true" : "false"; }
  std::string getText() const override;
  bool handleKey(ConfigKey key) override;
  static constexpr std::string_view kKind = "ConfigBoolean";
  std::string_view kind() const override { return kKind; }
  // "true", "yes", "1", "on", "enable" in any case; anything else is false.
  static bool parse(std::string_view text);

 protected:
  bool assignText(std::string_view text) override;
  void assignDefault() override { value_ = default_; }

 private:
  bool value_;
  bool default_;
  std::string falseText_;
  std::string trueText_;
};

class ConfigYesNo : public ConfigBoolean {
 public:
  explicit ConfigYesNo(bool defaultValue = false) : ConfigBoolean(defaultValue, "no", "yes") {}
  static constexpr std::string_view kKind = "ConfigYesNo";
  std::string_view kind() const override { return kKind; }
};

class ConfigOnOff : public ConfigBoolean {
 public:
  explicit ConfigOnOff(bool defaultValue = false) : ConfigBoolean(defaultValue, "off", "on") {}
  static constexpr std::string_view kKind = "ConfigOnOff";
  std::string_view kind() const override { return kKind; }
};

class ConfigEnableDisable : public ConfigBoolean {
 public:
  explicit ConfigEnableDisable(bool defaultValue = false) : ConfigBoolean(defaultValue, "disable", "enable") {}
  static constexpr std::string_view kKind = "ConfigEnableDisable";
  std::string_view kind() const override { return kKind; }
};

// ---------------------------------------------------------------------------------------------
// Selections.

// A choice's value as Python holds it: None, bool, int, float or str. Equality is Python's
// (numbers compare by value across kinds); str() is Python's.
class ConfigValue {
 public:
  using Variant = std::variant<std::monostate, bool, std::int64_t, double, std::string>;
  ConfigValue() = default;
  ConfigValue(const char* s) : v_(std::string(s)) {}
  ConfigValue(std::string s) : v_(std::move(s)) {}
  ConfigValue(std::string_view s) : v_(std::string(s)) {}
  ConfigValue(bool b) : v_(b) {}
  ConfigValue(int i) : v_(static_cast<std::int64_t>(i)) {}
  ConfigValue(long i) : v_(static_cast<std::int64_t>(i)) {}
  ConfigValue(long long i) : v_(static_cast<std::int64_t>(i)) {}
  ConfigValue(double d) : v_(d) {}

  const Variant& get() const { return v_; }
  bool isNone() const { return v_.index() == 0; }
  // The string of a str value, else nullptr.
  const std::string* string() const { return std::get_if<std::string>(&v_); }
  std::string str() const;
  // Its truth as Python's bool() gives it: None, False, 0 and "" are false.
  bool truthy() const;
  friend bool operator==(const ConfigValue& a, const ConfigValue& b);

 private:
  Variant v_;
};

struct ConfigChoice {
  ConfigValue value;
  std::string text;
};

// Choices from plain values: each value's text is its str().
std::vector<ConfigChoice> choicesOf(const std::vector<ConfigValue>& values);

class ConfigSelection : public ConfigElement {
 public:
  // The default must be one of the values, else the first choice is.
  explicit ConfigSelection(std::vector<ConfigChoice> choices, std::optional<ConfigValue> defaultValue = {});

  const ConfigValue& value() const { return value_; }
  // A value that is not one of the choices sets the default.
  void setValue(const ConfigValue& v);
  const ConfigValue& defaultValue() const { return default_; }
  void setDefault(const ConfigValue& v);
  const std::vector<ConfigChoice>& choices() const { return choices_; }
  // New choices; the value stays when it is still one of them, else it becomes the default.
  void setChoices(std::vector<ConfigChoice> choices, std::optional<ConfigValue> defaultValue = {});
  // Index of the value among the choices (0 when there are none).
  std::size_t index() const;
  void setIndex(std::size_t i);
  void selectNext();
  void selectPrevious();

  std::string valueText() const override { return value_.str(); }
  std::string defaultText() const override { return default_.str(); }
  std::string getText() const override;
  bool handleKey(ConfigKey key) override;
  static constexpr std::string_view kKind = "ConfigSelection";
  std::string_view kind() const override { return kKind; }

 protected:
  bool assignText(std::string_view text) override;
  void assignDefault() override { value_ = default_; }

 private:
  const ConfigChoice* find(const ConfigValue& v) const;
  ConfigValue pickDefault(const std::optional<ConfigValue>& wanted) const;

  std::vector<ConfigChoice> choices_;
  ConfigValue value_;
  ConfigValue default_;
};

// A selection with one empty choice: a line of a configuration list without a value.
class ConfigNothing : public ConfigSelection {
 public:
  ConfigNothing() : ConfigSelection({ConfigChoice{ConfigValue(""), ""}}) {}
  static constexpr std::string_view kKind = "ConfigNothing";
  std::string_view kind() const override { return kKind; }
};

// ---------------------------------------------------------------------------------------------
// Text and numbers.

class ConfigText : public ConfigElement {
 public:
  explicit ConfigText(std::string defaultValue = "", bool fixedSize = true, int visibleWidth = 0)
      : value_(defaultValue), default_(std::move(defaultValue)), fixedSize_(fixedSize), visibleWidth_(visibleWidth) {}
  const std::string& value() const { return value_; }
  void setValue(std::string v);
  const std::string& defaultValue() const { return default_; }
  void setDefault(std::string v) { default_ = std::move(v); }
  bool fixedSize() const { return fixedSize_; }
  int visibleWidth() const { return visibleWidth_; }

  std::string valueText() const override { return value_; }
  std::string defaultText() const override { return default_; }
  std::string getText() const override { return value_; }
  static constexpr std::string_view kKind = "ConfigText";
  std::string_view kind() const override { return kKind; }

 protected:
  bool assignText(std::string_view text) override;
  void assignDefault() override { value_ = default_; }

 private:
  std::string value_;
  std::string default_;
  bool fixedSize_;
  int visibleWidth_;
};

// An integer kept within limits (both included).
class ConfigInteger : public ConfigElement {
 public:
  using Limits = std::pair<std::int64_t, std::int64_t>;
  explicit ConfigInteger(std::int64_t defaultValue = 0, Limits limits = {0, 9999});
  std::int64_t value() const { return value_; }
  // A value outside the limits is clamped.
  void setValue(std::int64_t v);
  std::int64_t defaultValue() const { return default_; }
  void setDefault(std::int64_t v) { default_ = clamp(v); }
  const Limits& limits() const { return limits_; }
  void setLimits(Limits limits);

  std::string valueText() const override { return std::to_string(value_); }
  std::string defaultText() const override { return std::to_string(default_); }
  std::string getText() const override { return valueText(); }
  bool handleKey(ConfigKey key) override;
  static constexpr std::string_view kKind = "ConfigInteger";
  std::string_view kind() const override { return kKind; }

 protected:
  bool assignText(std::string_view text) override;
  void assignDefault() override { value_ = default_; }
  std::int64_t clamp(std::int64_t v) const;

 private:
  Limits limits_;
  std::int64_t value_;
  std::int64_t default_;
};

// An integer without limits.
class ConfigNumber : public ConfigElement {
 public:
  explicit ConfigNumber(std::int64_t defaultValue = 0) : value_(defaultValue), default_(defaultValue) {}
  std::int64_t value() const { return value_; }
  void setValue(std::int64_t v);
  std::int64_t defaultValue() const { return default_; }
  void setDefault(std::int64_t v) { default_ = v; }

  std::string valueText() const override { return std::to_string(value_); }
  std::string defaultText() const override { return std::to_string(default_); }
  std::string getText() const override { return valueText(); }
  static constexpr std::string_view kKind = "ConfigNumber";
  std::string_view kind() const override { return kKind; }

 protected:
  bool assignText(std::string_view text) override;
  void assignDefault() override { value_ = default_; }

 private:
  std::int64_t value_;
  std::int64_t default_;
};

// ---------------------------------------------------------------------------------------------
// A time of day: hour and minute, stored as "H:M" ("7:30").

struct ClockTime {
  int hour = 0;
  int minute = 0;
  auto operator<=>(const ClockTime&) const = default;
};

class ConfigClock : public ConfigElement {
 public:
  // The default is the local time of day of an instant (now when none is given).
  explicit ConfigClock(std::optional<std::time_t> defaultTime = {});
  const ClockTime& value() const { return value_; }
  // Hours and minutes outside a day are wrapped into it.
  void setValue(ClockTime v);
  const ClockTime& defaultValue() const { return default_; }
  void setDefault(ClockTime v) { default_ = normalise(v); }
  static ClockTime fromTime(std::time_t t);

  std::string valueText() const override;
  std::string defaultText() const override;
  // "07:30"
  std::string getText() const override;
  static constexpr std::string_view kKind = "ConfigClock";
  std::string_view kind() const override { return kKind; }

 protected:
  bool assignText(std::string_view text) override;
  void assignDefault() override { value_ = default_; }

 private:
  static ClockTime normalise(ClockTime v);
  ClockTime value_;
  ClockTime default_;
};

// ---------------------------------------------------------------------------------------------
// A moment: a date and a time of day, kept as seconds since the epoch (its settings text) and
// shown through a strftime format in local time. LEFT and RIGHT step it back and on by the
// increment. An element whose increment is less than a day shows a time: digits type its time
// of day, the hours' two digits and then the minutes' (after the fourth the hours again), each
// part kept within the day (a typed 3 over 11:27 gives 23:27) and the seconds set to 0; the date
// stays. Any other key moves the typing back to the hours.

class ConfigDateTime : public ConfigElement {
 public:
  ConfigDateTime(std::time_t defaultValue, std::string format, std::int64_t increment = 86400);
  std::time_t value() const { return value_; }
  void setValue(std::time_t v);
  std::time_t defaultValue() const { return default_; }
  void setDefault(std::time_t v) { default_ = v; }
  const std::string& format() const { return format_; }
  std::int64_t increment() const { return increment_; }
  // The digit the next typed one replaces: 0 and 1 the hours', 2 and 3 the minutes'.
  int typingPosition() const { return typing_; }

  std::string valueText() const override { return std::to_string(value_); }
  std::string defaultText() const override { return std::to_string(default_); }
  std::string getText() const override;
  bool handleKey(ConfigKey key) override;
  bool handleDigit(int digit) override;
  static constexpr std::string_view kKind = "ConfigDateTime";
  std::string_view kind() const override { return kKind; }

 protected:
  bool assignText(std::string_view text) override;
  void assignDefault() override { value_ = default_; }

 private:
  std::time_t value_;
  std::time_t default_;
  std::string format_;
  std::int64_t increment_;
  int typing_ = 0;
};

// The value of a setting of a plain kind (yes/no, selection, text, integer, number) as Python
// compares it; nothing for a node of another kind or none.
std::optional<ConfigValue> plainValue(const ConfigNode* node);

}  // namespace e2
