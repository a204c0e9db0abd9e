#pragma once
// The MHW2 channel equivalences (/etc/mhw_Equiv.epg): which channel of the box receives the guide
// of which MHW2 source channel, one pair a line, read by the MHW2 grabber (another party's).
//
// An entry line starts with a decimal digit: the source reference, a blank, the target reference,
// " (" + the target's name + ")" (the editor always writes it; the format calls it optional), and
// " - [User]" when the user protected the pair ("[User]" anywhere in the line protects it). Every
// other line (comments "#...", blank lines) is ignored. References hold no blank, so a line is
// cut at blanks for its references and a name holding " (" stays whole. An entry line with one
// reference only is no pair, but it is kept as it stands.
//
// The editor writes the file whole (a header, then its pairs, then the entry lines it kept as
// they were); the update from the maker's server keeps the user's entries and takes the others
// from the server's list, once it holds the whole list. Every write is atomic: the old file stays
// whole until the new one is complete.
#include <chrono>
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2/base/files.hpp"
#include "e2/base/notice.hpp"

namespace kelvo::chanpairs {

inline constexpr const char* kEquivFile = "/etc/mhw_Equiv.epg";
inline constexpr const char* kBackupFile = "/etc/mhw_Equiv.bak";
// What one file (or one download) may cost. A file over the byte bound is not read at all (and
// never written over); the pairs past the entry bound are kept as their lines, not as pairs.
// The byte bound makes room for as many pairs as the entry bound takes, each line up to
// kMaxEquivLineBytes, after the longest header: so the next run (the editor, the grabber) reads
// whole what the editor or the update writes, and neither writes a file over either bound, its
// pairs counted as the reader takes them (countPairs): it says why, and the file stays as it was.
inline constexpr std::size_t kMaxEquivEntries = 100000;
// The longest entry line the byte bound makes room for: two references of the box's form at
// their longest (38 bytes: "1:0:19:FFFF:FFFF:FFFF:FFFFFFFF:0:0:0:"), the blanks, a name of up
// to 70 bytes in its parentheses, and the tag.
inline constexpr std::size_t kMaxEquivLineBytes = 160;
inline constexpr std::size_t kMaxEquivBytes = std::size_t{16} << 20;
static_assert(kMaxEquivBytes >= kMaxEquivEntries * kMaxEquivLineBytes + 4096);
// What protects an entry from updates, anywhere in its line.
inline constexpr std::string_view kUserMark = "[User]";

// One pair.
struct Pair {
  std::string source;  // the MHW2 source channel's reference text
  std::string target;  // the box channel's reference text
  std::string name;    // the target's name as the line gives it ("" when it has none)
  bool user = false;   // protected from updates

