/*
 * Compiles the text of a service-list query into a ServiceQuery and tests records against its
 * filter. tokenize cuts the text into tokens; QueryParser descends over them and fills in the
 * source, the order and the filter, whose nodes go into one flat vector, operands ahead of the
 * operator that uses them. The root therefore ends up last, where matches starts, and eval follows
 * the child indexes down from it. A query that fails at any step yields a reason and no
 * ServiceQuery.
 */
#include "e2/service/query.hpp"

#include <charconv>

namespace e2 {

namespace {

struct Token {
  enum class Kind { Word, Number, Text, Op, End };
  Kind kind = Kind::End;
  std::string text;
  long long number = 0;
  std::size_t offset = 0;
};

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

bool tokenize(std::string_view s, std::vector<Token>& out, std::string& why) {
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    Token t;
    t.offset = i;
    if (c == '"') {
      // A quote cannot be escaped: the text runs to the next one, and two quotes in a row give an
      // empty text.
      const auto close = s.find('"', i + 1);
      if (close == std::string_view::npos) {
        why = "a text without its closing quote";
        return false;
      }
      t.kind = Token::Kind::Text;
      t.text = std::string(s.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if ((c >= '0' && c <= '9') || (c == '-' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9')) {
      // Starts behind the first character, which may be the minus sign. The number ends with its
      // digits, so 12abc becomes the number 12 and the word abc, which the parser then refuses.
      std::size_t end = i + 1;
      while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
      auto [p, ec] = std::from_chars(s.data() + i, s.data() + end, t.number, 10);
      if (ec != std::errc() || p != s.data() + end) {
        why = "a number out of range";
        return false;
      }
      t.kind = Token::Kind::Number;
      i = end;
    } else if (isWordChar(c)) {
      std::size_t end = i;
      while (end < s.size() && isWordChar(s[end])) ++end;
      t.kind = Token::Kind::Word;
      t.text = std::string(s.substr(i, end - i));
      i = end;
    } else if (c == '(' || c == ')') {
      t.kind = Token::Kind::Op;
      t.text = std::string(1, c);
      ++i;
    } else if (i + 1 < s.size() && (s.substr(i, 2) == "==" || s.substr(i, 2) == "!=" || s.substr(i, 2) == "&&" ||
                                    s.substr(i, 2) == "||")) {
      t.kind = Token::Kind::Op;
      t.text = std::string(s.substr(i, 2));
      i += 2;
    } else {
      why = "an unexpected character";
      return false;
    }
    out.push_back(std::move(t));
  }
  // The End token lets peek read without a bounds check, since the parser never steps past it. Its
  // offset is the length of the text, so a filter with nothing behind it is kept to its end.
  Token end;
  end.offset = s.size();
  out.push_back(end);
  return true;
}

bool isKey(std::string_view key) {
  for (std::string_view k : {"type", "name", "provider", "satellitePosition", "sid", "tsid", "onid", "namespace", "flags"}) {
    if (k == key) return true;
  }
  return false;
}

}  // namespace

class QueryParser {
 public:
  QueryParser(std::vector<Token> tokens, ServiceQuery& q) : t_(std::move(tokens)), q_(q) {}

  bool run(std::string_view text, std::string& why) {
    if (!atKeyword("FROM") && !atKeyword("ORDER") && peek().kind != Token::Kind::End) {
      if (!orExpr(0, why)) return false;
      // The filter's text stops where the next token begins, less the blanks between: in (type ==
      // 1) FROM SATELLITES the word FROM starts at 12 and the text is cut at 11. The offsets count
      // in the text given to tokenize, so run must get the same one.
      std::size_t end = peek().offset;
      while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
      q_.filterText_ = std::string(text.substr(0, end));
    }
    if (atKeyword("FROM")) {
      ++pos_;
      if (atKeyword("BOUQUET")) {
        ++pos_;
        if (peek().kind != Token::Kind::Text || !isBouquetFileName(peek().text)) {
          why = "FROM BOUQUET without a plain file name";
          return false;
        }
        q_.source_ = ServiceQuery::Source::Bouquet;
        q_.bouquet_ = peek().text;
        ++pos_;
      } else if (atKeyword("SATELLITES")) {
        ++pos_;
        q_.source_ = ServiceQuery::Source::Satellites;
      } else if (atKeyword("PROVIDERS")) {
        ++pos_;
        q_.source_ = ServiceQuery::Source::Providers;
      } else {
        why = "FROM names no source";
        return false;
      }
    }
    if (atKeyword("ORDER")) {
      ++pos_;
      // BY is not the End token, so once it has been seen t_[pos_ + 1] exists; the two tests must
      // stay in this order. Any word passes as the key.
      if (!atKeyword("BY") || t_[pos_ + 1].kind != Token::Kind::Word) {
        why = "ORDER without BY and a key";
        return false;
      }
      q_.order_ = t_[pos_ + 1].text;
      pos_ += 2;
    }
    if (peek().kind != Token::Kind::End) {
      why = "text after the end of the query";
      return false;
    }
    return true;
  }

 private:
  const Token& peek() const { return t_[pos_]; }
  bool atKeyword(std::string_view word) const { return peek().kind == Token::Kind::Word && peek().text == word; }
  bool atOp(std::string_view op) const { return peek().kind == Token::Kind::Op && peek().text == op; }

  std::size_t add(ServiceQuery::Node node) {
    q_.nodes_.push_back(std::move(node));
    return q_.nodes_.size() - 1;
  }

  // Like andExpr and primary, it leaves the root of what it read as the last node, which is how a
  // caller finds its operand. For type == 1 || type == 22 && sid == 5 the comparisons become nodes
  // 0, 1 and 2, the And of 1 and 2 node 3, and the Or of 0 and 3 node 4. A lone operand gets no Or
  // around it.
  bool orExpr(int depth, std::string& why) {
    using Op = ServiceQuery::Node::Op;
    if (!andExpr(depth, why)) return false;
    if (!atOp("||")) return true;
    ServiceQuery::Node node;
    node.op = Op::Or;
    node.children.push_back(q_.nodes_.size() - 1);
    while (atOp("||")) {
      ++pos_;
      if (!andExpr(depth, why)) return false;
      node.children.push_back(q_.nodes_.size() - 1);
    }
    // Added after its operands, so a child's index is smaller than its parent's and eval cannot
    // run in a circle.
    add(std::move(node));
    return true;
  }

  bool andExpr(int depth, std::string& why) {
    using Op = ServiceQuery::Node::Op;
    if (!primary(depth, why)) return false;
    if (!atOp("&&")) return true;
    ServiceQuery::Node node;
    node.op = Op::And;
    node.children.push_back(q_.nodes_.size() - 1);
    while (atOp("&&")) {
      ++pos_;
      if (!primary(depth, why)) return false;
      node.children.push_back(q_.nodes_.size() - 1);
    }
    add(std::move(node));
    return true;
  }

  bool primary(int depth, std::string& why) {
    using Op = ServiceQuery::Node::Op;
    if (atOp("(")) {
      // The 32nd nested parenthesis opens at depth 31 and the 33rd is refused, which bounds the
      // recursion of the parser and of eval.
      if (depth >= ServiceQuery::kMaxDepth) {
        why = "parentheses nested too deep";
        return false;
      }
      ++pos_;
      if (!orExpr(depth + 1, why)) return false;
      if (!atOp(")")) {
        why = "a \"(\" without its \")\"";
        return false;
      }
      ++pos_;
      return true;
    }
    if (peek().kind != Token::Kind::Word || !isKey(peek().text)) {
      why = "a comparison that names no known key";
      return false;
    }
    ServiceQuery::Node node;
    node.key = peek().text;
    ++pos_;
    if (atOp("==")) {
      node.op = Op::Equal;
    } else if (atOp("!=")) {
      node.op = Op::NotEqual;
    } else {
      why = "a key without \"==\" or \"!=\"";
      return false;
    }
    ++pos_;
    if (peek().kind == Token::Kind::Number) {
      node.number = peek().number;
    } else if (peek().kind == Token::Kind::Text) {
      node.isText = true;
      node.text = peek().text;
    } else {
      why = "a comparison without a value";
      return false;
    }
    ++pos_;
    add(std::move(node));
    return true;
  }

  std::vector<Token> t_;
  std::size_t pos_ = 0;
  ServiceQuery& q_;
};

std::optional<ServiceQuery> ServiceQuery::parse(std::string_view text, std::string* why) {
  std::string reason;
  std::optional<ServiceQuery> result;
  if (text.size() > kMaxLength) {
    reason = "longer than " + std::to_string(kMaxLength) + " bytes";
  } else {
    std::vector<Token> tokens;
    if (tokenize(text, tokens, reason)) {
      ServiceQuery q;
      // The parser may have filled part of q before it fails, so q becomes the result only after a
      // complete run.
      if (QueryParser(std::move(tokens), q).run(text, reason)) result = std::move(q);
    }
  }
  if (!result && why) *why = reason;
  return result;
}

bool ServiceQuery::matches(const QueryRecord& r) const {
  return nodes_.empty() || eval(nodes_.size() - 1, r);
}

bool ServiceQuery::eval(std::size_t index, const QueryRecord& r) const {
  const Node& n = nodes_[index];
  switch (n.op) {
    case Node::Op::Or:
      for (auto c : n.children) {
        if (eval(c, r)) return true;
      }
      return false;
    case Node::Op::And:
      for (auto c : n.children) {
        if (!eval(c, r)) return false;
      }
      return true;
    case Node::Op::Equal:
    case Node::Op::NotEqual: {
      // Stays false when the kind of value does not fit the key, so name == 5 matches no record
      // and name != 5 matches them all.
      bool equal = false;
      if (n.key == "name" || n.key == "provider") {
        equal = n.isText && (n.key == "name" ? r.name : r.provider) == n.text;
      } else if (!n.isText) {
        long long value = 0;
        if (n.key == "type") value = r.type;
        else if (n.key == "satellitePosition") value = r.satellitePosition;
        else if (n.key == "sid") value = r.sid;
        else if (n.key == "tsid") value = r.tsid;
        else if (n.key == "onid") value = r.onid;
        else if (n.key == "namespace") value = r.dvbNamespace;
        // Flags compare as a mask: all bits of the number must be set, others may be. With flags
        // 6, flags == 2 holds and flags == 3 does not; flags == 0 holds for any record.
        if (n.key == "flags") equal = (r.flags & n.number) == n.number;
        else equal = value == n.number;
      }
      return n.op == Node::Op::Equal ? equal : !equal;
    }
  }
  return false;
}

bool isBouquetFileName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name.front() == '.') return false;
  // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not turn negative where char is
  // signed and fail the test against 0x20.
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::optional<std::string> bouquetFileOf(const eServiceReference& ref) {
  const auto& path = ref.getPath();
  const auto from = path.find("FROM BOUQUET \"");
  if (from == std::string::npos) return std::nullopt;
  // 14 is the length of the marker searched for, its opening quote included.
  const auto start = from + 14;
  const auto close = path.find('"', start);
  if (close == std::string::npos) return std::nullopt;
  std::string name = path.substr(start, close - start);
  if (!isBouquetFileName(name)) return std::nullopt;
  return name;
}

}  // namespace e2
