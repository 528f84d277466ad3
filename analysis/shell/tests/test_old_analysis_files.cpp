// The older analysis files: side files of the molecular-weight and
// optical-density analyses (their header checks, the version gates and the
// lane records) and the colony file, read from small hand-made fixtures; and
// the document's choice of the reader by the exact extension.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLane.h"
#include "analysis/od_colony/ColCntAnalyse.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/LoadOldData.h"
#include "analysis/workspace/Analyse.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/testing/ServiceDoubles.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

using lanix::CLoadOldData;
using lanix::MwPoint;
using OldResult = lanix::CLoadOldData::Result;

namespace {

// Little-endian side-file bytes; Finish puts the size into the header.
struct SideBytes
{
    QByteArray b;
    SideBytes& U8(int v)
    {
        b.append(char(uint8_t(v)));
        return *this;
    }
    SideBytes& U16(int v) { return U8(v & 0xFF).U8(v >> 8 & 0xFF); }
    SideBytes& U32(uint32_t v) { return U16(int(v & 0xFFFF)).U16(int(v >> 16)); }
    SideBytes& F32(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U32(bits);
    }
    SideBytes& Str(const char* s)
    {
        U16(int(std::strlen(s)));
        b.append(s);
        return *this;
    }
    SideBytes& Strs(int n)
    {
        for (int i = 0; i < n; ++i)
            Str("x");
        return *this;
    }
    SideBytes& Zeros(int n)
    {
        b.append(QByteArray(n, '\0'));
        return *this;
    }
    SideBytes& Points(std::initializer_list<MwPoint> points)
    {
        U16(int(points.size()));
        for (const MwPoint& p : points)
            U16(p.x).U16(p.y);
        return *this;
    }
    SideBytes& Words(std::initializer_list<int> values)
    {
        U16(int(values.size()));
        for (int v : values)
            U16(v);
        return *this;
    }
    SideBytes& Bytes(std::initializer_list<int> values)
    {
        U16(int(values.size()));
        for (int v : values)
            U8(v);
        return *this;
    }
    SideBytes& Dwords(std::initializer_list<uint32_t> values)
    {
        U16(int(values.size()));
        for (uint32_t v : values)
            U32(v);
        return *this;
    }
    SideBytes& Floats(std::initializer_list<float> values)
    {
        U16(int(values.size()));
        for (float v : values)
            F32(v);
        return *this;
    }
    QByteArray Finish()
    {
        const auto n = uint32_t(b.size());
        for (int i = 0; i < 4; ++i)
            b[i] = char(n >> 8 * i & 0xFF);
        return b;
    }
};

SideBytes Header(char version, char kind, int width = 64, int height = 32)
{
    SideBytes s;
    s.U32(0).U8(version).U8(kind).U16(width).U16(height);
    return s;
}

// An ".MWS" body up to the lane list, the same for every version.
SideBytes MwsHead(char version, int width = 64, int height = 32)
{
    SideBytes s = Header(version, 'M', width, height);
    s.Strs(4);
    s.U16(3).U8(0).U8(1).U16(12);                 // three lanes side by side along x, width 12
    s.U16(4).U16(2).U16(60).U16(30);              // frame rectangle
    s.Points({{1, 2}, {60, 3}}).Points({{1, 28}}); // smiling lines
    s.U16(80).U16(5).U16(25).U16(4).U8(1).U8(0);  // detection
    s.Words({2, 3});                              // migration marker lanes
    s.U16(1).U8(0).U8(0xFF);                      // marker lane 2, mode -1
    s.Floats({100.0f, 50.5f}).Bytes({3, 7});      // marker values and bands
    s.U16(6).U16(29);                             // Rf lines
    return s;
}

TEST(OldAnalysisFiles, AnEarlyMolecularWeightFileStopsItsLanesAfterTheSecondWordArray)
{
    SideBytes s = MwsHead('2');
    s.U16(2);
    for (int lane = 0; lane < 2; ++lane)
        s.Points({{5, 2}, {5, 30}}).Points({{15, 2}, {15, 30}}).Bytes({10, 20, 30}).Words({7}).Words({8, 9});
    s.U16(1).Str("group").Strs(3);
    lanix::CMwAnalyse mw;
    ASSERT_EQ(CLoadOldData::ReadMwSide(s.Finish(), 64, 32, mw), OldResult::Read);

    EXPECT_EQ(mw.frame.laneCount, 3);
    EXPECT_EQ(mw.frame.horizontal, 0);
    // The stored frame (4, 2, 60, 30) is kept 3 pixels inside the 64 x 32 image.
    EXPECT_EQ(mw.frame.rect, (lanix::MwRect{4, 3, 60, 29}));
    EXPECT_EQ(mw.smiling.originLine, (std::vector<MwPoint>{{1, 2}, {60, 3}}));
    EXPECT_EQ(mw.smiling.endLine.size(), 1u);
    EXPECT_EQ(mw.detection.mwParams.sensitivity, 80);
    EXPECT_EQ(mw.detection.mwParams.filter, 1);
    EXPECT_EQ(mw.migration.markerLanes, (std::vector<uint16_t>{2, 3}));
    EXPECT_EQ(mw.marker.markerLane, 2);
    EXPECT_EQ(mw.marker.assignmentMode, -1);
    EXPECT_EQ(mw.marker.values, (std::vector<double>{100.0, 50.5}));
    EXPECT_EQ(mw.marker.bandOfValue, (std::vector<int32_t>{3, 7}));
    EXPECT_EQ(mw.rf.originLine, 6);
    EXPECT_EQ(mw.rf.frontLine, 29);
    ASSERT_EQ(mw.lanes.size(), 2u);
    const lanix::CMwLaneParam& lane = *mw.lanes[1];
    EXPECT_EQ(lane.secondBorder.front(), (MwPoint{15, 2}));
    EXPECT_EQ(lane.profile, (std::vector<uint32_t>{10, 20, 30}));
    EXPECT_EQ(lane.savedBandPositions, (std::vector<uint16_t>{8, 9}));
    EXPECT_TRUE(lane.spotLimits.empty());
    // Nothing of the blocks above version '2' was taken.
    EXPECT_EQ(mw.background.method, lanix::COdNoiseParam().method);
}

TEST(OldAnalysisFiles, TheLatestMolecularWeightFileFillsEveryGatedBlock)
{
    SideBytes s = MwsHead('b');
    s.U16(1);
    s.Points({{5, 2}}).Points({{15, 2}}).Dwords({1000, 70000}).Words({7}).Words({8});
    s.Words({3, 9}).Words({1, 2}).U32(42).Dwords({500}).Dwords({60}).Dwords({12}).Floats({2.5f}).Words({1});
    s.U32(77).F32(1.5f);
    s.U16(0x0103); // background subtraction of the lane in the low byte
    s.U16(0).Strs(3);
    s.U8(2).U16(25).U8(3).U16(0); // background and volume reference
    s.Strs(3).Strs(8);
    s.U32(5).U32(uint32_t(-400)); // offsets: the second clamped to the image
    s.Str("ng");
    s.U16(2).U8(2).U8(1).Zeros(16).Floats({1.0f, 2.0f}).Zeros(6 * 8 + 2 + 2 * 8).Dwords({1}).Str("");
    lanix::CMwAnalyse mw;
    ASSERT_EQ(CLoadOldData::ReadMwSide(s.Finish(), 64, 32, mw), OldResult::Read);

    const lanix::CMwLaneParam& lane = *mw.lanes.at(0);
    EXPECT_EQ(lane.profile, (std::vector<uint32_t>{1000, 70000}));
    EXPECT_EQ(lane.spotFlags, (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(lane.backgroundLevel, 42);
    EXPECT_EQ(lane.referenceVolume, 77);
    EXPECT_DOUBLE_EQ(lane.referenceQuantity, 1.5);
    EXPECT_EQ(lane.backgroundSubtraction, 3);
    EXPECT_EQ(mw.background.method, 2);
    EXPECT_EQ(mw.background.rollingBall.ballSize, 25);
    EXPECT_EQ(mw.reference.mode, 3);
    EXPECT_EQ(mw.reference.referenceLane, 1);
    EXPECT_EQ(mw.frame.slantX, 5);
    EXPECT_EQ(mw.frame.slantY, -32);
    EXPECT_EQ(mw.reference.units[0], QStringLiteral("ng"));
    EXPECT_EQ(mw.calibration.referenceLane, 3);
    EXPECT_EQ(mw.calibration.curveType, 2);
    EXPECT_EQ(mw.calibration.knownValues.values, (std::vector<double>{1.0, 2.0}));
}

TEST(OldAnalysisFiles, HeaderChecksRefuseAndShortRecordsAreDamaged)
{
    const QByteArray good = [] {
        SideBytes s = MwsHead('2');
        s.U16(0).U16(0).Strs(3);
        return s.Finish();
    }();
    QByteArray longer = good;
    longer.append(QByteArray(8, 'z')); // bytes past the declared size are not read
    auto withSize = [](QByteArray b, uint32_t n) {
        for (int i = 0; i < 4; ++i)
            b[i] = char(n >> 8 * i & 0xFF);
        return b;
    };
    const QByteArray declaredTooLong = withSize(good, uint32_t(good.size() + 1));
    QByteArray wrongKind = good;
    wrongKind[5] = 'D';
    QByteArray versionTooHigh = good;
    versionTooHigh[4] = 'c';
    const QByteArray cut = withSize(good.left(40), 40);
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int width;
        OldResult expected;
    } cases[] = {
        {"good", good, 64, OldResult::Read},
        {"bytes after the declared size", longer, 64, OldResult::Read},
        {"image one pixel narrower", good, 63, OldResult::Refused},
        {"declared size past the end", declaredTooLong, 64, OldResult::Refused},
        {"optical-density letter", wrongKind, 64, OldResult::Refused},
        {"version above 'b'", versionTooHigh, 64, OldResult::Refused},
        {"shorter than a header", good.left(7), 64, OldResult::Refused},
        {"records cut short", cut, 64, OldResult::Damaged},
    };
    for (const Case& c : cases) {
        lanix::CMwAnalyse mw;
        EXPECT_EQ(CLoadOldData::ReadMwSide(c.bytes, c.width, 32, mw), c.expected) << c.name;
    }
}

// An ".ODS" of version 'd' with the given lane records.
QByteArray OdsFile(const std::function<void(SideBytes&)>& lanes)
{
    SideBytes s = Header('d', 'D');
    s.Strs(4).U16(0);
    s.U8(2).U16(30).U8(1).U16(1).U16(0).U8(3).U8(0).Zeros(16);
    s.Floats({5.0f}).Zeros(6 * 8 + 2 + 2 * 8).Dwords({}).Str("").Zeros(4).Dwords({});
    s.Bytes({4, 5}).Zeros(5);
    lanes(s);
    s.U16(0).Strs(3).Strs(3).Strs(8).U8(0).Str("ug");
    return s.Finish();
}

void OdLaneRest(SideBytes& s, std::initializer_list<int> limits)
{
    s.U32(0).Dwords({}).Words(limits).Words({}).U32(9);
    s.Dwords({}).Dwords({}).Dwords({}).Floats({}).Words({}).U32(0).F32(0.0f);
    s.Dwords({3, 4}).Words({11}).Dwords({});
    s.U16(0);
}

TEST(OldAnalysisFiles, OpticalDensityLanesFromRectanglesAndOutlines)
{
    const QByteArray bytes = OdsFile([](SideBytes& s) {
        s.U16(2);
        s.U8(1).U8(0).U16(10).U16(20).U16(50).U16(200).Points({{1, 1}});
        OdLaneRest(s, {5, 20, 40, 60});
        s.U8(2).U8(0).Zeros(8).Points({{0, 0}, {10, 0}, {20, 5}, {20, 65001}, {0, 30}});
        OdLaneRest(s, {});
    });
    lanix::COdAnalyse od;
    ASSERT_EQ(CLoadOldData::ReadOdSide(bytes, 64, 32, od), OldResult::Read);
    ASSERT_EQ(od.lanes.size(), 2u);
    const lanix::CMwLaneParam& box = *od.lanes[0];
    EXPECT_EQ(box.firstBorder, (std::vector<MwPoint>{{10, 20}, {50, 20}}));
    EXPECT_EQ(box.secondBorder, (std::vector<MwPoint>{{10, 200}, {50, 200}}));
    EXPECT_EQ(box.spotLimits, (std::vector<uint16_t>{5, 20, 22, 40, 42, 60}));
    EXPECT_EQ(box.backgroundLevel, 9);
    EXPECT_EQ(box.profile, (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(box.bandPositions, (std::vector<uint16_t>{11}));
    const lanix::CMwLaneParam& free = *od.lanes[1];
    // Five points get a sixth one right and below the fifth, then split 3 and 3;
    // a coordinate of 65000 or more reads as 0.
    EXPECT_EQ(free.firstBorder, (std::vector<MwPoint>{{0, 0}, {10, 0}, {20, 5}}));
    EXPECT_EQ(free.secondBorder, (std::vector<MwPoint>{{1, 31}, {0, 30}, {20, 0}}));
    EXPECT_TRUE(od.rects.freeFormPoints.empty());
    EXPECT_EQ(od.background.rollingBall.ballSize, 30);
    EXPECT_EQ(od.reference.referenceLane, 2);
    EXPECT_EQ(od.calibration.knownValues.values, (std::vector<double>{5.0}));
    EXPECT_EQ(od.marker.bandOfValue, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(od.reference.units[0], QStringLiteral("ug"));
}

// A ".CCI" of version 1: the colony settings, the strings of the older
// program, the filter limits with the maxima left 0, and the image.
QByteArray ColonyFile(const char* imageName, bool cut)
{
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        ar << int32_t(1) << int32_t(1) << int32_t(2) << int32_t(0) << uint8_t(1) << int32_t(0) << int32_t(0)
           << int32_t(0);
        ar << QString::fromLatin1(imageName) << QString() << QString();
        const char eight[8] = {};
        ar.Write(eight, 8);
        ar << int32_t(0);
        for (int i = 0; i < 13; ++i)
            ar << QStringLiteral("t");
        ar.WriteStringArray({QStringLiteral("a"), QStringLiteral("b")});
        ar << QString() << QString();
        const char sixteen[16] = {};
        ar.Write(sixteen, 16);
        ar << int32_t(0);
        std::vector<MwPoint> none;
        lanix::SerializeCountPointArray(ar, none);
        ar << int32_t(0) << int32_t(0);
        ar << uint8_t(1) << uint8_t(0) << uint8_t(1) << uint8_t(0);
        lanix::ColonySummary limits;
        limits.minArea = 4;
        limits.maxArea = limits.maxVolume = limits.maxPerimeter = 0;
        limits.maxCompacity = limits.maxEccentricity = 0.0;
        limits.SerializeWithVersion(ar, 1);
        lanix::CKDColonyRectTracker area;
        area.SetBounds(64, 32);
        area.SerializeOld(ar);
        ar << int32_t(90) << int32_t(110) << int32_t(140) << int32_t(170);
        lanix::CListColonie green{lanix::CColCntAnalyse::GreenClass};
        green.SerializeWithVersion(ar, 1);
        green.SerializeWithVersion(ar, 1);
        lanix::CListExclude exclusions;
        exclusions.Serialize(ar);
        green.SerializeWithVersion(ar, 1);
        CDib image;
        image.CreateGreyWedge(64, 32, 8, false, true, true);
        image.Serialize(ar, false);
        ar.Close();
    }
    QByteArray bytes = mem.Data();
    return cut ? bytes.left(bytes.size() - 100) : bytes;
}

TEST(OldAnalysisFiles, AColonyFileFillsTheAnalysisAndTheImage)
{
    lanix::CColCntAnalyse colonies;
    CDib image;
    CMemFile mem(ColonyFile("plate.KDI", false));
    CArchive ar(&mem, CArchive::load);
    lanix::CLoadOldData::ReadColonyArchive(ar, colonies, image);
    EXPECT_EQ(colonies.selectionMode, 2);
    EXPECT_EQ(colonies.useGreenLow, 1);
    EXPECT_EQ(colonies.useRedLow, 1);
    EXPECT_EQ(colonies.filterLimits.minArea, 4u);
    EXPECT_EQ(colonies.filterLimits.maxArea, 999999999u);
    EXPECT_EQ(colonies.filterLimits.maxPerimeter, 999999999u);
    EXPECT_EQ(colonies.filterLimits.maxCompacity, 1.0);
    EXPECT_EQ(colonies.redHigh, 170);
    ASSERT_NE(image.GetImage(), nullptr);
    EXPECT_EQ(image.GetWidth(), 64);
    EXPECT_TRUE(image.GetImage()->Is12Bit());
}

class OldAnalysisDocTest : public ::testing::Test
{
protected:
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString Gel(const QString& name)
    {
        CDib dib;
        dib.CreateGreyWedge(64, 32, 12, false, true, true);
        QString path = m_dir.path() + "/" + name;
        EXPECT_EQ(dib.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
        return path;
    }
    QTemporaryDir m_dir;
    oz::test::CServiceDoubles doubles;
};

TEST_F(OldAnalysisDocTest, TheReaderGoesByTheExactExtension)
{
    SideBytes s = MwsHead('2');
    s.U16(0).U16(0).Strs(3);
    const QByteArray side = s.Finish();
    Write("gel.MWS", side);
    Write("lower.MWS", side);
    const QString upper = Gel("gel.MWI");
    const QString lower = Gel("lower.mwi");

    lanix::CImageDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(upper));
    EXPECT_EQ(doc.GetAnalyse()->type, lanix::CAnalyse::MolecularWeight);
    EXPECT_EQ(doc.GetAnalyse()->mw->marker.markerLane, 2);
    EXPECT_EQ(doc.m_bOldAnalysisFile, 1);

    lanix::CImageDoc plain;
    ASSERT_TRUE(plain.OnOpenDocument(lower));
    EXPECT_EQ(plain.m_bOldAnalysisFile, 0);
    EXPECT_NE(plain.GetAnalyse()->mw->marker.markerLane, 2);
}

TEST_F(OldAnalysisDocTest, DamagedFilesAreReportedAndLeaveTheAnalysisAsItWas)
{
    SideBytes s = MwsHead('2');
    s.U16(5); // five lanes announced, none there
    Write("gel.MWS", s.Finish());
    const QString mwi = Gel("gel.MWI");
    lanix::CImageDoc doc;
    lanix::CMwAnalyse* before = doc.GetAnalyse()->mw.get();
    EXPECT_FALSE(doc.OnOpenDocument(mwi));
    EXPECT_EQ(doc.GetAnalyse()->mw.get(), before);
    EXPECT_EQ(doubles.boxes->Count(281), 1);

    // A side file of another image size is refused without a message.
    Write("small.MWS", MwsHead('2', 63).U16(0).U16(0).Strs(3).Finish());
    lanix::CImageDoc other;
    EXPECT_FALSE(other.OnOpenDocument(Gel("small.MWI")));
    EXPECT_EQ(doubles.boxes->Count(281), 1);

    const QString cci = Write("plate.CCI", ColonyFile("plate.tif", true));
    lanix::CImageDoc colonies;
    EXPECT_FALSE(colonies.OnOpenDocument(cci));
    EXPECT_EQ(colonies.GetImage(), nullptr);
    EXPECT_EQ(doubles.boxes->Count(281), 2);

    const QString good = Write("good.CCI", ColonyFile("plate.tif", false));
    lanix::CImageDoc read;
    ASSERT_TRUE(read.OnOpenDocument(good));
    EXPECT_EQ(read.GetAnalyse()->type, lanix::CAnalyse::Colonies);
    EXPECT_NE(read.GetSourceImage(), nullptr);
}

} // namespace
