#pragma once
// A dictionary keyed by text that enumerates in insertion order, as the JSON objects it mirrors do.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sp {

template <class V>
class OrderedDict {
 public:
  using value_type = std::pair<std::string, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  // Throws std::invalid_argument when the key is already present.
  void Add(std::string key, V value) {
    if (!TryAdd(std::move(key), std::move(value)))
      throw std::invalid_argument("An item with the same key has already been added.");
  }

  // False, with key and value left as they were, when the key is already present.
  bool TryAdd(std::string&& key, V&& value) {
    if ((items_.size() + 1) * 2 > slots_.size()) Rehash(items_.size() + 1);
    const std::size_t hash = Hash(key);
    std::size_t at = hash & (slots_.size() - 1);
    for (; slots_[at].index != 0; at = (at + 1) & (slots_.size() - 1))
      if (Matches(slots_[at], hash, key)) return false;
    items_.emplace_back(std::move(key), std::move(value));
    slots_[at] = {static_cast<std::uint32_t>(items_.size()), static_cast<std::uint32_t>(hash)};
    return true;
  }

  // Replaces the value of an existing key in place, so the key keeps its position.
  void Set(std::string key, V value) {
    if (V* found = Find(key)) {
      *found = std::move(value);
      return;
    }
    Add(std::move(key), std::move(value));
  }

  V* Find(std::string_view key) {
    const std::size_t i = IndexOf(key);
    return i == kNone ? nullptr : &items_[i].second;
  }
  const V* Find(std::string_view key) const {
    const std::size_t i = IndexOf(key);
    return i == kNone ? nullptr : &items_[i].second;
  }

  bool Contains(std::string_view key) const { return IndexOf(key) != kNone; }

  // Returns false when the key was absent. Linear in the number of entries.
  bool Remove(std::string_view key) {
    const std::size_t i = IndexOf(key);
    if (i == kNone) return false;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    Rehash(items_.size());
    return true;
  }

  void Clear() {
    items_.clear();
    slots_.clear();
  }

  void Reserve(std::size_t n) {
    items_.reserve(n);
    if (n * 2 > slots_.size()) Rehash(n);
  }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  friend bool operator==(const OrderedDict& a, const OrderedDict& b) {
    return a.items_ == b.items_;
  }

 private:
  // Open addressing over indices into items_: no node per entry and no second copy of the keys.
  struct Slot {
    std::uint32_t index;  // into items_ plus one; 0 for an empty slot
    std::uint32_t hash;   // low bits of the key's hash, to skip most comparisons
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  static std::size_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
  bool Matches(const Slot& slot, std::size_t hash, std::string_view key) const {
    return slot.hash == static_cast<std::uint32_t>(hash) && items_[slot.index - 1].first == key;
  }
  std::size_t IndexOf(std::string_view key) const {
    if (slots_.empty()) return kNone;
    const std::size_t hash = Hash(key);
    for (std::size_t at = hash & (slots_.size() - 1); slots_[at].index != 0;
         at = (at + 1) & (slots_.size() - 1))
      if (Matches(slots_[at], hash, key)) return slots_[at].index - 1;
    return kNone;
  }
  // Room for `count` entries at most half full, every entry placed again.
  void Rehash(std::size_t count) {
    std::size_t size = 16;
    while (size < count * 2) size *= 2;
    if (items_.size() > std::numeric_limits<std::uint32_t>::max() - 1)
      throw std::length_error("OrderedDict: too many entries");
    slots_.assign(size, Slot{0, 0});
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const std::size_t hash = Hash(items_[i].first);
      std::size_t at = hash & (size - 1);
      while (slots_[at].index != 0) at = (at + 1) & (size - 1);
      slots_[at] = {static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(hash)};
    }
  }

  std::vector<value_type> items_;
  std::vector<Slot> slots_;
};

}  // namespace sp
