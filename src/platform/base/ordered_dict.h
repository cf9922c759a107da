#pragma once
// A dictionary keyed by text that enumerates in insertion order, as the JSON objects it mirrors do.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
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
    auto [slot, inserted] = index_.try_emplace(key, items_.size());
    if (!inserted) return false;
    try {
      items_.emplace_back(std::move(key), std::move(value));
    } catch (...) {
      index_.erase(slot);
      throw;
    }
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
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }
  const V* Find(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }

  bool Contains(std::string_view key) const { return index_.find(key) != index_.end(); }

  // Returns false when the key was absent. Linear in the number of entries after the removed one.
  bool Remove(std::string_view key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    const std::size_t pos = it->second;
    index_.erase(it);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
    for (std::size_t i = pos; i < items_.size(); ++i) index_[items_[i].first] = i;
    return true;
  }

  void Clear() {
    items_.clear();
    index_.clear();
  }

  void Reserve(std::size_t n) {
    items_.reserve(n);
    index_.reserve(n);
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
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  std::vector<value_type> items_;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

}  // namespace sp
