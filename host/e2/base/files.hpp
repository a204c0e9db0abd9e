#pragma once
// The box's one reader, writer and remover of its files, which every module uses. Paths here are
// real paths (map box paths with boxPath first). The code lies in files/ (one file a concern:
// the way to a file, a file's look, reading, writing, kept copies, removing, the sweep).
//
// The way to a file. Every path is walked from the box's root (a path outside it from "/"), one
// folder at a time, each opened without following a link and checked as opened; ".." goes to the
// folder above the one reached, as the kernel takes it. A symbolic link the box's owner placed, as
// a receiver keeps a file on a disk (/etc/enigma2/epg.dat -> /media/hdd/epg.dat), is followed,
// at the file's name or on the way: reads read the file it leads to, saves replace that file in
// its own folder and removals remove it, the link left as it is. A link is followed only where
// nobody else can have placed it nor what it leads to: the folder that holds it, every folder on
// its way and the folder it ends in are the owner's way (see "Folders others may write" below).
// Else it is not followed: reads refuse it; a link at the file's name in a folder others may
// write is someone else's, which a save replaces with its file (never writing through it) and a
// removal removes, each said in the log; a link of the owner's whose way or end is open to others
// is left as it is, and a save or removal of it fails saying why. A chain of links is followed up
// to eight links; beyond (ELOOP), or a link to a folder, reads and saves fail. A link that leads
// nowhere is a missing file. An absolute link names a path of the machine, as the kernel (and a
// Python plug-in) reads it: in a box root, a link to a file of the root is relative or names the
// root's real path.
//
// Folders others may write: one of another user's (not root's, not the box's own user's), one
// anyone may write, one whose group may write it where that group holds someone other than root
// and the box's user (a user's private group, or root's group with no other member, is the
// owner's), and a sticky one (as /tmp is). Past such a folder the rest of the way is theirs, but
// for the owner's own entry of a sticky folder; a refusal names the folder and why.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2 {

// What a look at a file (fstat, not followed) tells of it: which file it is, its kind, size and
// times.
struct Look {
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  off_t size = 0;
  struct timespec modified {};
  struct timespec changed {};  // of its status (ctime), which no program sets back

  static Look of(const struct stat& st);
  // The same file (device and inode), whatever its contents.
  bool sameFile(const Look& other) const { return device == other.device && inode == other.inode; }
  // The same file, kind, size and times: unchanged as far as a look can tell.
  bool operator==(const Look& other) const;
};

// What a read found at the place of a file (the file a link the owner placed leads to, there or
// not), for a later save to replace only that: nothing, or a regular file, known by its bytes (a
// digest of them) and, where it can be trusted, by its look. vfat and exFAT number a file afresh
// each time it is read from the disk, a copy under a new inode may hold the same bytes, and an
// edit within a file system's time resolution may keep the size and times: so a file is told
// changed only by its bytes, and its look alone tells "unchanged" only on a file system that keeps
// inodes and times of change, for a look taken well after its last change (as git treats "racy"
// entries). Unknown: nothing was looked at (anything is the file).
struct FileSeen {
  enum class Kind : unsigned char { Unknown, Nothing, File };
  Kind kind = Kind::Unknown;
  Look look;
  // Whether the look alone tells the file unchanged (see above).
  bool lookTells = false;
  // A digest of its bytes (128 bits), when they were read or written.
  bool hasDigest = false;
  std::uint64_t digest[2] = {0, 0};

  static FileSeen nothing() {
    FileSeen seen;
    seen.kind = Kind::Nothing;
    return seen;
  }
  // Of a look only (no bytes known).
  static FileSeen of(const struct stat& st);
  // Whether `there` (what stands at the place now, a null pointer for nothing) looks as seen:
  // the same file, size and times. It says nothing of the bytes (see fileStillAsSeen).
  bool matches(const struct stat* there) const;
  // Whether the two digests are of the same bytes (both known).
  bool sameBytes(const FileSeen& other) const {
    return hasDigest && other.hasDigest && digest[0] == other.digest[0] && digest[1] == other.digest[1];
  }
};

