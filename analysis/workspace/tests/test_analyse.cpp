// The analysis container and the molecular-weight analysis's two stored forms.
#include "analysis/workspace/Analyse.h"
#include "analysis/tools/AnalysisTexts.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

using namespace lanix;

namespace {

QByteArray Stored(const std::function<void(CArchive&)>& write)
{
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    write(ar);
    ar.Close();
    return mem.Data();
}

QByteArray Le32(int32_t v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char(uint32_t(v) >> (8 * i));
    return b;
}

// Writes through a named file and reads it back into a fresh container.
bool RoundTrip(const QString& path, CAnalyse& out, CAnalyse& in)
{
    {
        CFile f;
        if (!f.Open(path, CFile::modeCreate | CFile::modeWrite))
            return false;
        CArchive ar(&f, CArchive::store);
        out.Serialize(ar);
        ar.Close();
    }
    CFile f;
    if (!f.Open(path, CFile::modeRead))
        return false;
    CArchive ar(&f, CArchive::load);
    in.Serialize(ar);
    return true;
}

void Lanes(CMwAnalyse& a, int w = 640, int h = 480)
{
    a.SetImage(nullptr, w, h);
    a.frame.SetBounds(w, h);
    a.frame.SetRect({20, 30, 420, 400});
    a.frame.laneCount = 4;
    a.frame.BuildLanes(a, true, false);
    a.lanes[1]->name = "Ladder";
    a.lanes[1]->bandPositions = {50, 90};
    a.lanes[2]->selectedBands = {1};
    a.marker.values = {300, 200};
    a.group = 2;
    a.step = 3;
}

} // namespace

TEST(Analyse, BodyOfTypesWithoutAnalysis)
{
    for (int16_t t : {int16_t(0), int16_t(1)}) {
        CAnalyse a;
        a.type = t;
        a.mw->group = 9;
        const QByteArray body = Stored([&](CArchive& ar) { a.Serialize(ar); });
        EXPECT_EQ(body, Le32(1) + QByteArray(1, char(t)) + QByteArray(1, 0));
        CAnalyse b;
        CMemFile mem(body);
        CArchive ar(&mem, CArchive::load);
        b.Serialize(ar);
        EXPECT_EQ(b.type, t);
        EXPECT_EQ(b.lastBodyResult, 1);
        EXPECT_EQ(b.mw->group, 0);
    }
}

