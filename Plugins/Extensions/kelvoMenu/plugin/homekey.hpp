#pragma once
// The home-key switch: the key chosen in config.plugins.kvoMenu.mapkey opens the home menu from
// the TV picture. The switch reads one small key-map file of the plug-in folder that binds that
// key to the global action "MostrarMenuHome", and enters its own handler for the action in the
// host's global action map; a key press then opens the home menu when the screen on top allows
// it (the info bar, or the host's main menu, which is closed first).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2/python/ref.hpp"

namespace e2 {
class Session;
}  // namespace e2

namespace kelvo::plugin {

// The global action the key-map files bind, and the id of the switch's pop-up.
inline constexpr std::string_view kHomeAction = "MostrarMenuHome";
inline constexpr std::string_view kHomeSwitchId = "HomeMenuSw";

// What the switch asks of the plug-in module and the host, each when it needs it. Failures of
// everything but readKeymap pass through the switch to its caller.
class HomeKeyHost {
 public:
  virtual ~HomeKeyHost() = default;
  // The setting's current value.
  virtual std::string mapkey() = 0;
  // KEYMAPPINGS: (choice, box path of its key-map file), in the table's order.
  virtual std::vector<std::pair<std::string, std::string>> keymappings() = 0;
  // Reads a key-map file; the error's text when it cannot be read.
  virtual std::optional<std::string> readKeymap(const std::string& path) = 0;
  // Drops the bindings of a file; nothing for a file never read.
  virtual void removeKeymap(const std::string& path) = 0;
  // Enters the switch's handler as the action's entry of the global action map, or takes the
  // entry out again (nothing when it is not there).
  virtual void bindAction() = 0;
  virtual void unbindAction() = 0;
  // Empties the module's home_menu_sw.
  virtual void forget() = 0;
  // The error pop-up (10 seconds, id kHomeSwitchId).
  virtual void popup(const std::string& text) = 0;
  // Notes that the key came (the module's home_pulsado).
  virtual void keyPressed() = 0;
  // Opens the home menu on the session.
  virtual void openHomeMenu(e2::Session& session) = 0;
};

// Loads the key map of the setting's current value.
void enableSwitch(HomeKeyHost& host);
// Unloads every key map and the action entry, and empties home_menu_sw.
void disableSwitch(HomeKeyHost& host);
// Nothing while the setting is "none" or for a choice without a key-map file; else every file
// of the table is unloaded and the choice's file read, then the action entry is set. A file
// that cannot be read disables the switch (no key map, home_menu_sw empty) and shows the error
// in the pop-up; the action entry is set all the same.
void changeKeymap(HomeKeyHost& host, std::string_view keymap);
// removeKeymap for every file of the table, then the action entry out.
void unloadKeymap(HomeKeyHost& host);

// Whether the home menu may open over the session's current dialog (by its class).
enum class HomeCheck {
  Open,                // the info bar
  CloseMainMenuFirst,  // the host's main menu: closed, then the home menu opens
  Refuse,              // anything else, or no dialog
};
HomeCheck homeCheck(const e2::python::Ref& currentDialog);
// Whether the dialog is the host's main menu (a class of its own over the menu screen).
bool isHostMainMenu(const e2::python::Ref& dialog);

// posibleHome: true over the info bar, and over the host's main menu, which is closed
// (closeRecursive, else close); false over anything else.
bool homeAllowed(e2::Session& session);
// switchHome: the key came. Over the info bar the home menu opens; over the main menu it
// opens once the closed menu has left (a close completes in a later pass of the main loop).
void switchHome(const std::shared_ptr<HomeKeyHost>& host);

// HomeMenuSw: the switch over its host.
class HomeKeySwitch {
 public:
  explicit HomeKeySwitch(std::shared_ptr<HomeKeyHost> host) : host_(std::move(host)) {}
  void changeKeymap(std::string_view keymap) { kelvo::plugin::changeKeymap(*host_, keymap); }
  void unloadKeymap() { kelvo::plugin::unloadKeymap(*host_); }
  void enable() { enableSwitch(*host_); }
  void disable() { disableSwitch(*host_); }
  void switchHome() { kelvo::plugin::switchHome(host_); }

 private:
  std::shared_ptr<HomeKeyHost> host_;
};

// `text` with its first "%s" replaced by `value` (a translation without "%s" is kept as it is).
std::string fillIn(std::string_view text, std::string_view value);

}  // namespace kelvo::plugin
