// The store day without its count of the module's heap, for the ThreadSanitizer build: the
// count replaces operator new and puts a header before every block, and the sanitizer must own
// the allocator. The day runs there with --no-heap-count.
#include "module_heap.h"

namespace bench {

bool CountModuleHeap(const std::string& /*name*/, bool /*sites*/) { return false; }

ModuleHeap ModuleHeapInUse() { return {}; }

void PrintModuleHeapSites(int64_t /*since*/, std::FILE* /*out*/) {}

}  // namespace bench