TEST(Analyse, ParameterFileNames)
{
    struct Case
    {
        const char* name;
        bool parameters;
    } cases[] = {{"gel.Par", true}, {"gel.par", true}, {"gel.PAR", true}, {"gel.Par.ANA", false},
                 {"gel.ANA", false}, {"my.parts.ANA", false}, {"dir.par/gel", false}, {"par", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CAnalyse::IsParameterFile(c.name), c.parameters) << c.name;

    QTemporaryDir dir;
    CAnalyse out;
    out.type = CAnalyse::MolecularWeight;
    Lanes(*out.mw);
    out.mw->imageFileName = "Gel.TIF";

    // Full form: bands and group travel; selected bands do not.
    CAnalyse full;
    full.mw->SetImage(nullptr, 640, 480);
    ASSERT_TRUE(RoundTrip(dir.filePath("gel.ANA"), out, full));
    EXPECT_EQ(full.type, CAnalyse::MolecularWeight);
    ASSERT_EQ(full.mw->lanes.size(), 4u);
    EXPECT_EQ(full.mw->lanes[1]->bandPositions, (std::vector<uint16_t>{50, 90}));
    EXPECT_TRUE(full.mw->lanes[2]->selectedBands.empty());
    EXPECT_EQ(full.mw->group, 2);
    EXPECT_EQ(full.mw->marker.values, (std::vector<double>{300, 200}));
    EXPECT_EQ(full.lastBodyResult, 1);

    // Parameter form: no bands, selected bands and the image name travel.
    CAnalyse par;
    par.mw->SetImage(nullptr, 640, 480);
    ASSERT_TRUE(RoundTrip(dir.filePath("gel.Par"), out, par));
    EXPECT_EQ(par.lastBodyResult, 1);
    ASSERT_EQ(par.mw->lanes.size(), 4u);
    EXPECT_TRUE(par.mw->lanes[1]->bandPositions.empty());
    EXPECT_EQ(par.mw->lanes[1]->name, "Ladder");
    EXPECT_EQ(par.mw->lanes[2]->selectedBands, (std::vector<uint16_t>{1}));
    EXPECT_EQ(par.mw->templateImageName, "gel.tif");
    EXPECT_EQ(par.mw->templateGroup, 2);
    EXPECT_EQ(par.mw->templateStep, 3);
    EXPECT_EQ(par.mw->parametersRead, 1);

    // Made on a larger image: the default frame with five lanes, result 0.
    CAnalyse small;
    small.mw->SetImage(nullptr, 300, 300);
    ASSERT_TRUE(RoundTrip(dir.filePath("big.Par"), out, small));
    EXPECT_EQ(small.lastBodyResult, 0);
    EXPECT_EQ(small.mw->lanes.size(), 5u);
    EXPECT_EQ(small.mw->frame.laneCount, 5);

    // A frame without bounds (0 x 0, so nothing clamps it) whose left or top
    // edge lies before the image: its width or height would not fit an int.
    const QByteArray form = Stored([&](CArchive& ar) { out.mw->SerializeParameters(ar); });
    for (int edge : {12, 16}) {
        QByteArray hostile = form;
        hostile.replace(4, 8, Le32(0) + Le32(0));   // the frame's bounds
        hostile.replace(edge, 4, Le32(INT32_MIN));
        CMwAnalyse outside;
        outside.SetImage(nullptr, 640, 480);
        CMemFile mem(hostile);
        CArchive ar(&mem, CArchive::load);
        EXPECT_EQ(outside.SerializeParameters(ar), 0) << edge;
        EXPECT_EQ(outside.frame.laneCount, 5) << edge;
        EXPECT_GE(outside.frame.rect.left, 0) << edge;
        EXPECT_GE(outside.frame.rect.top, 0) << edge;
    }
}

TEST(Analyse, FullFormOrderAndRepairs)
{
    CMwAnalyse a;
    Lanes(a);
    a.smiling.originLine = {{30, 40}, {900, 40}}; // outside the frame: dropped on reading
    a.migration.markerLanes = {1, 7};             // beyond the lanes: emptied on reading
    a.lanes[3]->firstBorder.back().y = 450;       // reaches below the frame
    a.lanes[3]->secondBorder.back().y = 450;
    const QByteArray body = Stored([&](CArchive& ar) { a.Serialize(ar); });
    // Head: version 2, group, step, molecular weights on, then the 53-byte frame.
    EXPECT_EQ(body.left(10), Le32(2) + QByteArray("\x02\x03", 2) + Le32(0));
    EXPECT_EQ(body.mid(10, 53), Stored([&](CArchive& ar) { a.frame.Serialize(ar); }));
    EXPECT_EQ(body.mid(63, 4), Le32(4));
    // Tail: the three light-background ints.
    EXPECT_EQ(body.right(12), Le32(0) + Le32(0) + Le32(1));
    // Every block in its place.
    QByteArray expected = body.left(67);
    for (auto& lane : a.lanes)
        expected += Stored([&](CArchive& ar) { lane->SerializeLane(ar, false); });
    expected += Stored([&](CArchive& ar) {
        a.zoom.Serialize(ar);
        a.detection.Serialize(ar);
        a.marker.Serialize(ar);
        a.rf.Serialize(ar);
        a.smiling.Serialize(ar);
        a.migration.Serialize(ar);
        a.results.Serialize(ar);
        a.firstMatching.Serialize(ar);
        a.secondMatching.Serialize(ar);
        a.background.SerializeData(ar, false);
        a.separation.Serialize(ar);
        a.reference.Serialize(ar);
        a.calibration.Serialize(ar);
    });
    expected += body.right(12);
    EXPECT_EQ(body.toHex(), expected.toHex());

    CMwAnalyse b;
    b.SetImage(nullptr, 640, 480);
    CMemFile mem(body);
    CArchive ar(&mem, CArchive::load);
    b.Serialize(ar);
    EXPECT_EQ(b.frame.rect.bottom, 450);
    EXPECT_TRUE(b.smiling.originLine.empty());
    EXPECT_TRUE(b.migration.markerLanes.empty());

    // A hostile lane count is refused.
    QByteArray hostile = body;
    hostile.replace(63, 4, Le32(0x7FFFFFFF));
    CMwAnalyse c;
    CMemFile bad(hostile);
    CArchive in(&bad, CArchive::load);
    EXPECT_THROW(c.Serialize(in), CArchiveException);
}

// The lane frame read (its rectangle, with the lanes that extend it) must lie
// in the image, and without a known image its length along the lanes must
// not pass what 16-bit band positions cover: a frame from the file alone
// (1,702,232,064 pixels long) made the matching scan every pixel of it.
TEST(Analyse, FullFormFrameBoundedByTheImage)
{
    CMwAnalyse a;
    Lanes(a);
    a.lanes[3]->firstBorder.back().y = 450;
    a.lanes[3]->secondBorder.back().y = 450;
    const QByteArray body = Stored([&](CArchive& ar) { a.Serialize(ar); });
    a.lanes[3]->firstBorder.back().y = 500;   // below the image
    a.lanes[3]->secondBorder.back().y = 500;
    const QByteArray laneBelow = Stored([&](CArchive& ar) { a.Serialize(ar); });
    // The frame's bounds and bottom (after version, group, step, weights on).
    auto frame = [&](int32_t boundsHeight, int32_t bottom) {
        QByteArray b = body;
        b.replace(14, 4, Le32(boundsHeight));
        b.replace(30, 4, Le32(bottom));
        return b;
    };
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int imageHeight;   // 0: no image size known
        bool read;
    };
    const Case cases[] = {
        {"as stored", body, 480, true},
        {"as stored, no image", body, 0, true},
        {"frame below the image", frame(100000, 1000), 480, false},
        {"lane below the image", laneBelow, 480, false},
        {"lane below the image, no image", laneBelow, 0, true},
        {"frame of 65535, no image", frame(100000, 30 + 65535), 0, true},
        {"frame of 65536, no image", frame(100000, 30 + 65536), 0, false},
        {"frame of 1,702,232,064, no image", frame(0x7FFFFFFF, 1702232064), 0, false},
    };
    for (const Case& c : cases) {
        CMwAnalyse b;
        b.SetImage(nullptr, c.imageHeight ? 640 : 0, c.imageHeight);
        CMemFile mem(c.bytes);
        CArchive ar(&mem, CArchive::load);
        if (c.read)
            EXPECT_NO_THROW(b.Serialize(ar)) << c.name;
        else
            EXPECT_THROW(b.Serialize(ar), CArchiveException) << c.name;
    }
}

