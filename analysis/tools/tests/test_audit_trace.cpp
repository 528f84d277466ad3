// The analysis audit trace: scripted walks through the steps of the three
// analyses, checked against the exact codes and texts that reach the
// image's audit record.
#include "analysis/tools/AnalyseAuditTrace.h"
#include "analysis/workspace/Analyse.h"

#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/ImageRecord.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

using namespace lanix;

namespace {

using Entry = std::tuple<int, QString, QString>;  // code, old text, new text
using Entries = std::vector<Entry>;

// The state the analyses do not hold yet, set by the tests.
class ScriptedReader : public CAnalyseAuditReader
{
public:
    void ReadLaneDefinition(CMwAnalyse& a, CAuditLaneDefinition& r) override
    {
        CAnalyseAuditReader::ReadLaneDefinition(a, r);
        r.frameModified = frameModified;
    }
    bool LaneResetMark(CMwAnalyse&) override { return laneReset; }
    void ClearLaneResetMark(CMwAnalyse&) override { laneReset = false; }
    bool ForcedDetectionMark(CMwAnalyse&) override { return forcedDetection; }
    void ClearForcedDetectionMark(CMwAnalyse&) override { forcedDetection = false; }
    void ReadGrid(COdAnalyse&, CAuditGrid& r) override
    {
        const uint8_t force = r.force;
        r = grid;
        r.force = force;
    }
    void ReadBackground(CMwAnalyse& a, bool automaticGrid, CAuditBackground& r) override
    {
        CAnalyseAuditReader::ReadBackground(a, automaticGrid, r);
        r.horizontalAnalysis = horizontalAnalysis;
    }
    void ReadColonyDetection(CColCntAnalyse&, CAuditColonyDetection& r) override
    {
        const uint8_t force = r.force;
        r = detection;
        r.force = force;
    }
    void ReadColonyFilter(CColCntAnalyse&, CAuditColonyFilter& r) override
    {
        const uint8_t force = r.force;
        r = filter;
        r.force = force;
    }
    void ReadColonyExclusion(CColCntAnalyse&, CAuditColonyExclusion& r) override { r.count = exclusions; }
    void CountColoniesByColour(CColCntAnalyse&, int32_t& g, int32_t& r) override
    {
        g = green;
        r = red;
    }

    uint8_t frameModified = 0;
    bool laneReset = false;
    bool forcedDetection = false;
    CAuditGrid grid;
    uint8_t horizontalAnalysis = 0;
    CAuditColonyDetection detection;
    CAuditColonyFilter filter;
    int32_t exclusions = 0;
    int32_t green = 0;
    int32_t red = 0;
};

class AuditTrace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = dir.path() + QStringLiteral("/audit");
        QDir().mkpath(folder);
        SAuditConfig c;
        c.folder = folder;
        c.lockWaitMs = 500;
        SetAuditConfig(c);
        CAnalyseAuditEnv& env = AnalyseAuditEnv();
        env.auditMode = [this] { return auditOn; };
        env.userName = [] { return QStringLiteral("alice"); };
        env.computerName = [] { return QStringLiteral("BENCH"); };
        env.auditFolder = [this] { return folder; };
        env.restartLogoutTimer = [this] { ++activity; };
        trace.SetReader(reader);
    }
    void TearDown() override
    {
        ResetAnalyseAuditEnv();
        SetAuditConfig(SAuditConfig());
    }

    void Begin(int16_t type, bool force)
    {
        analyse.type = type;
        trace.Begin(&analyse, force, &record, &image, QStringLiteral("/gels/gel1.ana"));
    }

    // The actions logged since the last call.
    Entries Logged()
    {
        Entries out;
        CCFR21_ListAction& list = record.GetActionList();
        for (int i = seen; i < list.GetCount(); ++i) {
            const CCFR21_Action* a = list.GetAt(i);
            out.emplace_back(a->m_nType, a->m_strOld, a->m_strNew);
        }
        seen = list.GetCount();
        return out;
    }

    void AddLanes(CMwAnalyse& a, int n)
    {
        for (int i = 0; i < n; ++i)
            a.lanes.push_back(std::make_unique<CMwLaneParam>());
    }

    QTemporaryDir dir;
    QString folder;
    bool auditOn = true;
    int activity = 0;
    int seen = 0;
    CAnalyse analyse;
    CCFR21_ImageRecord record;
    CImageRecord image;
    std::shared_ptr<ScriptedReader> reader = std::make_shared<ScriptedReader>();
    CAnalyseAuditTrace trace;
};

