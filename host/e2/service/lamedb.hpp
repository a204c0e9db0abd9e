#pragma once
// The service list file /etc/enigma2/lamedb in its two formats.
//
// Version 4 ("eDVB services /4/"): a "transponders" section (per transponder a key line
// "namespace:tsid:onid", a tab-indented parameter line "s freq:sr:pol:fec:orbpos:inv:flags[:...]"
// (or "c ...", "t ...", "a ..."), then "/"), "end", a "services" section (three lines per service:
// "sid:namespace:tsid:onid:type:number[:source id]", the name, the data line
// "p:provider,c:cached pid,C:caid,f:flags"), "end", then anything.
// Version 5 ("eDVB services /5/"): one line per record, "t:namespace:tsid:onid,s:freq:..." and
// 's:sid:namespace:tsid:onid:type:number:source id,"name"[,p:...,c:...,C:...,f:...]', with "#"
// comment lines.
//
// Every record keeps its text as read (key, parameters, data), and lines that are no record are
// kept in their place, so writing the file back in the version it was read in loses nothing
// (line ends become "\n").
// A malformed line or entry is skipped (kept as a line) with a log line; the rest loads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "e2/service/transponder.hpp"

namespace e2 {

struct LamedbTransponder {
  std::string key;         // "00c00000:0401:0001", as read
  char system = 's';       // 's' satellite, 'c' cable, 't' terrestrial, 'a' ATSC
  std::string parameters;  // after "s " (version 4) or "s:" (version 5), as read
  std::vector<std::string> lines;  // version 4: the lines between the key and "/", as read
  Transponder data;        // the parameters read
};

// The numbers of a service's cached PIDs (the "c:" entries: two decimal digits of kind, then the
// PID in hex).
namespace cache {
enum { VideoPid = 0, MpegAudioPid = 1, TeletextPid = 2, PcrPid = 3, Ac3Pid = 4, VideoType = 5, AudioChannel = 6,
       Ac3Delay = 7, PcmDelay = 8, SubtitlePid = 9, AacHeAudioPid = 10, DdpPid = 11, AacAudioPid = 12,
       DataPid = 13, PmtPid = 14, Count = 15 };
}

struct LamedbService {
  std::uint32_t sid = 0;
  std::uint32_t dvbNamespace = 0;
  std::uint32_t tsid = 0;
  std::uint32_t onid = 0;
  int serviceType = 0;
  int number = 0;
  std::string key;   // "2b66:00c00000:03f3:0001:25:0[:0]", as read
  std::string name;  // as read (version 5: without the quotes)
  std::string data;  // "p:ZDF,c:0017de,f:0001" as read (version 5: what follows the name's comma)
  // Read from the data.
  std::string provider;
  std::vector<std::pair<int, int>> cachedPids;  // (kind, PID)
  std::vector<int> caids;
  int flags = 0;

  // The cached PID of a kind, or -1.
  int cachedPid(int kind) const;
};

struct Lamedb {
  // What one file may cost; a file over a bound loads what came before it, with a log line.
  static constexpr std::size_t kMaxBytes = std::size_t{32} << 20;
  static constexpr std::size_t kMaxLineLength = 8192;
  static constexpr std::size_t kMaxServices = 200000;
  static constexpr std::size_t kMaxTransponders = 50000;

  // What follows the header, in the file's order: records, and lines that are none (section
  // words, "end", comments, lines that did not read), kept as they are.
  struct Item {
    enum class Kind { Transponder, Service, Line };
    Kind kind = Kind::Line;
    std::size_t index = 0;  // into transponders or services
    std::string line;       // Kind::Line: the text, without its "\n"
  };

  int version = 0;     // 4 or 5; 0 when the text is no service list
  std::string header;  // "eDVB services /4/", as read
  std::vector<LamedbTransponder> transponders;
  std::vector<LamedbService> services;
  std::vector<Item> items;
};

// Reads lamedb text of either version. `source` names the file in log lines.
Lamedb parseLamedb(std::string_view text, std::string_view source = "lamedb");
// The text of the database in its version (an empty version 4 list when it has none).
std::string formatLamedb(const Lamedb& db);

}  // namespace e2