TEST(Analyse, DefaultTemplate)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("mw_template.ar");
    {
        CMwAnalyse empty;
        empty.workingFolder = dir.path();
    }
    EXPECT_FALSE(QFile::exists(path)); // no lanes: no template
    {
        CMwAnalyse a;
        Lanes(a);
        a.workingFolder = dir.path();
        a.imageFileName = "first.tif";
        a.detection.paneLanes = {2};
        a.reference.referenceLanes = {3};
    }
    ASSERT_TRUE(QFile::exists(path));

    // The next analysis takes the lanes; on another image the selections go.
    CAnalyse next;
    next.type = CAnalyse::MolecularWeight;
    next.mw->SetImage(nullptr, 640, 480);
    next.mw->workingFolder = dir.path();
    next.mw->imageFileName = "second.tif";
    next.InitAnalysis(false);
    EXPECT_EQ(next.loaded, 1);
    ASSERT_EQ(next.mw->lanes.size(), 4u);
    EXPECT_TRUE(next.mw->detection.paneLanes.empty());
    EXPECT_TRUE(next.mw->reference.referenceLanes.empty());
    EXPECT_TRUE(next.mw->lanes[2]->selectedBands.empty());

    CAnalyse same;
    same.type = CAnalyse::MolecularWeight;
    same.mw->SetImage(nullptr, 640, 480);
    same.mw->workingFolder = dir.path();
    same.mw->imageFileName = "FIRST.tif";
    same.InitAnalysis(false);
    EXPECT_EQ(same.mw->detection.paneLanes, (std::vector<uint16_t>{2}));
    EXPECT_EQ(same.mw->lanes[2]->selectedBands, (std::vector<uint16_t>{1}));
    same.mw->workingFolder.clear();
    next.mw->workingFolder.clear();

    // Without a template: the default frame with five lanes.
    CAnalyse none;
    none.type = CAnalyse::MolecularWeight;
    none.mw->SetImage(nullptr, 640, 480);
    none.mw->workingFolder = dir.filePath("nowhere");
    none.InitAnalysis(false);
    EXPECT_EQ(none.loaded, 0);
    EXPECT_EQ(none.mw->lanes.size(), 5u);
    EXPECT_EQ(none.mw->frame.rect, (MwRect{10, 10, 250, 200}));
    none.mw->workingFolder.clear();
}

