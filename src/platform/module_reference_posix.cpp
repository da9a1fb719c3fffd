#include "platform/module_reference.h"

#include <dlfcn.h>

namespace kl {
namespace {

void Anchor() {}

}  // namespace

ModuleReference::ModuleReference() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Anchor), &info) == 0 || info.dli_fname == nullptr) return;
  // Only an image already loaded: this never loads anything.
  handle_ = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

ModuleReference::~ModuleReference() {
  if (handle_ != nullptr) dlclose(handle_);
}

}  // namespace kl
