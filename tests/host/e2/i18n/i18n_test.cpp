/*
 * Checks message lookup end to end: parsing compiled gettext catalogues, choosing the language,
 * falling back from a domain to the host's, and telling listeners of a change. A typical test
 * writes or picks a catalogue folder, binds a domain to it, sets the language and compares what a
 * lookup returns; a miss gives back the message id itself. Bindings, loaded catalogues and the
 * language are shared by the whole process, so the fixture binds kelvoTest afresh before each test
 * and puts the language back after it. The fuzzy date test at the end stands apart and uses no
 * fixture.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2/base/boxpath.hpp"
#include "e2/base/fileerror.hpp"
#include "e2/base/files.hpp"
#include "e2/base/log.hpp"
#include "e2/i18n/fuzzydate.hpp"
#include "e2/i18n/i18n.hpp"
#include "i18n_fixture.hpp"

namespace kelvo::test {
namespace {

namespace i18n = e2::i18n;
using namespace std::string_literals;

// Warning lines the host logs while the object lives.
class LogCapture {
 public:
  // The sink keeps a pointer to this object, so the object must stay where it was built until the
  // destructor puts the former sink back. Nested captures must end in reverse order, as scopes do.
  LogCapture() {
    old_ = e2::log::setSink([this](e2::log::Level level, std::string_view line) {
      if (level >= e2::log::Level::Warning) lines.emplace_back(line);
    });
  }
  ~LogCapture() { e2::log::setSink(std::move(old_)); }
  std::vector<std::string> lines;

 private:
  e2::log::Sink old_;
};

// Reads four bytes as a little-endian number, highest byte first, so 1c 00 00 00 gives 28. The
// cast to unsigned char keeps a byte of 0x80 or more from being sign-extended into the upper bits.
// The caller must leave four bytes after the offset.
std::uint32_t wordAt(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// The reverse of wordAt(): overwrites four bytes in place, lowest first, so the length and all
// other offsets of the catalogue stay as they were.
void putWord(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i) & 0xff);
}

// Changes the first occurrence only. The callers pass a replacement of equal length, since a
// catalogue stores lengths and offsets that a shift would spoil. When the text is absent the
// expectation names it, and replace() then throws std::out_of_range, which ends the test.
std::string replaced(std::string bytes, std::string_view what, std::string_view with) {
  auto at = bytes.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  return bytes.replace(at, what.size(), with);
}

// Empty subclasses only give the tests separate suite names; the set-up is the same.
class I18nCatalogueTest : public I18nTest {};
class I18nLookupTest : public I18nTest {};
class I18nLanguageTest : public I18nTest {};

TEST_F(I18nCatalogueTest, ReadsBothByteOrders) {
  struct Case {
    std::string key;
    std::optional<std::string> text;
  };
  // A message with a context is stored under the context, the byte 4 and the id, which is the key
  // dpgettext() has to build to reach the same entry.
  const Case cases[] = {
      {"Hello", "Hola"},
      {"Open", "Abrir"},
      {"menu\x04"s + "Open", "Abrir (menú)"},
      {"%d file", "%d archivo"},  // a plural entry: its singular id, its first form
      {"%d files", std::nullopt},
      {"", std::nullopt},  // the header is no translation
      {"Goodbye", std::nullopt},
  };
  for (const auto& dir : {kLocaleLittle, kLocaleBig}) {
    auto catalogue = i18n::Catalogue::load(dir / "es/LC_MESSAGES/kelvoTest.mo");
    ASSERT_TRUE(catalogue) << dir;
    EXPECT_EQ(catalogue->size(), 7u) << dir;
    for (const auto& c : cases) {
      auto found = catalogue->find(c.key);
      // Comparing optionals keeps a missing entry apart from one whose text is empty.
      EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.text) << dir << " " << c.key;
    }
  }
  // A file that does not exist gives an empty result, not an exception.
  EXPECT_FALSE(i18n::Catalogue::load(kLocaleLittle / "de/LC_MESSAGES/kelvoTest.mo"));
}

TEST_F(I18nCatalogueTest, UnusableFilesAreIgnoredWithOneLogLine) {
  const std::string good = readFile(kLocaleLittle / "es/LC_MESSAGES/kelvoTest.mo");
  ASSERT_GT(good.size(), 100u);
  // Offset 12 of the header holds where the table of ids begins. Reading it with wordAt() is right
  // only because this catalogue is the little-endian one.
  const std::uint32_t ids = wordAt(good, 12);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each case damages one thing and leaves the rest valid. A cut at 12 bytes ends before the table
  // offsets; one at 40 cannot hold the id table, as seven entries of 8 bytes already need 56. The
  // four cases that start as plain copies are patched below by index, so a case added or moved
  // here must be matched there.
  std::vector<Case> cases = {
      {"empty", ""},
      {"cut inside the header", good.substr(0, 12)},
      {"cut inside the tables", good.substr(0, 40)},
      {"cut inside the strings", good.substr(0, good.size() - 20)},
      {"bad magic number", "\x12\x34\x56\x78" + good.substr(4)},
      {"unknown revision", good},
      {"count beyond the tables", good},
      {"table beyond the end", good},
      {"string beyond the end", good},
      {"charset not UTF-8", replaced(good, "charset=UTF-8", "charset=KOI8R")},
  };
  // The upper 16 bits of the revision are its major number, here 2.
  putWord(cases[5].bytes, 4, 0x00020000);
  // At 8 bytes an entry this count would need a table of 2 GiB.
  putWord(cases[6].bytes, 8, 0x10000000);
  // An offset equal to the file size points just past the last byte, so not even one entry fits.
  putWord(cases[7].bytes, 12, static_cast<std::uint32_t>(good.size()));
  // A table entry is a length and then an offset, 4 bytes each: + 8 skips the first entry and + 4
  // the length of the second. The new offset leaves two bytes for the id and its closing NUL.
  putWord(cases[8].bytes, ids + 8 + 4, static_cast<std::uint32_t>(good.size() - 2));

  setLanguageEnv("es");
  for (const auto& c : cases) {
    TempDir locale;
    writeFile(locale.path(), "es/LC_MESSAGES/broken.mo", c.bytes);
    i18n::bindTextDomain("broken", locale.path());
    // Catalogues are read at the first lookup, not when bound, so the capture has to begin before
    // that lookup.
    LogCapture log;
    EXPECT_EQ(i18n::dgettext("broken", "Hello"), "Hello") << c.what;
    EXPECT_EQ(i18n::translate("broken", "Thanks"), "Thanks") << c.what;
    // Two lookups and one line show that the failure is remembered. Binding the same domain to a
    // new folder in the next round forgets it again. No host catalogue is installed here, and
    // translate() finding none adds no warning. The assertion also guards lines[0] below.
    ASSERT_EQ(log.lines.size(), 1u) << c.what;  // read once, not on every lookup
    EXPECT_NE(log.lines[0].find("broken.mo"), std::string::npos) << log.lines[0];
  }
}

TEST_F(I18nCatalogueTest, EntryThatIsNotUtf8IsSkippedAlone) {
  // The byte ff occurs nowhere in valid UTF-8, and the text keeps its four bytes, so the tables
  // still fit.
  auto bytes = replaced(readFile(kLocaleLittle / "es/LC_MESSAGES/kelvoTest.mo"), "Hola", "\xffola");
  TempDir locale;
  writeFile(locale.path(), "es/LC_MESSAGES/kelvoTest.mo", bytes);
  // Replaces the folder the fixture bound for this domain.
  i18n::bindTextDomain("kelvoTest", locale.path());
  setLanguageEnv("es");
  LogCapture log;
  EXPECT_EQ(i18n::dgettext("kelvoTest", "Hello"), "Hello");
  EXPECT_EQ(i18n::dgettext("kelvoTest", "Thanks"), "Gracias");
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(I18nCatalogueTest, LongestIdATextStartsWith) {
  const i18n::Catalogue catalogue(moCatalogue({{"ab", "AB"}, {"abc", "ABC"}, {"abd", "ABD"}, {"b", "B"}, {"ñu", "Ñ"}}));
  struct Case {
    const char* text;
    std::optional<std::pair<std::size_t, std::string>> found;
  };
  // The length found counts bytes: "ñu" is 3, as ñ takes two. For "abe" the nearest id in sorted
  // order is "abd", which is no prefix, so the search has to go back as far as "ab".
  const Case cases[] = {
      {"abcx", std::pair{3, "ABC"}}, {"abc", std::pair{3, "ABC"}}, {"abe", std::pair{2, "AB"}},  // past "abd"
      {"ab", std::pair{2, "AB"}},    {"a", std::nullopt},          {"bz", std::pair{1, "B"}},
      {"c", std::nullopt},           {"", std::nullopt},           {"ñus", std::pair{3, "Ñ"}},
  };
  for (const auto& c : cases) {
    const auto found = catalogue.longestPrefix(c.text);
    EXPECT_EQ(found ? std::optional(std::pair{found->first, std::string(found->second)}) : std::nullopt, c.found)
        << c.text;
  }

  // An id given twice (an id is read up to a NUL) keeps its first translation for both lookups.
  const i18n::Catalogue twice(moCatalogue({{"ab", "AB"}, {std::string("ab\0x", 4), "AB2"}}));
  // The explicit length 4 carries the NUL into the second id; read up to that NUL it is "ab"
  // again, so one entry remains.
  EXPECT_EQ(twice.size(), 1u);
  EXPECT_EQ(twice.find("ab"), "AB");
  const auto found = twice.longestPrefix("abz");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->second, "AB");
}

// A text of message ids and other text, in the language of now, through every bound domain
// (in name order: kelvoTest, then pieces) and then the host's.
TEST_F(I18nLookupTest, TextTranslatedByItsPieces) {
  installHostCatalogues();
  TempDir locale;
  writeFile(locale.path(), "es/LC_MESSAGES/pieces.mo",
            moCatalogue({{"Single EPG", "EPG sencilla"}, {"Single", "Único"}, {"EPG", "Guía"}, {"OK", "De acuerdo"}}));
  i18n::bindTextDomain("pieces", locale.path());
  setLanguageEnv("es_ES");
  // Three bytes over the limit. "EPG" is an id and would be translated in a shorter text, so an
  // unchanged result shows that the limit was applied.
  const std::string tooLong = std::string(i18n::kMaxPiecesText, ' ') + "EPG";
  struct Case {
    std::string text;
    std::string expected;
  };
  // At each place the longest matching id is replaced and the scan goes on behind it; what matches
  // nothing is copied. In "Single EPG - velmora" both "Single" and "Single EPG" match at the
  // start, and the longer wins. Ids need no word boundary, as "SingleEPG" shows.
  const Case cases[] = {
      {"Single EPG - velmora", "EPG sencilla - velmora"},  // the longest id at each place
      {"Single - EPG", "Único - Guía"},
      {"SingleEPG", "ÚnicoGuía"},
      {"Hello and Yes", "Hola and Sí"},  // another plug-in's domain, the host's
      {"OK", "Vale"},                    // in three: the first domain by name
      {"Cañón EPG", "Cañón Guía"},
      {"velmora", "velmora"},
      {"", ""},
      {"\xff" "EPG", "\xff" "Guía"},  // a byte that is no character is kept
      {tooLong, tooLong},
  };
  for (const auto& c : cases) EXPECT_EQ(i18n::translatePieces(c.text), c.expected) << c.text;
  // LANGUAGE is read at each call, so changing the variable is enough, without an activation.
  setLanguageEnv("fr");  // no catalogue of "pieces": its ids are left
  EXPECT_EQ(i18n::translatePieces("Single EPG - Hello"), "Single EPG - Bonjour");
}

TEST_F(I18nLookupTest, LanguageComesFromLanguageVariableElseHostLanguage) {
  struct Case {
    std::optional<std::string> env;  // LANGUAGE, nothing when unset
    std::string host;
    std::string msgid;
    std::string expected;
  };
  // LANGUAGE is a list tried from left to right, each code followed by its shorter form:
  // "de:fr_FR:es" finds nothing for de or fr_FR and stops at fr. Empty parts are skipped and a
  // codeset such as .UTF-8 is dropped. A variable that is set and not empty replaces the host
  // language altogether, so "pt" does not fall back to es_ES.
  const Case cases[] = {
      {"es", "en_GB", "Hello", "Hola"},
      {"es", "en_GB", "Colour", "Color"},
      {"es_ES", "en_GB", "Colour", "Color (España)"},
      {"es_ES", "en_GB", "Hello", "Hola"},  // not in es_ES: es
      {"es_ES.UTF-8", "en_GB", "Colour", "Color (España)"},
      {"fr:es", "en_GB", "Hello", "Bonjour"},
      {"fr:es", "en_GB", "Thanks", "Gracias"},  // not in fr: the next language
      {"de:fr_FR:es", "en_GB", "Hello", "Bonjour"},
      {"::es", "en_GB", "Hello", "Hola"},
      {"C:es", "en_GB", "Hello", "Hello"},  // C means untranslated
      {"pt", "es_ES", "Hello", "Hello"},
      {std::nullopt, "es_ES", "Colour", "Color (España)"},
      {"", "es_ES", "Hello", "Hola"},
      {std::nullopt, "en_GB", "Hello", "Hello"},
      {"es", "en_GB", "Goodbye", "Goodbye"},
  };
  for (const auto& c : cases) {
    i18n::setLanguage(c.host);
    // Must follow setLanguage(), which writes LANGUAGE itself and would overwrite the case's
    // value.
    setLanguageEnv(c.env);
    EXPECT_EQ(i18n::dgettext("kelvoTest", c.msgid), c.expected)
        << "LANGUAGE=" << c.env.value_or("(unset)") << " host " << c.host;
  }
  setLanguageEnv("fr_FR:es");
  EXPECT_EQ(i18n::lookupLanguages(), (std::vector<std::string>{"fr_FR", "fr", "es"}));
}

TEST_F(I18nLookupTest, MessageFormsAndUnknownDomains) {
  setLanguageEnv("es");
  EXPECT_EQ(i18n::dpgettext("kelvoTest", "menu", "Open"), "Abrir (menú)");
  // A context that is not found gives the bare id, neither the joined key nor the translation
  // without a context.
  EXPECT_EQ(i18n::dpgettext("kelvoTest", "toolbar", "Open"), "Open");
  EXPECT_EQ(i18n::dgettext("kelvoTest", "Open"), "Abrir");
  EXPECT_EQ(i18n::dgettext("kelvoTest", "%d file"), "%d archivo");
  // The empty id is the key of the catalogue's header, which must not come out as a text.
  EXPECT_EQ(i18n::dgettext("kelvoTest", ""), "");
  EXPECT_EQ(i18n::dgettext("noSuchDomain", "Hello"), "Hello");
  EXPECT_FALSE(i18n::boundDirectory("noSuchDomain"));
  TempDir empty;
  // Binding again must also discard the catalogue already loaded from the former folder.
  i18n::bindTextDomain("kelvoTest", empty.path());
  EXPECT_EQ(i18n::dgettext("kelvoTest", "Hello"), "Hello");
}

TEST_F(I18nLookupTest, TwoStepTranslationFallsBackToHostDomain) {
  installHostCatalogues();
  setLanguageEnv("es_ES");
  struct Case {
    const char* domain;
    const char* msgid;
    const char* expected;
  };
  const Case cases[] = {
      {"kelvoTest", "Hello", "Hola"},         // own domain
      {"kelvoTest", "Yes", "Sí"},             // host domain
      {"kelvoTest", "OK", "Vale"},            // own domain first, though the host has it too
      {"kelvoTest", "Nowhere", "Nowhere"},    // in neither
      {"noSuchDomain", "Cancel", "Cancelar"}, // unknown own domain: still the host's
  };
  for (const auto& c : cases) EXPECT_EQ(i18n::translate(c.domain, c.msgid), c.expected) << c.msgid;
  // gettext() asks the host's domain alone and dgettext() the named one alone; translate() is what
  // joins the two steps.
  EXPECT_EQ(i18n::gettext("Yes"), "Sí");
  EXPECT_EQ(i18n::gettext("Hello"), "Hello");
  EXPECT_EQ(i18n::dgettext("kelvoTest", "Yes"), "Yes");
}

// The file helpers' reasons are message ids of the host's catalogue, the system's errors a save
// may meet included, word for word as the C library words them in English.
TEST_F(I18nLookupTest, TheFileHelpersReasonsAreInTheHostsCatalogue) {
  installHostCatalogues();
  setLanguageEnv("es_ES");
  for (const int err : {EROFS, EACCES, EPERM, ENOSPC, EDQUOT, EIO, ENOENT, ENOTDIR, EISDIR, EEXIST, ENOTEMPTY, ELOOP,
                        ENAMETOOLONG, EMFILE, ENFILE, EFBIG, EMLINK, EXDEV, EBUSY, ETXTBSY, EAGAIN, ENOMEM, ENODEV,
                        ENXIO, EINVAL, EOPNOTSUPP, ENOSYS, ESTALE, ENOTCONN, ETIMEDOUT, EINTR, EUCLEAN}) {
    const std::string text = e2::systemErrorText(err);
    // A missing id comes back unchanged, so a differing text proves that there is an entry. A
    // translation spelled like its English id would fail here.
    EXPECT_NE(i18n::gettext(text), text) << err;
  }
  for (const mode_t mode : {S_IFLNK, S_IFDIR, S_IFIFO, S_IFSOCK, S_IFCHR, S_IFBLK, S_IFREG}) {
    const std::string text = e2::notRegularReason(mode);
    EXPECT_NE(i18n::gettext(text), text) << text;
  }
  for (const char* why : {"another user's", "anyone may write it", "its group holds other users", "sticky, as /tmp is"}) {
    EXPECT_NE(i18n::gettext(why), why) << why;
  }
  // What a refused save or removal tells, whole: its message id, and each value that is one.
  namespace fs = std::filesystem;
  const auto box = [](const char* path) { return e2::boxPath(path); };
  fs::create_directories(box("/media/open/sub"));
  // Permissions are set in a step of their own because the umask cuts the mode a new folder gets.
  fs::permissions(box("/media/open"), static_cast<fs::perms>(0777));
  fs::create_directories(box("/tmp/disk"));
  fs::permissions(box("/tmp"), static_cast<fs::perms>(01777));
  fs::create_directories(box("/etc/enigma2/folder"));
  // A relative target counts from the link's own folder, so this leads to /media/open/file inside
  // the box root. The file need not exist.
  fs::create_symlink("../../media/open/file", box("/etc/enigma2/into"));
  fs::create_symlink("../../tmp/hdd/file", box("/etc/enigma2/onTheWay"));
  // Makes the path of onTheWay pass through a second link, one that lies in the sticky /tmp.
  fs::create_symlink(box("/media"), box("/tmp/hdd"));
  // A plain file where a folder is expected, for the save to /usr/bin/file below.
  e2::writeFileAtomic(box("/usr/bin"), "no folder");
  // Held as functions so that each call runs, and throws, inside the try block.
  const std::vector<std::function<void()>> refused = {
      [&] { e2::writeFileAtomic(box("/etc/enigma2/into"), "x"); },
      [&] { e2::writeFileAtomic(box("/etc/enigma2/onTheWay"), "x"); },
      [&] { e2::writeFileAtomic(box("/media/open/sub/file"), "x"); },
      [&] { e2::writeFileAtomic(box("/usr/bin/file"), "x"); },
      [&] { e2::writeFileAtomic(box("/etc/enigma2/folder"), "x"); },
      [&] { e2::removeFile(box("/etc/enigma2/into")); },
      [&] { e2::removeFile(box("/media/open/sub/file")); },
      [&] { e2::removeFile(box("/etc/enigma2/folder")); },
  };
  for (const auto& save : refused) {
    try {
      save();
      ADD_FAILURE() << "not refused";
    } catch (const e2::FileError& e) {
      const auto& reason = e.reason();
      EXPECT_NE(i18n::gettext(reason.messageId), reason.messageId);
      for (std::size_t i = 0; i < reason.values.size(); ++i) {
        // Bit i marks values[i] as a message id: with translatedValues 2 only values[1] is
        // checked. The other values are shown as they are and need no entry.
        if (reason.translatedValues >> i & 1u) {
          EXPECT_NE(i18n::gettext(reason.values[i]), reason.values[i]);
        }
      }
    }
  }
}

TEST_F(I18nLookupTest, HostDomainFollowsTheBoxRoot) {
  installHostCatalogues();
  setLanguageEnv("es");
  EXPECT_EQ(i18n::gettext("Please wait..."), "Espere, por favor...");
  EXPECT_EQ(i18n::boundDirectory("enigma2"), box("/usr/share/enigma2/po"));
  {
    TempDir other;
    e2::setBoxRoot(other.path());
    EXPECT_EQ(i18n::gettext("Please wait..."), "Please wait...");
    // Has to happen before the block ends and the other root's TempDir goes.
    e2::setBoxRoot(root());
  }
  EXPECT_EQ(i18n::gettext("Please wait..."), "Espere, por favor...");
  // Bound elsewhere by hand, then back to the box by bindHostDomain().
  i18n::bindTextDomain("enigma2", kLocaleLittle);
  EXPECT_EQ(i18n::gettext("Please wait..."), "Please wait...");
  i18n::bindHostDomain();
  EXPECT_EQ(i18n::gettext("Please wait..."), "Espere, por favor...");
}

TEST_F(I18nLookupTest, CataloguesAreReadAgainOnlyAfterActivationOrDrop) {
  TempDir locale;
  const auto es = readFile(kLocaleLittle / "es/LC_MESSAGES/kelvoTest.mo");
  const auto fr = readFile(kLocaleLittle / "fr/LC_MESSAGES/kelvoTest.mo");
  writeFile(locale.path(), "es/LC_MESSAGES/swap.mo", es);
  i18n::bindTextDomain("swap", locale.path());
  i18n::setLanguage("es");
  EXPECT_EQ(i18n::dgettext("swap", "Hello"), "Hola");
  writeFile(locale.path(), "es/LC_MESSAGES/swap.mo", fr);
  EXPECT_EQ(i18n::dgettext("swap", "Hello"), "Hola");  // loaded once
  // Activating the language already in use still drops what was loaded.
  i18n::setLanguage("es");
  EXPECT_EQ(i18n::dgettext("swap", "Hello"), "Bonjour");
  // A catalogue installed after a lookup found none is read once catalogues are dropped.
  setLanguageEnv("es_ES");
  // This lookup also records that es_ES has no catalogue, which is why the file written next goes
  // unseen until the drop.
  EXPECT_EQ(i18n::dgettext("swap", "Thanks"), "Thanks");  // es now holds the French texts
  writeFile(locale.path(), "es_ES/LC_MESSAGES/swap.mo", es);
  EXPECT_EQ(i18n::dgettext("swap", "Thanks"), "Thanks");
  i18n::dropCatalogues();
  EXPECT_EQ(i18n::dgettext("swap", "Thanks"), "Gracias");
}

TEST_F(I18nLanguageTest, ActivationSetsLanguageAndCallsListeners) {
  // The counts and values below rely on the default language being active at the start.
  EXPECT_EQ(i18n::language(), "en_GB");
  std::vector<std::string> seen;
  auto first = i18n::onLanguageChanged([&] {
    const char* env = std::getenv("LANGUAGE");
    // Recorded inside the listener, so it shows that the language, LANGUAGE and the catalogues
    // have all changed before listeners run.
    seen.push_back(i18n::language() + " " + (env ? env : "-") + " " + i18n::dgettext("kelvoTest", "Hello"));
  });
  auto second = i18n::onLanguageChanged([&] { seen.push_back("second"); });
  i18n::setLanguage("es_ES");
  EXPECT_EQ(seen, (std::vector<std::string>{"es_ES es_ES Hola", "second"}));
  second.disconnect();
  i18n::setLanguage("fr_FR");
  EXPECT_EQ(seen.back(), "fr_FR fr_FR Bonjour");
  // Two calls from the first activation and one from the second, after the disconnect.
  EXPECT_EQ(seen.size(), 3u);

  // A code becomes a folder name and a part of the LANGUAGE list, so separators, dots, control
  // characters and non-ASCII bytes are refused. A refusal changes nothing and calls no listener,
  // as the checks after the loop show.
  for (const char* bad : {"", "fr:es", "../es", "fr\xff", "fr\n", "\u20AC\u00FC", "_es", "e s"}) {
    EXPECT_THROW(i18n::setLanguage(bad), std::invalid_argument) << bad;
  }
  EXPECT_EQ(i18n::language(), "fr_FR");
  EXPECT_STREQ(std::getenv("LANGUAGE"), "fr_FR");
  EXPECT_EQ(seen.size(), 3u);

  // The settings' value: one that is no language code gives the default language, logged.
  struct Setting {
    std::string value, language;
  };
  for (const auto& c : std::vector<Setting>{{"es_ES", "es_ES"}, {"sr_RS@latin", "sr_RS@latin"}, {"es\xff_ES", "en_GB"},
                                            {"", "en_GB"}, {"\u20AC\u00FC_\u2603", "en_GB"}}) {
    // Starts each round from a language that no case expects, so a result left over from the round
    // before cannot pass.
    i18n::setLanguage("fr_FR");
    LogCapture log;
    i18n::setLanguageFromSettings(c.value);
    EXPECT_EQ(i18n::language(), c.language) << c.value;
    // A value taken as it is logs nothing; one replaced by the default logs one line.
    EXPECT_EQ(log.lines.size(), c.language == c.value ? 0u : 1u) << c.value;
    for (const auto& line : log.lines) EXPECT_NE(line.find("config.osd.language"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace kelvo::test

namespace {

// Local time (CET) of a day of December 2026 (a Tuesday, the 15th, at noon is the test's now).
constexpr std::time_t december(int day, int hour, int minute = 0) {
  // The constant is midnight UTC on 1 December 2026, and CET is one hour ahead, hence hour - 1.
  // december(16, 0, 5) is therefore 23:05 UTC on the 15th.
  return 1796083200 + (day - 1) * 86400 + (hour - 1) * 3600 + minute * 60;
}

// The expected texts need the process to run in the CET zone and with the untranslated day and
// month names.
TEST(FuzzyDate, TheDatePartByHowFarTheTimeIs) {
  const std::time_t now = december(15, 12);
  // Calendar days decide, not hours: 23:59 on the 14th is about twelve hours before now and yet
  // "Yesterday". Four days back gives the weekday only when inPast is set, otherwise day and
  // month. 366 days after 1 December 2026 is 2 December 2027, another year, so the full date
  // appears.
  struct Case {
    std::time_t t;
    bool inPast;
    const char* date;
    const char* time;
  } cases[] = {
      {december(15, 20, 15), false, "Today", "20:15"},
      {december(16, 0, 5), false, "Tomorrow", "00:05"},
      {december(14, 23, 59), false, "Yesterday", "23:59"},
      {december(18, 9), false, "Fri", "09:00"},
      {december(11, 9), true, "Fri", "09:00"},
      {december(11, 9), false, "11 Dec", "09:00"},
      {december(1, 9) + 366 * 86400, false, "02.12.2027", "09:00"},
  };
  for (const Case& c : cases) {
    const e2::i18n::FuzzyDate d = e2::i18n::fuzzyTime(c.t, c.inPast, now);
    EXPECT_EQ(d.date, c.date) << c.date;
    EXPECT_EQ(d.time, c.time) << c.date;
  }
}

}  // namespace
