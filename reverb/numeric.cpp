/*
 * Provides the core's heap memory, as 32-byte aligned blocks or plain zeroed float lines, and a
 * saturating double-to-int32 conversion. Both allocators consult allocationRefused before touching
 * the heap, so one hook can make either fail. Memory goes back through its own partner:
 * alignedFree reads a stored address that a line from allocLine does not have.
 */
#include "numeric.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace rvb {

namespace {
AllocFailHook allocFailHook = nullptr;
}

void setAllocFailHook(AllocFailHook hook) noexcept
{
    allocFailHook = hook;
}

bool allocationRefused(std::size_t bytes) noexcept
{
    return allocFailHook != nullptr && allocFailHook(bytes);
}

void* alignedAlloc(std::size_t bytes) noexcept
{
    constexpr std::size_t extra = 40;
    if (bytes > std::numeric_limits<std::size_t>::max() - extra || allocationRefused(bytes + extra))
        return nullptr;
    void* block = std::malloc(bytes + extra);
    if (block == nullptr)
        return nullptr;
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(block);
    // The result lies 9 to 40 bytes past base, so the stored address fits before it and 40 extra
    // bytes suffice: base 0x1010 gives 0x1020, with the address at 0x1018.
    const std::uintptr_t aligned = ((base + 8u) & ~static_cast<std::uintptr_t>(31u)) + 32u;
    std::memcpy(reinterpret_cast<void*>(aligned - 8u), &block, sizeof block);
    return reinterpret_cast<void*>(aligned);
}

void alignedFree(void* p) noexcept
{
    if (p == nullptr)
        return;
    void* block;
    std::memcpy(&block, static_cast<char*>(p) - 8, sizeof block);
    std::free(block);
}

std::int32_t truncToInt32(double v) noexcept
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

float* allocLine(std::int32_t n)
{
    const std::size_t count = n < 1 ? 1u : static_cast<std::size_t>(n);
    if (allocationRefused(count * sizeof(float)))
        throw std::bad_alloc();
    return new float[count]();
}

void freeLine(float* line) noexcept
{
    delete[] line;
}

} // namespace rvb
