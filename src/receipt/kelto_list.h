// The ordered object list nearly every collection of the receipt engine builds on. An owning
// list frees its objects on Clear, removal and destruction; a list that merely refers to objects
// owned elsewhere is made with OwnsObjects false. Concrete lists add their typed lookups and may
// hide Add where adding follows a rule of its own.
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

  int Count() const { return static_cast<int>(items_.size()); }
  virtual void Clear() { FreeAll(); }
  // Nil when the index is out of range, never an error.
  T* GetByIndex(int index) const {
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)] : nullptr;
  }
  int IndexOf(const T* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
  }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  bool OwnsObjects = true;

  T* Add(T* item) {
    items_.push_back(item);
    return item;
  }
  // Takes the entry at `index` out of the list, freeing it when the list owns it.
  void Delete(int index) {
    if (index < 0 || index >= Count()) return;
    T* item = items_[static_cast<size_t>(index)];
    items_.erase(items_.begin() + index);
    if (OwnsObjects) delete item;
  }
  // False when the object is not in the list.
  bool Remove(T* item) {
    int index = IndexOf(item);
    if (index < 0) return false;
    Delete(index);
    return true;
  }
  // The first entry, walking from the start, that satisfies `match`; nil when none does.
  template <class Match>
  T* FindFirst(Match match) const {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const T* i) { return match(*i); });
    return it == items_.end() ? nullptr : *it;
  }

 private:
  void FreeAll() {
    std::vector<T*> items;
    items.swap(items_);
    if (OwnsObjects) {
      for (T* item : items) delete item;
    }
  }

  std::vector<T*> items_;
};

}  // namespace kl
