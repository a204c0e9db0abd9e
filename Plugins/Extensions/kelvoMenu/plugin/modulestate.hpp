#pragma once
// What the home menu, the menu editor and the actions engine share within one load of the main
// plug-in module: the changed-list flag, the window-animation memory, the action runner and the
// classes of the editor and its settings screen as Python may have rebound them, and the timer
// that opens the home menu after the host's main menu. The module publishes each as the
// attribute its code and generated action code know (cambiadalista, setAnim_cur,
// newrunVyxActions, editaLista, configurakvomenu, TimerTempMN): a property over this object, so
// Python reads and rebinds them while C++ reads the members.
#include "Plugins/Extensions/kelvoMenu/plugin/menurows.hpp"
#include "e2/python/published_timer.hpp"
#include "e2/python/ref.hpp"

namespace kelvo::plugin {

struct ModuleState {
  bool listChanged = false;                              // set by the editor's save
  AnimationMemory animation = AnimationMemory::Unknown;  // what the animation helpers learnt
  e2::python::Ref actionRunner;                          // set from Python; empty: the engine's own
  e2::python::Ref editorClass;                           // made on first use, or set from Python
  e2::python::Ref settingsClass;                         // the same for the editor's settings screen
  e2::python::PublishedTimer homeMenuDelay;              // opens the home menu (mainHome)
};

// The state of the loaded plug-in module (imported when needed).
ModuleState& moduleState();
// The editor's settings screen class (configurakvomenu): as Python set it, else made now.
e2::python::Ref settingsScreenClass();

}  // namespace kelvo::plugin
