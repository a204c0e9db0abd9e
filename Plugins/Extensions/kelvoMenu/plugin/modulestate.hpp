#pragma once
// What the home menu, the menu editor and the actions engine share within one load of the main
// plug-in module: the changed-list flag, the window-animation memory, and the action runner and
// editor class as Python may have rebound them. The module publishes each as the attribute its
// code and generated action code know (cambiadalista, setAnim_cur, newrunVyxActions,
// editaLista, configurakvomenu): a property over this object, so Python reads and rebinds them while C++ reads
// the members.
#include "Plugins/Extensions/kelvoMenu/plugin/menurows.hpp"
#include "e2/python/ref.hpp"

namespace kelvo::plugin {

struct ModuleState {
  bool listChanged = false;                              // set by the editor's save
  AnimationMemory animation = AnimationMemory::Unknown;  // what the animation helpers learnt
  e2::python::Ref actionRunner;                          // set from Python; empty: the engine's own
  e2::python::Ref editorClass;                           // made on first use, or set from Python
  e2::python::Ref settingsClass;                         // the same for the editor's settings screen
};

// The state of the loaded plug-in module (imported when needed).
ModuleState& moduleState();
// The editor's settings screen class (configurakvomenu): as Python set it, else made now.
e2::python::Ref settingsScreenClass();

}  // namespace kelvo::plugin
