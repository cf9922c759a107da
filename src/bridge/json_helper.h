#pragma once
// Reads a bare JSON array by wrapping it in a one-member object, the only shape the record
// mapper reads at the top level.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json_codec.h"

namespace sp {

class JsonHelper {
 public:
  JsonHelper() = delete;

  template <class T>
  struct ArrayWrapper {
    std::optional<std::vector<T>> array;
    BOOST_DESCRIBE_CLASS(ArrayWrapper, (), (array), (), ())
  };

  template <class T>
  struct ListWrapper {
    std::optional<std::vector<T>> list;
    BOOST_DESCRIBE_CLASS(ListWrapper, (), (list), (), ())
  };

  static std::string WrapArray(std::string_view json) { return Wrap("{ \"array\": ", json); }
  static std::string WrapList(std::string_view json) { return Wrap("{ \"list\": ", json); }

  // The items, or nullopt for the JSON literal null; throws JsonError like the mapper.
  template <class T>
  static std::optional<std::vector<T>> getJsonArray(std::string_view json) {
    return ReadJsonValue<ArrayWrapper<T>>(WrapArray(json)).array;
  }

  template <class T>
  static std::optional<std::vector<T>> getJsonList(std::string_view json) {
    return ReadJsonValue<ListWrapper<T>>(WrapList(json)).list;
  }

 private:
  static std::string Wrap(std::string_view prefix, std::string_view json) {
    std::string text;
    text.reserve(prefix.size() + json.size() + 1);
    text.append(prefix).append(json) += '}';
    return text;
  }
};

}  // namespace sp
