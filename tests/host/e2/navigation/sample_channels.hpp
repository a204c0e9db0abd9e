#pragma once
// The sample box's channel list for tests: the service list and the bouquets written under a box
// root, as the sample box has them (Favourites (TV): One, Two, News, the marker "Sport and
// family", Sport, Kids; Movies: Movies, One; Favourites (Radio): Radio, Jazz).
//
// While the service database lists no bouquets, the channel list is handed the same bouquets
// read from these texts, so the tests run the same either way; where the database reads them
// itself, it is the database that answers.
#include <map>
#include <string>
#include <vector>

#include "boxtest.hpp"
#include "e2/navigation/navigation_channels.hpp"
#include "e2/service/database.hpp"

namespace kelvo::test {

inline constexpr const char* kSampleLamedb = R"(eDVB services /4/
transponders
00c00000:0401:0001
	s 11778000:27500000:1:3:192:2:0:1:2:0:2
/
00c00000:0402:0001
	s 12188000:27500000:0:3:192:2:0:0:1:0:2
/
00c00000:0403:0001
	s 12603000:22000000:0:4:192:2:0:0:1:0:2
/
end
services
1001:00c00000:0401:0001:25:0:0
Kelvo One
p:Kelvo
1002:00c00000:0401:0001:25:0:0
Kelvo Two
p:Kelvo
1003:00c00000:0401:0001:1:0:0
Kelvo News
p:Kelvo
2001:00c00000:0402:0001:25:0:0
Kelvo Sport
p:Kelvo
2002:00c00000:0402:0001:1:0:0
Kelvo Kids
p:Kelvo
2003:00c00000:0402:0001:25:0:0
Kelvo Movies
p:Kelvo,C:0d95
3001:00c00000:0403:0001:2:0:0
Kelvo Radio
p:Kelvo
3002:00c00000:0403:0001:2:0:0
Kelvo Jazz
p:Kelvo
end
)";

inline const std::map<std::string, std::string>& sampleBouquets() {
  static const std::map<std::string, std::string> files{
      {"bouquets.tv",
       "#NAME User - bouquets (TV)\n"
       "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.favourites.tv\" ORDER BY bouquet\n"
       "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.movies.tv\" ORDER BY bouquet\n"},
      {"bouquets.radio",
       "#NAME User - bouquets (Radio)\n"
       "#SERVICE 1:7:2:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.favourites.radio\" ORDER BY bouquet\n"},
      {"userbouquet.favourites.tv",
       "#NAME Favourites (TV)\n"
       "#SERVICE 1:0:19:1001:401:1:C00000:0:0:0:\n"
       "#SERVICE 1:0:19:1002:401:1:C00000:0:0:0:\n"
       "#SERVICE 1:0:1:1003:401:1:C00000:0:0:0:\n"
       "#SERVICE 1:64:1:0:0:0:0:0:0:0::Sport and family\n"
       "#DESCRIPTION Sport and family\n"
       "#SERVICE 1:0:19:2001:402:1:C00000:0:0:0:\n"
       "#SERVICE 1:0:1:2002:402:1:C00000:0:0:0:\n"},
      {"userbouquet.movies.tv",
       "#NAME Movies\n"
       "#SERVICE 1:0:19:2003:402:1:C00000:0:0:0:\n"
       "#SERVICE 1:0:19:1001:401:1:C00000:0:0:0:\n"},
      {"userbouquet.favourites.radio",
       "#NAME Favourites (Radio)\n"
       "#SERVICE 1:0:2:3001:403:1:C00000:0:0:0:\n"
       "#SERVICE 1:0:2:3002:403:1:C00000:0:0:0:\n"},
  };
  return files;
}

// The sample services by name.
inline e2::eServiceReference sampleService(const std::string& name) {
  static const std::map<std::string, std::string> refs{
      {"One", "1:0:19:1001:401:1:C00000:0:0:0:"},    {"Two", "1:0:19:1002:401:1:C00000:0:0:0:"},
      {"News", "1:0:1:1003:401:1:C00000:0:0:0:"},    {"Sport", "1:0:19:2001:402:1:C00000:0:0:0:"},
      {"Kids", "1:0:1:2002:402:1:C00000:0:0:0:"},    {"Movies", "1:0:19:2003:402:1:C00000:0:0:0:"},
      {"Radio", "1:0:2:3001:403:1:C00000:0:0:0:"},   {"Jazz", "1:0:2:3002:403:1:C00000:0:0:0:"}};
  return e2::eServiceReference(refs.at(name));
}

inline e2::eServiceReference sampleBouquet(const std::string& file) {
  return e2::eServiceReference("1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"" + file + "\" ORDER BY bouquet");
}

// The bouquet file a bouquet query names ("" for none).
inline std::string bouquetFileOf(const e2::eServiceReference& ref) {
  const std::string& path = ref.getPath();
  const auto open = path.find('"');
  const auto close = open == std::string::npos ? std::string::npos : path.find('"', open + 1);
  return close == std::string::npos ? std::string() : path.substr(open + 1, close - open - 1);
}

// Writes the channel list under the test's box root and makes sure the channel list reads it.
inline void useSampleChannels(const std::filesystem::path& root) {
  writeFile(root, "etc/enigma2/lamedb", kSampleLamedb);
  for (const auto& [file, text] : sampleBouquets()) writeFile(root, "etc/enigma2/" + file, text);
  if (!e2::ServiceDatabase::instance().list(e2::ChannelList::bouquetsRoot()).empty()) return;
  e2::ChannelList::setLister([](const e2::eServiceReference& ref) {
    std::vector<e2::eServiceReference> out;
    auto it = sampleBouquets().find(bouquetFileOf(ref));
    if (it == sampleBouquets().end()) return out;
    std::size_t pos = 0;
    const std::string& text = it->second;
    while (pos < text.size()) {
      auto end = text.find('\n', pos);
      const std::string line = text.substr(pos, end - pos);
      pos = end + 1;
      if (line.rfind("#SERVICE ", 0) == 0) out.emplace_back(line.substr(9));
    }
    // A bouquet is named by its file's #NAME line, as the database names it.
    for (auto& r : out) {
      auto file = sampleBouquets().find(bouquetFileOf(r));
      if (file == sampleBouquets().end()) continue;
      const std::string& first = file->second.substr(0, file->second.find('\n'));
      if (first.rfind("#NAME ", 0) == 0) r.setName(first.substr(6));
    }
    return out;
  });
}

}  // namespace kelvo::test
