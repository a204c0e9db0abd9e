/*
 * Opens ICU's common library by its versioned file name at run time and fills one static table of
 * function pointers from it. The outcome of the first functions() call, the table or nullptr, is
 * kept for the life of the process, so a failed load is not tried again. The table is handed out
 * only when every lookup succeeded.
 */
#include "e2/text/icu.hpp"

#include <dlfcn.h>
#include <unicode/uvernum.h>

#include <cstdio>
#include <string>

namespace e2::text::icu {
namespace {

// ICU's headers rename each function after the library's version (u_charType_72): the name to
// look up is the macro's expansion.
#define E2_ICU_NAME_TEXT(name) #name
// The second level lets the argument expand before # turns it into text; E2_ICU_NAME_TEXT alone
// would give the name without its version.
#define E2_ICU_NAME(name) E2_ICU_NAME_TEXT(name)

template <typename Fn>
bool take(void* library, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(::dlsym(library, name));
  return fn != nullptr;
}

const Functions* load() noexcept {
  static Functions f;
  const std::string file = "libicuuc.so." + std::to_string(U_ICU_VERSION_MAJOR_NUM);
  // The handle is never closed: the pointers in f are valid only while the library stays loaded.
  void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    std::fprintf(stderr, "cannot load %s (%s): characters beyond ASCII have no case and no property\n", file.c_str(),
                 why ? why : "unknown error");
    return nullptr;
  }
  const bool all = take(library, E2_ICU_NAME(u_strToUpper), f.strToUpper) &&
                   take(library, E2_ICU_NAME(u_strToLower), f.strToLower) &&
                   take(library, E2_ICU_NAME(u_strFoldCase), f.strFoldCase) &&
                   take(library, E2_ICU_NAME(ucasemap_open), f.caseMapOpen) &&
                   take(library, E2_ICU_NAME(ucasemap_toTitle), f.caseMapToTitle) &&
                   take(library, E2_ICU_NAME(u_hasBinaryProperty), f.hasBinaryProperty) &&
                   take(library, E2_ICU_NAME(u_getIntPropertyValue), f.getIntPropertyValue) &&
                   take(library, E2_ICU_NAME(u_charType), f.charType) &&
                   take(library, E2_ICU_NAME(u_charDigitValue), f.charDigitValue) &&
                   take(library, E2_ICU_NAME(u_charFromName), f.charFromName);
  if (!all) {
    std::fprintf(stderr, "%s lacks a function the text layer needs: characters beyond ASCII have no case and no "
                 "property\n", file.c_str());
    return nullptr;
  }
  return &f;
}

}  // namespace

const Functions* functions() noexcept {
  // A static's initialiser runs once even when several threads arrive together.
  static const Functions* const loaded = load();
  return loaded;
}

}  // namespace e2::text::icu
