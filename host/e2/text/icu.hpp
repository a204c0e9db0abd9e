#pragma once
// The few functions of ICU's common library the text layer calls (case mappings and character
// properties beyond ASCII), taken from the library when first needed rather than at the
// program's start: most starts never meet a character that needs them, and loading the library
// and its data costs every start milliseconds.
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/ustring.h>

namespace e2::text::icu {

struct Functions {
  decltype(&::u_strToUpper) strToUpper = nullptr;
  decltype(&::u_strToLower) strToLower = nullptr;
  decltype(&::u_strFoldCase) strFoldCase = nullptr;
  decltype(&::ucasemap_open) caseMapOpen = nullptr;
  decltype(&::ucasemap_toTitle) caseMapToTitle = nullptr;
  decltype(&::u_hasBinaryProperty) hasBinaryProperty = nullptr;
  decltype(&::u_getIntPropertyValue) getIntPropertyValue = nullptr;
  decltype(&::u_charType) charType = nullptr;
  decltype(&::u_charDigitValue) charDigitValue = nullptr;
  decltype(&::u_charFromName) charFromName = nullptr;
};

// The functions, loaded on the first call; nullptr when the library cannot be loaded (said once
// on standard error): the callers then treat every character beyond ASCII as having no case and
// no property.
const Functions* functions() noexcept;

}  // namespace e2::text::icu