  // What the update compares: the two references joined by one blank.
  std::string key() const { return source + " " + target; }
  friend bool operator==(const Pair&, const Pair&) = default;
};

struct EquivFile {
  std::vector<Pair> pairs;  // in file order, at most kMaxEquivEntries
  // The entry lines that are not taken as pairs, as they were read (each ending in "\n"), for the
  // editor to write back after its pairs: a line with one reference only, and every entry line
  // past kMaxEquivEntries. No entry a file holds is lost by reading it and saving it again.
  std::string kept;
  std::size_t keptLines = 0;
  std::size_t ignored = 0;  // lines that are no entry
};

// The pair of an entry line (without its line end); none when the line is no entry line (its
// first character is no decimal digit) or has no target reference (what follows the source does
// not start with a digit, as a reference's type does).
std::optional<Pair> parseEntry(std::string_view line);
// Every entry of a file's text (UTF-8; lines end at "\n", "\r\n" or "\r").
EquivFile parseEquivalences(std::string_view text);
// The pairs a text holds, as parseEntry takes them (an entry line with two references), past the
// entry bound too: what every writer checks against kMaxEquivEntries.
std::size_t countPairs(std::string_view text);

// The box's file as read: `missing` when there is none; `file` empty when it is there but cannot
// be read whole (a link, a FIFO, over kMaxEquivBytes, unreadable: logged by the reader), and then
// it must not be written over.
struct Loaded {
  bool missing = false;
  std::optional<EquivFile> file;
  // What the read found at the file's place: a save replaces only that (e2::writeFileAtomic).
  e2::FileSeen seen;
};
Loaded loadEquivalences(const std::string& boxPath = kEquivFile);

// An entry line as the editor writes it: "source target (name)", " - [User]" when protected,
// "\n". `name` is the name to write (the caller's current name of the target).
std::string entryLine(const Pair& pair);
// The editor's file: its thirteen header lines, one entry line per pair in order, then the lines
// it kept as they were read (EquivFile::kept).
std::string editorFile(const std::vector<Pair>& pairs, std::string_view kept = {});
// Writes the editor's file atomically (never through a link); false, with why (for the log; as
// the user is told it, `reason`: the writer's in the box's language), when it could not be written
// or would be over kMaxEquivBytes or kMaxEquivEntries: the old file is then as it was.
bool saveEquivalences(const std::vector<Pair>& pairs, std::string_view kept, std::string* why = nullptr,
                      const std::string& boxPath = kEquivFile, e2::FileSeen* seen = nullptr,
                      e2::NoticeReason* reason = nullptr);

// ---- the update from the maker's server ----

// Why a downloaded list is not taken ("" when it is): it must be a list in the file's format,
// within kMaxEquivBytes: UTF-8 text without NUL bytes, every line a comment ("#..."), blank, or an
// entry of two service references (an optional "(name)" and the tag after them), and at least
// one entry. Its last line may lack its line end (a transfer cut short fails by its length).
std::string refusal(std::string_view downloaded);
// "05-March-2024 09:07": the date of the updated file's header (English month names).
std::string updateDate(const std::tm& local);
// The updated file: its header dated `date`, the user's entry lines of the old file's text as
// they were read ("# User entrys" before them, when there are any), then "# Udated channels"
// and every entry line of the download whose key is not one of the user's, as downloaded (its
// last one without a line end when it came without one).
struct Merged {
  std::string text;
  std::size_t kept = 0;     // the user's entries
  std::size_t taken = 0;    // entries of the download written
  std::size_t dropped = 0;  // entries of the download that the user's pairs replace
};
Merged mergeUpdate(std::string_view old, std::string_view downloaded, std::string_view date);

// The whole update: copies the file as it finds it to kBackupFile (when there is one; written
// whole, never through a link), downloads the list into memory (time-outs, TLS verified, no more
// than kMaxEquivBytes taken: a longer answer fails as it passes the bound), checks it, merges it
// with the user's entries of `userEntries` (the editor's rows as it would write them) or else of
// the file (within both bounds, as every file written), and writes the merged file atomically:
// the file's only write. On any failure the file is byte for byte as it was and the result says
// why.
struct UpdateResult {
  bool ok = false;
  std::string why;
  // When the failure is the file's, why for the user: it cannot be read whole, the updated file
  // would pass a bound, or it could not be written; none when the update itself failed (the
  // download, a list refused), which held back no save.
  std::optional<e2::NoticeReason> notSaved;
  Merged merged;
};
inline constexpr std::chrono::milliseconds kUpdateTimeout{30000};
UpdateResult updateEquivalences(const std::string& url, const std::string& boxPath = kEquivFile,
                                std::chrono::milliseconds timeout = kUpdateTimeout,
                                std::optional<std::string_view> userEntries = std::nullopt);
// The update as Python code asks for it (updateMhw2), with no screen of its own to say a failure
// on: updateEquivalences(updateAddress()), a failure logged, and one that held back the file's
// save (UpdateResult::notSaved) told on screen, once for each reason until the file is written
// again. True when the file was updated.
bool updateEquivalencesTelling(const std::string& boxPath = kEquivFile);
// The address of the maker's list, always over HTTPS: the host (and port) of the download server's
// address (the setting the skin list uses), then "/" + the access segment (a setting) +
// "/mhwV2/mhw_Equiv.epg".
std::string updateAddress();

}  // namespace kelvo::chanpairs
