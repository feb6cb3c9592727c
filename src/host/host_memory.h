#pragma once
// How the program's allocator is set up, before any thread starts.

namespace HostMemory {

// glibc gives every thread that allocates an arena of its own, up to eight
// per core: the software renderer's threads, the thread pool and the
// players' threads each keep one, and memory freed in one is never reused
// by the others. Two arenas hold the interface thread's allocations and
// everybody else's. Nothing to do with other allocators.
void limitArenas();

} // namespace HostMemory
