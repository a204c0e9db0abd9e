#pragma once
// The chains of a skin's source widgets (<widget source= render=> with its <convert> children),
// as a screen keeps them. The skin-component framework that makes them (e2/render) sits above
// gui: the host's composition root registers its builder (setChainBuilder), and a screen asks
// for a chain through buildSourceChain.
#include <functional>
#include <string>
#include <vector>

#include "e2/gui/geometry.hpp"
#include "e2/python/ref.hpp"

namespace e2 {

class Screen;
namespace skin {
struct WidgetLayout;
}

// The elements the skin made for one source widget, upstream first: its converters, then its
// renderer. The source itself belongs to the screen (or the session), not to the chain, except
// the text made to show a label the skin places as a source (a caption such as key_red), which
// heads the chain.
using ElementChain = std::vector<python::Ref>;

// Builds the chain of one source widget in the screen's window: (screen, widget, the name of
// the renderer's widget, the size of its parent, the skin screen's name for log lines). Gives an
// empty chain, with the reason logged, when the widget is left out.
using ChainBuilder = std::function<ElementChain(Screen& screen, const skin::WidgetLayout& widget,
                                                const std::string& name, eSize parentSize,
                                                const std::string& where)>;
void setChainBuilder(ChainBuilder builder);

// Asks the registered builder; without one the widget is left out with a log line.
ElementChain buildSourceChain(Screen& screen, const skin::WidgetLayout& widget, const std::string& name,
                              eSize parentSize, const std::string& where);

// What the screen passes on to its chains: "execBegin", "execEnd", "onShow", "onHide" go to
// the first element of each chain (which passes them downstream).
void notifyChains(const std::vector<ElementChain>& chains, const char* method);
// destroy() on every element of the chain (a failure is logged, the others still go).
void destroyChain(const ElementChain& chain);
// destroyChain on every chain, then the chains are dropped.
void destroyChains(std::vector<ElementChain>& chains);

}  // namespace e2