TEST(Analyse, BoundingRectAndMatching)
{
    CAnalyse a;
    a.type = CAnalyse::MolecularWeight;
    CMwAnalyse& mw = *a.mw;
    mw.SetImage(nullptr, 300, 200);
    mw.frame.SetBounds(300, 200);
    mw.frame.SetRect({2, 3, 296, 198});   // kept 3 pixels inside the image
    mw.frame.laneCount = 3;
    mw.frame.BuildLanes(mw, true, false);
    mw.group = 1;
    mw.step = 1;
    EXPECT_EQ(a.GetBoundingRect(), (MwRect{3, 3, 297, 197}));
    mw.step = 2;
    EXPECT_EQ(a.GetBoundingRect(), (MwRect{0, 0, 299, 199})); // widened, held inside the image
    a.type = CAnalyse::Enhancement;
    EXPECT_EQ(a.GetBoundingRect(), (MwRect{}));

    a.type = CAnalyse::MolecularWeight;
    mw.lanes[0]->bandPositions = {10, 20};
    mw.lanes[1]->bandPositions = {10, 20};
    mw.rf = {0, 1000, 0.0, 1000.0, 0};
    mw.firstMatching.laneSelection = {1, 1, 0};
    mw.group = 2;
    mw.step = 2;
    a.RecomputeMatching();
    EXPECT_EQ(mw.firstMatching.valid, 2);
    EXPECT_EQ(mw.secondMatching.valid, 0);
    a.SetPickMode(1);
    EXPECT_EQ(mw.pickMode, 1);
}

TEST(Analyse, ParameterFormOrder)
{
    CMwAnalyse a;
    Lanes(a);
    a.imageFileName = "Gel.TIF";
    a.molecularWeightsOn = 1;
    const QByteArray form = Stored([&](CArchive& ar) { EXPECT_EQ(a.SerializeParameters(ar), 1); });
    QByteArray expected = Le32(2) + Stored([&](CArchive& ar) { a.frame.Serialize(ar); }) + Le32(4);
    for (auto& lane : a.lanes)
        expected += Stored([&](CArchive& ar) { lane->SerializeLane(ar, true); });
    expected += QByteArray("\x02\x03", 2) + Le32(1);
    expected += Stored([&](CArchive& ar) {
        a.zoom.Serialize(ar);
        a.detection.Serialize(ar);
        a.marker.Serialize(ar);
        a.rf.Serialize(ar);
        a.smiling.Serialize(ar);
        a.migration.Serialize(ar);
        a.results.Serialize(ar);
        a.firstMatching.Serialize(ar);
        a.secondMatching.Serialize(ar);
        a.background.SerializeData(ar, true);
        a.separation.Serialize(ar);
        a.reference.Serialize(ar);
        a.calibration.Serialize(ar);
    });
    expected += QByteArray("\x07gel.tif", 8);
    EXPECT_EQ(form.toHex(), expected.toHex());

    // A version-1 form has no image name: the analysis keeps the one it had.
    QByteArray v1 = form.left(form.size() - 8);
    v1.replace(0, 4, Le32(1));
    CMwAnalyse b;
    b.SetImage(nullptr, 640, 480);
    b.templateImageName = "kept";
    CMemFile mem(v1);
    CArchive ar(&mem, CArchive::load);
    EXPECT_EQ(b.SerializeParameters(ar), 1);
    EXPECT_EQ(b.templateImageName, "kept");
    EXPECT_EQ(b.lanes.size(), 4u);
    // Cut short: 0, what was read stays.
    CMwAnalyse c;
    c.SetImage(nullptr, 640, 480);
    CMemFile cut(form.left(300));
    CArchive in(&cut, CArchive::load);
    EXPECT_EQ(c.SerializeParameters(in), 0);
}
