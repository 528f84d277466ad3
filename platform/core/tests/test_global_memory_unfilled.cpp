// Blocks without the zero fill: sized as asked, writable, freed once, and
// null above the largest object size.
#include "platform/core/GlobalMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

TEST(GlobalMemoryUnfilled, SizedWritableAndNullWhenTooLarge)
{
    for (size_t n : {size_t(0), size_t(1), size_t(4096), size_t(1000003)}) {
        CGlobalMemory b = CGlobalMemory::AllocUnfilled(n);
        ASSERT_TRUE(b) << n;
        EXPECT_EQ(b.Size(), n);
        CGlobalLock lock(b);
        ASSERT_NE(lock.data(), nullptr);
        std::memset(lock.data(), 0x5A, n);
        if (n) {
            EXPECT_EQ(lock.data()[n - 1], 0x5A);
        }
    }
    CGlobalMemory huge = CGlobalMemory::AllocUnfilled(std::numeric_limits<size_t>::max());
    EXPECT_FALSE(huge);
    EXPECT_EQ(huge.Size(), 0u);
}
