// Operations on buffers that end exactly at the last pixel, so that any read
// or write past the image shows under the address sanitizer; and the exports'
// C linkage.
#include "camera/kernel/CamImage.h"
#include "camera/kernel/ImageEncoders.h"
#include "camera/kernel/ImageExports.h"
#include "camera/kernel/ImageGeometry.h"
#include "camera/kernel/ImageTables.h"
#include "camera/kernel/tests/ImageTestUtil.h"
#include "platform/testing/LibraryExports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using namespace lumakern;
using lktest::Frame;
namespace fs = std::filesystem;

namespace {

// Fills a frame with a repeatable pattern, so that the operations below work on varied samples and
// a failure can be reproduced. It starts at byte 48, behind the record, because overwriting the
// header would destroy the size and depth the operations go by, and it runs to the end of the
// buffer, including any room behind the pixels.
void Noise(Frame& f, unsigned seed)
{
    for (size_t i = 48; i < f.buffer.size(); ++i)
        f.buffer[i] = uint8_t((i * 2654435761u + seed) >> 13);
}

} // namespace

TEST(ImageBounds, DemosaicStaysInsideItsBuffers)
{
    for (int bits : {8, 16})
        for (int width : {3, 7, 64})
            for (int height : {1, 2, 3, 4, 9})
                for (int pattern = 0; pattern <= 4; ++pattern) {
                    // The last argument of 0 leaves no spare bytes behind the pixels. The loops
                    // make 150 combinations, among them images of one row or three columns, where
                    // a demosaic has few neighbours or none to read.
                    Frame m(width, height, 1, bits, 48, 0);
                    Noise(m, unsigned(width * height));
                    // Pattern 0 stands for a monochrome mosaic and gives one channel; the patterns
                    // 1 to 4 give three, and only these are run through DemosaicColourTable.
                    Frame out(width, height, pattern ? 3 : 1, bits, 48, 0);
                    EXPECT_TRUE(DemosaicBilinear(m.record, out.record, pattern));
                    if (pattern) {
                        Frame out3(width, height, 3, bits, 48, 0);
                        EXPECT_TRUE(DemosaicColourTable(m.record, out3.record, pattern));
                    }
                }
}

TEST(ImageBounds, GeometryStaysInsideItsBuffers)
{
    for (int bits : {8, 16}) {
        for (int channels : {1, 3}) {
            // One frame goes through all the steps, so each works on what the last one left. The
            // two rotations turn 13 x 11 into 11 x 13 and back, which keeps the crop below inside
            // the image.
            Frame f(13, 11, channels, bits, 48, 0);
            Noise(f, 1);
            FlipImage(f.record, 1);
            RotateImage(f.record, 1);
            RotateImage(f.record, 2);
            DenoiseImage(f.record, 1);
            DenoiseImage(f.record, 2);
            ShiftSamples(f.record, 3);
            ComputeChannelMeans(f.record, 0);
            EXPECT_TRUE(CropImage(f.record, 1, 2, 9, 7));
            // Up and down scaling, with tiny images at both ends.
            for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {40, 3}, {3, 40}, {100, 90}}) {
                Frame dst(w, h, channels, bits, 48, 0);
                ResizeBilinear(f.record, dst.record);
                // A source of one pixel has no neighbour in either direction, so the interpolation
                // has to hold the edge on both axes at once.
                Frame one(1, 1, channels, bits, 48, 0);
                ResizeBilinear(one.record, dst.record);
            }
        }
        // Neither 27 nor 19 divides evenly by 2, 3 or 4 in both directions, so cells are cut at
        // the edges. The pairs with 0 and 5 try factors outside the usual ones.
        for (auto [fx, fy] : {std::pair{2, 2}, {3, 3}, {4, 4}, {1, 2}, {2, 1}, {0, 0}, {5, 3}}) {
            // Three frames, because each operation shrinks its record in place.
            Frame a(27, 19, 1, bits, 48, 0), b(27, 19, 1, bits, 48, 0), c(27, 19, 1, bits, 48, 0);
            Noise(a, 2);
            Noise(b, 3);
            Noise(c, 4);
            BinImage(a.record, fx, fy);
            BinBayerImage(b.record, fx, fy);
            SkipBayerImage(c.record, fx, fy);
            // The binned width is rounded down to a multiple of 4: 27 / 2 = 13 becomes 12.
            EXPECT_EQ(a.record->width % 4, 0);
        }
        Frame g(9, 7, 1, bits, 48, 0);
        Noise(g, 5);
        SwapSampleBytes(g.record, 1);
        // The fields start at rows 2 and 5. Seven output rows take three from the second field,
        // rows 5, 6 and 7, and row 7 is already past the end; the next call starts its second
        // field wholly outside.
        InterleaveFields(g.record, 2, 5);
        InterleaveFields(g.record, 0, 100);
        // Pairs of row and column: the last pixel of the 9 x 7 image, one in the top row, then a
        // row and a column that lie outside it.
        uint16_t bad[] = {6, 8, 0, 1, 200, 3, 3, 100};
        FixHotPixels(g.record, bad, 4);
        float v[5];
        ComputeBayerCellMeans(g.record, v, v + 1, v + 2, v + 3, v + 4);
        Frame flat(9, 7, 1, 8, 48, 0);
        ApplyFlatField(g.record, flat.record); // all-zero flat: every sample counts as 1
        Frame med(9, 7, 1, 16, 48, 0);
        if (bits == 16)
            MedianFilter16(g.record, med.record);
    }
    // A histogram needs its blocks' room behind the pixels: exactly that much.
    Frame h(10, 10, 3, 8, 48, 4 * 258 * 4);
    EXPECT_EQ(ComputeHistogram(h.record), 0);
}

TEST(ImageBounds, ExportsHaveCLinkage)
{
    // The names are read from the built library and compared whole, so a C++ decorated name would
    // not match.
    const std::vector<std::string> names = oz::test::ExportedNames(oz::test::LibraryFile("lumakern"));
    for (const char* name : {"ResizeImage", "CalcAverage", "GetPointIntensity", "GetImageIntensity", "ShiftOperation"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST(ImageBounds, FailedWriteKeepsTheOldFile)
{
    InitImageEncoders();
    auto dir = lktest::TempFolder("keep");
    Frame f(8, 8, 1, 8);
    Noise(f, 6);
    const std::string name = (dir / "a.png").string();
    ASSERT_TRUE(WriteImageFile(name.c_str(), f.record));
    const auto size = fs::file_size(name);
    // Copies the record only, not the pixels, so f itself stays valid while the copy gets a depth
    // that can't be written.
    CamImage broken = *f.record;
    broken.bits = 7;
    EXPECT_FALSE(WriteImageFile(name.c_str(), &broken));
    EXPECT_EQ(fs::file_size(name), size);
    // One entry means that the failed write left no partial or temporary file beside the old one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
    FreeImageEncoders();
}
