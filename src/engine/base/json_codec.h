#pragma once
// Generic mapping between C++ values and JSON on Boost.JSON.
//
// A record is a struct described with BOOST_DESCRIBE_STRUCT: its JSON form is an object whose
// member names are the field names (case-sensitive), written in declaration order. Reading starts
// from the record's initial values, fills the fields whose names occur, ignores other members and
// fails as a whole on a value of the wrong kind. Other types map through a JsonTraits
// specialisation: add one to support a new field type.
//
// Missing values are explicit: std::optional<T> and std::shared_ptr<T> read and write null.
// A plain std::string, int32_t, bool, vector or dictionary rejects null.
#include <array>
#include <bit>
#include <boost/describe/class.hpp>
#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/json/array.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/mp11/algorithm.hpp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/ordered_dict.h"

namespace sp {

// Every failure of parsing or conversion: "JSON: " + path (when inside the document) + what.
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Position of the value being converted, rendered only when a conversion fails. Keys refer into
// the tree being read or the record being written, which outlive the conversion.
class JsonPath {
 public:
  void PushKey(std::string_view key) { Push({key, 0}); }
  void PushIndex(std::size_t index) { Push({{}, index + 1}); }
  void Pop() {
    if (size_-- > kInline) deep_.pop_back();
  }
  bool empty() const { return size_ == 0; }
  // e.g. "clubs"[2]."stickers"
  std::string ToString() const;

 private:
  struct Segment {
    std::string_view key;
    std::size_t indexPlusOne;  // 0 for a key
  };
  // Decoding from text nests at most 32 levels: the path lives inline. Trees built in code may go
  // deeper.
  static constexpr std::size_t kInline = 40;
  void Push(Segment segment) {
    if (size_ < kInline)
      inline_[size_] = segment;
    else
      deep_.push_back(segment);
    ++size_;
  }
  Segment inline_[kInline];
  std::size_t size_ = 0;
  std::vector<Segment> deep_;
};

[[noreturn]] void ThrowJsonError(const JsonPath& path, std::string_view what);
// "expected <expected>, found <kind of found>"
[[noreturn]] void ThrowKindError(const JsonPath& path, std::string_view expected,
                                 const boost::json::value& found);

// Reads JSON text front to back with the codec's rules, for decoding straight into records:
// standard JSON plus a trailing comma before a closing bracket or brace, a member name repeated
// within one object refused, strings checked as UTF-8, numbers read correctly rounded, at most
// 32 levels of nesting. A syntax error throws at once; a value of the wrong kind is noted (the
// first one wins), skipped, and thrown by Finish once the whole text proved well-formed, so a
// text fails for the same reason whether it is read into a tree or into a record.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // First byte of the next value, past white space: n t f " [ { - or a digit for a well-formed
  // text; anything else is left for the reading call to refuse.
  char Peek() {
    SkipSpace();
    return p_ == end_ ? '\0' : *p_;
  }

  void ReadNull();
  bool ReadBool();
  struct Number {
    boost::json::kind kind;  // int64, uint64 or double_, as the tree would hold it
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
  };
  Number ReadNumber();
  // The view lasts until the next string or name is read.
  std::string_view ReadString();

  // for (auto object = r.BeginObject(); r.NextMember(object, name);) { read the value }
  struct Open {
    bool first = true;
  };
  Open BeginObject();
  bool NextMember(Open& object, std::string_view& name);
  Open BeginArray();
  bool NextItem(Open& array);
  // Where the last string or name read came from: the text itself (views stay valid) or a
  // scratch buffer (it had escapes).
  bool lastStringInText() const { return lastInText_; }

  // Any value, every rule checked, nothing kept.
  void Skip();
  boost::json::value ReadTree(const boost::json::storage_ptr& sp);
  // Only white space may follow the value; then the first noted conversion error is thrown.
  void Finish();

  // Notes "expected <expected>, found <kind of the next value>" at `path` and skips the value.
  void KindError(const JsonPath& path, std::string_view expected);
  void NoteError(const JsonPath& path, std::string_view what);
  [[noreturn]] void RepeatedName(std::string_view name) const;
  [[noreturn]] void SyntaxError(const char* detail = nullptr) const;

  // Member names of one object seen so far, for the repeated-name rule.
  class Names {
   public:
    Names();
    ~Names();
    Names(const Names&) = delete;
    Names& operator=(const Names&) = delete;
    // False when the name was there already. A name not in the text is copied.
    bool Insert(std::string_view name, bool inText);

   private:
    // Small objects are scanned; a hash index is built once an object grows past this.
    static constexpr std::size_t kScanLimit = 16;
    struct Index;
    std::string_view small_[kScanLimit];
    std::size_t count_ = 0;
    std::unique_ptr<Index> index_;
  };