const QString E;

} // namespace

TEST_F(AuditTrace, NewAnalysisLogsItsFirstLaneDefinitionValuesALoadedOneOnlyItsChanges)
{
    CMwAnalyse& mw = *analyse.mw;
    AddLanes(mw, 3);
    mw.frame.laneGap = 4;
    mw.frame.slantX = 7;
    Begin(CAnalyse::MolecularWeight, true);
    trace.RecordStep(1, 0);
    trace.RecordStep(1, 1);
    EXPECT_EQ(Logged(), (Entries{{105, E, E},
                                 {45, "4", "4"},
                                 {46, "Vertical lanes", "Vertical lanes"},
                                 {50, "3", "3"},
                                 {51, "7", "7"}}));
    // Every action carries the user, the program, the station and the document.
    const CCFR21_Action* first = record.GetActionList().GetAt(1);
    EXPECT_EQ(first->m_strUser, QStringLiteral("alice"));
    EXPECT_EQ(first->m_strSoftware, QStringLiteral("Lanix"));
    EXPECT_EQ(first->m_strVersion, QStringLiteral("15.07"));
    EXPECT_EQ(first->m_strStation, QStringLiteral("BENCH"));
    EXPECT_EQ(first->m_strDocument, QStringLiteral("/gels/gel1.ana"));
    EXPECT_EQ(activity, 5);
    // Every action reached the folder's journal too.
    CCFR21_ListAction journal;
    ASSERT_TRUE(CCFR21_ListAction::LoadActionsFile(folder, journal));
    EXPECT_EQ(journal.GetCount(), 5);

    // Loaded from an analysis file: the same path logs only the start.
    Begin(CAnalyse::MolecularWeight, false);
    trace.RecordStep(1, 0);
    trace.RecordStep(1, 1);
    EXPECT_EQ(Logged(), (Entries{{105, E, E}}));
}

TEST_F(AuditTrace, LaneDefinitionChangesInTableOrder)
{
    CMwAnalyse& mw = *analyse.mw;
    AddLanes(mw, 2);
    Begin(CAnalyse::MolecularWeight, false);
    Logged();
    trace.RecordStep(1, 0);
    mw.frame.laneGap = 6;
    mw.frame.horizontal = 1;
    mw.frame.slantY = -3;
    AddLanes(mw, 1);
    mw.lanes[1]->name = QStringLiteral("Marker");
    mw.smiling.correctionApplied = 1;
    reader->laneReset = true;
    reader->frameModified = 1;
    trace.RecordStep(1, 2);
    EXPECT_EQ(Logged(), (Entries{{45, "2", "6"},
                                 {46, "Vertical lanes", "Horizontal lanes"},
                                 {47, E, E},
                                 {48, E, E},
                                 {49, E, E},
                                 {50, "2", "3"},
                                 {51, "0", "-3"},
                                 {52, "Undone", "Done"}}));
    EXPECT_FALSE(reader->laneReset);  // read once, then cleared
    EXPECT_EQ(trace.CurrentStep(), 2);
}

TEST_F(AuditTrace, Step255LogsTheCurrentStepOnceAndStaysOnIt)
{
    CMwAnalyse& mw = *analyse.mw;
    Begin(CAnalyse::MolecularWeight, false);
    Logged();
    trace.RecordStep(1, 3);
    mw.rf.frontValue = 12.9;
    trace.RecordStep(1, 255);
    EXPECT_EQ(Logged(), (Entries{{66, "1", "12"}}));
    trace.RecordStep(1, 255);
    trace.RecordStep(1, 3);  // entering the current step again: nothing changed since
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(trace.CurrentStep(), 3);
    // A step the analysis does not know keeps the current one.
    trace.RecordStep(4, 0);
    EXPECT_EQ(trace.CurrentStep(), 3);
    // No step current: 255 does nothing.
    Begin(CAnalyse::MolecularWeight, true);
    trace.RecordStep(0, 255);
    EXPECT_EQ(trace.CurrentStep(), -1);
}

