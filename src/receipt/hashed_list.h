// A list of objects in the order added, with a hash index on a text key read from each object,
// compared ignoring letter case. Lookups stay constant time however long the list grows (a
// store's catalogue holds tens of thousands of items, looked up at every scanned line).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "receipt/kelto_list.h"

namespace kl {

// ASCII letter case folding: keys are UPCs and service identifiers.
inline char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

struct CaseInsensitiveHash {
  size_t operator()(std::string_view key) const {
    size_t h = 14695981039346656037ull & static_cast<size_t>(-1);
    for (char c : key) h = (h ^ static_cast<unsigned char>(FoldCase(c))) * 1099511628211ull;
    return h;
  }
};

struct CaseInsensitiveEqual {
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
  }
};

// KeyOf maps an object to its key text, which must not change while the object is listed.
template <class T, class KeyOf>
class TKeltoHashedList {
 public:
  TKeltoHashedList() = default;
  TKeltoHashedList(const TKeltoHashedList&) = delete;
  TKeltoHashedList& operator=(const TKeltoHashedList&) = delete;

  int Count() const { return FItems.Count(); }
  T* GetByIndex(int index) const { return FItems.GetByIndex(index); }
  void Clear() {
    FIndex.clear();
    FItems.Clear();
  }
  void Reserve(size_t count) { FIndex.reserve(count); }

  // Appends under the object's key without a duplicate check; a key listed twice keeps
  // answering with its first object.
  T* Add(T* item) {
    FItems.Add(item);
    FIndex.emplace(std::string_view(KeyOf()(*item)), item);
    return item;
  }
  // Nil when no object has the key.
  T* Find(std::string_view key) const {
    const auto it = FIndex.find(key);
    return it == FIndex.end() ? nullptr : it->second;
  }

  bool OwnsObjects() const { return FItems.OwnsObjects; }
  void SetOwnsObjects(bool value) { FItems.OwnsObjects = value; }

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  // Declared first so that it goes last: the index refers to keys inside the objects.
  TKeltoList<T> FItems;
  std::unordered_map<std::string_view, T*, CaseInsensitiveHash, CaseInsensitiveEqual> FIndex;
};

}  // namespace kl
