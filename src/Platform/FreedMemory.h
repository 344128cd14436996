#pragma once

namespace scrivo::platform {

// Memory the program has freed but the C library still holds. After work
// that allocates far more than it keeps (a long post's save: its text turned
// into a document, the request's body, the answer), glibc keeps the freed
// pages in the heap of each thread that used them, so the program would stay
// at its largest size for good and grow with each thread a save touched.
// Elsewhere both do nothing.
namespace FreedMemory {

// Once, at the start. A block of a megabyte or more (a long post's text, its
// document, a request's or an answer's body) is mapped on its own and goes
// back to the system when it is freed, and a thread's heap gives back the
// free space at its end beyond a few megabytes as it frees. glibc would
// otherwise raise both bounds as the program frees large blocks, to twice
// the largest freed (opening a long post takes them to tens of megabytes),
// and keep that much free at the end of the heap of every thread that did a
// save's work: giveBack cannot reach it, as malloc_trim shortens the end of
// the main thread's heap only. A block mapped anew costs its pages' first
// touch again, a small share of the work that makes such blocks.
void boundHeldMemory();

// Gives back the free pages inside every heap. Costs a walk over the heaps;
// it is done off the main thread, after work that freed much.
void giveBack();

} // namespace FreedMemory

} // namespace scrivo::platform
