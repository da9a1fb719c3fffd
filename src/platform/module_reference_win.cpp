/*
 * Finds the loaded image by an address inside it, which raises its load count by one, and lowers
 * the count again on destruction.
 */
#include "platform/module_reference.h"

#include <windows.h>

namespace kl {
namespace {

void Anchor() {}

}  // namespace

ModuleReference::ModuleReference() {
  HMODULE module = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&Anchor),
                         &module)) {
    handle_ = module;
  }
}

ModuleReference::~ModuleReference() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

}  // namespace kl
