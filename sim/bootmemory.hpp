#pragma once
// The memory kelvobox's boot fills, made present in a few requests rather than a page fault at a
// time.

namespace kelvobox {

// At the start of main, before the interpreter is set up.
void prefaultWritableData();
void prefaultBootHeap();
void prefaultArenasWhileBooting();
// Once the receiver's session has started: what it takes from then on fills page by page.
void endBootPrefault();

}  // namespace kelvobox
