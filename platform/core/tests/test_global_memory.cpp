/*
 * Exercises a movable memory block that counts its locks: zero-filled allocation, resizing that
 * keeps the contents, and ownership passing on a move. The bytes are reached either through Lock
 * and Unlock by hand or through a scoped CGlobalLock, which holds one count while it lives. A null
 * block, left by a failed allocation, a move or Free, is kept apart from a block of size zero,
 * which is valid and can be locked.
 */
#include "platform/core/GlobalMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <utility>

TEST(GlobalMemory, AllocIsZeroedAndSized)
{
    for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(4096), size_t(1000003)}) {
        CGlobalMemory b = CGlobalMemory::Alloc(n);
        ASSERT_TRUE(b) << n;
        EXPECT_FALSE(b.IsNull());
        EXPECT_EQ(b.Size(), n);
        CGlobalLock lock(b);
        ASSERT_NE(lock.data(), nullptr);
        EXPECT_EQ(lock.size(), n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(lock.data()[i], 0) << i;
    }
}

TEST(GlobalMemory, FailedAllocIsNull)
{
    // The largest size_t exceeds what an allocator can hand out, so this takes the failure path
    // without using up memory.
    CGlobalMemory b = CGlobalMemory::Alloc(std::numeric_limits<size_t>::max());
    EXPECT_FALSE(b);
    EXPECT_TRUE(b.IsNull());
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_EQ(b.Lock(), nullptr);
    EXPECT_EQ(b.LockCount(), 0);
    EXPECT_FALSE(b.ReAlloc(16));
    CGlobalMemory empty;
    EXPECT_TRUE(empty.IsNull());
}

TEST(GlobalMemory, LockCounting)
{
    CGlobalMemory b = CGlobalMemory::Alloc(8);
    uint8_t* p = b.Lock();
    EXPECT_EQ(b.LockCount(), 1);
    {
        CGlobalLock lock(b);
        EXPECT_EQ(lock.data(), p);
        EXPECT_EQ(b.LockCount(), 2);
    }
    EXPECT_EQ(b.LockCount(), 1);
    b.Unlock();
    b.Unlock(); // one too many stays at 0
    EXPECT_EQ(b.LockCount(), 0);
}

TEST(GlobalMemory, ReAllocKeepsContents)
{
    CGlobalMemory b = CGlobalMemory::Alloc(4);
    std::memcpy(b.Lock(), "abcd", 4);
    b.Unlock();
    ASSERT_TRUE(b.ReAlloc(100000));
    EXPECT_EQ(b.Size(), 100000u);
    {
        CGlobalLock lock(b);
        EXPECT_EQ(std::memcmp(lock.data(), "abcd", 4), 0);
        for (size_t i = 4; i < 100000; ++i)
            ASSERT_EQ(lock.data()[i], 0) << i;
    }
    // Shrinking to 2 and growing to 3 must not bring back the old 'c': the regained byte reads as
    // zero.
    ASSERT_TRUE(b.ReAlloc(2));
    EXPECT_EQ(b.Size(), 2u);
    ASSERT_TRUE(b.ReAlloc(3));
    {
        CGlobalLock lock(b);
        EXPECT_EQ(std::memcmp(lock.data(), "ab\0", 3), 0);
    }
    // A failed resize returns false and leaves the block with its 3 bytes.
    EXPECT_FALSE(b.ReAlloc(std::numeric_limits<size_t>::max()));
    EXPECT_EQ(b.Size(), 3u);
    ASSERT_TRUE(b.ReAlloc(0));
    EXPECT_TRUE(b);
    EXPECT_EQ(b.Size(), 0u);
}

TEST(GlobalMemory, MoveTransfersOwnership)
{
    CGlobalMemory a = CGlobalMemory::Alloc(16);
    uint8_t* p = a.Lock();
    p[0] = 42;
    CGlobalMemory b(std::move(a));
    EXPECT_TRUE(a.IsNull()); // NOLINT(bugprone-use-after-move): moved-from is null
    EXPECT_EQ(a.Size(), 0u);
    EXPECT_EQ(a.LockCount(), 0);
    EXPECT_EQ(b.Size(), 16u);
    // The lock taken through a moves along with the block, and the address stays the same.
    EXPECT_EQ(b.LockCount(), 1);
    EXPECT_EQ(b.Lock(), p);

    CGlobalMemory c = CGlobalMemory::Alloc(4);
    c = std::move(b); // c's old block is freed (ASan would report a leak)
    EXPECT_TRUE(b.IsNull()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(c.Size(), 16u);
    EXPECT_EQ(c.Lock()[0], 42);
    CGlobalMemory& same = c;
    c = std::move(same); // moving onto itself keeps the block
    EXPECT_EQ(c.Size(), 16u);

    c.Free();
    EXPECT_TRUE(c.IsNull());
    c.Free(); // freeing twice is harmless
}
