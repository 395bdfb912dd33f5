/*
 * Counts allocations and releases per thread while at least one AllocationCounter is alive there,
 * then hands the work to the __real_ functions. The forms of operator new go through allocate or
 * allocateAligned and the forms of delete through release, while the __wrap_ functions note and
 * forward on their own. A scope never resets the totals: it remembers them at its start and
 * reports the difference, so nested scopes do not disturb each other.
 */
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

// The originals of the wrapped C functions (the linker's --wrap option provides them).
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* p, std::size_t size);
void* __real_aligned_alloc(std::size_t alignment, std::size_t size);
int __real_posix_memalign(void** p, std::size_t alignment, std::size_t size);
void* __real_memalign(std::size_t alignment, std::size_t size);
void __real_free(void* p);
}

namespace {

// Per thread, so that allocations of other threads never show up in a scope. Plain integers
// with constant initialisation: safe to touch from inside the allocator at any time.
thread_local int armedScopes = 0;
// Running totals that only grow, and only while a scope is armed on this thread.
thread_local std::size_t allocations = 0;
thread_local std::size_t frees = 0;

// Runs before the request is made, so an allocation that then fails is counted too.
void noteAllocation() noexcept
{
    if (armedScopes > 0)
        ++allocations;
}

void noteRelease(const void* p) noexcept
{
    if (p != nullptr && armedScopes > 0)
        ++frees;
}

// Calls __real_malloc and not malloc, which would pass through __wrap_malloc and count the same
// allocation twice.
void* allocate(std::size_t size) noexcept
{
    noteAllocation();
    // malloc(0) may return null, which operator new would take for a failure; one byte avoids
    // that.
    return __real_malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) noexcept
{
    noteAllocation();
    auto align = static_cast<std::size_t>(alignment);
    // posix_memalign demands at least pointer alignment, so a request for 4 becomes 8 on a 64-bit
    // system.
    if (align < sizeof(void*))
        align = sizeof(void*);
    void* p = nullptr;
    // posix_memalign reports failure through its result; turning that into null lets callers test
    // both helpers alike.
    return __real_posix_memalign(&p, align, size == 0 ? 1 : size) == 0 ? p : nullptr;
}

// Memory from malloc and from posix_memalign both goes back through free, so one function serves
// the plain and the aligned deletes.
void release(void* p) noexcept
{
    noteRelease(p);
    __real_free(p);
}

} // namespace

// If the totals stand at 5 here and at 7 later, this scope reports 2.
AllocationCounter::AllocationCounter() noexcept : allocationsAtStart(allocations), releasesAtStart(frees)
{
    ++armedScopes;
}

// Must run on the thread that ran the constructor, because armedScopes belongs to the thread.
AllocationCounter::~AllocationCounter()
{
    --armedScopes;
}

std::size_t AllocationCounter::count() const noexcept
{
    return allocations - allocationsAtStart;
}

std::size_t AllocationCounter::releases() const noexcept
{
    return frees - releasesAtStart;
}

// ---- the C allocation functions -----------------------------------------------------------

extern "C" {

void* __wrap_malloc(std::size_t size)
{
    noteAllocation();
    return __real_malloc(size);
}

void* __wrap_calloc(std::size_t count, std::size_t size)
{
    noteAllocation();
    return __real_calloc(count, size);
}

void* __wrap_realloc(void* p, std::size_t size)
{
    // Size 0 is noted as a release of p, and any other size as one allocation, with no release
    // noted for a block that moves.
    if (size == 0)
        noteRelease(p);
    else
        noteAllocation();
    return __real_realloc(p, size);
}

void* __wrap_aligned_alloc(std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __real_aligned_alloc(alignment, size);
}

int __wrap_posix_memalign(void** p, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __real_posix_memalign(p, alignment, size);
}

void* __wrap_memalign(std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __real_memalign(alignment, size);
}

void __wrap_free(void* p)
{
    noteRelease(p);
    __real_free(p);
}

} // extern "C"

// ---- the global operator new and delete ---------------------------------------------------

void* operator new(std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned(size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocateAligned(size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, alignment);
}

void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
// The size, like the alignment below, is ignored: free needs only the pointer.
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release(p);
}
