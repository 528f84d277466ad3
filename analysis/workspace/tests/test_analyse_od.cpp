// The analysis container's optical-density lines: the kind given to the
// analysis, the kind a stored analysis brings back, and the report calls.
#include "analysis/workspace/Analyse.h"

#include "analysis/tools/GridModel.h"

#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <gtest/gtest.h>

using namespace lanix;

TEST(AnalyseOpticalDensity, KindStoredFormAndReports)
{
    CAnalyse a;
    a.type = CAnalyse::OpticalDensity;
    a.SetOdMode(2);
    EXPECT_EQ(a.odMode, 2);
    EXPECT_EQ(a.od->odMode, 2);
    EXPECT_EQ(a.od->templateName, QStringLiteral("od_template_auto.ar"));
    a.SetOdMode(1);
    EXPECT_EQ(a.od->templateName, QStringLiteral("od_template_free.ar"));

    // A stored analysis brings its kind back into the container.
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        a.Serialize(ar);
        ar.Close();
    }
    CAnalyse b;
    {
        CMemFile in(mem.Data());
        CArchive ar(&in, CArchive::load);
        b.Serialize(ar);
    }
    EXPECT_EQ(b.type, CAnalyse::OpticalDensity);
    EXPECT_EQ(b.odMode, 1);
    EXPECT_EQ(b.od->odMode, 1);

    // The result grid of the spot separation in the first steps; the
    // molecular-weight report of a step without one keeps the least size.
    b.od->SetImage(nullptr, 100, 100);
    b.od->lanes.push_back(std::make_unique<CMwLaneParam>());
    b.od->lanes.back()->spotVolumes = {5, 6};
    b.od->lanes.back()->spotFlags = {1, 1};
    b.od->separation.tableLanes = {1};
    b.od->group = 2;
    b.od->step = 1;
    CGridModel grid;
    int w = -1, h = -1;
    b.GetResultTableSize(nullptr, grid, w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(grid.Rows(), 3);
    b.GetReportSize(nullptr, 1.0, w, h);
    EXPECT_EQ(w, 1);
    b.type = CAnalyse::MolecularWeight;
    b.GetReportSize(nullptr, 1.0, w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
}

TEST(AnalyseOpticalDensity, OverlayBounds)
{
    CAnalyse a;
    a.type = CAnalyse::OpticalDensity;
    a.SetOdMode(0);
    COdAnalyse& od = *a.od;
    a.mw->SetImage(nullptr, 300, 200);   // the image size comes from there
    od.SetImage(nullptr, 300, 200);
    od.frame.SetBounds(300, 200);
    od.frame.SetRect({50, 60, 90, 150});
    // Two rectangles apart: the box of both, widened by 12 and 13.
    for (auto [l, r] : {std::pair{20, 40}, std::pair{200, 230}}) {
        od.lanes.push_back(std::make_unique<CMwLaneParam>());
        od.lanes.back()->firstBorder = {{l, 30}, {l, 100}};
        od.lanes.back()->secondBorder = {{r, 30}, {r, 100}};
    }
    od.group = 2;
    EXPECT_EQ(a.GetBoundingRect(), (MwRect{8, 18, 243, 113}));
    // Editing the rectangles: the lane frame as it stands.
    od.group = 1;
    od.step = 1;
    EXPECT_EQ(a.GetBoundingRect(), (MwRect{50, 60, 90, 150}));
    // The grid with its shear, held inside the image.
    a.SetOdMode(2);
    od.rects.grid.SetBounds(300, 200);
    od.rects.grid.SetTrackRect(RECT{10, 20, 250, 150});
    od.rects.grid.SetOffsetX(20);
    EXPECT_EQ(a.GetBoundingRect(), (MwRect{0, 8, 283, 163}));
}
