#pragma once
// Points, sizes and rectangles of the screen, in pixels of the desktop.
#include <cstdint>
#include <string>

namespace e2 {

struct ePoint {
  int x = 0, y = 0;
  bool operator==(const ePoint&) const = default;
};

struct eSize {
  int w = 0, h = 0;
  int width() const { return w; }
  int height() const { return h; }
  bool operator==(const eSize&) const = default;
};

struct eRect {
  ePoint pos;
  eSize size;
  bool operator==(const eRect&) const = default;
};

// A colour as the framework keeps it: 0xAARRGGBB where alpha 0 is opaque.
struct gRGB {
  std::uint32_t argb = 0;
  bool operator==(const gRGB&) const = default;
  std::string toString() const;  // "#AARRGGBB" in lower case
};

// A font: a registered face name and a pixel size.
struct gFont {
  std::string face = "Regular";
  int size = 20;
  bool operator==(const gFont&) const = default;
};

}  // namespace e2
