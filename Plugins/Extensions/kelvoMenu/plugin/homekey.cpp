#include "Plugins/Extensions/kelvoMenu/plugin/homekey.hpp"

#include "Plugins/Extensions/kelvoMenu/plugin/helpers.hpp"

namespace kelvo::plugin {

void enableSwitch(HomeKeyHost& host) { changeKeymap(host, host.mapkey()); }

void disableSwitch(HomeKeyHost& host) {
  unloadKeymap(host);
  host.forget();
}

void changeKeymap(HomeKeyHost& host, std::string_view keymap) {
  // The setting decides whether the key is in use at all, whatever choice is asked for.
  if (host.mapkey() == "none") return;
  std::optional<std::string> file;
  for (auto& [choice, path] : host.keymappings()) {
    if (choice == keymap) {
      file = path;
      break;
    }
  }
  if (!file) return;
  unloadKeymap(host);
  if (auto error = host.readKeymap(*file)) {
    // Without its key map the switch stays off: no action entry is left for a key nothing binds.
    disableSwitch(host);
    host.popup(fillIn(translate("Changing keymap failed (%s)."), *error));
    return;
  }
  host.bindAction();
}

void unloadKeymap(HomeKeyHost& host) {
  for (auto& [choice, path] : host.keymappings()) host.removeKeymap(path);
  host.unbindAction();
}

HomeCheck homeCheck(std::string_view currentDialog) {
  if (currentDialog.find("Screens.InfoBar.InfoBar") != std::string_view::npos) return HomeCheck::Open;
  if (currentDialog.find("Screens.Menu.MainMenu") != std::string_view::npos) return HomeCheck::CloseMainMenuFirst;
  return HomeCheck::Refuse;
}

std::string fillIn(std::string_view text, std::string_view value) {
  std::string out(text);
  if (auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

}  // namespace kelvo::plugin
