/*
 * Turns the recognition answer into a list, passing an empty result on as nothing.
 */
#include "scanner/records.h"

namespace sp {

std::optional<CatchoomIdList> CatchoomResponseData::CreateFromJSON(std::string_view json) {
  auto list = SerializationAPI::Deserialize<CatchoomIdList>(json);
  if (!list) return std::nullopt;
  return std::move(*list);
}

}  // namespace sp
