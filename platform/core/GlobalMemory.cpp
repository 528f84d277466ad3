/*
 * Keeps one heap block per object, with its size and a count of locks. Moving carries all three
 * fields over and leaves the source null, so a single object frees the block. The lock count is
 * only bookkeeping: neither ReAlloc nor Free looks at it before acting.
 */
#include "platform/core/GlobalMemory.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// No object may be larger than this; a bigger request is a miscalculated
// size, refused before it reaches the allocator.
constexpr size_t kMaxBlock = static_cast<size_t>(std::numeric_limits<std::ptrdiff_t>::max());

} // namespace

CGlobalMemory::CGlobalMemory(CGlobalMemory&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_locks(std::exchange(other.m_locks, 0))
{
}

CGlobalMemory& CGlobalMemory::operator=(CGlobalMemory&& other) noexcept
{
    // Without this test, moving a block onto itself would free the bytes it is about to take.
    if (this != &other) {
        Free();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_locks = std::exchange(other.m_locks, 0);
    }
    return *this;
}

CGlobalMemory CGlobalMemory::AllocUnfilled(size_t bytes)
{
    CGlobalMemory block;
    if (bytes > kMaxBlock)
        return block;
    // malloc(0) may return null, which would look like a failed allocation, so one byte is
    // requested while m_size stays 0.
    block.m_data = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    if (block.m_data)
        block.m_size = bytes;
    return block;
}

CGlobalMemory CGlobalMemory::Alloc(size_t bytes)
{
    CGlobalMemory block;
    if (bytes > kMaxBlock)
        return block;
    // A block of size 0 is still a block: keep one byte behind it.
    block.m_data = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
    if (block.m_data)
        block.m_size = bytes;
    return block;
}

uint8_t* CGlobalMemory::Lock()
{
    if (!m_data)
        return nullptr;
    ++m_locks;
    return m_data;
}

void CGlobalMemory::Unlock()
{
    if (m_locks > 0)
        --m_locks;
}

bool CGlobalMemory::ReAlloc(size_t bytes)
{
    if (!m_data || bytes > kMaxBlock)
        return false;
    auto* p = static_cast<uint8_t*>(std::realloc(m_data, bytes ? bytes : 1));
    // A failed realloc leaves the old bytes valid, and m_data still points to them.
    if (!p)
        return false;
    // realloc leaves the added bytes undefined: growing from 4 to 10 clears bytes 4 to 9.
    if (bytes > m_size)
        std::memset(p + m_size, 0, bytes - m_size);
    m_data = p;
    m_size = bytes;
    return true;
}

void CGlobalMemory::Free()
{
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_locks = 0;
}
