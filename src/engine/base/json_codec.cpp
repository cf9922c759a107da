#include "engine/base/json_codec.h"

#include <charconv>
#include <cmath>

#include <boost/json/serialize.hpp>
#include <cstring>
#include <deque>
#include <limits>
#include <unordered_set>

namespace sp {
namespace {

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

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// End of the UTF-8 sequence starting at `p` (a byte of 0x80 or more), or nullptr when it is not
// a well-formed one: no overlong forms, no surrogates, nothing past U+10FFFF.
const char* Utf8SequenceEnd(const char* p, const char* end) {
  const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
  const auto follows = [&](std::ptrdiff_t i) { return p + i < end && (byte(i) & 0xC0) == 0x80; };
  const unsigned char c = byte(0);
  if (c >= 0xC2 && c <= 0xDF) return follows(1) ? p + 2 : nullptr;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!follows(1) || !follows(2)) return nullptr;
    if ((c == 0xE0 && byte(1) < 0xA0) || (c == 0xED && byte(1) >= 0xA0)) return nullptr;
    return p + 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!follows(1) || !follows(2) || !follows(3)) return nullptr;
    if ((c == 0xF0 && byte(1) < 0x90) || (c == 0xF4 && byte(1) >= 0x90)) return nullptr;
    return p + 4;
  }
  return nullptr;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string_view NumberKindName(boost::json::kind kind) {
  return kind == boost::json::kind::double_ ? "a floating-point number" : "an integer";
}

}  // namespace

