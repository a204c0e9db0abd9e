// The skin's value forms: coordinates, positions, sizes, colours, fonts and switches; a text's size.
#include "e2/gui/skin.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvo::fuzz::quiet();
  const auto value = kelvo::fuzz::text(data, size);
  const e2::gFont font{"Regular", 20};
  bool read = false;  // a value of some form
  auto attempt = [&read](auto&& parse) {
    try {
      parse();
      read = true;
    } catch (const e2::skin::SkinError&) {
    }
  };
  attempt([&] { e2::skin::parseCoordinate(value, 720, 100, &font); });
  attempt([&] { e2::skin::parsePosition(value, {1280, 720}, {100, 50}, &font); });
  attempt([&] { e2::skin::parseSize(value, {1280, 720}, &font); });
  attempt([&] { e2::skin::parseColor(value); });
  attempt([&] { e2::skin::parseFont(value); });
  attempt([&] { e2::skin::parseBool(value); });
  kelvo::fuzz::parsed(read);
  e2::skin::textSize(value, font, 300);
  e2::skin::textSize(value, font, 0, false);
  return 0;
}
