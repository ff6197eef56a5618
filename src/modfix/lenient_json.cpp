#include "modfix/lenient_json.h"

#include "core/json_impl.h"

namespace tavro {
namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Position just past a "//" comment that starts at `i`: its line break stays.
size_t commentEnd(std::string_view s, size_t i) {
  size_t nl = s.find('\n', i);
  return nl == std::string_view::npos ? s.size() : nl;
}

// True when only white space and comments stand between `i` and a closing brace or bracket.
bool closesNext(std::string_view s, size_t i) {
  while (i < s.size()) {
    if (isJsonSpace(s[i])) {
      ++i;
    } else if (s.substr(i, 2) == "//") {
      i = commentEnd(s, i);
    } else {
      return s[i] == '}' || s[i] == ']';
    }
  }
  return false;
}

// Real metadata nests a handful of levels; this is far beyond it and still far from any stack
// limit of the code that walks decoded values.
constexpr int kMaxDepth = 100;

class BoundedDomParser : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  explicit BoundedDomParser(Json& root) : json_sax_dom_parser(root, false) {}
  bool start_object(std::size_t n) { return ++depth_ <= kMaxDepth && json_sax_dom_parser::start_object(n); }
  bool start_array(std::size_t n) { return ++depth_ <= kMaxDepth && json_sax_dom_parser::start_array(n); }
  bool end_object() { --depth_; return json_sax_dom_parser::end_object(); }
  bool end_array() { --depth_; return json_sax_dom_parser::end_array(); }

 private:
  int depth_ = 0;
};

}  // namespace

std::string lenientJSON(std::string_view s) {
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  std::string out;
  out.reserve(s.size());
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (inString) {
      if (c == '\\' && i + 1 < s.size()) {
        out += c;
        out += s[++i];
      } else if (c == '\n' || c == '\r' || c == '\t') {
        out += ' ';
      } else {
        if (c == '"') inString = false;
        out += c;
      }
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      i = commentEnd(s, i) - 1;
    } else if (c == ',' && closesNext(s, i + 1)) {
      // A trailing comma: dropped.
    } else {
      if (c == '"') inString = true;
      out += c;
    }
  }
  return out;
}

std::optional<Json> decodeMetadataJSON(std::string_view text) {
  Json root;
  BoundedDomParser sax(root);
  try {
    if (!Json::sax_parse(text.begin(), text.end(), &sax) || sax.is_errored()) return std::nullopt;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  return root;
}

}  // namespace tavro