TEST_F(AuditTrace, BandEditionLogsOnlyWhatSucceededAndIsNeverForced)
{
    CMwAnalyse& mw = *analyse.mw;
    AddLanes(mw, 2);
    mw.detection.bandsDetected = 1;
    Begin(CAnalyse::MolecularWeight, true);
    Logged();
    trace.RecordStep(1, 1);
    trace.RecordStep(1, 255);
    EXPECT_TRUE(Logged().empty());  // forced, but nothing here is ever forced

    // A parameter file that cannot be written or read leaves no trace.
    EXPECT_FALSE(mw.detection.mwParams.SaveFile(dir.path() + QStringLiteral("/missing/p.DTP")));
    EXPECT_FALSE(mw.detection.mwParams.LoadFile(dir.path() + QStringLiteral("/missing/q.DTP")));
    EXPECT_FALSE(mw.marker.SaveValues(dir.path() + QStringLiteral("/missing/m.txt")));
    trace.RecordStep(1, 255);
    EXPECT_TRUE(Logged().empty());

    const QString saved = dir.path() + QStringLiteral("/p.DTP");
    mw.detection.mwParams.sensitivity = 80;
    ASSERT_TRUE(mw.detection.mwParams.SaveFile(saved));
    mw.detection.bandsDetected = 0;
    reader->forcedDetection = true;
    mw.migration.correctionUndone = 0;
    mw.lanes[1]->bandEditLog = {{2, 1}, {0, 0}};
    trace.RecordStep(1, 2);
    EXPECT_EQ(Logged(), (Entries{{53, E, E},
                                 {54, E, E},
                                 {55, E, E},
                                 {57, ">100< >4< >30< >3< >0<", ">80< >4< >30< >3< >0<"},
                                 {59, E, saved},
                                 {60, E, "Lane B Band 3 Added"},
                                 {60, E, "Lane B Band 1 Removed"}}));
    EXPECT_FALSE(reader->forcedDetection);

    // Undoing the migration correction; an edit already logged is not logged again.
    trace.RecordStep(1, 1);
    Logged();  // the forced marker step
    mw.migration.correctionUndone = 1;
    mw.lanes[0]->bandEditLog = {{4, 1}};
    trace.RecordStep(1, 0);
    EXPECT_EQ(Logged(), (Entries{{56, E, E}, {60, E, "Lane A Band 5 Added"}}));
}

TEST_F(AuditTrace, MarkerDistanceDendrogramAndMatching)
{
    CMwAnalyse& mw = *analyse.mw;
    AddLanes(mw, 3);
    mw.lanes[2]->name = QStringLiteral("Std");
    Begin(CAnalyse::MolecularWeight, true);
    Logged();
    // Dendrogram and matching are never forced: no change, nothing logged.
    trace.RecordStep(2, 1);
    trace.RecordStep(2, 2);
    trace.RecordStep(3, 0);
    trace.RecordStep(2, 0);
    EXPECT_TRUE(Logged().empty());

    trace.RecordStep(1, 2);
    mw.marker.markerLane = 3;
    mw.marker.assignmentMode = 1;
    const QString values = dir.path() + QStringLiteral("/values.txt");
    ASSERT_TRUE(mw.marker.SaveValues(values));
    trace.RecordStep(2, 1);
    EXPECT_EQ(Logged(), (Entries{{61, "Auto assignment", "Manual assignment"}, {62, "A", "Std"}, {65, E, values}}));

    mw.firstMatching.method = 2;
    mw.firstMatching.coefficient = 1;
    mw.firstMatching.toleranceTarget = 0;
    mw.firstMatching.tolerance = 2.5;
    trace.RecordStep(2, 2);
    EXPECT_EQ(Logged(), (Entries{{68, "UPGMA", "COMPLETE LINKAGE"},
                                 {69, "Master", "Master+Lane"},
                                 {70, "Nei & Li", "Jaccard"},
                                 {71, "    0.00", "    2.50"}}));

    mw.secondMatching.tolerance = 1.0;
    mw.secondMatching.coefficient = 1;
    mw.secondMatching.master.markerLane = 0;
    trace.RecordStep(1, 3);
    EXPECT_EQ(Logged(), (Entries{{73, "    0.00", "    1.00"}, {74, "Nei & Li", "Jaccard"}, {76, "A", "Master"}}));
    mw.rf.originValue = -2.7;
    trace.RecordStep(2, 0);
    EXPECT_EQ(Logged(), (Entries{{66, "1", "1"}, {67, "0", "-2"}}));  // a forced step
}

