// The integer buffer and the free functions on int arrays.
#include "acquisition/image/IntBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(IntBuffer, RowsColumnsLinesAndFill)
{
    CIntBuffer empty;
    EXPECT_FALSE(empty.HasBlock());
    EXPECT_FALSE(empty.Lock());

    CIntBuffer buffer(4, 3);
    ASSERT_TRUE(buffer.HasBlock());
    ASSERT_TRUE(buffer.Lock());
    std::vector<int32_t> row(4, -1);
    buffer.GetRow(0, 2, 4, row.data());
    EXPECT_EQ(row, (std::vector<int32_t>{0, 0, 0, 0}));   // zero-filled
    const int32_t in[3] = {7, 8, 9};
    // The arguments are column, row and count. With a cell at x + y * 4, the row run fills indices
    // 5 to 7 and the column run indices 0, 4 and 8.
    buffer.PutRow(1, 1, 3, in);
    buffer.PutColumn(0, 0, 3, in);
    EXPECT_EQ(buffer.GetData()[1 + 1 * 4], 7);
    EXPECT_EQ(buffer.GetData()[0 + 2 * 4], 9);
    int32_t column[3];
    buffer.GetColumn(3, 0, 3, column);
    EXPECT_EQ(column[1], 9);
    // A run beyond the buffer is not touched.
    int32_t guard[5] = {5, 5, 5, 5, 5};
    // Column 1 plus five cells passes the width of 4. The run is dropped, not clipped: guard[0]
    // stays 5 although the cell holds 7.
    buffer.GetRow(1, 1, 5, guard);
    EXPECT_EQ(guard[0], 5);
    buffer.PutRow(2, 0, 5, guard);
    EXPECT_EQ(buffer.GetData()[2], 0);

    buffer.Fill(7);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(buffer.GetData()[i], 7);
    buffer.Unlock();
    EXPECT_FALSE(buffer.IsLocked());

    ASSERT_TRUE(buffer.Create(4, 4));
    ASSERT_TRUE(buffer.Lock());
    // The step down adds a cell, so the line covers (0,0), (1,0), (1,1) and (2,1).
    buffer.DrawLine(0, 0, 2, 1, 1);
    buffer.DrawLine(3, 3, 3, 3, 2);
    const std::vector<int32_t> expected{1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    EXPECT_EQ(std::vector<int32_t>(buffer.GetData(), buffer.GetData() + 16), expected);
}

TEST(IntArrays, MedianOfThreeAndResampling)
{
    std::vector<int32_t> v{5, 1, 9, 2};
    // An end takes the smaller of itself and its neighbour, min(5, 1) = 1; inside, the median uses
    // the original neighbours, so 5, 1, 9 gives 5.
    MedianFilter3(4, v.data());
    EXPECT_EQ(v, (std::vector<int32_t>{1, 5, 2, 2}));
    std::vector<int32_t> two{5, 1};
    MedianFilter3(2, two.data());
    EXPECT_EQ(two, (std::vector<int32_t>{5, 1}));
    std::vector<int32_t> negative{-1, 3, 4};   // compared as unsigned: -1 is the largest
    MedianFilter3(3, negative.data());
    EXPECT_EQ(negative, (std::vector<int32_t>{3, 4, 3}));

    std::vector<int32_t> grow{0, 10, 20, 0, 0};
    // Resampling works in place, so the vector already has the larger size; new index 1 lies at 1
    // * 2 / 4 = 0.5 and gives 5.
    ResampleArray(3, 5, grow.data());
    EXPECT_EQ(grow, (std::vector<int32_t>{0, 5, 10, 15, 20}));
    std::vector<int32_t> shrink{0, 5, 10, 15, 20};
    ResampleArray(5, 3, shrink.data());
    EXPECT_EQ(std::vector<int32_t>(shrink.begin(), shrink.begin() + 3), (std::vector<int32_t>{0, 10, 20}));
    std::vector<int32_t> same{1, 2};
    ResampleArray(2, 2, same.data());
    ResampleArray(1, 5, same.data());
    EXPECT_EQ(same, (std::vector<int32_t>{1, 2}));
}

} // namespace
