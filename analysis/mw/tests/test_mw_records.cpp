// Stored forms of the molecular-weight records against hand-made bytes.
#include "MwTestSupport.h"

#include "analysis/mw/MwAnalyse.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

using namespace lanix;
using mwtest::Bytes;
using mwtest::Loaded;
using mwtest::Stored;

TEST(MwLaneForms, FullFormVersion3KeepsLabelDefaults)
{
    // version 3, two borders of one point, empty lists, names: no label fields.
    Bytes b;
    b.i32(3).i32(1).i32(5).i32(6).i32(1).i32(7).i32(8); // borders
    b.i32(2).i32(10).i32(20);                          // profile
    b.i32(1).b.append("\x2A\x00", 2);                  // band positions: 42
    b.i32(0).i32(0).i32(0).i32(0).i32(0);              // saved, limits, values, spot limits, flags
    b.i32(17);                                         // background level
    b.i32(0).i32(0).i32(0).i32(0).i32(0);              // volumes, maxima, counts, quantities, reference spots
    b.i32(99).f64(2.5).u8(1).str("L1");
    CMwLaneParam lane;
    lane.labelOrientation = 3;
    lane.labelFont = 7;
    // A lane read from an old file keeps what a new lane has.
    CMwLaneParam fresh;
    Loaded(b.b, [&](CArchive& ar) { fresh.SerializeLane(ar, false); });
    EXPECT_EQ(fresh.firstBorder, (std::vector<MwPoint>{{5, 6}}));
    EXPECT_EQ(fresh.profile, (std::vector<uint32_t>{10, 20}));
    EXPECT_EQ(fresh.bandPositions, (std::vector<uint16_t>{42}));
    EXPECT_EQ(fresh.backgroundLevel, 17);
    EXPECT_EQ(fresh.referenceVolume, 99);
    EXPECT_EQ(fresh.referenceQuantity, 2.5);
    EXPECT_EQ(fresh.name, "L1");
    EXPECT_EQ(fresh.labelOrientation, 1);
    EXPECT_EQ(fresh.labelFont, 2);

    // Written now: version 5 with the label fields at the end.
    const QByteArray out = Stored([&](CArchive& ar) { fresh.SerializeLane(ar, false); });
    QByteArray expected = b.b;
    expected.replace(0, 4, QByteArray("\x05\x00\x00\x00", 4));
    expected += Bytes().i32(1).u8(2).b;
    EXPECT_EQ(out.toHex(), expected.toHex());
}

TEST(MwLaneForms, ParameterFormByVersion)
{
    Bytes v1;
    v1.i32(1).i32(0).i32(0).i32(9).i32(0).f64(0.5).u8(0).str("");
    CMwLaneParam lane;
    lane.referenceSpots = {3};
    lane.selectedBands = {1};
    Loaded(v1.b, [&](CArchive& ar) { lane.SerializeLane(ar, true); });
    EXPECT_EQ(lane.backgroundLevel, 9);
    EXPECT_EQ(lane.referenceSpots, (std::vector<uint16_t>{3})); // not in a version-1 form
    EXPECT_EQ(lane.selectedBands, (std::vector<uint16_t>{1}));

    CMwLaneParam w;
    w.selectedBands = {4, 5};
    w.labelFont = 3;
    Bytes v5;
    v5.i32(5).i32(0).i32(0).i32(0).i32(0).f64(0).u8(0).str("").i32(0).i32(1).u8(3).i32(2);
    v5.b.append("\x04\x00\x05\x00", 4);
    EXPECT_EQ(Stored([&](CArchive& ar) { w.SerializeLane(ar, true); }).toHex(), v5.b.toHex());
}