TEST_F(AuditTrace, OpticalDensityBackgroundAndSeparation)
{
    COdAnalyse& od = *analyse.od;
    AddLanes(od, 2);
    od.lanes[0]->name = QStringLiteral("Ref");
    analyse.odMode = 0;
    Begin(CAnalyse::OpticalDensity, false);
    EXPECT_EQ(Logged(), (Entries{{106, E, E}}));
    trace.RecordStep(1, 1);
    od.background.method = 2;
    od.background.valleys.resize(2);
    od.background.valleys[1].points = {{3, 10}, {40, 12}};
    od.background.subtracted = 1;
    trace.RecordStep(1, 2);
    EXPECT_EQ(Logged(), (Entries{{80, "Rolling ball", "Valley to Valley"},
                                 {82, E, "Valley to Valley"},
                                 {101, E, "Valley noise - Lane:B subtracted: (10 12)"}}));

    // Separations, ignored bands and thresholds, position by position.
    od.lanes[0]->spotLimits = {5, 9, 12, 20};
    od.lanes[0]->spotFlags = {1, 0};
    od.lanes[1]->backgroundLevel = 14;
    od.separation.gap = 3;
    trace.RecordStep(1, 1);
    EXPECT_EQ(Logged(), (Entries{{85, "2", "3"},
                                 {102, E, "Separation - Lane Ref 1(5 9) 2(12 20) "},
                                 {103, E, "Bands ignored - Lane Ref 2(12 20) "},
                                 {104, E, "Threshold - Lane  B 14"}}));

    // Names differing only in case: no processed-lane entries; the
    // subtraction undone and the mark reset to log it again.
    od.lanes[1]->name = QStringLiteral("b");
    od.background.subtracted = 0;
    trace.RecordStep(1, 255);
    EXPECT_EQ(Logged(), (Entries{{83, E, E}}));
    od.background.subtracted = 1;
    od.background.method = 1;
    od.background.rollingBall.ballSize = 25;
    trace.RecordStep(1, 255);
    od.background.subtracted = 1;
    trace.ResetSubtractionMark();
    trace.RecordStep(1, 255);
    EXPECT_EQ(Logged(), (Entries{{80, "Valley to Valley", "Rolling ball"},
                                 {81, "1", "25"},
                                 {82, E, "Rolling ball (25)"},
                                 {82, E, "Rolling ball (25)"}}));

    // Linear subtraction: one lane's level changes, every live entry is logged.
    od.background.method = 3;
    od.background.linears.resize(2);
    od.background.linears[0].points = {{0, 40}};
    od.background.linears[1].points = {{0, 50}};
    trace.RecordStep(1, 255);
    Logged();
    od.background.linears[1].points = {{0, 55}};
    trace.RecordStep(1, 255);
    EXPECT_EQ(Logged(), (Entries{{101, E, "Linear noise - Lane:Ref subtracted: 40"},
                                 {101, E, "Linear noise - Lane:b subtracted: 55"}}));
}

