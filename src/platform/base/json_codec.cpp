#include "platform/base/json_codec.h"

#include <charconv>
#include <cmath>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_stack.hpp>
#include <boost/system/errc.hpp>
#include <deque>
#include <functional>
#include <limits>
#include <unordered_set>

namespace sp {
namespace {

// The wording matches JsonReader::KindError, so a mismatch reads the same from a tree as from
// text.
std::string_view KindName(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::null:
      return "null";
    case boost::json::kind::bool_:
      return "a boolean";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
      return "an integer";
    case boost::json::kind::double_:
      return "a floating-point number";
    case boost::json::kind::string:
      return "a string";
    case boost::json::kind::array:
      return "an array";
    case boost::json::kind::object:
      return "an object";
  }
  return "an unknown value";
}

// The stock value-building handler plus the member names of every open object, so a repeated
// name fails the parse instead of silently replacing the earlier member. Names are kept as views:
// into the input text when the parser hands them over in one piece, into `ownedNames_` otherwise.
class UniqueKeyHandler {
 public:
  static constexpr std::size_t max_object_size = boost::json::object::max_size();
  static constexpr std::size_t max_array_size = boost::json::array::max_size();
  static constexpr std::size_t max_key_size = boost::json::string::max_size();
  static constexpr std::size_t max_string_size = boost::json::string::max_size();

  UniqueKeyHandler(std::string_view input, unsigned char* temp, std::size_t tempSize)
      : st({}, temp, tempSize), input_(input) {}

  boost::json::value_stack st;
  std::optional<std::string> repeatedKey;

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }

  bool on_object_begin(boost::json::error_code&) {
    if (depth_ == levels_.size()) levels_.emplace_back();
    Level& level = levels_[depth_++];
    level.start = names_.size();
    level.index.clear();
    return true;
  }
  bool on_object_end(std::size_t n, boost::json::error_code&) {
    names_.resize(levels_[--depth_].start);
    st.push_object(n);
    return true;
  }

  bool on_array_begin(boost::json::error_code&) { return true; }
  bool on_array_end(std::size_t n, boost::json::error_code&) {
    st.push_array(n);
    return true;
  }

  bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    st.push_chars(s);
    keyPart_.append(s.data(), s.size());
    return true;
  }
  bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code& ec) {
    std::string_view name(s.data(), s.size());
    if (!keyPart_.empty()) {
      keyPart_.append(name);
      name = ownedNames_.emplace_back(std::move(keyPart_));
      keyPart_.clear();
    } else if (!InInput(name)) {
      name = ownedNames_.emplace_back(name);
    }
    if (!Insert(levels_[depth_ - 1], name)) {
      repeatedKey = std::string(name);
      ec = boost::system::errc::make_error_code(boost::system::errc::invalid_argument);
      return false;
    }
    st.push_key(s);
    return true;
  }

  bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    st.push_chars(s);
    return true;
  }
  bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    st.push_string(s);
    return true;
  }

  bool on_number_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_int64(std::int64_t i, boost::json::string_view, boost::json::error_code&) {
    st.push_int64(i);
    return true;
  }
  bool on_uint64(std::uint64_t u, boost::json::string_view, boost::json::error_code&) {
    st.push_uint64(u);
    return true;
  }
  bool on_double(double d, boost::json::string_view, boost::json::error_code&) {
    st.push_double(d);
    return true;
  }
  bool on_bool(bool b, boost::json::error_code&) {
    st.push_bool(b);
    return true;
  }
  bool on_null(boost::json::error_code&) {
    st.push_null();
    return true;
  }

  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

 private:
  // Small objects are scanned; a hash index is built once an object grows past this.
  static constexpr std::size_t kScanLimit = 16;

  struct Level {
    std::size_t start = 0;  // first name of this object in names_
    std::unordered_set<std::string_view> index;
  };

  bool InInput(std::string_view name) const {
    const auto* p = name.data();
    return std::less_equal<>{}(input_.data(), p) &&
           std::less_equal<>{}(p + name.size(), input_.data() + input_.size());
  }

  bool Insert(Level& level, std::string_view name) {
    const std::size_t count = names_.size() - level.start;
    if (count < kScanLimit) {
      for (std::size_t i = level.start; i < names_.size(); ++i) {
        if (names_[i] == name) return false;
      }
    } else {
      if (level.index.empty()) level.index.insert(names_.begin() + level.start, names_.end());
      if (!level.index.insert(name).second) return false;
    }
    names_.push_back(name);
    return true;
  }

  std::string_view input_;
  std::vector<std::string_view> names_;  // names of every open object, innermost last
  std::vector<Level> levels_;
  std::size_t depth_ = 0;
  std::string keyPart_;
  std::deque<std::string> ownedNames_;  // stable addresses for the views in names_
};

}  // namespace

std::string JsonPath::ToString() const {
  std::string text;
  for (const Segment& segment : segments_) {
    if (segment.indexPlusOne != 0) {
      text += '[';
      text += std::to_string(segment.indexPlusOne - 1);
      text += ']';
      continue;
    }
    if (!text.empty()) text += '.';
    text += '"';
    text.append(segment.key);
    text += '"';
  }
  return text;
}

