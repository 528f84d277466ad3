// The ".Cld" file of calibration value assignments.
#include "analysis/od_colony/CalibCurveElement.h"

#include "analysis/mw/tests/MwTestSupport.h"

#include "platform/core/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lanix;
using mwtest::Bytes;
using mwtest::Loaded;
using mwtest::Stored;

TEST(CalibAssignment, FileForm)
{
    Bytes b;
    b.i32(1).i32(2).u8(1).i32(1).i32(3).i32(2).u8(1).i32(4).i32(1).i32(7);
    std::vector<CCalibCurveElement> list{{9, 9, 9}};
    Loaded(b.b, [&](CArchive& ar) { SerializeCalibAssignment(ar, list); });
    EXPECT_EQ(list, (std::vector<CCalibCurveElement>{{1, 3, 2}, {4, 1, 7}}));
    EXPECT_EQ(Stored([&](CArchive& ar) { SerializeCalibAssignment(ar, list); }), b.b);
    // The element's version byte is read and ignored.
    QByteArray other = b.b;
    other[8] = 5;
    Loaded(other, [&](CArchive& ar) { SerializeCalibAssignment(ar, list); });
    EXPECT_EQ(list.size(), 2u);
    // A higher file version reads nothing further; an empty list is 8 bytes.
    Loaded(Bytes().i32(2).i32(1).u8(1).i32(1).i32(1).i32(1).b,
           [&](CArchive& ar) { SerializeCalibAssignment(ar, list); });
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(Stored([&](CArchive& ar) { SerializeCalibAssignment(ar, list); }), Bytes().i32(1).i32(0).b);
    // A hostile count and a short file throw.
    for (const QByteArray& bad : {Bytes().i32(1).i32(0x7fffffff).b, b.b.left(b.b.size() - 1)})
        EXPECT_THROW(Loaded(bad, [&](CArchive& ar) { SerializeCalibAssignment(ar, list); }), CArchiveException);
}

TEST(CalibAssignment, Files)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("pairs.Cld");
    const std::vector<CCalibCurveElement> pairs{{1, 2, 3}, {2, 2, 5}};
    ASSERT_TRUE(SaveCalibAssignment(path, pairs));
    std::vector<CCalibCurveElement> read;
    ASSERT_TRUE(LoadCalibAssignment(path, read));
    EXPECT_EQ(read, pairs);
    // A damaged file or a missing one leaves the list as it was.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes().i32(1).i32(3).u8(1).i32(1).b);
    f.close();
    EXPECT_FALSE(LoadCalibAssignment(path, read));
    EXPECT_EQ(read, pairs);
    EXPECT_FALSE(LoadCalibAssignment(dir.filePath("none.Cld"), read));
    EXPECT_EQ(read, pairs);
}