// Whether what reads of `path` reach now is the file `seen` tells of, by its bytes: nothing there
// where nothing was seen; a regular file of the same bytes (read again unless its look tells);
// anything, for Unknown. Where the bytes were read again and found the same, `seen` takes the
// file's look now (so that a later look may tell alone).
bool fileStillAsSeen(const std::filesystem::path& path, FileSeen& seen);
bool fileStillAsSeen(const std::filesystem::path& path, const FileSeen& seen);

// Whether `found` (a file found at a file's place, not the one the box last read or wrote there,
// `last`) may be a later version of that one: another program's edit or replacement of it, on the
// same file system. A file where the box had found none, or one on another file system (a disk
// mounted over the folder since), comes from elsewhere: it never held what the box wrote.
bool mayBeLaterVersion(const FileSeen& last, const FileSeen& found);

// The suffix of the name under which a save keeps a file that is not the one the box read (one
// that appeared or changed since), before it writes its own: "<file>_found", or the first free of
// "<file>_found.1" to ".9" (see keepAside).
inline constexpr std::string_view kFoundSuffix = "_found";
// The suffix under which a damaged file's text is kept before the box writes its own (the timers
// file's, the home menu's when it cannot be read at all).
inline constexpr std::string_view kOldSuffix = "_old";
// The suffix under which a file cut short (the home menu's) is kept.
inline constexpr std::string_view kDamagedSuffix = "_damaged";
// Whether `suffix` is one of the three above: the only names the box keeps files under.
bool isKeptSuffix(std::string_view suffix);

// What mode a save gives the file it writes.
enum class SaveMode {
  Kept,   // the mode and owner of the file replaced; `mode` for a new one
  Given,  // `mode` whatever the file replaced had: a file for its owner's eyes only (0600)
};

// Saves the whole file: written to a temporary file in the same folder (named by
// atomicWriteTemporary) and renamed over the old one, so a failure never leaves it half written;
// missing parent folders of `path` are made. Through a link the owner placed, the file it leads
// to is written so, in its own folder (the link stays; where that folder is missing, as on a disk
// not mounted, nothing is written: ENOENT, naming the folder).
// Only a regular file is replaced (or one written where none is): a link of the owner's that is
// not followed (its way or its end open to others), a device, a FIFO, a socket or a folder at the
// place is left as it is and nothing is written (std::system_error saying why), but for the null
// device, which a link of the owner's leads to where the owner keeps no such file: nothing is
// written, said once in the log, and the answer is false. A link in a folder others may write
// (/tmp) is someone else's: it is replaced, never written through, and the log says so. The new
// file gets the mode and owner of the file it replaces (what the system lets the box set: a file
// system that keeps no modes, or an owner the box may not give, is no failure), `mode` when there
// was none; with SaveMode::Given, `mode` always.
// With `seen` (what the box's read of the file found), a file that is not that one by its bytes
// (one that appeared where nothing was, or another or changed file) is first kept aside under
// kFoundSuffix, said in the log and told to the user (tellUser), so that nothing the box did not
// read is lost; when it cannot be kept, nothing is written. The new file takes the old one's place
// by an exchange of the two names (renameat2 RENAME_EXCHANGE; where nothing was, a rename that
// replaces nothing), and what it displaced is looked at again, by its bytes where its look cannot
// tell: one changed or put there while the new file was written is kept aside too (where it cannot
// be, the exchange is undone and nothing is written). A file system that makes no exchange gets a
// last look (and, where that cannot tell, a last reading) just before the rename. `seen` then
// holds the file written. Where writes are flushed, the folder is flushed too once its entries
// changed (the rename, a kept copy), so that a power cut brings no old file back.
// Throws a FileError (fileerror.hpp: a std::system_error that carries why in the box's language,
// reasonOf) on failure; the old file is then untouched. Once the file is in
// place, the temporary files of earlier writes of the same name that were cut short (a process
// killed before its rename) are removed: see removeInterruptedWrites. True when it wrote.
bool writeFileAtomic(const std::filesystem::path& path, std::string_view data, mode_t mode = 0644,
                     FileSeen* seen = nullptr, SaveMode modeRule = SaveMode::Kept);

