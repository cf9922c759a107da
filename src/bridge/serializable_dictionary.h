#pragma once
// A dictionary that can also be stored as two parallel lists, for storage formats that hold
// lists but not dictionaries. Its JSON form is {"keys":[...],"values":[...]}.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/json_codec.h"
#include "engine/base/ordered_dict.h"

namespace sp {

template <class TKey, class TValue>
class SerializableDictionary : public OrderedDict<TValue> {
  static_assert(std::is_same_v<TKey, std::string>, "dictionaries are keyed by text");

 public:
  // Mirrors the entries into `keys` and `values`, in enumeration order.
  void OnBeforeSerialize() {
    keys.clear();
    values.clear();
    keys.reserve(this->size());
    values.reserve(this->size());
    for (const auto& [key, value] : *this) {
      keys.push_back(key);
      values.push_back(value);
    }
  }

  // Rebuilds the entries from `keys` and `values`. Throws std::runtime_error when their lengths
  // differ and std::invalid_argument on a repeated key.
  void OnAfterDeserialize() {
    this->Clear();
    if (keys.size() != values.size()) {
      throw std::runtime_error("there are " + std::to_string(keys.size()) + " keys and " +
                               std::to_string(values.size()) +
                               " values after deserialization. Make sure that both key and value "
                               "types are serializable.");
    }
    for (std::size_t i = 0; i < keys.size(); ++i) this->Add(keys[i], values[i]);
  }

 private:
  friend struct JsonTraits<SerializableDictionary>;

  std::vector<TKey> keys;
  std::vector<TValue> values;
};

// Reading and writing go through the two lists, with the storage hooks called around them; the
// hooks' errors reach the caller unchanged. Absent lists read as empty.
template <class TKey, class TValue>
struct JsonTraits<SerializableDictionary<TKey, TValue>> {
  using Dictionary = SerializableDictionary<TKey, TValue>;

  static void Read(const boost::json::value& v, Dictionary& out, JsonPath& path) {
    if (!v.is_object()) ThrowKindError(path, "an object", v);
    const boost::json::object& members = v.get_object();
    out.keys.clear();
    out.values.clear();
    ReadList(members, "keys", out.keys, path);
    ReadList(members, "values", out.values, path);
    out.OnAfterDeserialize();
  }

  static boost::json::value Write(const Dictionary& in, const boost::json::storage_ptr& sp) {
    Dictionary mirror;
    static_cast<OrderedDict<TValue>&>(mirror) = in;
    mirror.OnBeforeSerialize();
    boost::json::object members(sp);
    members.reserve(2);
    members.emplace("keys", JsonTraits<std::vector<TKey>>::Write(mirror.keys, sp));
    members.emplace("values", JsonTraits<std::vector<TValue>>::Write(mirror.values, sp));
    return boost::json::value(std::move(members));
  }

 private:
  template <class T>
  static void ReadList(const boost::json::object& members, std::string_view name,
                       std::vector<T>& out, JsonPath& path) {
    const boost::json::value* list = members.if_contains(name);
    if (!list) return;
    path.PushKey(name);
    JsonTraits<std::vector<T>>::Read(*list, out, path);
    path.Pop();
  }
};

}  // namespace sp
