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
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/ordered_dict.h"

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
  void PushKey(std::string_view key) { segments_.push_back({key, 0}); }
  void PushIndex(std::size_t index) { segments_.push_back({{}, index + 1}); }
  void Pop() { segments_.pop_back(); }
  bool empty() const { return segments_.empty(); }
  // e.g. "clubs"[2]."stickers"
  std::string ToString() const;

 private:
  struct Segment {
    std::string_view key;
    std::size_t indexPlusOne;  // 0 for a key
  };
  std::vector<Segment> segments_;
};

[[noreturn]] void ThrowJsonError(const JsonPath& path, std::string_view what);
// "expected <expected>, found <kind of found>"
[[noreturn]] void ThrowKindError(const JsonPath& path, std::string_view expected,
                                 const boost::json::value& found);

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
  static boost::json::value Write(std::int32_t in, const boost::json::storage_ptr& sp) {
    return boost::json::value(static_cast<std::int64_t>(in), sp);
  }
};

template <>
struct JsonTraits<bool> {
  static void Read(const boost::json::value& v, bool& out, JsonPath& path);
  static boost::json::value Write(bool in, const boost::json::storage_ptr& sp) {
    return boost::json::value(in, sp);
  }
};

template <>
struct JsonTraits<std::string> {
  static void Read(const boost::json::value& v, std::string& out, JsonPath& path);
  static boost::json::value Write(const std::string& in, const boost::json::storage_ptr& sp) {
    return boost::json::value(boost::json::string_view(in.data(), in.size()), sp);
  }
};

// Raw subtree, for fields whose shape the record does not fix.
template <>
struct JsonTraits<boost::json::value> {
  static void Read(const boost::json::value& v, boost::json::value& out, JsonPath&) { out = v; }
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

// Text level.
template <JsonMappable T>
T ReadJsonValue(std::string_view text) {
  boost::json::monotonic_resource scratch;
  const boost::json::value tree = ParseJson(text, &scratch);
  return FromJsonValue<T>(tree);
}

template <JsonMappable T>
std::string WriteJson(const T& in) {
  boost::json::monotonic_resource scratch;
  return PrintJson(ToJsonValue(in, &scratch));
}

}  // namespace sp