TEST_F(AuditTrace, QuantityCalibrationAndNormalisation)
{
    COdAnalyse& od = *analyse.od;
    AddLanes(od, 2);
    od.lanes[0]->bandPositions = {10, 20, 30};
    od.lanes[1]->bandPositions = {15};
    Begin(CAnalyse::OpticalDensity, true);
    Logged();
    // Forced, but the normalisation selection is empty on both sides.
    trace.RecordStep(2, 2);
    trace.RecordStep(2, 255);
    EXPECT_EQ(Logged(), (Entries{{98, QStringLiteral("\u00b5g"), QStringLiteral("\u00b5g")},
                                 {99, "    0.00", "    0.00"}}));
    od.lanes[0]->selectedBands = {5, 1};  // 5 is no band of the lane: the next entry serves
    od.lanes[1]->selectedBands = {0};
    od.lanes[0]->referenceQuantity = 12.5;
    trace.RecordStep(2, 0);
    EXPECT_EQ(Logged(), (Entries{{99, "    0.00", "   12.50"}, {100, E, "(Lane A Band 2 ) (Lane B Band 1 ) "}}));

    od.reference.mode = 2;
    od.reference.quantities[1] = 50.0;
    od.reference.units[0] = QStringLiteral("ng");
    od.current = od.lanes[1].get();
    od.lanes[1]->referenceSpots = {0, 2};
    trace.RecordStep(2, 1);
    EXPECT_EQ(Logged(), (Entries{{86, "  100.00", "   50.00"},
                                 {87, QStringLiteral("\u00b5g"), "ng"},
                                 {88, "A", "All lanes"},
                                 {89, E, "1 3 "}}));

    // Calibration: a load also logs the reference lane; the assignment table
    // shows while the reference lane is 0.
    const QString gam = dir.path() + QStringLiteral("/std.gam");
    {
        QFile f(gam);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1.5\r\n3\r\n");
    }
    ASSERT_TRUE(od.calibration.knownValues.LoadValues(gam));
    od.calibration.referenceLane = 0;
    od.calibration.assignmentLanes = {2, 0};
    od.calibration.assignmentSpots = {1, 1};
    od.calibration.assignmentValues = {2, 1};
    od.calibration.curveType = 3;
    od.calibration.reversedOrder = 0;
    trace.RecordStep(2, 2);
    EXPECT_EQ(Logged(), (Entries{{90, E, E},
                                 {91, E, gam},
                                 {93, "A", "Image band list"},
                                 {94, E, "(Val    3.000 Lane B Band 1) "},
                                 {95, "Linear", "Logarythmic"},
                                 {96, "Opposite order", "Same order"},
                                 {97, "ng", "ng"}}));
}

TEST_F(AuditTrace, AutomaticGridAndItsOrientation)
{
    analyse.odMode = 2;
    reader->grid = {8, 12, 1, 2, 30, 20, 1, 0};
    Begin(CAnalyse::OpticalDensity, false);
    EXPECT_EQ(Logged(), (Entries{{108, E, E}}));
    trace.RecordStep(1, 0);
    reader->grid = {8, 12, 1, 2, 30, 20, 0, 0};  // now a microtitration plate
    trace.RecordStep(1, 1);
    EXPECT_EQ(Logged(), (Entries{{117, "Auto OD", "Microtitration"},
                                 {118, "Microtitration -Inner circle 20 Outer circle 30",
                                  "Microtitration -Inner circle 20 Outer circle 30"},
                                 {119, "Auto OD -Rotation angle V: 2 Rotation angle H:1",
                                  "Auto OD -Rotation angle V: 2 Rotation angle H:1"},
                                 {120, "Number of columns 12 of rows 8", "Number of columns 12 of rows 8"}}));
    reader->horizontalAnalysis = 1;
    trace.RecordStep(1, 2);
    EXPECT_EQ(Logged(), (Entries{{122, "Vertical analysis", "Horizontal analysis"}}));

    // The grid reset logs itself, then the current step's changes, once.
    trace.RecordStep(1, 0);
    reader->grid.rows = 4;
    trace.LogGridReset();
    EXPECT_EQ(Logged(), (Entries{{121, E, E}, {120, "Number of columns 12 of rows 8", "Number of columns 12 of rows 4"}}));
    trace.RecordStep(1, 1);
    EXPECT_TRUE(Logged().empty());
}

