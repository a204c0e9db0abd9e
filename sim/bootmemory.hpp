#pragma once
// The memory kelvobox's boot fills, made present in a few requests rather than a page fault at a
// time.

namespace kelvobox {

// At the start of main, before the interpreter is set up.
void prefaultWritableData();
void prefaultBootHeap();
void prefaultArenasWhileBooting();
// Once the receiver's session has started: the heap's blocks held for the boot go back to the C
// allocator, and what the interpreter takes from then on fills page by page.
void endBootPrefault();

}  // namespace kelvobox
