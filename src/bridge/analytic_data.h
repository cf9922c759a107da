#pragma once
// The one analytics payload the module sends to the host.
#include <cstdint>
#include <optional>
#include <string>

#include "bridge/serialization_api.h"

namespace sp {

struct AnalyticData : JsonRecord<AnalyticData> {
  std::optional<std::string> category;
  std::optional<std::string> action;
  std::optional<std::string> label;
  std::int32_t value = 0;

  AnalyticData() = default;
  AnalyticData(std::optional<std::string> category, std::optional<std::string> action,
               std::optional<std::string> label, std::int32_t value);
};

BOOST_DESCRIBE_STRUCT(AnalyticData, (), (category, action, label, value))

}  // namespace sp
