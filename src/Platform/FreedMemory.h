#pragma once

namespace scrivo::platform {

// Memory the program has freed but the C library still holds. After work
// that allocates far more than it keeps (a long post's save: its text turned
// into a document, the request's body, the answer), glibc keeps the freed
// pages in the heap of each thread that used them, so the program would stay
// at its largest size for good and grow with each thread a save touched.
// Giving them back costs a walk over the heaps; it is done off the main
// thread, after such work. Elsewhere it does nothing.
namespace FreedMemory {

void giveBack();

} // namespace FreedMemory

} // namespace scrivo::platform