TEST_F(AuditTrace, ColonyCountingSteps)
{
    reader->detection = {2, 0, 100, 120, 150, 175, 0};
    Begin(CAnalyse::Colonies, true);
    EXPECT_EQ(Logged(), (Entries{{109, E, E}}));
    trace.RecordStep(1, 0);
    trace.RecordStep(1, 1);
    // The kind "any": no square-area line, even forced.
    EXPECT_EQ(Logged(), (Entries{{125, "Any", "Any"},
                                 {127, "Green colonies min: 100 max:120", "Green colonies min: 100 max:120"},
                                 {127, "Red colonies min: 150 max:175", "Red colonies min: 150 max:175"}}));
    reader->filter.areaMax = 900;
    reader->filter.eccentricityMax = 0.8;
    trace.RecordStep(1, 2);
    const Entries filtering = Logged();
    ASSERT_EQ(filtering.size(), 5u);  // forced: all five lines
    EXPECT_EQ(filtering[0], (Entry{128, "Area min: 0 max:0", "Area min: 0 max:900"}));
    EXPECT_EQ(filtering[3], (Entry{128, "Compacity min:   0.000 max:   0.000", "Compacity min:   0.000 max:   0.000"}));
    EXPECT_EQ(filtering[4], (Entry{128, "Eccentricity min:   0.000 max:   0.000", "Eccentricity min:   0.000 max:   0.800"}));

    reader->exclusions = 2;
    reader->green = 7;
    reader->red = 1;
    trace.RecordStep(2, 0);  // the results: counts compared, the step stays
    EXPECT_EQ(Logged(), (Entries{{129, "0", "2"}, {123, E, "Green colonies :7  Red colonies:1"}}));
    EXPECT_EQ(trace.CurrentStep(), 2);
    trace.RenderColonyCounts();
    trace.RecordStep(2, 1);
    EXPECT_TRUE(Logged().empty());  // the same counts and the step's change logged once
    trace.LogManualCountReset();
    trace.RenderColonyCounts();
    EXPECT_EQ(Logged(), (Entries{{124, E, E}, {123, E, "Green colonies :7  Red colonies:1"}}));

    trace.RecordStep(1, 0);
    reader->detection.areaKind = 1;
    reader->detection.squareArea = 1;
    trace.RecordStep(1, 1);
    EXPECT_EQ(Logged(), (Entries{{125, "Any", "Rectangle"}, {126, "No", "Yes"}}));
}

TEST_F(AuditTrace, AuditModeOffLogsNothingButSnapshotsFollowTheSteps)
{
    CMwAnalyse& mw = *analyse.mw;
    auditOn = false;
    Begin(CAnalyse::MolecularWeight, true);
    trace.RecordStep(1, 0);
    mw.frame.laneGap = 5;
    trace.RecordStep(1, 3);
    trace.LogLaneAdded(QStringLiteral("C"));
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(activity, 0);
    // Switched on in the middle of a step: its changes since entry are logged.
    mw.rf.frontValue = 3.0;
    auditOn = true;
    trace.RecordStep(1, 0);
    EXPECT_EQ(Logged(), (Entries{{66, "1", "3"}, {67, "0", "0"}}));
}

TEST_F(AuditTrace, DirectOperations)
{
    Begin(CAnalyse::Enhancement, true);  // nothing to log for the enhancement
    trace.RecordStep(1, 0);
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(trace.CurrentStep(), -1);

    analyse.odMode = 1;
    Begin(CAnalyse::OpticalDensity, false);
    trace.LogLaneAdded(QStringLiteral("C"));
    trace.LogLaneDeleted(QStringLiteral("B"));
    trace.LogLaneCopied(QStringLiteral("A"), QStringLiteral("D"));
    trace.LogSeparationAdded(QStringLiteral("Lane A 12"));
    trace.LogSeparationDeleted(QStringLiteral("Lane A 12"));
    trace.LogSeparationsAppliedToAll(QStringLiteral("Lane A"));
    trace.LogSubtractionCanceled();  // no step current: nothing
    trace.RecordStep(1, 0);
    trace.LogSubtractionCanceled();
    EXPECT_EQ(Logged(), (Entries{{107, E, E},
                                 {112, E, "C"},
                                 {111, E, "B"},
                                 {113, "A", "D"},
                                 {114, E, "Lane A 12"},
                                 {115, E, "Lane A 12"},
                                 {116, E, "Lane A"},
                                 {83, E, E}}));
}
