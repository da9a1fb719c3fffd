// The ordered object list nearly every collection of the receipt engine builds on: objects in
// the order they were added. An owning list (the default) frees its objects on Clear, removal
// and destruction; a list that merely refers to objects owned elsewhere is made with
// OwnsObjects false. Concrete lists add their typed lookups and may hide Add where adding
// follows a rule of its own.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace kl {

template <class T>
class TKeltoList {
 public:
  TKeltoList() = default;
  explicit TKeltoList(bool owns_objects) : OwnsObjects(owns_objects) {}
  virtual ~TKeltoList() { FreeAll(); }
  TKeltoList(const TKeltoList&) = delete;
  TKeltoList& operator=(const TKeltoList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  virtual void Clear() { FreeAll(); }

  // An owning list takes the object over. Returns it.
  T* Add(T* item) {
    FItems.push_back(item);
    return item;
  }
  // Nil when the index is out of range, never an error.
  T* GetByIndex(int index) const {
    return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)] : nullptr;
  }
  int IndexOf(const T* item) const {
    const auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
  }
  // Takes the object out of the list (freeing it when owned); false when it is not listed.
  bool Remove(T* item) { return Delete(IndexOf(item)); }
  // Takes the entry at `index` out of the list, freeing it when owned; false when out of range.
  bool Delete(int index) {
    if (index < 0 || index >= Count()) return false;
    T* item = FItems[static_cast<size_t>(index)];
    FItems.erase(FItems.begin() + index);
    if (OwnsObjects) delete item;
    return true;
  }
  // The first object, walking from the first entry, that `match` accepts; nil when none does.
  // Holes (nil entries) are skipped.
  template <class Match>
  T* FindFirst(Match match) const {
    const auto it = std::find_if(FItems.begin(), FItems.end(),
                                 [&](const T* i) { return i != nullptr && match(*i); });
    return it == FItems.end() ? nullptr : *it;
  }

  // Frees the object at the index (when owned) and leaves nil in its place; ignored out of
  // range. With Pack this lets a caller delete entries while it walks the list by position.
  void SetNilByIndex(int index) {
    if (index < 0 || index >= Count()) return;
    T*& slot = FItems[static_cast<size_t>(index)];
    if (OwnsObjects) delete slot;
    slot = nullptr;
  }
  // Drops every nil position.
  void Pack() { std::erase(FItems, nullptr); }
  // Exchanges the objects and the ownership of two lists.
  void Swap(TKeltoList& other) {
    FItems.swap(other.FItems);
    std::swap(OwnsObjects, other.OwnsObjects);
  }

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  bool OwnsObjects = true;

 private:
  void FreeAll() {
    // Swapped out first: an object's destructor may look at the list it was in.
    std::vector<T*> items;
    items.swap(FItems);
    if (OwnsObjects) {
      for (T* item : items) delete item;
    }
  }

  std::vector<T*> FItems;
};

}  // namespace kl
