#pragma once
// CGlobalMemory: a movable memory block with one owner, our stand-in for the
// global memory handles that image buffers hold and hand over.
//
//   CGlobalMemory block = CGlobalMemory::Alloc(bytes);   // zero-filled
//   if (!block) ... out of memory
//   {
//       CGlobalLock lock(block);                         // Lock() ... Unlock()
//       std::memcpy(lock.data(), pixels, bytes);
//   }
//   other.m_hBits = std::move(block);                    // block is now null
//
// The block is move-only: moving hands ownership over and leaves the source
// null, and the destructor frees, so a block is freed exactly once.
// ReAlloc may move the bytes: lock again afterwards.
#include <cstddef>
#include <cstdint>

class CGlobalMemory {
public:
    CGlobalMemory() = default;
    ~CGlobalMemory() { Free(); }
    CGlobalMemory(CGlobalMemory&& other) noexcept;
    CGlobalMemory& operator=(CGlobalMemory&& other) noexcept;
    CGlobalMemory(const CGlobalMemory&) = delete;
    CGlobalMemory& operator=(const CGlobalMemory&) = delete;

    // A zero-filled block of the size asked for (0 allowed); a null block
    // when the memory cannot be had.
    static CGlobalMemory Alloc(size_t bytes);
    // The same without the zero fill, for a block whose every byte the caller
    // writes before anyone reads it (a file read into a new image).
    static CGlobalMemory AllocUnfilled(size_t bytes);

    explicit operator bool() const { return m_data != nullptr; }
    bool IsNull() const { return m_data == nullptr; }
    size_t Size() const { return m_size; }

    // The bytes (nullptr for a null block); every Lock wants one Unlock.
    uint8_t* Lock();
    void Unlock();
    int LockCount() const { return m_locks; }

    // New size, contents kept up to the smaller size, growth zero-filled.
    // False with the block unchanged when the memory cannot be had or the
    // block is null.
    bool ReAlloc(size_t bytes);
    void Free();

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    int m_locks = 0;
};

// Keeps a block locked for a scope.
class CGlobalLock {
public:
    explicit CGlobalLock(CGlobalMemory& block) : m_block(block), m_data(block.Lock()) {}
    ~CGlobalLock()
    {
        if (m_data)
            m_block.Unlock();
    }
    CGlobalLock(const CGlobalLock&) = delete;
    CGlobalLock& operator=(const CGlobalLock&) = delete;

    uint8_t* data() const { return m_data; }
    size_t size() const { return m_block.Size(); }

private:
    CGlobalMemory& m_block;
    uint8_t* m_data;
};
