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

    // The result grid of the spot separation in the first steps; no report
    // for the molecular-weight type yet.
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
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}