std::string JsonPath::ToString() const {
  std::string text;
  for (std::size_t i = 0; i < size_; ++i) {
    const Segment& segment = i < kInline ? inline_[i] : deep_[i - kInline];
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

// ---- JsonReader ----

struct JsonReader::Names::Index {
  std::unordered_set<std::string_view> names;
  std::deque<std::string> owned;  // stable addresses for names that are not in the text
};

JsonReader::Names::Names() = default;
JsonReader::Names::~Names() = default;

bool JsonReader::Names::Insert(std::string_view name, bool inText) {
  const bool hashed = index_ && !index_->names.empty();
  if (hashed) {
    if (index_->names.contains(name)) return false;
  } else {
    for (std::size_t i = 0; i < count_; ++i)
      if (small_[i] == name) return false;
  }
  if (!inText) {
    if (!index_) index_ = std::make_unique<Index>();
    name = index_->owned.emplace_back(name);
  }
  if (!hashed && count_ < kScanLimit) {
    small_[count_++] = name;
    return true;
  }
  if (!index_) index_ = std::make_unique<Index>();
  if (!hashed) index_->names.insert(small_, small_ + count_);
  index_->names.insert(name);
  return true;
}

void JsonReader::SyntaxError(const char* detail) const {
  std::string message = "JSON: syntax error at offset " + std::to_string(p_ - begin_);
  if (detail) message.append(": ").append(detail);
  throw JsonError(message);
}

void JsonReader::RepeatedName(std::string_view name) const {
  throw JsonError("JSON: repeated member name \"" + std::string(name) + "\" at offset " +
                  std::to_string(p_ - begin_));
}

void JsonReader::NoteError(const JsonPath& path, std::string_view what) {
  if (error_) return;
  std::string message = "JSON: ";
  if (!path.empty()) message += path.ToString() + ": ";
  message.append(what);
  error_ = std::move(message);
}

void JsonReader::KindError(const JsonPath& path, std::string_view expected) {
  std::string_view found;
  switch (Peek()) {
    case 'n':
      found = "null";
      break;
    case 't':
    case 'f':
      found = "a boolean";
      break;
    case '"':
      found = "a string";
      break;
    case '[':
      found = "an array";
      break;
    case '{':
      found = "an object";
      break;
    default:
      // A number's kind shows only once it is read; anything else is a syntax error there.
      found = NumberKindName(ReadNumber().kind);
      NoteError(path, "expected " + std::string(expected) + ", found " + std::string(found));
      return;
  }
  NoteError(path, "expected " + std::string(expected) + ", found " + std::string(found));
  SkipValue();
}

void JsonReader::Expect(const char* word, std::size_t length) {
  if (static_cast<std::size_t>(end_ - p_) < length || std::memcmp(p_, word, length) != 0)
    SyntaxError();
  p_ += length;
}

void JsonReader::ReadNull() {
  SkipSpace();
  Expect("null", 4);
}

bool JsonReader::ReadBool() {
  SkipSpace();
  if (p_ != end_ && *p_ == 't') {
    Expect("true", 4);
    return true;
  }
  Expect("false", 5);
  return false;
}

JsonReader::Number JsonReader::ReadNumber() {
  SkipSpace();
  const char* start = p_;
  const bool negative = p_ != end_ && *p_ == '-';
  if (negative) ++p_;
  if (p_ == end_ || !IsDigit(*p_)) SyntaxError();
  std::uint64_t mantissa = 0;
  bool wide = false;  // more than 64 bits
  if (*p_ == '0') {
    ++p_;
  } else {
    for (; p_ != end_ && IsDigit(*p_); ++p_) {
      const auto digit = static_cast<std::uint64_t>(*p_ - '0');
      if (mantissa > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) wide = true;
      mantissa = mantissa * 10 + digit;
    }
  }
  bool integer = true;
  if (p_ != end_ && *p_ == '.') {
    integer = false;
    ++p_;
    if (p_ == end_ || !IsDigit(*p_)) SyntaxError();
    while (p_ != end_ && IsDigit(*p_)) ++p_;
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    integer = false;
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_ || !IsDigit(*p_)) SyntaxError();
    while (p_ != end_ && IsDigit(*p_)) ++p_;
  }
  Number n;
  constexpr auto kInt64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (integer && !wide) {
    if (!negative && mantissa <= kInt64Max) {
      n.kind = boost::json::kind::int64;
      n.i = static_cast<std::int64_t>(mantissa);
      return n;
    }
    if (!negative) {
      n.kind = boost::json::kind::uint64;
      n.u = mantissa;
      return n;
    }
    if (mantissa <= kInt64Max + 1) {
      n.kind = boost::json::kind::int64;
      n.i = mantissa == kInt64Max + 1 ? std::numeric_limits<std::int64_t>::min()
                                      : -static_cast<std::int64_t>(mantissa);
      return n;
    }
  }
  // Correctly rounded, as strtod reads it, in any locale.
  n.kind = boost::json::kind::double_;
  const auto [end, ec] = std::from_chars(start, p_, n.d);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: where the first significant digit sits decides.
    const char* q = start + (negative ? 1 : 0);
    long magnitude = 0;
    while (q != p_ && *q == '0') ++q;
    if (q != p_ && IsDigit(*q)) {
      while (q != p_ && IsDigit(*q)) ++q, ++magnitude;
    } else if (q != p_ && *q == '.') {
      ++q;
      while (q != p_ && *q == '0') ++q, --magnitude;
    }
    while (q != p_ && *q != 'e' && *q != 'E') ++q;
    if (q != p_) {
      ++q;
      const bool down = *q == '-';
      if (*q == '+' || *q == '-') ++q;
      long exponent = 0;
      for (; q != p_; ++q) exponent = std::min(exponent * 10 + (*q - '0'), 100000L);
      magnitude += down ? -exponent : exponent;
    }
    // No double holds it, and infinity has no JSON form to write back: refused. A number too
    // small for a double reads as zero, which writes back as a number.
    if (magnitude > 0) SyntaxError("number too large for a double");
    n.d = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || end != p_) {
    SyntaxError();
  }
  return n;
}

std::string_view JsonReader::ReadString() {
  SkipSpace();
  if (p_ == end_ || *p_ != '"') SyntaxError();
  const char* start = ++p_;
  // Eight bytes at a time while none is a quote, a backslash, a control byte or past ASCII.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const auto zeroByte = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  while (end_ - p_ >= 8) {
    std::uint64_t v;
    std::memcpy(&v, p_, 8);
    const std::uint64_t special = zeroByte(v ^ (kOnes * '"')) | zeroByte(v ^ (kOnes * '\\')) |
                                  ((((v - kOnes * 0x20) & ~v) | v) & kHigh);
    if (special != 0) {
      // The lowest flagged byte is exact (a borrow only runs upwards): go straight to it.
      if constexpr (std::endian::native == std::endian::little) p_ += std::countr_zero(special) / 8;
      break;
    }
    p_ += 8;
  }
  for (; p_ != end_; ++p_) {
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      lastInText_ = true;
      return {start, static_cast<std::size_t>(p_++ - start)};
    }
    if (c == '\\' || c < 0x20 || c >= 0x80) return ReadStringSlow(start);
  }
  SyntaxError();
}

