// The heap the loaded module holds. Every operator new of the process goes through here; a block
// is the module's when the module's code asked for it, itself or through the C++ library (a
// string growing). Tells the module's memory from the host simulator's, which keeps every
// receipt it saved.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace bench {

// Starts counting the blocks asked for by the code of the loaded library whose path holds
// name; with sites, also keeps the library's frames that asked (slower). False when no such
// library is loaded.
bool CountModuleHeap(const std::string& name, bool sites);

struct ModuleHeap {
  int64_t bytes = 0;   // in use now
  int64_t blocks = 0;  // in use now
  int64_t serial = 0;  // blocks asked for so far
};
ModuleHeap ModuleHeapInUse();

// The module's blocks asked for after the serial given and still in use, by the module's code
// that asked (offsets into the library, for addr2line).
void PrintModuleHeapSites(int64_t since, std::FILE* out);

}  // namespace bench
