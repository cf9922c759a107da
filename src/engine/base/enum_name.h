#pragma once
// Names of enumerations described with BOOST_DESCRIBE_ENUM (next to the enum, in its
// namespace), for state texts and log lines: the enumerator's own name.
#include <boost/describe/enum.hpp>
#include <boost/describe/enum_to_string.hpp>

namespace sp {

// `unknown` for a value outside the enumeration.
template <class E>
const char* EnumName(E value, const char* unknown) {
  return boost::describe::enum_to_string(value, unknown);
}

}  // namespace sp
