/*
 * Fills an analytics record, taking its strings by value and moving them into the members to avoid
 * a second copy.
 */
#include "bridge/analytic_data.h"

#include <utility>

namespace sp {

AnalyticData::AnalyticData(std::optional<std::string> category, std::optional<std::string> action,
                           std::optional<std::string> label, std::int32_t value)
    : category(std::move(category)),
      action(std::move(action)),
      label(std::move(label)),
      value(value) {}

}  // namespace sp
