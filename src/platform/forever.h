// Objects that live on purpose until the process ends: singletons that background threads or
// other statics may still use while the statics are destroyed. They are never freed; the leak
// checker is told so, since once the module is unloaded nothing it can see points at them.
#pragma once

#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define KL_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define KL_LEAK_CHECKER 1
#endif
#endif

#ifdef KL_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace kl {

// Marks an allocation kept for the rest of the process; what it holds is kept with it.
inline void KeptForever(const void* object) {
#ifdef KL_LEAK_CHECKER
  __lsan_ignore_object(object);
#else
  static_cast<void>(object);
#endif
}

template <class T, class... Args>
T* NewForever(Args&&... args) {
  T* object = new T(std::forward<Args>(args)...);
  KeptForever(object);
  return object;
}

}  // namespace kl