 private:
  void SkipSpace() {
    const char* p = p_;
    if (p == end_ || static_cast<unsigned char>(*p) > ' ') return;  // most often: nothing
    constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
    constexpr std::uint64_t kWhite =
        (1ull << ' ') | (1ull << '\n') | (1ull << '\r') | (1ull << '\t');
    for (;;) {
      while (end_ - p >= 8) {  // indentation, a word at a time up to its first other byte
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        if (const std::uint64_t other = v ^ kSpaces; other != 0) {
          p += (std::endian::native == std::endian::little ? std::countr_zero(other)
                                                           : std::countl_zero(other)) /
               8;
          break;
        }
        p += 8;
      }
      if (p == end_) break;
      const auto c = static_cast<unsigned char>(*p);
      if (c > ' ' || !((kWhite >> c) & 1)) break;
      ++p;
    }
    p_ = p;
  }
  std::string_view ReadStringSlow(const char* start);
  Open Begin(char open);
  // False, past `close`, when the object or array ends (after a trailing comma too); otherwise
  // past the comma, if any, before the next entry.
  bool NextEntry(Open& open, char close);
  void Enter() {
    if (++depth_ > kMaxDepth) SyntaxError("too deeply nested");
  }
  void Expect(const char* word, std::size_t length);
  void SkipValue();

  static constexpr int kMaxDepth = 32;
  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_ = 0;
  bool lastInText_ = true;
  std::string scratch_;
  std::optional<std::string> error_;  // the first conversion error
};

// Decodes the next value of `r` into `out`: straight from the text where the type's traits have
// a Decode, through a tree read from the text otherwise.
template <class T>
void DecodeJson(JsonReader& r, T& out, JsonPath& path);

// Standard JSON plus a trailing comma before a closing bracket or brace; rejects a member name
// repeated within one object (Boost's own parse keeps the last one silently). The tree's memory
// comes from `sp`.
boost::json::value ParseJson(std::string_view text, boost::json::storage_ptr sp = {});

// Compact text: no spaces or line breaks between tokens.
std::string PrintJson(const boost::json::value& value);
// The same, with fractions in their shortest decimal form ("0.5" rather than "5E-1"), for text
// that people read, such as inspection dumps.
std::string PrintJsonTidy(const boost::json::value& value);
// A float as a JSON number that prints as the float reads: 0.1f gives 0.1, 3.0f gives 3.
boost::json::value JsonFloat(float f);

// Read(const boost::json::value&, T&, JsonPath&) throws JsonError on a value of the wrong kind;
// Write(const T&, const boost::json::storage_ptr&) returns the tree.
template <class T>
struct JsonTraits;

template <class T>
concept JsonMappable = requires(const boost::json::value& v, T& out, const T& in, JsonPath& path,
                                const boost::json::storage_ptr& sp) {
  JsonTraits<T>::Read(v, out, path);
  { JsonTraits<T>::Write(in, sp) } -> std::convertible_to<boost::json::value>;
};

template <class T>
concept JsonDescribedRecord = std::is_class_v<T> && boost::describe::has_describe_members<T>::value;

template <>
struct JsonTraits<std::int32_t> {
  static void Read(const boost::json::value& v, std::int32_t& out, JsonPath& path);
  static void Decode(JsonReader& r, std::int32_t& out, JsonPath& path);
  static boost::json::value Write(std::int32_t in, const boost::json::storage_ptr& sp) {
    return boost::json::value(static_cast<std::int64_t>(in), sp);
  }
};

template <>
struct JsonTraits<bool> {
  static void Read(const boost::json::value& v, bool& out, JsonPath& path);
  static void Decode(JsonReader& r, bool& out, JsonPath& path);
  static boost::json::value Write(bool in, const boost::json::storage_ptr& sp) {
    return boost::json::value(in, sp);
  }
};

template <>
struct JsonTraits<std::string> {
  static void Read(const boost::json::value& v, std::string& out, JsonPath& path);
  static void Decode(JsonReader& r, std::string& out, JsonPath& path);
  static boost::json::value Write(const std::string& in, const boost::json::storage_ptr& sp) {
    return boost::json::value(boost::json::string_view(in.data(), in.size()), sp);
  }
};

// Raw subtree, for fields whose shape the record does not fix.
template <>
struct JsonTraits<boost::json::value> {
  static void Read(const boost::json::value& v, boost::json::value& out, JsonPath&) { out = v; }
  static void Decode(JsonReader& r, boost::json::value& out, JsonPath&) { out = r.ReadTree({}); }
  static boost::json::value Write(const boost::json::value& in,
                                  const boost::json::storage_ptr& sp) {
    return boost::json::value(in, sp);
  }
};