// Whether writeFileAtomicAt settles the folder itself after its rename (flushes its entries and
// removes the leftovers of killed writes of the file), or leaves that to the caller, which writes
// many files of one folder and settles it once (settleFolder).
enum class FolderSettling { Now, Later };
// The same in an open folder (a descriptor) that holds `path`: only its last name is used to
// reach the file, the whole path names it in errors. Whatever is at that name is replaced, a
// symbolic link included (never written through: the install of the suite's files replaces a
// link where a file of it goes), and the new file gets `mode`. With `mtime`, the new file gets
// that modification time.
void writeFileAtomicAt(int folder, const std::filesystem::path& path, std::string_view data, mode_t mode = 0644,
                       const struct timespec* mtime = nullptr, FolderSettling settling = FolderSettling::Now);
// After writes of many files in an open folder: its entries flushed (where writes are flushed)
// and the leftovers of killed writes of any file there removed.
void settleFolder(int folder);

// A file written in parts (a download) and put in place as writeFileAtomic puts its text: the
// place is reached and checked, and a temporary file made beside it, when it is made; commit()
// does the rest (the mode, the flush, the look at what it replaces, the rename). Dropped without
// a commit, it leaves nothing behind. Where the place is the null device (a link of the owner's to
// it), nothing is written and commit() answers false.
class AtomicFileWrite {
 public:
  // Throws std::system_error as writeFileAtomic does when the place cannot be written.
  explicit AtomicFileWrite(const std::filesystem::path& path, mode_t mode = 0644, SaveMode modeRule = SaveMode::Kept);
  ~AtomicFileWrite();
  AtomicFileWrite(const AtomicFileWrite&) = delete;
  AtomicFileWrite& operator=(const AtomicFileWrite&) = delete;
  // The temporary file's path, for messages.
  const std::filesystem::path& temporaryPath() const;
  // Appends a part; false (errno set) when it cannot.
  bool write(std::string_view part);
  // What was written so far, read back from the start (at most `maxBytes`; nothing beyond).
  std::optional<std::string> readBack(std::size_t maxBytes) const;
  // Puts the file in place (see writeFileAtomic, `seen` included): true when it wrote. Throws
  // std::system_error when it cannot; the old file is then untouched.
  bool commit(FileSeen* seen = nullptr);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// writeFileAtomic unless the file (the one a link the owner placed leads to) holds exactly `data`
// already (a regular file; `seen` then holds that file, whichever it is: nothing is lost where
// nothing is written); returns whether it wrote.
bool writeFileIfChanged(const std::filesystem::path& path, std::string_view data, mode_t mode = 0644,
                        FileSeen* seen = nullptr);

// What removeFile did.
enum class Removal {
  Removed,  // the file is gone
  Nothing,  // nothing was there (a link of the owner's that leads nowhere, or to the null device)
  Changed,  // it is not the file `seen` tells of: left as it is (said in the log)
};
// Removes the box's file at `path` as a save replaces it: the whole way walked and checked as a
// save's; through a link the owner placed, the file it leads to (the link stays); someone else's
// link at the name (in a folder others may write) removed itself, never followed, and said in the
// log. Only a regular file (or such a link) is removed: a device, FIFO, socket or folder, or a
// link of the owner's that is not followed, is left as it is (std::system_error saying why). With
// `seen`, only the file the box read, by its bytes: the file is first moved aside under a
// temporary name (atomicWriteTemporary), looked at there, and put back where it is another one.
// The folder is flushed once its entries changed. Throws std::system_error when it cannot remove.
Removal removeFile(const std::filesystem::path& path, const FileSeen* seen = nullptr);

// Makes the folder `path` and the missing folders on its way, each in the folder walked to as
// saves walk (no folder is made where a link leads: a link the owner placed that leads nowhere, a
// disk not mounted, stays so). False, `why` saying why, when it cannot; a folder that is there
// already is no failure.
bool makeFolders(const std::filesystem::path& path, std::string& why);

// The name of a temporary file of a write of `target`: ".<target>.e2save~" and sixteen random
// lowercase hex digits, a name nobody gives a file of their own. A temporary file is made by the
// box's user, exclusively, only ever in the folder of its target.
std::string atomicWriteTemporary(std::string_view target);
// Whether `entry` is such a name, for the file `target` (with an empty target, for any file).
bool isAtomicWriteTemporary(std::string_view entry, std::string_view target = {});
// Removes from a folder (reached as reads reach a folder: through links the owner placed) the
// temporary files that atomic writes killed before their rename left (of the file `target`, or of
// any file with an empty target): only names isAtomicWriteTemporary accepts, only regular files of
// the box's user (a link is never followed nor removed, a folder never entered); and the empty
// files that a kept copy's placing left under a kept name where it was killed (see keepAside):
// only names the box keeps files under, marked as reservations by their time. Where the file (any
// file, with an empty target) is a link the owner placed, the same is done beside the file it
// leads to, for that file's name. Returns how many it removed (each logged).
std::size_t removeInterruptedWrites(const std::filesystem::path& folder, std::string_view target = {});
// The same for several files of one folder, which is read once (an empty set removes nothing).
std::size_t removeInterruptedWrites(const std::filesystem::path& folder, const std::set<std::string>& targets);
// The same in an open folder, for the files of that folder only.
std::size_t removeInterruptedWritesAt(int folder, std::string_view target = {});

// An open file descriptor, closed with the object (moved, never copied); -1 when there is none.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  int get() const { return fd_; }
  // Gives the descriptor up: it is then no longer closed with the object.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// An entry of a folder as the folder lists it: its name and kind (DT_DIR, DT_REG, DT_LNK, ... of
// <dirent.h>; DT_UNKNOWN where the file system does not tell).
struct FolderEntry {
  std::string name;
  unsigned char type;
};
// The entries of an open folder, "." and ".." left out, read from the descriptor itself: a folder
// is listed in a call or two. The descriptor must not have been read from (it is left at the
// end). Throws std::system_error when the folder cannot be read.
std::vector<FolderEntry> folderEntries(int folder);

// How many names the kept copies of a file take: "<file><suffix>", then "<file><suffix>.1" to ".9".
inline constexpr int kKeptNamesMax = 10;
// The modification time of an empty file that holds a kept name for the copy to come
// (1980-01-02 12:34:56 UTC, an even second as FAT keeps them): a time no file gets by chance,
// not even a FAT disk's "no date" (1980-01-01 00:00, local time).
inline constexpr time_t kReservationTime = 315664496;
// Whether a modification time is a reservation's: vfat keeps local time (that time in the zone of
// the machine that wrote it, up to fourteen hours off).
constexpr bool isReservationTime(time_t t) { return t >= kReservationTime - 14 * 3600 && t <= kReservationTime + 14 * 3600; }
// Whether `entry` is a kept name of the file `target` ("<target><suffix>", maybe ".1" to ".9",
// of a suffix isKeptSuffix accepts; of any file with an empty target).
bool isKeptName(std::string_view entry, std::string_view target);
// Sets what stands at `file` aside beside it, before something replaces it, so that nothing of it
// is lost: under "<file><suffix>" (a suffix isKeptSuffix accepts, else std::invalid_argument) or,
// when that name is taken (by an earlier kept copy, or by anything else), under the first free of
// "<file><suffix>.1" to ".9". Where `file` is a link the owner placed, the file it leads to is
// kept, beside that file. Nothing that stands under a kept name is ever replaced or written
// through, and no link there is followed. With `text` (the file's text as read), a new file (0644)
// holding it takes the name; when a regular file under one of those names holds that text
// already, that is the kept copy and nothing is written. Without, the entry itself takes the
// name: a hard link of it (of a symbolic link not followed, the link itself), or, a folder, moved
// there; one kept already (the same file under one of those names) is not linked again. Where the
// file system makes no hard link (vfat, exFAT, many FUSE and network file systems, an old kernel)
// or refuses one of this file (fs.protected_hardlinks), a copy is made instead (a regular file
// that can be read, with its permissions); what cannot be read is moved there (whoever keeps it
// aside replaces it). A new file (a text, a copy) is written whole to a temporary file beside the
// file, named as writeFileAtomic names its own (one a kill left is removed as theirs are), and
// flushed; only then does it take the free name, never replacing anything: a hard link of it,
// else an exclusive rename (renameat2 RENAME_NOREPLACE), else (a file system that makes neither:
// exFAT) an empty file created there exclusively, marked as a reservation by its time
// (kReservationTime), and the copy renamed over it. So a kept name never holds a part of a text,
// and a reservation a kill left is removed by the next look for the leftovers of killed writes
// (removeInterruptedWrites) as soon as it is found.
// Returns the path it is kept under. Throws std::system_error when it cannot be kept (every name
// taken: EEXIST), leaving nothing behind.
std::filesystem::path keepAside(const std::filesystem::path& file, std::string_view suffix,
                                std::optional<std::string_view> text = std::nullopt);

// The system calls the file helpers make to change a folder's entries and to write and look at a
// file, for a test to act as a file system that refuses them or keeps its own ways (no hard links,
// no exchange, no modes, looks that do not tell), to take a name between a look and a create, or
// to change a file between a save's look and its rename. Each takes the open folder and the names
// in it (`link`: linkat; `renameNoReplace`: renameat2 with RENAME_NOREPLACE, of a kept copy and of
// a save where nothing was; `exchange`: renameat2 with RENAME_EXCHANGE, of a save's file and the
// one it replaces; `create`: openat, of a save's and a kept copy's temporary file and of a name
// taken before a rename; `renameOver`: renameat, of the copy over that name, of a save's file and
// of a removal's move aside), or the open file (`flush`: fsync, of a file and of a folder whose
// entries changed; `setMode`: fchmod; `setTimes`: futimens; `fileSystem`: the f_type of fstatfs,
// or -1), and returns what that call returns, errno set. An empty one is the system call itself;
// setFileSystemCalls({}) puts them all back.
struct FileSystemCalls {
  std::function<int(int folder, const char* from, const char* to)> link{}, renameNoReplace{}, renameOver{}, exchange{};
  std::function<int(int folder, const char* name, int flags, mode_t mode)> create{};
  std::function<int(int fd)> flush{};
  std::function<int(int fd, mode_t mode)> setMode{};
  std::function<int(int fd, const struct timespec times[2])> setTimes{};
  std::function<long(int fd)> fileSystem{};
};
void setFileSystemCalls(FileSystemCalls calls);

// Whether writes reach the disk before they count (on unless turned off): writeFileAtomic
// flushes each new file before it takes the old one's place, and flushBoxFileSystem() writes
// out the file system of the box root. A simulator on a scratch box root turns it off: nothing
// there has to outlive a crash of the machine.
void setFlushToDisk(bool on);
bool flushToDisk();
// The box root's file system written out (syncfs: what sync means on a receiver, whose whole file
// system is the box), unless flushing is off.
void flushBoxFileSystem();

// The most readFile takes from one file unless told otherwise.
inline constexpr std::size_t kReadFileMax = std::size_t{64} << 20;
// A regular file of an open folder, read whole (at most kReadFileMax bytes); nothing when it is
// absent, a symbolic link (never followed) or anything but a regular file (a FIFO is never
// waited on).
std::optional<std::string> readRegularFileAt(int folder, const std::string& name);

// Whether a read refused a file for being larger than its bound (`why` as readFile gives it): no
// fault of the file, which a writer of it then leaves as it is.
bool readRefusedAsTooLarge(std::string_view why);

// The whole file, or nothing when it cannot be read. A link the owner placed is followed (a link
// that leads nowhere is a missing file), one that is not is refused. Only a regular file is read:
// a FIFO, a socket, a device or a folder is refused without waiting on it, as is a file of more
// than `maxBytes` bytes. Each refusal or error but a missing file is logged (once per run for each
// file and reason) with the quoted path and the reason.
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t maxBytes = kReadFileMax);
// The same; when nothing is read, `why` says why ("a FIFO, not a regular file", "No such file or
// directory", ...).
std::optional<std::string> readFile(const std::filesystem::path& path, std::string& why,
                                    std::size_t maxBytes = kReadFileMax);
