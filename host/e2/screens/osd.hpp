#pragma once
// The size of the on-screen display: config.osd.resolution, "1280x720" (default) or "1920x1080".
#include "e2/gui/geometry.hpp"

namespace e2 {

// Defines config.osd.resolution where it is missing (a stored value is taken up).
void defineOsdSettings();
// The desktop size the setting asks for; 1280x720 while it is not defined.
eSize osdDesktopSize();

}  // namespace e2
