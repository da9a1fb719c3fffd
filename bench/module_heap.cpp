/*
 * Replaces operator new and delete so that blocks the module asks for can be told from the rest.
 * CountModuleHeap finds the code ranges of the program, the C++ library and the module, then
 * switches counting on. From then on Allocate puts a Header before the block, has AskedByModule
 * judge the caller's address, and on a yes marks, counts and links the block. Release reads the
 * mark back and undoes this. Atomics hold the totals; g_live_mutex guards the list that
 * PrintModuleHeapSites walks.
 */
#include "module_heap.h"

#include <execinfo.h>
#include <unwind.h>
#include <link.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace bench {
namespace {

// Each block carries, just before the pointer handed out, where its memory starts and whether
// the module asked for it. Live module blocks are also linked with the module's code that asked
// for them, for the sites report.
constexpr int kSitePcs = 6;
struct Header {
  void* base;
  size_t size_and_mark;
  Header* prev;
  Header* next;
  int64_t serial;
  uintptr_t pcs[kSitePcs];
  uintptr_t pad;
};
// With 8-byte pointers the fields, pad included, take 96 bytes. A multiple of 16 keeps a plain
// block on the 16-byte boundary malloc gave; 88 bytes would shift it by 8.
static_assert(sizeof(Header) % 16 == 0);
constexpr size_t kModuleMark = size_t{1} << (sizeof(size_t) * 8 - 1);

// The code of a loaded library: its executable segments.
struct Code {
  static constexpr int kMax = 4;
  uintptr_t begin[kMax] = {}, end[kMax] = {};
  int count = 0;
  uintptr_t load = 0;
  bool Holds(uintptr_t pc) const {
    for (int i = 0; i < count; ++i) {
      if (pc >= begin[i] && pc < end[i]) return true;
    }
    return false;
  }
};
Code g_module, g_stdlib, g_program;
std::atomic<bool> g_counting{false};
bool g_sites = false;
std::atomic<int64_t> g_bytes{0};
std::atomic<int64_t> g_blocks{0};
std::atomic<int64_t> g_serial{0};
std::mutex g_live_mutex;
// Sentinel of a circular list. Its links are null until the first counted block points them back
// at it; after that, linking and unlinking need no null checks.
Header g_live{};
constexpr int kFrames = 16;

// Walks the stack only as far as the first frame outside this program's allocator and the C++
// library: whose code asked. A whole backtrace for every string the host simulator grows cost a
// sixth of the process late in a long day.
// The frames are the allocator's (this program), then the library's, then the caller's, as
// the full walk below reads them.
struct FirstCaller {
  bool in_library = false;
  uintptr_t pc = 0;
};

_Unwind_Reason_Code StepToCaller(_Unwind_Context* context, void* data) {
  auto* found = static_cast<FirstCaller*>(data);
  const uintptr_t pc = _Unwind_GetIP(context);
  // Once the library has been seen, a program frame ends the walk: program, library, program means
  // the host called the library, so the block is not the module's.
  if (!found->in_library && g_program.Holds(pc)) return _URC_NO_REASON;
  if (g_stdlib.Holds(pc)) {
    found->in_library = true;
    return _URC_NO_REASON;
  }
  found->pc = pc;
  return _URC_END_OF_STACK;
}

bool LibraryCalledByModule() {
  FirstCaller found;
  _Unwind_Backtrace(StepToCaller, &found);
  return found.pc != 0 && g_module.Holds(found.pc);
}

// The module asked when its code called operator new, or called the C++ library that did (a
// string or stream growing on the module's behalf).
bool AskedByModule(uintptr_t caller, Header* h) {
  // Pairs with the release store in CountModuleHeap: a thread that sees true also sees the
  // finished code ranges and g_sites, which are plain variables.
  if (!g_counting.load(std::memory_order_acquire)) return false;
  const bool direct = g_module.Holds(caller);
  if (!direct && !g_stdlib.Holds(caller)) return false;
  if (direct && !g_sites) return true;
  if (!g_sites) return LibraryCalledByModule();
  void* frames[kFrames];
  const int n = backtrace(frames, kFrames);
  int i = 0;
  while (i < n && g_program.Holds(reinterpret_cast<uintptr_t>(frames[i]))) ++i;
  while (i < n && g_stdlib.Holds(reinterpret_cast<uintptr_t>(frames[i]))) ++i;
  if (i >= n || !g_module.Holds(reinterpret_cast<uintptr_t>(frames[i]))) return false;
  int kept = 0;
  // Keeps up to six module frames, innermost first, skipping other code between them. With the
  // library loaded at 0x7f0000000000, pc 0x7f0000001234 is kept as 0x1234.
  for (; i < n && kept < kSitePcs; ++i) {
    const auto pc = reinterpret_cast<uintptr_t>(frames[i]);
    if (g_module.Holds(pc)) h->pcs[kept++] = pc - g_module.load;
  }
  return true;
}

void* Allocate(size_t size, size_t alignment, bool nothrow, void* caller) {
  alignment = alignment < alignof(Header) ? alignof(Header) : alignment;
  void* base = std::malloc(size + sizeof(Header) + alignment);
  if (base == nullptr) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  // Rounds up past the header to the alignment. With base 0x1010 and alignment 64, 0x1010 + 96 +
  // 63 = 0x10af rounds down to 0x1080, and the header sits at 0x1020, still inside the block.
  const uintptr_t user = (reinterpret_cast<uintptr_t>(base) + sizeof(Header) + alignment - 1) &
                         ~(uintptr_t{alignment} - 1);
  auto* h = reinterpret_cast<Header*>(user) - 1;
  h->base = base;
  h->size_and_mark = size;
  // malloc leaves old bytes here. The report groups by all six slots and takes 0 as unused, so
  // they must be cleared.
  std::fill(std::begin(h->pcs), std::end(h->pcs), 0);
  if (AskedByModule(reinterpret_cast<uintptr_t>(caller), h)) {
    h->size_and_mark |= kModuleMark;
    g_bytes += static_cast<int64_t>(size);
    ++g_blocks;
    // Taken before the lock, so two threads may link their blocks out of serial order; the report
    // therefore tests each block instead of stopping at the first old one.
    h->serial = ++g_serial;
    std::lock_guard<std::mutex> lock(g_live_mutex);
    if (g_live.next == nullptr) g_live.next = g_live.prev = &g_live;
    h->next = g_live.next;
    h->prev = &g_live;
    g_live.next->prev = h;
    g_live.next = h;
  }
  return reinterpret_cast<void*>(user);
}

void Release(void* p) {
  if (p == nullptr) return;
  auto* h = static_cast<Header*>(p) - 1;
  // Blocks handed out before counting began, or to other callers, have no mark; their links were
  // never set and must not be read.
  if (h->size_and_mark & kModuleMark) {
    g_bytes -= static_cast<int64_t>(h->size_and_mark & ~kModuleMark);
    --g_blocks;
    std::lock_guard<std::mutex> lock(g_live_mutex);
    h->prev->next = h->next;
    h->next->prev = h->prev;
  }
  std::free(h->base);
}

struct Search {
  const char* name;  // "" for the program itself
  Code* code;
};

int FindCode(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  const char* name = info->dlpi_name == nullptr ? "" : info->dlpi_name;
  const bool wanted =
      search->name[0] == '\0' ? name[0] == '\0' : std::strstr(name, search->name) != nullptr;
  if (!wanted) return 0;
  Code& code = *search->code;
  code.load = info->dlpi_addr;
  for (int i = 0; i < info->dlpi_phnum && code.count < Code::kMax; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
    code.begin[code.count] = info->dlpi_addr + ph.p_vaddr;
    code.end[code.count++] = info->dlpi_addr + ph.p_vaddr + ph.p_memsz;
  }
  // A nonzero result ends dl_iterate_phdr, so the first match is the one used.
  return 1;
}

bool Find(const char* name, Code& code) {
  Search search{name, &code};
  dl_iterate_phdr(FindCode, &search);
  return code.count > 0;
}

}  // namespace