// The same, and what was found at the file's place for a later save (writeFileAtomic): the file
// read, or nothing (a missing file); Unknown when nothing could be read there.
std::optional<std::string> readFile(const std::filesystem::path& path, std::string& why, FileSeen& seen,
                                    std::size_t maxBytes = kReadFileMax);

// A file opened for reading under the rules of readFile (a link the owner placed followed, only a
// regular file, never waiting on a FIFO), nothing logged; on failure no descriptor, `why` says
// why and `missing` tells a file that is not there.
FileDescriptor openForReading(const std::filesystem::path& path, std::string& why, bool& missing);
// The same, and what was found there (see readFile).
FileDescriptor openForReading(const std::filesystem::path& path, std::string& why, bool& missing, FileSeen& seen);
// Whether reading `path` finds nothing there: no file, or a link the owner placed that leads
// nowhere (a link that is not followed is something there, which reads refuse).
bool fileIsMissing(const std::filesystem::path& path);
// The status (not followed) of what reads and saves of `path` reach: the file, or the end of a
// link the owner placed; nothing when nothing is there or it cannot be reached.
std::optional<struct stat> fileStatus(const std::filesystem::path& path);

// The file read in parts under the rules of readFile (a regular file only, at most `maxBytes`
// bytes), for a reader that takes a large file as it comes instead of holding it whole: `part`
// gets each part in order (at most `partBytes` bytes, valid during the call) and returns false to
// stop. True once the file was read to its end or stopped; false with `why` (logged as readFile
// logs) when it cannot be read, possibly after some parts were handed on.
bool readFileInParts(const std::filesystem::path& path, std::string& why, std::size_t maxBytes,
                     const std::function<bool(std::string_view)>& part, std::size_t partBytes = std::size_t{256} << 10);

