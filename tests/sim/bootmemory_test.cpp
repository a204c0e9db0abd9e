// The heap the boot makes present ahead: the blocks taken next lie in it, and once the boot is
// over the C allocator is left as a process of its own defaults has it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bootmemory.hpp"

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif
#else
constexpr bool kSanitizerAllocator = false;
#endif

long minorFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// A megabyte of small blocks, taken and written right after the heap was made present, faults
// no page in.
TEST(BootMemory, TheBlocksTakenNextAreAlreadyPresent) {
  if (kSanitizerAllocator) GTEST_SKIP() << "the sanitizer's allocator serves the blocks";
  kelvobox::prefaultBootHeap();
  std::vector<void*> blocks(1000);
  const long before = minorFaults();
  for (auto& block : blocks) std::memset(block = std::malloc(1000), 1, 1000);
  const long faults = minorFaults() - before;
  for (void* block : blocks) std::free(block);
  kelvobox::endBootPrefault();
  EXPECT_LT(faults, 16);
}

// After the boot no block of its making is still taken, and the allocator still adjusts its
// threshold for blocks of their own mapping: a block of 8 MiB taken and given back a hundred
// times is a mapping at most the first time, as in a process with the defaults (the others come
// from the heap).
TEST(BootMemory, TheBootLeavesTheAllocatorAsItFoundIt) {
  if (kSanitizerAllocator) GTEST_SKIP() << "the sanitizer's allocator serves the blocks";
  const std::size_t inUse = ::mallinfo2().uordblks;
  kelvobox::prefaultBootHeap();
  kelvobox::endBootPrefault();
  EXPECT_LE(::mallinfo2().uordblks, inUse + 1024);
  int mappings = 0;
  for (int round = 0; round < 100; ++round) {
    const std::size_t before = ::mallinfo2().hblks;
    void* block = std::malloc(std::size_t{8} << 20);
    ASSERT_NE(block, nullptr);
    static_cast<volatile char*>(block)[0] = 1;
    if (::mallinfo2().hblks > before) ++mappings;
    std::free(block);
  }
  EXPECT_LE(mappings, 1);
}

}  // namespace

#endif
