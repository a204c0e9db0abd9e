#pragma once
// The queries of service-list references: the path of "1:7:1:0:0:0:0:0:0:0:<query>".
//   [filter] [FROM BOUQUET "file" | FROM SATELLITES | FROM PROVIDERS] [ORDER BY key]
// The filter is comparisons "(key == value)" / "(key != value)" joined by "&&" and "||" (and
// binding closer), with parentheses; keys: type, name, provider, satellitePosition, sid, tsid,
// onid, namespace, flags; values numbers or "texts". Keys of ORDER BY: bouquet, name,
// satellitePosition, provider, type.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2/service/reference.hpp"

namespace e2 {

// What a filter looks at of a service.
struct QueryRecord {
  int type = 0;
  std::string_view name;
  std::string_view provider;
  int satellitePosition = -1;  // -1 for services not on a satellite
  std::uint32_t sid = 0, tsid = 0, onid = 0, dvbNamespace = 0;
  int flags = 0;
};

class ServiceQuery {
 public:
  enum class Source { Services, Bouquet, Satellites, Providers };

  // What one query may cost: its length and the depth of its parentheses.
  static constexpr std::size_t kMaxLength = 4096;
  static constexpr int kMaxDepth = 32;

  // Reads a query; nothing when it does not read (`why` then says why).
  static std::optional<ServiceQuery> parse(std::string_view text, std::string* why = nullptr);

  Source source() const { return source_; }
  // Source::Bouquet: the file's name (a plain name in /etc/enigma2).
  const std::string& bouquet() const { return bouquet_; }
  // The filter's text as written ("" when there is none).
  const std::string& filterText() const { return filterText_; }
  bool hasFilter() const { return !nodes_.empty(); }
  // "" when the query orders by nothing.
  const std::string& order() const { return order_; }

  bool matches(const QueryRecord& r) const;

 private:
  friend class QueryParser;
  struct Node {
    enum class Op { Or, And, Equal, NotEqual };
    Op op = Op::Equal;
    std::vector<std::size_t> children;  // Or, And: indexes into nodes_
    std::string key;
    bool isText = false;
    long long number = 0;
    std::string text;
  };
  bool eval(std::size_t node, const QueryRecord& r) const;

  Source source_ = Source::Services;
  std::string bouquet_;
  std::string filterText_;
  std::string order_;
  std::vector<Node> nodes_;  // the root is the last one
};

// Whether a text is a bouquet file name that may be opened in /etc/enigma2: a plain name (no
// "/", no line break or control character, not starting with "."), at most 255 bytes.
bool isBouquetFileName(std::string_view name);

// The bouquet file a reference lists ("FROM BOUQUET \"x\"" in its path), or nothing.
std::optional<std::string> bouquetFileOf(const eServiceReference& ref);

}  // namespace e2