// What a file of that mode is when it is no regular file, as readFile words it ("a FIFO, not a
// regular file", "a symbolic link, not followed", ...).
std::string notRegularReason(mode_t mode);
// The same of what reads of `path` reach (a link that is not followed: why), or why nothing can
// be looked at there.
std::string notRegularReason(const std::filesystem::path& path);

// The first `maxBytes` bytes of a file (all of it when shorter), read once from the start, under
// the rules of readFile: only a regular file, a link only the owner placed, never waiting on a
// FIFO.
std::optional<std::string> readFileStart(const std::filesystem::path& path, std::size_t maxBytes);

// Appends text to a log file, creating it (mode 0644) and its folders when missing. Reaches it as
// reads and saves do: through a link the owner placed (a log kept on a disk), never through one
// that is not followed; writes only to a regular file, never waits on a FIFO. Returns false when
// it could not write (logs never throw, and it logs nothing itself).
bool appendToFile(const std::filesystem::path& path, std::string_view text);

// A log file held open for appending under the rules of appendToFile (a regular file only, through
// a link only the owner placed, never waiting on a FIFO, its folder made when missing): for a job that
// writes many lines in one go, one write each instead of an open, a write and a close.
class AppendFile {
 public:
  explicit AppendFile(const std::filesystem::path& path);
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  // Whether the file could be opened.
  bool isOpen() const { return fd_ >= 0; }
  // Whether it was made by this opening (nothing was there).
  bool created() const { return created_; }
  // False when the text could not be written (or the file is not open).
  bool append(std::string_view text);

 private:
  int fd_ = -1;
  bool created_ = false;
};

}  // namespace e2
