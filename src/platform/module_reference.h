// A reference on the loaded image that holds this code (the module's DLL or shared library):
// while one is held the image cannot be unmapped, whatever the host does.
#pragma once

namespace kl {

class ModuleReference {
 public:
  // Takes a reference; does nothing where the platform cannot (then the host owns the image).
  ModuleReference();
  ~ModuleReference();
  ModuleReference(const ModuleReference&) = delete;
  ModuleReference& operator=(const ModuleReference&) = delete;

 private:
  void* handle_ = nullptr;
};

}  // namespace kl
