// The analysis container with a colony analysis: both stored forms, the
// entry, the mouse, and the manual counts reaching the audit trace.
#include "analysis/workspace/Analyse.h"
#include "analysis/tools/AnalyseAuditTrace.h"
#include "analysis/tools/GridModel.h"

#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/ImageRecord.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lanix;

namespace {

void Write(const QString& path, CAnalyse& a)
{
    CFile f;
    ASSERT_TRUE(f.Open(path, CFile::modeCreate | CFile::modeWrite));
    CArchive ar(&f, CArchive::store);
    a.Serialize(ar);
    ar.Close();
}

void Read(const QString& path, CAnalyse& a)
{
    CFile f;
    ASSERT_TRUE(f.Open(path, CFile::modeRead));
    CArchive ar(&f, CArchive::load);
    a.Serialize(ar);
}

} // namespace

TEST(AnalyseColonies, BothStoredForms)
{
    QTemporaryDir dir;
    CAnalyse out;
    out.type = CAnalyse::Colonies;
    out.colonies->SetImage(nullptr, 640, 480);
    out.colonies->greenLow = 90;
    out.colonies->AddManualColony(10, 20, 1);
    const POINT zone[] = {{5, 5}, {50, 5}, {20, 40}};
    out.colonies->exclusions.Add(std::make_unique<CRgnExclude>(zone, 3));

    // The full form.
    Write(QDir(dir.path()).filePath("plate.ana"), out);
    CAnalyse in;
    in.colonies->SetImage(nullptr, 640, 480);
    Read(QDir(dir.path()).filePath("plate.ana"), in);
    EXPECT_EQ(in.type, CAnalyse::Colonies);
    EXPECT_EQ(in.colonies->greenLow, 90);
    EXPECT_EQ(in.colonies->manualList.GetCount(), 1);
    EXPECT_EQ(in.colonies->exclusions.zones.size(), 1u);

    // The parameter form is the template body: its result is reported.
    Write(QDir(dir.path()).filePath("plate.Par"), out);
    CAnalyse par;
    par.colonies->SetImage(nullptr, 640, 480);
    Read(QDir(dir.path()).filePath("plate.Par"), par);
    EXPECT_EQ(par.lastBodyResult, 1);
    EXPECT_EQ(par.colonies->greenLow, 90);
    CAnalyse small;
    small.colonies->SetImage(nullptr, 100, 100);
    Read(QDir(dir.path()).filePath("plate.Par"), small);
    EXPECT_EQ(small.lastBodyResult, 0) << "the area does not fit the image";
    EXPECT_EQ(small.colonies->greenLow, 100);
}

TEST(AnalyseColonies, EntryAndMouse)
{
    QTemporaryDir dir;
    CAnalyse a;
    a.type = CAnalyse::Colonies;
    a.colonies->SetImage(nullptr, 640, 480);
    a.colonies->imageFileName = QStringLiteral("plate.tif");
    a.colonies->workingFolder = dir.path();
    a.colonies->greenLow = 88;
    {
        CColCntAnalyse saved;
        saved.SetImage(nullptr, 640, 480);
        saved.imageFileName = QStringLiteral("plate.tif");
        saved.workingFolder = dir.path();
        saved.greenLow = 77;
    }
    a.InitAnalysis(false);
    EXPECT_EQ(a.colonies->greenLow, 77);
    EXPECT_EQ(a.loaded, 1);
    a.colonies->greenLow = 66;
    a.InitAnalysis(false);
    EXPECT_EQ(a.colonies->greenLow, 66) << "loaded once";
    a.colonies->workingFolder.clear();

    a.colonies->panelMode = CColCntAnalyse::ManualCounting;
    EXPECT_TRUE(a.OnLButtonDown(nullptr, 30, 30));
    EXPECT_TRUE(a.OnRButtonDown(60, 30));
    EXPECT_FALSE(a.OnMouseMove(nullptr, 60, 30));
    int32_t g = 0, r = 0;
    a.colonies->CountColoniesByColour(g, r);
    EXPECT_EQ(g + r, 2);

    // The result pane's grid: the manual counts, size 1 x 1.
    CGridModel grid;
    int width = 0, height = 0;
    a.GetResultTableSize(nullptr, grid, width, height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    ASSERT_EQ(grid.Rows(), 3);
    EXPECT_EQ(grid.At(2, 0).text, QStringLiteral("1"));
}

TEST(AnalyseColonies, ManualCountsReachTheAuditTrace)
{
    QTemporaryDir dir;
    SAuditConfig config;
    config.folder = dir.path();
    config.lockWaitMs = 500;
    SetAuditConfig(config);
    CAnalyseAuditEnv& env = AnalyseAuditEnv();
    env.auditMode = [] { return true; };
    env.userName = [] { return QStringLiteral("alice"); };
    env.computerName = [] { return QStringLiteral("BENCH"); };
    env.auditFolder = [&] { return dir.path(); };

    CAnalyse analyse;
    analyse.type = CAnalyse::Colonies;
    CCFR21_ImageRecord record;
    CImageRecord image;
    CAnalyseAuditTrace trace;
    trace.Begin(&analyse, false, &record, &image, QStringLiteral("/plates/p1.ana"));
    analyse.colonies->auditTrace = &trace;
    analyse.colonies->panelMode = CColCntAnalyse::ManualCounting;
    analyse.OnLButtonDown(nullptr, 10, 10);
    analyse.OnLButtonDown(nullptr, 40, 10);
    analyse.OnRButtonDown(70, 10);
    analyse.OnLButtonDown(nullptr, 40, 12);   // rejects the second green one
    analyse.colonies->ClearManualColonies();

    std::vector<std::pair<int, QString>> logged;
    CCFR21_ListAction& list = record.GetActionList();
    for (int i = 0; i < list.GetCount(); ++i)
        logged.emplace_back(list.GetAt(i)->m_nType, list.GetAt(i)->m_strNew);
    const std::vector<std::pair<int, QString>> expected{
        {109, QString()},
        {123, QStringLiteral("Green colonies :1  Red colonies:0")},
        {123, QStringLiteral("Green colonies :2  Red colonies:0")},
        {123, QStringLiteral("Green colonies :2  Red colonies:1")},
        {123, QStringLiteral("Green colonies :1  Red colonies:1")},
        {124, QString()},
    };
    EXPECT_EQ(logged, expected);

    // The detection and filter snapshots read the analysis itself.
    CAnalyseAuditReader reader;
    CAuditColonyDetection d;
    reader.ReadColonyDetection(*analyse.colonies, d);
    EXPECT_EQ(d.greenMax, 120);
    EXPECT_EQ(d.areaKind, 0);
    CAuditColonyFilter f;
    reader.ReadColonyFilter(*analyse.colonies, f);
    EXPECT_EQ(f.areaMax, 999999999);
    EXPECT_DOUBLE_EQ(f.compacityMax, 1.0);

    ResetAnalyseAuditEnv();
    SetAuditConfig(SAuditConfig());
}
