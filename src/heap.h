// Where the memory of a large map comes from. A fresh page costs a fault
// the first time it is touched; on a virtual machine that is microseconds
// for every 4 KB, which for a map of 32767 cities comes to as much as all
// its reading. A 2 MB huge page costs one fault.
#pragma once

#include <cstddef>

// Arranges, as far as the C library and the kernel allow, that the next
// `bytes` bytes the program allocates in large blocks lie in memory that
// the kernel may back with huge pages. From then on large blocks come from
// the program's heap rather than from a mapping each, and memory freed
// stays with the program until it ends. A hint: where there is no such
// means, or the memory cannot be had, nothing changes; it never fails and
// allocates nothing that the program would have to free.
void prefer_huge_pages(std::size_t bytes);
