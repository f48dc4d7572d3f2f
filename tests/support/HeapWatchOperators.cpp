// The global allocation functions of the test programs that watch the heap: they count through
// HeapWatch.h and otherwise allocate as usual. Linked only into those programs, so the others keep the
// sanitizers' own checks of new and delete.
#include "HeapWatch.h"

void* operator new (std::size_t size) { return vantrel::test::heap::allocate (size); }
void* operator new[] (std::size_t size) { return vantrel::test::heap::allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return vantrel::test::heap::allocate (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return vantrel::test::heap::allocate (size, (std::size_t) a); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return vantrel::test::heap::allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return vantrel::test::heap::allocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { vantrel::test::heap::release (p); }
void operator delete[] (void* p) noexcept { vantrel::test::heap::release (p); }
void operator delete (void* p, std::size_t) noexcept { vantrel::test::heap::release (p); }
void operator delete[] (void* p, std::size_t) noexcept { vantrel::test::heap::release (p); }
void operator delete (void* p, std::align_val_t) noexcept { vantrel::test::heap::release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { vantrel::test::heap::release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { vantrel::test::heap::release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { vantrel::test::heap::release (p); }
