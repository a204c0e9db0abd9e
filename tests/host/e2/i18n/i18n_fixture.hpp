#pragma once
// Shared by the i18n tests: a box root, the test catalogues of the domain kelvoTest, and the
// language (host language and LANGUAGE, also in Python's copy of the environment) put back
// after each test.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "e2/i18n/i18n.hpp"
#include "e2/python/interpreter.hpp"
#include "boxtest.hpp"

namespace kelvo::test {

inline const std::filesystem::path kLocaleLittle = I18N_LOCALE_LITTLE;
inline const std::filesystem::path kLocaleBig = I18N_LOCALE_BIG;
inline const std::filesystem::path kStagedHostLocale =
    std::filesystem::path(KELVO_STAGE_DIR) / "usr/share/enigma2/po";

class I18nTest : public BoxTest {
 protected:
  void SetUp() override {
    BoxTest::SetUp();
    if (const char* env = std::getenv("LANGUAGE")) savedEnv_ = env;
    savedLanguage_ = e2::i18n::language();
    e2::i18n::bindTextDomain("kelvoTest", kLocaleLittle);
  }

  void TearDown() override {
    if (e2::i18n::language() != savedLanguage_) e2::i18n::setLanguage(savedLanguage_);
    setLanguageEnv(savedEnv_);
    BoxTest::TearDown();
  }

  // Sets or unsets LANGUAGE, for C++ and (when it runs) for Python, which keeps its own copy.
  static void setLanguageEnv(const std::optional<std::string>& value) {
    if (value) {
      ::setenv("LANGUAGE", value->c_str(), 1);
    } else {
      ::unsetenv("LANGUAGE");
    }
    if (e2::python::running()) {
      e2::python::exec(value ? "import os\nos.environ['LANGUAGE'] = '" + *value + "'\n"
                             : std::string("import os\nos.environ.pop('LANGUAGE', None)\n"));
    }
  }

  // Puts the host's own catalogues into this test's box root, where the host looks for them.
  void installHostCatalogues() const {
    std::filesystem::copy(kStagedHostLocale, box("/usr/share/enigma2/po"),
                          std::filesystem::copy_options::recursive);
  }

 private:
  std::optional<std::string> savedEnv_;
  std::string savedLanguage_;
};

}  // namespace kelvo::test
