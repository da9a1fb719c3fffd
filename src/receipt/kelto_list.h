// The list most engine collections build on: objects in the order they were added. An owning
// list (the default) frees its objects when they are cleared, removed or the list goes away;
// a list that merely views objects owned elsewhere sets OwnsObjects to false.
#pragma once

#include <algorithm>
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
  bool Delete(int index) {
    T* item = GetByIndex(index);
    if (item == nullptr && (index < 0 || index >= Count())) return false;
    FItems.erase(FItems.begin() + index);
    if (OwnsObjects) delete item;
    return true;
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

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  bool OwnsObjects = true;

 protected:
  // The first object the predicate accepts, walking from the first entry; nil when none.
  // Holes (nil entries) are skipped.
  template <class Pred>
  T* FindFirst(Pred pred) const {
    const auto it = std::find_if(FItems.begin(), FItems.end(),
                                 [&](const T* i) { return i != nullptr && pred(*i); });
    return it == FItems.end() ? nullptr : *it;
  }

 private:
  void FreeAll() {
    if (OwnsObjects) {
      for (T* item : FItems) delete item;
    }
    FItems.clear();
  }

  std::vector<T*> FItems;
};

}  // namespace kl
