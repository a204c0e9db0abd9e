#include "bootmemory.hpp"

#include <Python.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

// The ends of the program's writable data (.data and .bss), set by the linker.
extern "C" char __data_start[], _end[];

namespace kelvobox {

// The interpreter, linked into the program, writes over most of its static objects while it
// starts (reference counts, string hashes, type slots): each page of them would be copied on its
// first write, one fault at a time. One request makes them all writable at once, which costs a
// good part less; a kernel without it leaves the pages to their faults as before.
void prefaultWritableData() {
  const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(__data_start) & ~(pageSize - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(_end);
  ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

namespace {

// The interpreter's arenas (the blocks its small objects are carved from) made present as they are
// taken while the receiver boots, which fills most of each: one request each instead of a fault
// for every page. Where the kernel gives huge pages on request, two arenas at a time share one:
// a single fault makes both present, and the objects in them are reached through one entry of the
// processor's address cache. After the boot they fill page by page again.
bool arenasPrefaulted = true;

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A block of one huge page (aligned to its size), made present; nullptr when none can be had.
void* takeHugePage() {
  void* mapped = ::mmap(nullptr, 2 * kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
  const auto aligned = (begin + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > begin) ::munmap(mapped, aligned - begin);
  ::munmap(reinterpret_cast<void*>(aligned + kHugePage), begin + kHugePage - aligned);
  void* block = reinterpret_cast<void*>(aligned);
  ::madvise(block, kHugePage, MADV_HUGEPAGE);
  ::madvise(block, kHugePage, MADV_POPULATE_WRITE);
  return block;
}

// An arena made present and not in use: the second half of the last huge page, or an arena the
// interpreter gave back while booting (kept for its next one rather than unmapped: half a huge
// page given back would leave the next arena a page of its own). The same allocator also serves
// blocks of other sizes (the frames' stack): only an arena's size takes or leaves the spare.
void* spareArena = nullptr;
constexpr std::size_t kArenaPair = kHugePage / 2;

void* takeArena(void*, std::size_t size) {
  if (size == kArenaPair && spareArena) return std::exchange(spareArena, nullptr);
  if (arenasPrefaulted && size == kArenaPair) {
    if (void* block = takeHugePage()) {
      spareArena = static_cast<char*>(block) + size;
      return block;
    }
  }
  void* arena = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (arena == MAP_FAILED) return nullptr;
  if (arenasPrefaulted) ::madvise(arena, size, MADV_POPULATE_WRITE);
  return arena;
}

void giveBackArena(void*, void* arena, std::size_t size) {
  if (arenasPrefaulted && size == kArenaPair && !spareArena) {
    spareArena = arena;
    return;
  }
  ::munmap(arena, size);
}

}  // namespace

void prefaultArenasWhileBooting() {
  static PyObjectArenaAllocator arenas{nullptr, takeArena, giveBackArena};
  PyObject_SetArenaAllocator(&arenas);
}

namespace {

// About what a boot of the sample box allocates on the heap (the interpreter's larger objects, the
// bindings, the skin, the settings).
constexpr std::size_t kBootHeap = std::size_t{2} << 20;

// The heap the boot fills, made writable at once in the same way, as one huge page where the kernel
// gives them: the heap's free top is first moved up to the next huge-page boundary by a block held
// for good and never written (address space only: none of it is made present), then a block of
// that size is taken from the heap there, made present and given back. It stays at the heap's top
// for the boot's own allocations (the heap is trimmed only past twice that).
void* heapUpToBoundary = nullptr;

}  // namespace

void prefaultBootHeap() {
  ::mallopt(M_TRIM_THRESHOLD, 2 * kBootHeap);
  ::mallopt(M_MMAP_THRESHOLD, 2 * kBootHeap);  // the blocks from the heap, not mappings of their own
  if (void* probe = std::malloc(1)) {
    // The next block from the heap's top begins a few words after the smallest one.
    constexpr std::uintptr_t kAllocatorWords = 64;
    const auto next = reinterpret_cast<std::uintptr_t>(probe) + kAllocatorWords;
    const auto boundary = (next + kHugePage - 1) & ~(kHugePage - 1);
    if (boundary - next > 2 * kAllocatorWords) heapUpToBoundary = std::malloc(boundary - next - kAllocatorWords);
    std::free(probe);
  }
  // A page more than the huge page: the allocator marks the heap's top after the block, a write
  // that would make the page under it present on its own (and the huge page impossible).
  const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  void* block = std::malloc(kBootHeap + pageSize);
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);  // the allocator's default again
  if (!block) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const auto huge = (begin + kHugePage - 1) & ~(kHugePage - 1);
  if (huge - begin < pageSize && huge + kHugePage <= reinterpret_cast<std::uintptr_t>(::sbrk(0))) {
    ::madvise(reinterpret_cast<void*>(huge), kHugePage, MADV_HUGEPAGE);
    ::madvise(reinterpret_cast<void*>(huge), kHugePage, MADV_POPULATE_WRITE);
  } else {
    const auto first = (begin + pageSize - 1) & ~(pageSize - 1);
    const auto end = (begin + kBootHeap) & ~(pageSize - 1);
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
  }
  std::free(block);
}

void endBootPrefault() { arenasPrefaulted = false; }

}  // namespace kelvobox