bool CountModuleHeap(const std::string& name, bool sites) {
  void* warm[1];
  backtrace(warm, 1);  // loads the unwinder now, not inside the first counted allocation
  g_sites = sites;
  if (!Find("", g_program) || !Find("libstdc++", g_stdlib) || !Find(name.c_str(), g_module)) {
    return false;
  }
  g_counting.store(true, std::memory_order_release);
  return true;
}

ModuleHeap ModuleHeapInUse() { return {g_bytes.load(), g_blocks.load(), g_serial.load()}; }

void PrintModuleHeapSites(int64_t since, std::FILE* out) {
  struct Site {
    int64_t bytes = 0, blocks = 0;
  };
  std::map<std::vector<uintptr_t>, Site> sites;
  {
    std::lock_guard<std::mutex> lock(g_live_mutex);
    if (g_live.next == nullptr) return;
    for (Header* h = g_live.next; h != &g_live; h = h->next) {
      if (h->serial <= since) continue;
      // Blocks with the same offsets share one entry: 24 and 40 bytes become 64 bytes in 2 blocks.
      // The map and its keys are allocated by the program's own code, so those blocks stay
      // unmarked and never take g_live_mutex, which is held here.
      Site& site = sites[std::vector<uintptr_t>(h->pcs, h->pcs + kSitePcs)];
      site.bytes += static_cast<int64_t>(h->size_and_mark & ~kModuleMark);
      ++site.blocks;
    }
  }
  for (const auto& [pcs, site] : sites) {
    std::fprintf(out, "  %lld bytes in %lld blocks from module offsets",
                 static_cast<long long>(site.bytes), static_cast<long long>(site.blocks));
    for (uintptr_t pc : pcs) {
      if (pc != 0) std::fprintf(out, " 0x%lx", static_cast<unsigned long>(pc));
    }
    std::fputc('\n', out);
  }
}

}  // namespace bench

// A macro, because the return address must be read inside each operator itself; read in a helper,
// it could name this program instead of the code that called new.
#define KL_CALLER __builtin_return_address(0)
void* operator new(size_t size) { return bench::Allocate(size, 0, false, KL_CALLER); }
void* operator new[](size_t size) { return bench::Allocate(size, 0, false, KL_CALLER); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return bench::Allocate(size, 0, true, KL_CALLER);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return bench::Allocate(size, 0, true, KL_CALLER);
}
void* operator new(size_t size, std::align_val_t a) {
  return bench::Allocate(size, static_cast<size_t>(a), false, KL_CALLER);
}
void* operator new[](size_t size, std::align_val_t a) {
  return bench::Allocate(size, static_cast<size_t>(a), false, KL_CALLER);
}
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return bench::Allocate(size, static_cast<size_t>(a), true, KL_CALLER);
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return bench::Allocate(size, static_cast<size_t>(a), true, KL_CALLER);
}
// The pointer handed out is not the one malloc returned, so each form of delete must go through
// Release. The size and alignment arguments are dropped because the header already holds the base
// and the size.
void operator delete(void* p) noexcept { bench::Release(p); }
void operator delete[](void* p) noexcept { bench::Release(p); }
void operator delete(void* p, size_t) noexcept { bench::Release(p); }
void operator delete[](void* p, size_t) noexcept { bench::Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { bench::Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { bench::Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { bench::Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { bench::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { bench::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { bench::Release(p); }
