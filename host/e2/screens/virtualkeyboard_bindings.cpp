// Screens.VirtualKeyBoard: the host's on-screen keyboard as Python sees it.
#include "e2/gui/session.hpp"
#include "e2/python/python.hpp"
#include "e2/python/toolkit.hpp"
#include "e2/screens/bindings.hpp"
#include "e2/screens/virtualkeyboard.hpp"

namespace e2::python {
namespace {

// The screen also makes "locale" and "language" labels, but this layout leaves them out since no
// text is set for them.
constexpr const char* kVirtualKeyBoardSkin = R"XML(<screen name="VirtualKeyBoard" position="center,center" size="760,420" title="Virtual keyboard">
	<widget name="prompt" position="20,10" size="720,30" font="Regular;22" />
	<widget name="text" position="20,48" size="720,40" font="Regular;28" />
	<widget name="list" position="20,100" size="720,250" font="Regular;24" itemHeight="50" />
	<widget name="key_red" position="20,370" size="200,36" font="Regular;22" />
	<widget name="key_green" position="240,370" size="200,36" font="Regular;22" />
	<widget name="key_yellow" position="460,370" size="200,36" font="Regular;22" />
	<widget name="mode" position="680,370" size="60,36" font="Regular;22" halign="right" />
</screen>)XML";

void bindVirtualKeyBoard(py::module_& m) {
  // Loads the base class first; pybind11 refuses a class whose base it does not know yet.
  py::module_::import("Screens.Screen");
  // The Python names need care: "ok" closes with the text, while "okClicked" presses the selected
  // key and may only add a character. Likewise "backClicked" cancels, but "backSpace" deletes one.
  // dynamic_attr lets Python code put attributes of its own on the screen.
  auto cls = py::class_<VirtualKeyBoard, Screen>(m, "VirtualKeyBoard", py::dynamic_attr());
  // Other keyword arguments receivers' callers give (visible_width, type, ...) change nothing here.
  cls.def(py::init([](Session& session, const std::string& title, const std::string& text, const py::kwargs&) {
            return new VirtualKeyBoard(session, title, text);
          }),
          py::arg("session"), py::arg("title") = "", py::arg("text") = "")
      .def("okClicked", &VirtualKeyBoard::select)
      .def("ok", &VirtualKeyBoard::save)
      .def("cancel", &VirtualKeyBoard::cancel)
      .def("backClicked", &VirtualKeyBoard::cancel)
      .def("backSpace", &VirtualKeyBoard::backspace)
      .def("shiftClicked", &VirtualKeyBoard::shift)
      .def_property_readonly("text", &VirtualKeyBoard::text);
  // A class attribute, so a Python subclass can replace it with a skin of its own.
  cls.attr("skin") = kVirtualKeyBoardSkin;
}

}  // namespace

// Passes on the bind function without calling it here.
void registerVirtualKeyBoardModule() { registerModule("Screens.VirtualKeyBoard", bindVirtualKeyBoard); }

}  // namespace e2::python
