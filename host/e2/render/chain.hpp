#pragma once
// The chains a screen's skin builds for its source widgets, and what the screen does with them.
#include <string>
#include <vector>

#include "e2/gui/geometry.hpp"
#include "e2/python/ref.hpp"

namespace e2 {
class Screen;
namespace skin {
struct WidgetLayout;
}
}  // namespace e2

namespace e2::render {

// The elements the skin made for one source widget, upstream first: its converters, then its
// renderer. The source itself belongs to the screen (or the session), not to the chain.
using Chain = std::vector<python::Ref>;

// Builds the chain of <widget source= render=> with its <convert> children in the screen's
// window: finds the source (the screen's item, "a.b" an attribute of item a, "session.X" or a
// name the screen lacks a global source of session.screen), makes and connects each converter
// (Components.Converter.<type>.<type>(argument)) and the renderer (Components.Renderer.<render>),
// makes the renderer's widget named `name`, applies the skin and shows the current value.
// Returns an empty chain, with the reason logged (naming the missing piece), when the widget is
// left out. Python exceptions of the elements are logged, not raised.
Chain buildChain(Screen& screen, const skin::WidgetLayout& widget, const std::string& name, eSize parentSize,
                 const std::string& where);

// What the screen passes on to its chains: "execBegin", "execEnd", "onShow", "onHide" go to
// the first element of each chain (which passes them downstream).
void notifyChains(const std::vector<Chain>& chains, const char* method);
// destroy() on every element of every chain, then the chains are dropped.
void destroyChains(std::vector<Chain>& chains);

}  // namespace e2::render
