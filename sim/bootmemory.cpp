#include "bootmemory.hpp"

#include <Python.h>  // first, as the interpreter asks; it brings the C library's headers too

// Linux's memory requests (MADV_POPULATE_WRITE, MADV_HUGEPAGE), the linker's names for the ends of
// the writable data and the GNU C library's heap (malloc_trim) are what this needs; elsewhere the
// boot's pages are left to fill as they are first written.
#if defined(__linux__) && defined(__GLIBC__)

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

// Linux 5.14. A kernel without it refuses the request, and the pages fill as they are written.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// The ends of the program's writable data (.data and .bss), set by the linker.
extern "C" char __data_start[], _end[];

namespace kelvobox {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
void* pointer(std::uintptr_t a) { return reinterpret_cast<void*>(a); }
std::uintptr_t pageSize() { return static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)); }
std::uintptr_t roundDown(std::uintptr_t a, std::uintptr_t unit) { return a & ~(unit - 1); }
std::uintptr_t roundUp(std::uintptr_t a, std::uintptr_t unit) { return roundDown(a + unit - 1, unit); }

// Makes [begin, end) present and writable, whole pages only.
void makePresent(std::uintptr_t begin, std::uintptr_t end) {
  begin = roundUp(begin, pageSize());
  end = roundDown(end, pageSize());
  if (end > begin) ::madvise(pointer(begin), end - begin, MADV_POPULATE_WRITE);
}

// The heap the boot fills (about 2 MiB: the interpreter's larger objects, the bindings, the skin,
// the settings), made present before the boot, as one huge page where the kernel gives them on
// request. The C allocator is left as it is, its thresholds and its own adjustment of them: the
// heap is grown by blocks small enough to come from it until they span a whole huge page and a
// little more (where the program's break moved past them: they came from the heap's new top).
// The blocks wholly below the huge page and the topmost stay taken while the receiver boots
// (those below keep the boot's blocks from starting in small pages there, the topmost keeps the
// heap from being trimmed under it); the others are given back and form one free block the
// boot's blocks are carved from. The allocator's malloc_trim gives back the pages inside free
// blocks, which empties the huge page's range of the pages the blocks' bookkeeping had made
// present, and one request then makes it present whole (a huge page where the kernel also frees
// the emptied page table, as Linux does from 6.14; small pages before); the small pages on either
// side are made present as well. Where the blocks do not come from the heap (a sanitizer's
// allocator), it is left alone.
class BootHeap {
 public:
  void prepare() {
    const auto heapEndBefore = address(::sbrk(0));
    std::array<void*, kMaxBlocks> blocks{};
    std::size_t count = 0;
    std::uintptr_t low = std::numeric_limits<std::uintptr_t>::max(), high = 0, huge = 0;
    while (count < kMaxBlocks && high < huge + kSpan) {
      void* block = std::malloc(kBlock);
      if (!block) break;
      blocks[count++] = block;
      low = std::min(low, address(block));
      high = std::max(high, address(block) + kBlock);
      huge = roundUp(low, kHugePage);
    }
    const auto heapEnd = address(::sbrk(0));
    // The blocks fill the heap's new top: the program's break moved past them.
    const bool spanned = heapEnd > heapEndBefore && high <= heapEnd && high >= huge + kSpan;
    std::uintptr_t freeBegin = std::numeric_limits<std::uintptr_t>::max();
    for (std::size_t i = 0; i < count; ++i) {
      const auto begin = address(blocks[i]);
      if (spanned && (begin + kBlock + pageSize() <= huge || begin + kBlock == high)) {
        held_[heldCount_++] = blocks[i];
      } else {
        freeBegin = std::min(freeBegin, begin);
        std::free(blocks[i]);
      }
    }
    if (!spanned) return;
    ::malloc_trim(kTopPad);
    ::madvise(pointer(huge), kHugePage, MADV_HUGEPAGE);
    makePresent(huge, huge + kHugePage);
    makePresent(freeBegin, huge);
    makePresent(huge + kHugePage, high - kBlock);
  }

  // The blocks held go back to the allocator.
  void release() {
    while (heldCount_ > 0) std::free(held_[--heldCount_]);
  }

 private:
  // Under 128 KiB, the least size the allocator serves from a mapping of its own.
  static constexpr std::size_t kBlock = std::size_t{120} << 10;
  // What a boot of the sample box takes past the huge page.
  static constexpr std::size_t kAfterHugePage = std::size_t{256} << 10;
  // Free space left at the heap's top by malloc_trim (the allocator's own margin).
  static constexpr std::size_t kTopPad = std::size_t{128} << 10;
  // From the huge page's start to the end of the topmost block.
  static constexpr std::size_t kSpan = kHugePage + kAfterHugePage + kBlock;
  static constexpr std::size_t kMaxBlocks = (kHugePage + kSpan) / kBlock + 2;
  std::array<void*, kMaxBlocks> held_{};
  std::size_t heldCount_ = 0;
};

BootHeap bootHeap;

// The interpreter's arenas (the blocks its small objects are carved from) made present as they are
// taken while the receiver boots, which fills most of each: one request each instead of a fault
// for every page. Where the kernel gives huge pages on request, two arenas at a time share one:
// a single fault makes both present, and the objects in them are reached through one entry of the
// processor's address cache. After the boot they fill page by page again.
bool arenasPrefaulted = true;

// A block of one huge page (aligned to its size), made present; nullptr when none can be had.
void* takeHugePage() {
  void* mapped = ::mmap(nullptr, 2 * kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto begin = address(mapped);
  const auto aligned = roundUp(begin, kHugePage);
  if (aligned > begin) ::munmap(mapped, aligned - begin);
  ::munmap(pointer(aligned + kHugePage), begin + kHugePage - aligned);
  ::madvise(pointer(aligned), kHugePage, MADV_HUGEPAGE);
  ::madvise(pointer(aligned), kHugePage, MADV_POPULATE_WRITE);
  return pointer(aligned);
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

// The interpreter, linked into the program, writes over most of its static objects while it
// starts (reference counts, string hashes, type slots): each page of them would be copied on its
// first write, one fault at a time. One request makes them all writable at once, which costs a
// good part less.
void prefaultWritableData() {
  const auto first = roundDown(address(__data_start), pageSize());
  ::madvise(pointer(first), address(_end) - first, MADV_POPULATE_WRITE);
}

void prefaultBootHeap() { bootHeap.prepare(); }

void prefaultArenasWhileBooting() {
  static PyObjectArenaAllocator arenas{nullptr, takeArena, giveBackArena};
  PyObject_SetArenaAllocator(&arenas);
}

void endBootPrefault() {
  arenasPrefaulted = false;
  bootHeap.release();
}

}  // namespace kelvobox

#else

namespace kelvobox {

void prefaultWritableData() {}
void prefaultBootHeap() {}
void prefaultArenasWhileBooting() {}
void endBootPrefault() {}

}  // namespace kelvobox

#endif