// Escapes are written out into the scratch buffer; text without them is still a view.
std::string_view JsonReader::ReadStringSlow(const char* start) {
  bool copying = false;
  const char* run = start;  // first byte not yet copied
  const auto hex4 = [&]() -> std::uint32_t {
    if (end_ - p_ < 4) SyntaxError();
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
      const char h = *p_;
      v <<= 4;
      if (h >= '0' && h <= '9')
        v |= static_cast<std::uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f')
        v |= static_cast<std::uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        v |= static_cast<std::uint32_t>(h - 'A' + 10);
      else
        SyntaxError();
    }
    return v;
  };
  while (true) {
    if (p_ == end_) SyntaxError();
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      if (!copying) {
        lastInText_ = true;
        return {start, static_cast<std::size_t>(p_++ - start)};
      }
      scratch_.append(run, p_);
      ++p_;
      lastInText_ = false;
      return scratch_;
    }
    if (c < 0x20) SyntaxError("control character in a string");
    if (c >= 0x80) {
      const char* next = Utf8SequenceEnd(p_, end_);
      if (!next) SyntaxError("invalid UTF-8");
      p_ = next;
      continue;
    }
    if (c != '\\') {
      ++p_;
      continue;
    }
    if (!copying) {
      scratch_.clear();
      copying = true;
    }
    scratch_.append(run, p_);
    if (++p_ == end_) SyntaxError();
    switch (*p_++) {
      case '"':
        scratch_ += '"';
        break;
      case '\\':
        scratch_ += '\\';
        break;
      case '/':
        scratch_ += '/';
        break;
      case 'b':
        scratch_ += '\b';
        break;
      case 'f':
        scratch_ += '\f';
        break;
      case 'n':
        scratch_ += '\n';
        break;
      case 'r':
        scratch_ += '\r';
        break;
      case 't':
        scratch_ += '\t';
        break;
      case 'u': {
        std::uint32_t cp = hex4();
        if (cp >= 0xDC00 && cp <= 0xDFFF) SyntaxError("illegal trailing surrogate");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
            SyntaxError("illegal leading surrogate");
          p_ += 2;
          const std::uint32_t low = hex4();
          if (low < 0xDC00 || low > 0xDFFF) SyntaxError("illegal leading surrogate");
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(scratch_, cp);
        break;
      }
      default:
        --p_;
        SyntaxError();
    }
    run = p_;
  }
}

JsonReader::Open JsonReader::Begin(char open) {
  SkipSpace();
  if (p_ == end_ || *p_ != open) SyntaxError();
  ++p_;
  Enter();
  return {};
}

JsonReader::Open JsonReader::BeginObject() {
  return Begin('{');
}
JsonReader::Open JsonReader::BeginArray() {
  return Begin('[');
}

// Inline: it sits on the path of every member and item.
inline bool JsonReader::NextEntry(Open& open, char close) {
  SkipSpace();
  if (p_ == end_) SyntaxError();
  if (*p_ == close) {
    ++p_;
    --depth_;
    return false;
  }
  if (!open.first) {
    if (*p_ != ',') SyntaxError();
    ++p_;
    SkipSpace();
    if (p_ != end_ && *p_ == close) {  // a trailing comma
      ++p_;
      --depth_;
      return false;
    }
  }
  open.first = false;
  return true;
}

bool JsonReader::NextMember(Open& object, std::string_view& name) {
  if (!NextEntry(object, '}')) return false;
  name = ReadString();
  SkipSpace();
  if (p_ == end_ || *p_ != ':') SyntaxError();
  ++p_;
  return true;
}

bool JsonReader::NextItem(Open& array) {
  return NextEntry(array, ']');
}

void JsonReader::Skip() {
  SkipValue();
}

