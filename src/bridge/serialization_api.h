#pragma once
// The module's one JSON codec: every record goes to and from text through here.
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/json_codec.h"

namespace sp {

// There is no `_serializer` object: the converter that every conversion shares is the set of
// stateless JsonTraits functions of engine/base/json_codec.h. Per-conversion working state (reader,
// scratch memory, error path) lives on the caller's stack, so nothing is created on first
// use, replaced or guarded, and conversions may run on any thread.
class SerializationAPI {
 public:
  SerializationAPI() = delete;

  // A new object read from `serializedState`, or nullptr for the JSON literal null. Throws
  // JsonError on text that is not well-formed, on a top-level value that is not of the type's
  // kind (e.g. not an object for a record) and on any field of the wrong kind; nothing partly
  // read is returned.
  template <JsonMappable T>
  static std::shared_ptr<T> Deserialize(std::string_view serializedState) {
    JsonReader reader(serializedState);
    if (reader.Peek() == 'n') {
      reader.ReadNull();
      reader.Finish();
      return nullptr;
    }
    auto result = std::make_shared<T>();
    JsonPath path;
    DecodeJson(reader, *result, path);
    reader.Finish();
    return result;
  }

  // Compact JSON text of `value`.
  template <JsonMappable T>
  static std::string Serialize(const T& value) {
    boost::json::monotonic_resource scratch;
    return PrintJson(ToJsonValue(value, &scratch));
  }
};

// Gives a record R the convention's two entry points. The base is empty and stays out of the
// record's description: describe R with BOOST_DESCRIBE_STRUCT(R, (), (fields...)).
template <class R>
struct JsonRecord {
  static std::shared_ptr<R> CreateFromJSON(std::string_view json) {
    return SerializationAPI::Deserialize<R>(json);
  }
  std::string ToJSON() const { return SerializationAPI::Serialize(static_cast<const R&>(*this)); }
};

}  // namespace sp
