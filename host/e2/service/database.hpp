#pragma once
// The box's service database: services and transponders of /etc/enigma2/lamedb, the bouquets,
// the satellites of /etc/tuxbox/satellites.xml and the box's tuners.
//
// Each part is read on first use and again when the box root changes; the service list again
// on reloadServicelist(), the bouquets on reloadBouquets(). The service list is
// /etc/enigma2/lamedb (version 4 or 5); only when that file is absent, /etc/enigma2/lamedb5.
// A file that is missing or cannot be read gives an empty part (no tuner file: two DVB-S2
// tuners); nothing here throws into a caller for a file's sake.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "e2/base/files.hpp"
#include "e2/base/notice.hpp"
#include "e2/service/bouquet.hpp"
#include "e2/service/information.hpp"
#include "e2/service/lamedb.hpp"
#include "e2/service/reference.hpp"
#include "e2/service/satellites.hpp"
#include "e2/service/transponder.hpp"
#include "e2/service/tuners.hpp"

namespace e2 {

class ServiceDatabase {
 public:
  // How deep bouquets nest in a walk over them, and how many bouquet files one run reads.
  static constexpr int kMaxBouquetDepth = 8;
  static constexpr std::size_t kMaxBouquetFiles = 4096;

  static ServiceDatabase& instance();

  // The name a list shows for a reference: its own name when it has one, else the service's
  // (an entry of another service type counts when the type differs), the bouquet's, or the
  // last part of a file or stream path; "" when unknown.
  std::string name(const eServiceReference& ref);
  // The service's provider ("" when unknown).
  std::string provider(const eServiceReference& ref);
  // The transponder a service is on (by namespace, transport stream and network).
  std::optional<Transponder> transponder(const eServiceReference& ref);
  // What a bouquet or a query reference lists, in order (services, markers, sub-bouquets). A
  // bouquet lists its entries as they are (a type filter before FROM BOUQUET does not apply);
  // FROM SATELLITES and FROM PROVIDERS list folders (named by satellites.xml or the position,
  // and by the provider) whose own queries list their services.
  std::vector<eServiceReference> list(const eServiceReference& bouquetOrQuery);
  // The same, with sorted: in the order the query names (ORDER BY name, satellitePosition,
  // provider, type; a bouquet keeps its own order).
  std::vector<eServiceReference> list(const eServiceReference& bouquetOrQuery, bool sorted);
  // The box's tuners (from the box root, with a default).
  const std::vector<Tuner>& tuners();

  // The service of a reference (another service type counts when the type differs), or null.
  const LamedbService* service(const eServiceReference& ref);
  // What a service's information answers for a key of info::Key: a number, or info::resNA,
  // info::resIsString (infoString has it), info::resIsPyObject (sTransponderData, sCAIDs).
  int info(const eServiceReference& ref, int key);
  std::string infoString(const eServiceReference& ref, int key);
  // The CA system ids of a service.
  std::vector<int> caids(const eServiceReference& ref);
  // Whether the box can play the reference: a known service whose transponder a tuner of the
  // box receives, or a file or stream.
  bool isPlayable(const eServiceReference& ref);
  // For a group of alternatives, the first of its services the box can play (other than
  // `ignore`), else an invalid reference; any other reference is its own best.
  eServiceReference bestPlayable(const eServiceReference& ref, const eServiceReference& ignore = {});
  // The service list as read.
  const Lamedb& lamedb();
  std::size_t serviceCount() { return lamedb().services.size(); }
  std::size_t transponderCount() { return lamedb().transponders.size(); }

  // A bouquet file of /etc/enigma2 by its name, read on first use; a file that is missing, or
  // that cannot be read (logged), is an empty bouquet. Null for a name that is no plain file name, or past kMaxBouquetFiles.
  Bouquet* bouquet(const std::string& file);
  // Every service of a bouquet and of the bouquets it nests, in order (markers and folders left
  // out; alternatives groups as themselves). A bouquet that nests itself, or nests deeper than
  // kMaxBouquetDepth, counts as empty there, with a log line.
  std::vector<eServiceReference> bouquetServices(const eServiceReference& bouquet);
  // Writes a bouquet file back (atomically); false when it could not be written, and when the
  // file is there but could not be read (a link, a FIFO, a folder, over the bound): such a file
  // is left as it is. Either is logged and told on screen, once for each reason until a save of
  // the file succeeds. A file there that is not the one the box read or wrote last (one that
  // appeared, as on a disk mounted after the start, or changed) is read in first: its entries,
  // with this run's changes over them (readInBouquetFound).
  bool saveBouquet(const std::string& file);