template <class T>
struct JsonTraits<std::optional<T>> {
  static void Read(const boost::json::value& v, std::optional<T>& out, JsonPath& path) {
    if (v.is_null()) {
      out.reset();
      return;
    }
    JsonTraits<T>::Read(v, out.emplace(), path);
  }
  static void Decode(JsonReader& r, std::optional<T>& out, JsonPath& path) {
    if (r.Peek() == 'n') {
      r.ReadNull();
      out.reset();
      return;
    }
    DecodeJson(r, out.emplace(), path);
  }
  static boost::json::value Write(const std::optional<T>& in, const boost::json::storage_ptr& sp) {
    return in ? JsonTraits<T>::Write(*in, sp) : boost::json::value(nullptr, sp);
  }
};

template <class T>
struct JsonTraits<std::shared_ptr<T>> {
  static void Read(const boost::json::value& v, std::shared_ptr<T>& out, JsonPath& path) {
    if (v.is_null()) {
      out.reset();
      return;
    }
    auto item = std::make_shared<T>();
    JsonTraits<T>::Read(v, *item, path);
    out = std::move(item);
  }
  static void Decode(JsonReader& r, std::shared_ptr<T>& out, JsonPath& path) {
    if (r.Peek() == 'n') {
      r.ReadNull();
      out.reset();
      return;
    }
    auto item = std::make_shared<T>();
    DecodeJson(r, *item, path);
    out = std::move(item);
  }
  static boost::json::value Write(const std::shared_ptr<T>& in,
                                  const boost::json::storage_ptr& sp) {
    return in ? JsonTraits<T>::Write(*in, sp) : boost::json::value(nullptr, sp);
  }
};

template <class T>
struct JsonTraits<std::vector<T>> {
  static void Read(const boost::json::value& v, std::vector<T>& out, JsonPath& path) {
    if (!v.is_array()) ThrowKindError(path, "an array", v);
    const boost::json::array& items = v.get_array();
    out.clear();
    out.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      path.PushIndex(i);
      T item{};
      JsonTraits<T>::Read(items[i], item, path);
      out.push_back(std::move(item));
      path.Pop();
    }
  }
  static void Decode(JsonReader& r, std::vector<T>& out, JsonPath& path) {
    if (r.Peek() != '[') return r.KindError(path, "an array");
    out.clear();
    for (auto array = r.BeginArray(); r.NextItem(array);) {
      path.PushIndex(out.size());
      DecodeJson(r, out.emplace_back(), path);
      path.Pop();
    }
  }
  static boost::json::value Write(const std::vector<T>& in, const boost::json::storage_ptr& sp) {
    boost::json::array items(sp);
    items.reserve(in.size());
    for (const auto& item : in) items.push_back(JsonTraits<T>::Write(item, sp));
    return boost::json::value(std::move(items));
  }
};

template <class V>
struct JsonTraits<OrderedDict<V>> {
  static void Read(const boost::json::value& v, OrderedDict<V>& out, JsonPath& path) {
    if (!v.is_object()) ThrowKindError(path, "an object", v);
    const boost::json::object& members = v.get_object();
    out.Clear();
    out.Reserve(members.size());
    for (const auto& member : members) {
      const std::string_view key = member.key();
      path.PushKey(key);
      V item{};
      JsonTraits<V>::Read(member.value(), item, path);
      out.Add(std::string(key), std::move(item));
      path.Pop();
    }
  }
  static void Decode(JsonReader& r, OrderedDict<V>& out, JsonPath& path) {
    if (r.Peek() != '{') return r.KindError(path, "an object");
    out.Clear();
    std::string_view name;
    for (auto object = r.BeginObject(); r.NextMember(object, name);) {
      std::string key(name);
      path.PushKey(key);
      V item{};
      DecodeJson(r, item, path);
      path.Pop();
      if (!out.TryAdd(std::move(key), std::move(item))) r.RepeatedName(key);
    }
  }
  static boost::json::value Write(const OrderedDict<V>& in, const boost::json::storage_ptr& sp) {
    boost::json::object members(sp);
    members.reserve(in.size());
    for (const auto& [key, item] : in) {
      members.emplace(boost::json::string_view(key.data(), key.size()),
                      JsonTraits<V>::Write(item, sp));
    }
    return boost::json::value(std::move(members));
  }
};

template <JsonDescribedRecord T>
struct JsonTraits<T> {
  using Members = boost::describe::describe_members<T, boost::describe::mod_public>;

