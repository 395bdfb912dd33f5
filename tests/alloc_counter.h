// Counts heap allocations made on the calling thread while an AllocationCounter is alive.
//
// Linking the brr_alloc_counter library replaces the global operator new and delete (all
// forms) and wraps the C allocation functions (malloc, calloc, realloc, aligned_alloc,
// posix_memalign, memalign, free) of everything linked statically into the executable, which
// covers JUCE's HeapBlock and AudioBuffer as well as the standard containers. Outside a
// counting scope everything behaves as usual.
#pragma once

#include <cstddef>

class AllocationCounter {
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations on this thread since this scope began (a growing realloc counts as one).
    std::size_t count() const noexcept;
    // Releases of non-null blocks on this thread since this scope began.
    std::size_t releases() const noexcept;

private:
    std::size_t allocationsAtStart;
    std::size_t releasesAtStart;
};
