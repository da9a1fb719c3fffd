// A list of objects in the order added, with a hash index on a text key read from each object,
// compared ignoring letter case. Lookups stay constant time however long the list grows (a
// store's catalogue holds tens of thousands of items, looked up at every scanned line).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "receipt/kelto_list.h"

namespace kl {

// ASCII letter case folding: keys are UPCs and service identifiers.
inline char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

// The text with ASCII letters folded, for keys kept outside a hashed list.
inline std::string FoldedCase(std::string text) {
  for (char& c : text) c = FoldCase(c);
  return text;
}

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
    FSlots.clear();
    FItems.Clear();
  }
  void Reserve(size_t count) {
    if (count * 2 > FSlots.size()) Rehash(CapacityFor(count));
  }

  // Appends under the object's key without a duplicate check; a key listed twice keeps
  // answering with its first object.
  T* Add(T* item) {
    Reserve(static_cast<size_t>(FItems.Count()) + 1);
    FItems.Add(item);
    Insert(item);
    return item;
  }
  // Nil when no object has the key.
  T* Find(std::string_view key) const {
    if (FSlots.empty()) return nullptr;
    const size_t hash = CaseInsensitiveHash()(key);
    const size_t mask = FSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = FSlots[i];
      if (slot.item == nullptr) return nullptr;
      if (slot.hash == hash && CaseInsensitiveEqual()(KeyOf()(*slot.item), key)) return slot.item;
    }
  }

  void Swap(TKeltoHashedList& other) {
    FItems.Swap(other.FItems);
    FSlots.swap(other.FSlots);
  }

  bool OwnsObjects() const { return FItems.OwnsObjects; }
  void SetOwnsObjects(bool value) { FItems.OwnsObjects = value; }

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  // Open addressing with the hash kept beside the object: a lookup touches one slot run and
  // the one object whose key it compares, also in a catalogue far larger than the caches.
  struct Slot {
    size_t hash = 0;
    T* item = nullptr;
  };

  static size_t CapacityFor(size_t count) {
    size_t capacity = 8;
    while (capacity < count * 2) capacity *= 2;
    return capacity;
  }
  // Objects go in again in the order added: a duplicate key stays behind the first of its key,
  // so Find keeps answering with the first.
  void Rehash(size_t capacity) {
    FSlots.assign(capacity, Slot{});
    for (T* item : FItems) Insert(item);
  }
  void Insert(T* item) {
    const size_t hash = CaseInsensitiveHash()(KeyOf()(*item));
    const size_t mask = FSlots.size() - 1;
    size_t i = hash & mask;
    while (FSlots[i].item != nullptr) i = (i + 1) & mask;
    FSlots[i] = Slot{hash, item};
  }

  TKeltoList<T> FItems;
  std::vector<Slot> FSlots;  // a power of two in size, at most half full
};

}  // namespace kl