  // The satellites of satellites.xml by position, and the name of one ("" when unknown).
  const std::vector<Satellite>& satellites();
  std::string satelliteName(int position);

  // Reads the service list again.
  void reloadServicelist();
  // Reads the bouquets again (edits not written are dropped).
  void reloadBouquets();
  // Writes the service list back (atomically, in the version and file it was read from); false
  // when it could not (logged and told on screen, once for each reason until a save succeeds):
  // a file that exists but did not read as a service list is never overwritten.
  bool saveServicelist();
  // Forgets everything read; the next use reads the box's files again.
  void reset();

 private:
  using ServiceKey = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, int>;  // sid tsid onid ns type
  using TransponderKey = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;                   // ns tsid onid

  void follow();  // notices a new box root
  void loadServices();
  std::vector<eServiceReference> query(const eServiceReference& ref, bool sorted);
  void walk(const std::string& file, std::vector<std::string>& stack, std::vector<eServiceReference>& out);
  int satellitePosition(const LamedbService& s);
  // The bouquet file there is not the one the box read or wrote last: the file found becomes the
  // bouquet, with this run's changes over it (its name, entries taken out, entries put in that
  // it does not hold yet): of a later version of the file the box read or wrote last (another
  // program's edit, on the same file system: mayBeLaterVersion) the changes since then, where
  // both renamed it the box's name standing and the file found kept aside first; of a file from
  // elsewhere (a disk mounted late, a file where the box found none) every change since the box
  // first read it. False when it is past the bound on what the box reads of a bouquet (it is
  // then left as it is for the run), or cannot be kept aside where it is to be: `whyNot` says.
  bool readInBouquetFound(const std::string& file, const std::filesystem::path& path, Bouquet& bouquet,
                          NoticeReason& whyNot);
  // Tells the user once for each reason, until a save of the file succeeds, that a file of the
  // database is not saved; `why` names the file.
  void tellNotSaved(const std::filesystem::path& path, const NoticeReason& why);
  void savedWell(const std::filesystem::path& path) { saveErrors_.erase(path.native()); }

  std::filesystem::path root_;
  bool rootKnown_ = false;

  bool servicesLoaded_ = false;
  Lamedb lamedb_;
  std::filesystem::path lamedbPath_;  // where it was read from (or is to be written to)
  bool lamedbUnreadable_ = false;     // the file is there but is no service list we read
  FileSeen lamedbSeen_;               // what the last read or save of the service list found
  std::map<ServiceKey, std::size_t> serviceIndex_;
  std::map<TransponderKey, std::size_t> transponderIndex_;

  std::map<std::string, Bouquet> bouquets_;
  std::set<std::string> unreadBouquets_;  // files that are there but could not be read: never written over
  std::map<std::string, FileSeen> bouquetsSeen_;  // what the last read or save of each found
  // The text of each as the box first read it (since its bouquets were last read afresh) and as
  // it last read or wrote it (none: the first).
  struct BouquetTexts {
    std::string first;
    std::optional<std::string> last;
    const std::string& lastOrFirst() const { return last ? *last : first; }
  };
  std::map<std::string, BouquetTexts> bouquetsText_;
  std::map<std::string, NoticeReason> saveErrors_;  // why a file's last save failed, by its path

  bool satellitesLoaded_ = false;
  std::vector<Satellite> satellites_;
  std::map<int, std::string> satelliteNames_;

  bool tunersLoaded_ = false;
  std::vector<Tuner> tuners_;
};

// The editor of one bouquet, as eServiceCenter's list(ref).startEdit() gives it: the edits go
// to the database's bouquet at once, flushChanges() writes its file. Results are Enigma2's:
// 0 done, -1 not.
class BouquetEditor {
 public:
  explicit BouquetEditor(std::string file) : file_(std::move(file)) {}
  const std::string& file() const { return file_; }

  int addService(const eServiceReference& ref, const eServiceReference& before = {});
  int removeService(const eServiceReference& ref);
  int moveService(const eServiceReference& ref, int position);
  int setListName(const std::string& name);
  // Many services at the end, and every service out and these in (Bouquet::addServices and
  // replaceServices), each in one pass; -1 without the bouquet.
  int addServices(const std::vector<eServiceReference>& services, std::size_t* added = nullptr);
  int replaceServices(const std::vector<eServiceReference>& services, Bouquet::Replaced* done = nullptr);
  int flushChanges();

 private:
  std::string file_;
};

}  // namespace e2