void ThrowJsonError(const JsonPath& path, std::string_view what) {
  std::string message = "JSON: ";
  if (!path.empty()) message += path.ToString() + ": ";
  message.append(what);
  throw JsonError(message);
}

void ThrowKindError(const JsonPath& path, std::string_view expected,
                    const boost::json::value& found) {
  std::string what = "expected ";
  what.append(expected);
  what += ", found ";
  what.append(KindName(found));
  ThrowJsonError(path, what);
}

boost::json::value ParseJson(std::string_view text, boost::json::storage_ptr sp) {
  boost::json::parse_options options;
  options.allow_trailing_commas = true;
  unsigned char temp[4096];
  boost::json::basic_parser<UniqueKeyHandler> parser(options, text, temp, sizeof temp);
  parser.handler().st.reset(std::move(sp));

  boost::json::error_code ec;
  const std::size_t consumed = parser.write_some(false, text.data(), text.size(), ec);
  if (!ec && consumed < text.size()) {
    ec = boost::json::make_error_code(boost::json::error::extra_data);
  }
  if (ec) {
    const std::string offset = std::to_string(consumed);
    if (const auto& key = parser.handler().repeatedKey) {
      throw JsonError("JSON: repeated member name \"" + *key + "\" at offset " + offset);
    }
    std::string message = "JSON: syntax error at offset " + offset;
    if (ec != boost::json::error::syntax) message += ": " + ec.message();
    throw JsonError(message);
  }
  return parser.handler().st.release();
}

std::string PrintJson(const boost::json::value& value) {
  return boost::json::serialize(value);
}

namespace {
// Walks the tree itself so that it can format doubles; other scalars go to Boost's serializer. A
// whole double such as 3.0 prints as "3" and would read back as an integer.
void PrintTidy(const boost::json::value& v, std::string& out) {
  switch (v.kind()) {
    case boost::json::kind::double_: {
      double d = v.get_double();
      // JSON has no form for infinity or NaN, so they become null.
      if (!std::isfinite(d)) {
        out += "null";
        return;
      }
      char buf[32];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
      out.append(buf, ec == std::errc() ? end : buf);
      return;
    }
    case boost::json::kind::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v.get_array()) {
        if (!first) out += ',';
        first = false;
        PrintTidy(item, out);
      }
      out += ']';
      return;
    }
    case boost::json::kind::object: {
      out += '{';
      bool first = true;
      for (const auto& member : v.get_object()) {
        if (!first) out += ',';
        first = false;
        // Going through the serializer adds the quotes and escapes whatever the key contains.
        out += boost::json::serialize(boost::json::string(member.key()));
        out += ':';
        PrintTidy(member.value(), out);
      }
      out += '}';
      return;
    }
    default:
      out += boost::json::serialize(v);
  }
}
}  // namespace

std::string PrintJsonTidy(const boost::json::value& value) {
  std::string out;
  PrintTidy(value, out);
  return out;
}

boost::json::value JsonFloat(float f) {
  if (!std::isfinite(f)) return nullptr;
  // Whole values become integers and print without a fraction or exponent. The limit keeps the
  // cast well inside the int64 range.
  if (f == std::trunc(f) && std::abs(f) < 1e15f) return static_cast<std::int64_t>(f);
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  double d = f;
  // Reparsing the float's shortest text gives the double nearest to what people read: 0.1f yields
  // 0.1, whereas plain widening would yield 0.10000000149011612.
  if (ec == std::errc()) std::from_chars(buf, end, d);
  return d;
}

void JsonTraits<std::int32_t>::Read(const boost::json::value& v, std::int32_t& out,
                                    JsonPath& path) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  if (v.is_int64()) {
    const std::int64_t n = v.get_int64();
    if (n < kMin || n > kMax) {
      ThrowJsonError(path, std::to_string(n) + " is out of the 32-bit integer range");
    }
    out = static_cast<std::int32_t>(n);
    return;
  }
  // Parsed text gives uint64 only above the int64 range, but a tree built in code can hold a small
  // one, so it is accepted when it fits.
  if (v.is_uint64()) {
    const std::uint64_t n = v.get_uint64();
    if (n > static_cast<std::uint64_t>(kMax)) {
      ThrowJsonError(path, std::to_string(n) + " is out of the 32-bit integer range");
    }
    out = static_cast<std::int32_t>(n);
    return;
  }
  ThrowKindError(path, "an integer", v);
}

void JsonTraits<bool>::Read(const boost::json::value& v, bool& out, JsonPath& path) {
  // Throws at once, so `get_bool` below is reached only for a boolean.
  if (!v.is_bool()) ThrowKindError(path, "a boolean", v);
  out = v.get_bool();
}

void JsonTraits<std::string>::Read(const boost::json::value& v, std::string& out, JsonPath& path) {
  if (!v.is_string()) ThrowKindError(path, "a string", v);
  const boost::json::string& s = v.get_string();
  out.assign(s.data(), s.size());
}

}  // namespace sp