void JsonReader::SkipValue() {
  switch (Peek()) {
    case '{': {
      Names names;
      std::string_view name;
      for (auto object = BeginObject(); NextMember(object, name);) {
        if (!names.Insert(name, lastInText_)) RepeatedName(name);
        SkipValue();
      }
      return;
    }
    case '[':
      for (auto array = BeginArray(); NextItem(array);) SkipValue();
      return;
    case '"':
      ReadString();
      return;
    case 'n':
      ReadNull();
      return;
    case 't':
    case 'f':
      ReadBool();
      return;
    default:
      ReadNumber();
  }
}

boost::json::value JsonReader::ReadTree(const boost::json::storage_ptr& sp) {
  switch (Peek()) {
    case '{': {
      boost::json::object members(sp);
      std::string_view name;
      std::string copy;
      for (auto object = BeginObject(); NextMember(object, name);) {
        if (!lastInText_) name = copy.assign(name);
        if (members.contains(name)) RepeatedName(name);
        boost::json::value item = ReadTree(sp);
        members.emplace(name, std::move(item));
      }
      return members;
    }
    case '[': {
      boost::json::array items(sp);
      for (auto array = BeginArray(); NextItem(array);) items.push_back(ReadTree(sp));
      return items;
    }
    case '"':
      return boost::json::string(ReadString(), sp);
    case 'n':
      ReadNull();
      return boost::json::value(nullptr, sp);
    case 't':
    case 'f':
      return boost::json::value(ReadBool(), sp);
    default: {
      const Number n = ReadNumber();
      if (n.kind == boost::json::kind::int64) return boost::json::value(n.i, sp);
      if (n.kind == boost::json::kind::uint64) return boost::json::value(n.u, sp);
      return boost::json::value(n.d, sp);
    }
  }
}

void JsonReader::Finish() {
  SkipSpace();
  if (p_ != end_) SyntaxError();
  if (error_) throw JsonError(*error_);
}

boost::json::value ParseJson(std::string_view text, boost::json::storage_ptr sp) {
  JsonReader reader(text);
  boost::json::value tree = reader.ReadTree(sp);
  reader.Finish();
  return tree;
}

std::string PrintJson(const boost::json::value& value) {
  return boost::json::serialize(value);
}

namespace {
void PrintTidy(const boost::json::value& v, std::string& out) {
  switch (v.kind()) {
    case boost::json::kind::double_: {
      double d = v.get_double();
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
  if (f == std::trunc(f) && std::abs(f) < 1e15f) return static_cast<std::int64_t>(f);
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  double d = f;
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

void JsonTraits<std::int32_t>::Decode(JsonReader& r, std::int32_t& out, JsonPath& path) {
  const char c = r.Peek();
  if (c != '-' && !IsDigit(c)) return r.KindError(path, "an integer");
  const JsonReader::Number n = r.ReadNumber();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  if (n.kind == boost::json::kind::int64) {
    if (n.i < kMin || n.i > kMax)
      return r.NoteError(path, std::to_string(n.i) + " is out of the 32-bit integer range");
    out = static_cast<std::int32_t>(n.i);
  } else if (n.kind == boost::json::kind::uint64) {
    r.NoteError(path, std::to_string(n.u) + " is out of the 32-bit integer range");
  } else {
    r.NoteError(path, "expected an integer, found a floating-point number");
  }
}

void JsonTraits<bool>::Decode(JsonReader& r, bool& out, JsonPath& path) {
  const char c = r.Peek();
  if (c != 't' && c != 'f') return r.KindError(path, "a boolean");
  out = r.ReadBool();
}

void JsonTraits<std::string>::Decode(JsonReader& r, std::string& out, JsonPath& path) {
  if (r.Peek() != '"') return r.KindError(path, "a string");
  out.assign(r.ReadString());
}

void JsonTraits<bool>::Read(const boost::json::value& v, bool& out, JsonPath& path) {
  if (!v.is_bool()) ThrowKindError(path, "a boolean", v);
  out = v.get_bool();
}

void JsonTraits<std::string>::Read(const boost::json::value& v, std::string& out, JsonPath& path) {
  if (!v.is_string()) ThrowKindError(path, "a string", v);
  const boost::json::string& s = v.get_string();
  out.assign(s.data(), s.size());
}

}  // namespace sp
