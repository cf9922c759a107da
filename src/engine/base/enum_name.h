#pragma once
// Names of enumerations described with BOOST_DESCRIBE_ENUM (next to the enum, in its
// namespace), for state texts and log lines: the enumerator's own name.
#include <array>
#include <boost/describe/enum.hpp>
#include <boost/describe/enum_to_string.hpp>
#include <boost/describe/enumerators.hpp>
#include <boost/mp11/algorithm.hpp>
#include <type_traits>

namespace sp {

template <class E>
concept DescribedEnum = std::is_enum_v<E> && boost::describe::has_describe_enumerators<E>::value;

// `unknown` for a value outside the enumeration.
template <class E>
const char* EnumName(E value, const char* unknown) {
  return boost::describe::enum_to_string(value, unknown);
}

// Every member, in the order of the description.
template <DescribedEnum E>
constexpr auto EnumMembers() {
  using Members = boost::describe::describe_enumerators<E>;
  std::array<E, boost::mp11::mp_size<Members>::value> members{};
  std::size_t i = 0;
  boost::mp11::mp_for_each<Members>([&](auto member) { members[i++] = member.value; });
  return members;
}

}  // namespace sp