TEST(MwRectTracker, FiftyThreeBytes)
{
    Bytes b;
    b.i32(640).i32(480).i32(10).i32(20).i32(300).i32(400).i16(-3).i16(4).f64(1.5).f64(2.0).i32(6).i32(2).u8(1);
    ASSERT_EQ(b.b.size(), 53);
    CKDMwRectTracker t;
    t.freeForm = 1;
    Loaded(b.b, [&](CArchive& ar) { t.Serialize(ar); });
    EXPECT_EQ(t.rect, (MwRect{10, 20, 300, 400}));
    EXPECT_EQ(t.laneCount, 6);
    EXPECT_EQ(t.horizontal, 1);
    EXPECT_EQ(t.slantX, -3);
    EXPECT_EQ(Stored([&](CArchive& ar) { t.Serialize(ar); }), b.b);
    // A new tracker that reads a stored frame works in frame mode.
    CKDMwRectTracker fresh;
    Loaded(b.b, [&](CArchive& ar) { fresh.Serialize(ar); });
    EXPECT_EQ(fresh.freeForm, 0);
}

// The lane frame keeps the family's margin (3 pixels inside the image, with
// its slant) and minimum size (12 pixels) whichever way its rectangle comes:
// set, read from a file, or taken by the family when the frame is dragged.
TEST(MwRectTracker, TheFrameKeepsItsMarginAndMinimumSizeWhenSetReadOrDragged)
{
    CKDMwRectTracker bounds;
    bounds.SetBounds(10, 500);
    EXPECT_EQ(bounds.boundsWidth, 18);
    EXPECT_EQ(bounds.boundsHeight, 500);

    struct Case
    {
        const char* what;
        MwRect in;
        int16_t slantX;
        MwRect out;
    } cases[] = {
        {"inside the margin", {0, 0, 5, 5}, 0, {3, 3, 15, 15}},
        {"past the far edges", {90, 90, 99, 99}, 0, {90, 90, 97, 97}},
        {"given back to front", {60, 70, 20, 10}, 0, {20, 10, 60, 70}},
        {"slanted past the right edge", {40, 10, 95, 50}, 10, {40, 10, 87, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CKDMwRectTracker t;
        t.SetBounds(100, 100);
        t.slantX = c.slantX;
        t.SetRect(c.in);
        EXPECT_EQ(t.rect, c.out);
        // A stored frame with the rectangle as given reads back kept inside.
        Bytes b;
        b.i32(100).i32(100).i32(c.in.left).i32(c.in.top).i32(c.in.right).i32(c.in.bottom).i16(c.slantX).i16(0);
        b.f64(1.0).f64(1.0).i32(2).i32(2).u8(0);
        CKDMwRectTracker read;
        Loaded(b.b, [&](CArchive& ar) { read.Serialize(ar); });
        EXPECT_EQ(read.rect, c.out);
    }

    // A frame laid by hand outside the margin is taken inside it by the
    // first drag of the family (nothing moves: press and release in place).
    CKDMwRectTracker dragged;
    dragged.SetBounds(100, 100);
    dragged.rect = MwRect{0, 0, 60, 60};
    dragged.OnMouseDown(nullptr, 30, 30);
    dragged.OnMouseUp(nullptr, 30, 30);
    EXPECT_EQ(dragged.rect, (MwRect{3, 3, 63, 63}));
}

TEST(MwBlocks, DetectionStoredFormByVersion)
{
    Bytes v1;
    v1.i32(1).i32(90).i32(5).i32(31).i32(4).i32(1);       // version, mwParams
    v1.i32(1).i32(2).i16(1).i16(3);                        // edit cursor
    v1.i32(1).i32(7).i32(8).i32(9).i32(10);                // cursor shown, two points
    v1.i32(1).i32(2).i32(3).i32(4).i32(5).i32(6);          // lanes rect, pane origin
    v1.i32(0).i32(0).i32(50).i32(60).i32(0).i32(255).i32(1).i16(14);
    CMwDetectParam d;
    d.odParams.sensitivity = 77;
    d.paneLanes = {2};
    Loaded(v1.b, [&](CArchive& ar) { d.Serialize(ar); });
    EXPECT_EQ(d.mwParams.sensitivity, 90);
    EXPECT_EQ(d.editCursor.lane, 2);
    EXPECT_EQ(d.editCursor.cursorSize, 3);
    EXPECT_EQ(d.labelFontHeight, 14);
    EXPECT_EQ(d.odParams.sensitivity, 77); // older versions leave the rest
    EXPECT_EQ(d.paneLanes, (std::vector<uint16_t>{2}));

    Bytes v4 = v1;
    v4.b.replace(0, 4, QByteArray("\x04\x00\x00\x00", 4));
    v4.i32(100).i32(4).i32(30).i32(3).i32(0).i32(1).i32(0).i32(1).i32(0).i32(1).b.append("\x02\x00", 2);
    v4.i32(1);
    d.odParams.SetDefaults();
    d.showLaneImage = 0;
    d.paneHorizontal = 1;
    d.mouseInPane = 1;
    // The profile cursor read is not shown, and none is stored: its flag
    // and its two points are written as zeros.
    EXPECT_EQ(d.cursorShown, 0);
    v4.b.replace(36, 20, QByteArray(20, '\0'));
    EXPECT_EQ(Stored([&](CArchive& ar) { d.Serialize(ar); }).toHex(), v4.b.toHex());
}

TEST(MwBlocks, MarkerResultRfForms)
{
    Bytes mk;
    mk.i32(1).i32(3).i16(1).i32(2).f64(250).f64(100).i32(2).i32(1).i32(0).i32(1).i32(2).i32(3).i32(4).i32(2);
    CMwMarkerParam m;
    Loaded(mk.b, [&](CArchive& ar) { m.Serialize(ar); });
    EXPECT_EQ(m.markerLane, 3);
    EXPECT_EQ(m.assignmentMode, 1);
    EXPECT_EQ(m.values, (std::vector<double>{250, 100}));
    EXPECT_EQ(m.bandOfValue, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(m.firstBox, (MwRect{1, 2, 3, 4}));
    EXPECT_EQ(m.selectedValue, 2);
    EXPECT_EQ(Stored([&](CArchive& ar) { m.Serialize(ar); }), mk.b);

    Bytes r1;
    r1.i32(1).i32(2).u8(1).u8(0).i32(1).f64(5.0);
    CMwResultParam r;
    r.unitKind = 3;
    Loaded(r1.b, [&](CArchive& ar) { r.Serialize(ar); });
    EXPECT_EQ(r.laneFlags, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(r.displayOrder, 1);
    EXPECT_EQ(r.unitKind, 0); // version 1 has none
    r.unitKind = 2;
    Bytes r2 = r1;
    r2.b.replace(0, 4, QByteArray("\x02\x00\x00\x00", 4));
    r2.u8(2);
    EXPECT_EQ(Stored([&](CArchive& ar) { r.Serialize(ar); }), r2.b);

    Bytes rf;
    rf.i32(1).i32(10).i32(210).f64(0).f64(1).i16(0);
    CMwRfParam p;
    Loaded(rf.b, [&](CArchive& ar) { p.Serialize(ar); });
    EXPECT_EQ(p.frontLine, 210);
    EXPECT_EQ(Stored([&](CArchive& ar) { p.Serialize(ar); }), rf.b);
}

TEST(MwBlocks, CorrectionForms)
{
    // An old record with lines; a version-2 record carries nothing.
    Bytes old;
    old.i32(1).i32(1).i32(1).i32(2).i32(10).i32(50).i32(90).i32(52).i32(2).i32(10).i32(150).i32(90).i32(160).i32(1);
    CMwSmilingCorrectionParam s;
    Loaded(old.b, [&](CArchive& ar) { s.Serialize(ar); });
    EXPECT_EQ(s.dialogOpen, 0);
    EXPECT_EQ(s.originLine, (std::vector<MwPoint>{{10, 50}, {90, 52}}));
    EXPECT_EQ(s.endLine.size(), 2u);
    EXPECT_EQ(s.correctionApplied, 1);
    // The lines are saved with the analysis, so a reloaded analysis can replay or undo them.
    s.dialogOpen = 0;
    const QByteArray again = Stored([&](CArchive& ar) { s.Serialize(ar); });
    QByteArray expected = old.b;
    expected.replace(4, 4, QByteArray(4, 0)); // dialog open is not kept
    EXPECT_EQ(again.toHex(), expected.toHex());
    CMwSmilingCorrectionParam t;
    Loaded(Bytes().i32(2).b, [&](CArchive& ar) { t.Serialize(ar); });
    EXPECT_TRUE(t.originLine.empty());
    EXPECT_TRUE(t.endLine.empty());

    Bytes mig;
    mig.i32(1).i32(2).b.append("\x01\x00\x03\x00", 4);
    mig.i32(0).i32(0);
    CMwMigrationCorrectionParam m;
    Loaded(mig.b, [&](CArchive& ar) { m.Serialize(ar); });
    EXPECT_EQ(m.markerLanes, (std::vector<uint16_t>{1, 3}));
    EXPECT_EQ(m.correctionUndone, 0);
    EXPECT_EQ(Stored([&](CArchive& ar) { m.Serialize(ar); }), mig.b);
}

TEST(MwBlocks, MatchingBlockForm)
{
    Bytes b;
    b.i32(1).i32(1).f64(0).u8(1).u8(0).i32(1).i32(0).u8(0).u8(0).i32(0); // block head, no lanes selected
    const auto matrix = [](Bytes& x) { x.i32(1).i32(0).i32(0).i32(0).f64(0).i32(0).zeros(8).i32(0).i32(0).i32(0); };
    matrix(b);
    // dendrogram: empty result, level-mark tables, everything else zero
    b.i32(1).i32(0).i32(0).i32(0);
    for (int i = 0; i < 202; ++i)
        b.i32(-1);
    for (int i = 0; i < 202; ++i)
        b.i32(-1);
    for (int i = 0; i < 101; ++i)
        b.i32(1);
    b.i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
    b.zeros(40).i32(0).i32(1);
    for (int i = 0; i < 14; ++i)
        b.i32(i == 9 ? 4 : 0);
    b.str("").i32(0).i32(0).i32(0).f64(0).i32(0).i32(-1).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).u8(0);
    matrix(b);
    b.i32(1).i32(1).i16(0).i32(0).i32(0).zeros(16).i32(0); // master
    b.i32(1);                                               // one matching record
    b.i32(1).i32(2).u8(1).u8(0).i32(1).f64(12.5).i32(1).i32(0).i32(0).i32(3);

    CMwDendroParam block;
    Loaded(b.b, [&](CArchive& ar) { block.Serialize(ar); });
    ASSERT_EQ(block.records.size(), 1u);
    EXPECT_EQ(block.records[0]->flags, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(block.records[0]->lane, 3);
    EXPECT_EQ(block.dendrogram.threshold, -1);
    EXPECT_EQ(Stored([&](CArchive& ar) { block.Serialize(ar); }).toHex(), b.b.toHex());

    // A default block writes the same head and tables.
    CMwDendroParam fresh;
    const QByteArray defaults = Stored([&](CArchive& ar) { fresh.Serialize(ar); });
    const qsizetype tail = Bytes().i32(1).i32(1).i32(2).u8(1).u8(0).i32(1).f64(12.5).i32(1).i32(0).i32(0).i32(3).b.size();
    EXPECT_EQ(defaults.toHex(), (b.b.left(b.b.size() - tail) + Bytes().i32(0).b).toHex());

    // Hostile counts are refused before anything is allocated.
    QByteArray hostile = b.b;
    hostile.replace(b.b.size() - tail, 4, Bytes().i32(50000000).b);
    CMwDendroParam h;
    EXPECT_THROW(Loaded(hostile, [&](CArchive& ar) { h.Serialize(ar); }), CArchiveException);
}
