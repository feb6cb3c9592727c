#pragma once
// How the program's allocator is set up, before any thread starts.

namespace HostMemory {

// glibc gives every thread that allocates an arena of its own, up to eight
// per core: the software renderer's threads, the thread pool and the
// players' threads each keep one, and memory freed in one is never reused
// by the others. Two arenas hold the interface thread's allocations and
// everybody else's.
//
// glibc also raises the size from which a block gets pages of its own to
// that of the largest such block freed so far: after the catalogue's first
// read, its pieces and the pictures being decoded come from the arenas and
// leave holes there between records that live on. A fixed threshold keeps
// every large block in pages that go back to the system when it is freed.
// Nothing to do with other allocators.
void setUpAllocator();

// Qt Quick keeps the decoded pixels of every picture beside the texture
// made from them. The program draws in one window for its whole life, and
// a texture, once made, is kept for as long as its picture is cached: the
// pixels are let go of as soon as they are on the graphics side. (With
// software OpenGL both copies sit in the program's memory.) A value set in
// the environment is left as it is.
void dropPicturesOnceUploaded();

} // namespace HostMemory
