#pragma once
// The chains a screen's skin builds for its source widgets. The host registers buildChain as
// gui's chain builder (e2/gui/chains.hpp), which a screen asks while it applies its skin.
#include <string>

#include "e2/gui/chains.hpp"

namespace e2::render {

using Chain = ElementChain;

// Builds the chain of <widget source= render=> with its <convert> children in the screen's
// window: finds the source (the screen's item, "a.b" an attribute of item a, "session.X" or a
// name the screen lacks a global source of session.screen), makes and connects each converter
// (Components.Converter.<type>.<type>(argument)) and the renderer (Components.Renderer.<render>),
// makes the renderer's widget named `name`, applies the skin and shows the current value.
// Returns an empty chain, with the reason logged (naming the missing piece), when the widget is
// left out. Python exceptions of the elements are logged, not raised.
Chain buildChain(Screen& screen, const skin::WidgetLayout& widget, const std::string& name, eSize parentSize,
                 const std::string& where);

}  // namespace e2::render