  static void Read(const boost::json::value& v, T& out, JsonPath& path) {
    if (!v.is_object()) ThrowKindError(path, "an object", v);
    const boost::json::object& members = v.get_object();
    boost::mp11::mp_for_each<Members>([&](auto field) {
      using Field = std::remove_cvref_t<decltype(out.*field.pointer)>;
      if (const boost::json::value* member = members.if_contains(field.name)) {
        path.PushKey(field.name);
        JsonTraits<Field>::Read(*member, out.*field.pointer, path);
        path.Pop();
      }
    });
  }

  // Each name is matched against the fields; a field seen twice or an unknown name seen twice
  // is a repeated name.
  static void Decode(JsonReader& r, T& out, JsonPath& path) {
    if (r.Peek() != '{') return r.KindError(path, "an object");
    constexpr std::size_t kFields = boost::mp11::mp_size<Members>::value;
    bool seen[kFields > 0 ? kFields : 1] = {};
    std::unique_ptr<JsonReader::Names> others;  // rare, and too large to clear on every record
    std::string_view name;
    std::size_t next = 0;  // members mostly come in declaration order: try that field first
    for (auto object = r.BeginObject(); r.NextMember(object, name);) {
      const std::size_t index = FieldIndex(name, next);
      if constexpr (kFields > 0) {
        if (index < kFields) {
          if (seen[index]) r.RepeatedName(name);
          seen[index] = true;
          next = index + 1;
          boost::mp11::mp_with_index<kFields>(index, [&](auto i) {
            constexpr auto field = boost::mp11::mp_at_c<Members, i>();
            path.PushKey(field.name);
            DecodeJson(r, out.*field.pointer, path);
            path.Pop();
          });
          continue;
        }
      }
      if (!others) others = std::make_unique<JsonReader::Names>();
      if (!others->Insert(name, r.lastStringInText())) r.RepeatedName(name);
      r.Skip();
    }
  }

  // The field named `name`, or the field count for an unknown name.
  static std::size_t FieldIndex(std::string_view name, std::size_t hint) {
    static constexpr auto kNames = [] {
      std::array<std::string_view, boost::mp11::mp_size<Members>::value> names{};
      std::size_t i = 0;
      boost::mp11::mp_for_each<Members>([&](auto field) { names[i++] = field.name; });
      return names;
    }();
    if (hint < kNames.size() && kNames[hint] == name) return hint;
    for (std::size_t i = 0; i < kNames.size(); ++i)
      if (kNames[i].size() == name.size() && kNames[i] == name) return i;
    return kNames.size();
  }

  static boost::json::value Write(const T& in, const boost::json::storage_ptr& sp) {
    boost::json::object members(sp);
    members.reserve(boost::mp11::mp_size<Members>::value);
    boost::mp11::mp_for_each<Members>([&](auto field) {
      using Field = std::remove_cvref_t<decltype(in.*field.pointer)>;
      members.emplace(field.name, JsonTraits<Field>::Write(in.*field.pointer, sp));
    });
    return boost::json::value(std::move(members));
  }
};

// Tree level. On failure `out` is left valid but partly filled; the text-level helpers below and
// SerializationAPI never hand such an object out.
template <JsonMappable T>
void FromJsonValue(const boost::json::value& tree, T& out) {
  JsonPath path;
  JsonTraits<T>::Read(tree, out, path);
}

template <JsonMappable T>
T FromJsonValue(const boost::json::value& tree) {
  T out{};
  FromJsonValue(tree, out);
  return out;
}

template <JsonMappable T>
boost::json::value ToJsonValue(const T& in, const boost::json::storage_ptr& sp = {}) {
  return JsonTraits<T>::Write(in, sp);
}

template <class T>
void DecodeJson(JsonReader& r, T& out, JsonPath& path) {
  if constexpr (requires { JsonTraits<T>::Decode(r, out, path); }) {
    JsonTraits<T>::Decode(r, out, path);
  } else {
    boost::json::monotonic_resource scratch;
    const boost::json::value tree = r.ReadTree(&scratch);
    JsonTraits<T>::Read(tree, out, path);
  }
}

// Text level: decoded straight from the text. On failure `out` is left valid but partly filled.
template <JsonMappable T>
void ReadJsonValue(std::string_view text, T& out) {
  JsonReader r(text);
  JsonPath path;
  DecodeJson(r, out, path);
  r.Finish();
}

template <JsonMappable T>
T ReadJsonValue(std::string_view text) {
  T out{};
  ReadJsonValue(text, out);
  return out;
}

template <JsonMappable T>
std::string WriteJson(const T& in) {
  boost::json::monotonic_resource scratch;
  return PrintJson(ToJsonValue(in, &scratch));
}

}  // namespace sp
