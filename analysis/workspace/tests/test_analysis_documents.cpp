// The analysis as a document of the running program: saved from File > Save
// As and opened again from File > Open, the question before a changed
// analysis is left, value lists that are refused, and the boxes that say why
// a file could not be opened. The program runs on a synthetic gel; menus go
// to the main window as their commands, the file dialog and the boxes are
// answered by their scripted doubles.
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "analysis/mw/MWMkValDlg.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/od_colony/ColCntAnalyse.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/shell/AnalysisFile.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "analysis/workspace/tests/AnalysisProgramFixture.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace analysis_documents_test {

using lanix::CAnalyse;
using lanix::CImageDoc;
using lanix::CMwAnalyse;
using oz::test::CWindowDriver;

constexpr int kWidth = 480, kHeight = 320;
const std::vector<std::vector<int>> kBands = {{40, 90, 150, 220}, {40, 150, 220}, {90, 150}, {40, 90, 150, 220}};

// A dark 12-bit gel of four lanes with bright bands, saved as a TIFF.
QString SaveGel(const QString& folder)
{
    CDib gel;
    gel.CreateImage(0, 16, 4095, kWidth, kHeight);
    CDibOpen px(&gel, false);
    px.Open();
    std::vector<int32_t> row(static_cast<size_t>(kWidth));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int v = 200;
            const int lane = (x - 20) / 110, inLane = (x - 20) % 110;
            if (x >= 20 && lane < 4 && inLane > 10 && inLane < 100)
                for (int b : kBands[size_t(lane)])
                    if (const int d = std::abs(y - 20 - b); d <= 4)
                        v = std::max(v, 3200 - 500 * d);
            row[size_t(x)] = v;
        }
        px.PutRow(0, y, kWidth, row.data());
    }
    QString path = folder + "/gel";
    EXPECT_EQ(gel.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    return path;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every value of the document's analysis as its file holds them.
QByteArray BodyOf(CImageDoc& doc)
{
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    lanix::WriteAnalysisBody(ar, doc, false, {});
    ar.Close();
    return mem.Data();
}

// What the user reads of a molecular-weight analysis: lanes, bands, sizes, marker.
struct SMwResult
{
    std::vector<std::vector<int>> bands;
    std::vector<std::vector<double>> sizes;
    std::vector<double> marker;
    int markerLane = 0;
    bool operator==(const SMwResult&) const = default;
};

SMwResult ResultOf(const CMwAnalyse& mw)
{
    SMwResult r;
    for (const auto& lane : mw.lanes) {
        r.bands.emplace_back(lane->bandPositions.begin(), lane->bandPositions.end());
        r.sizes.emplace_back(lane->bandValues.begin(), lane->bandValues.end());
    }
    r.marker = mw.marker.values;
    r.markerLane = mw.marker.markerLane;
    return r;
}

class AnalysisDocumentsTest : public lanix::test::CAnalysisProgramTest
{
protected:
    // kind: 0 molecular weight, 3 colony counting.
    void Start(int kind = 0)
    {
        const QString gel = SaveGel(m_dir.path());
        oz::InstallCommonDialogService(dialogs);
        app = std::make_unique<lanix::CGelmoraApp>(
            std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(m_dir.path() + "/settings.ini")));
        app->m_strWorkingFolder = m_dir.path();
        app->m_arguments = {"-Gel Cabinet", "-", "-" + gel, "-" + QString::number(kind), "-0", "-0", "-4095", "-1",
                            "-PellixZorClass", "-1", "-0", "-0"};
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        m_main = frame->m_hWnd;
        CWindowDriver::ProcessEvents(50);
    }
    void TearDown() override
    {
        if (frame && !Running())
            frame = nullptr;   // the program closed its main window itself
        CAnalysisProgramTest::TearDown();
        oz::InstallCommonDialogService(nullptr);
    }
    bool Running() const { return CWnd::FromHandle(m_main) == frame && frame->GetSafeHwnd(); }
    lanix::CImageSplitter* Splitter() const { return dynamic_cast<lanix::CImageSplitter*>(frame->MDIGetActive()); }
    CImageDoc* Doc() const
    {
        lanix::CImageSplitter* s = Splitter();
        return s && s->GetImageView() ? s->GetImageView()->GetDocument() : nullptr;
    }
    CMwAnalyse* Mw() const
    {
        CImageDoc* doc = Doc();
        return doc && doc->GetAnalyse() && doc->GetAnalyse()->type == CAnalyse::MolecularWeight
                   ? doc->GetAnalyse()->mw.get()
                   : nullptr;
    }
    void Command(UINT id)
    {
        frame->PostMessage(WM_COMMAND, id, 0);
        CWindowDriver::ProcessEvents(100);
    }
    void Step(int group, int step)
    {
        Splitter()->GetImageView()->SendMessage(lanix::WM_MW_STEP, WPARAM(group), LPARAM(step));
        CWindowDriver::ProcessEvents(50);
    }
    // Lanes over the gel, bands detected, the marker on lane 1 calibrated.
    void MakeAnalysis()
    {
        CMwAnalyse& mw = *Mw();
        mw.workingFolder = m_dir.path();
        Step(1, 0);
        mw.frame.rect = lanix::MwRect{20, 20, 460, 300};
        mw.frame.laneCount = 4;
        mw.frame.laneGap = 8;
        ASSERT_EQ(mw.frame.BuildLanes(mw, true, true), 1);
        Step(1, 1);
        ASSERT_EQ(mw.lanes.size(), 4u);
        mw.marker.markerLane = 1;
        mw.marker.SetValues({100.0, 50.0, 25.0, 10.0});
        mw.marker.CheckAssignments(mw, true);
        Step(1, 2);
        ASSERT_EQ(mw.lanes[3]->bandValues.size(), 4u);
    }
    template <class Page> Page* PanelPage() const
    {
        lanix::CFunctionsFormView* panel = Splitter()->GetFunctionsView();
        for (int slot = 0; panel && slot < 64; ++slot)
            if (auto* page = dynamic_cast<Page*>(panel->GetPage(slot)))
                return page;
        return nullptr;
    }

    oz::test::CServiceDoubles doubles;
    std::shared_ptr<oz::test::CScriptedCommonDialogs> dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    HWND m_main = nullptr;
};

TEST_F(AnalysisDocumentsTest, AnAnalysisSavedFromTheFileMenuOpensAgainFromFileOpenAsItWasSaved)
{
    Start();
    ASSERT_NE(Mw(), nullptr);
    MakeAnalysis();
    const SMwResult saved = ResultOf(*Mw());
    lanix::test::Shot(frame, "lanix_ana_made.png");

    // File > Save As offers the analysis file while an analysis is open.
    const QString path = m_dir.path() + "/session.ANA";
    dialogs->ChooseFile(path);
    Command(ID_FILE_SAVE_AS);
    ASSERT_FALSE(dialogs->fileRequests.empty());
    EXPECT_TRUE(dialogs->fileRequests.back().filter.contains("*.Ana"))
        << dialogs->fileRequests.back().filter.toStdString();
    ASSERT_TRUE(QFileInfo::exists(path));
    QString title = frame->GetWindowText();
    EXPECT_TRUE(title.contains("session.ANA")) << title.toStdString();

    // The document goes (saved: nothing is asked), then File > Open brings it back.
    Splitter()->PostMessage(WM_CLOSE);
    CWindowDriver::ProcessEvents(100);
    EXPECT_TRUE(doubles.boxes->shown.empty());
    ASSERT_EQ(frame->MDIGetActive(), nullptr);

    dialogs->ChooseFile(path, 6);
    Command(ID_FILE_OPEN);
    EXPECT_TRUE(dialogs->fileRequests.back().filter.contains("*.Ana"))
        << dialogs->fileRequests.back().filter.toStdString();
    CWindowDriver::ProcessEvents(200);
    ASSERT_NE(Mw(), nullptr) << "the analysis window shows the opened analysis";
    EXPECT_EQ(ResultOf(*Mw()), saved);
    ASSERT_EQ(Mw()->lanes.size(), 4u);
    for (size_t i = 0; i < kBands.size(); ++i)
        EXPECT_EQ(Mw()->lanes[i]->bandPositions.size(), kBands[i].size()) << i;
    title = frame->GetWindowText();
    EXPECT_TRUE(title.contains("session.ANA")) << title.toStdString();
    lanix::test::Shot(frame, "lanix_ana_reopened.png");
    EXPECT_TRUE(doubles.boxes->shown.empty());
}

// The optical-density plate grid and the colony count come back as saved:
// every value the file holds, the wells, the colonies counted.
TEST_F(AnalysisDocumentsTest, OpticalDensityAndColonyAnalysesOpenAgainAsTheyWereSaved)
{
    for (int kind : {1, 3}) {
        SCOPED_TRACE(kind);
        Start(kind == 1 ? 0 : 3);
        if (kind == 1) {
            frame->SendMessage(lanix::WM_ANALYSIS_MODE, 5, 0);
            CWindowDriver::ProcessEvents(50);
            CAnalyse* a = Doc()->GetAnalyse();
            ASSERT_EQ(a->type, CAnalyse::OpticalDensity);
            lanix::CFunctionsFormView* panel = Splitter()->GetFunctionsView();
            Splitter()->GetImageView()->SendMessage(lanix::WM_OD_STEP, 1, 0);
            a->od->rects.grid.SetBounds(kWidth, kHeight);
            a->od->rects.grid.SetTrackRect(RECT{20, 20, 460, 300});
            panel->SetGridKind(1);
            panel->SetGridRows(2);
            panel->SetGridColumns(4);
            for (int code : {56, 65, 58})
                Splitter()->GetImageView()->SendMessage(lanix::WM_OD_PAGE_ACTION, WPARAM(1 << 16 | 1),
                                                        LPARAM(code << 16));
            ASSERT_FALSE(a->od->lanes.empty());
        }
        CImageDoc* doc = Doc();
        ASSERT_NE(doc, nullptr);
        const int type = doc->GetAnalyse()->type, odMode = doc->GetAnalyse()->odMode;
        const QByteArray body = BodyOf(*doc);
        std::vector<size_t> wells;
        int32_t green = -1, red = -1;
        if (kind == 1)
            for (const auto& lane : doc->GetAnalyse()->od->lanes)
                wells.push_back(lane->spotLimits.size());
        else
            doc->GetAnalyse()->colonies->CountColoniesByColour(green, red);
        std::array<int32_t, 4> limits{};
        std::pair<int, int> listed;
        if (kind == 3) {
            const lanix::CColCntAnalyse& c = *doc->GetAnalyse()->colonies;
            limits = {c.greenLow, c.greenHigh, c.redLow, c.redHigh};
            listed = {c.greenList.GetCount(), c.redList.GetCount()};
        }

        const QString path = m_dir.path() + QStringLiteral("/kind%1.ANA").arg(kind);
        dialogs->ChooseFile(path);
        Command(ID_FILE_SAVE_AS);
        ASSERT_TRUE(QFileInfo::exists(path));
        Splitter()->PostMessage(WM_CLOSE);
        CWindowDriver::ProcessEvents(100);
        ASSERT_EQ(frame->MDIGetActive(), nullptr);
        dialogs->ChooseFile(path, 6);
        Command(ID_FILE_OPEN);
        CWindowDriver::ProcessEvents(200);
        CImageDoc* back = Doc();
        ASSERT_NE(back, nullptr) << "the analysis window shows the opened analysis";
        EXPECT_EQ(back->GetAnalyse()->type, type);
        EXPECT_EQ(back->GetAnalyse()->odMode, odMode);
        if (kind == 1) {
            // Reading a body extends the lane frame over lanes that reach
            // beyond it (the grid's wells do: the frame is not kept in grid
            // mode), so the first reopening may widen the frame; from then
            // on every value of the file stays as it is.
            const QByteArray reopenedBody = BodyOf(*back);
            ASSERT_EQ(reopenedBody.size(), body.size());
            const QString again = m_dir.path() + QStringLiteral("/kind1-again.ANA");
            dialogs->ChooseFile(again);
            Command(ID_FILE_SAVE_AS);
            ASSERT_TRUE(QFileInfo::exists(again));
            Splitter()->PostMessage(WM_CLOSE);
            CWindowDriver::ProcessEvents(100);
            dialogs->ChooseFile(again, 6);
            Command(ID_FILE_OPEN);
            CWindowDriver::ProcessEvents(200);
            back = Doc();
            ASSERT_NE(back, nullptr);
            EXPECT_TRUE(BodyOf(*back) == reopenedBody) << "every value of the file";
        } else {
            // The display zoom follows the pane the window has now; the count
            // and its settings are those saved.
            const lanix::CColCntAnalyse& c = *back->GetAnalyse()->colonies;
            EXPECT_EQ((std::array{c.greenLow, c.greenHigh, c.redLow, c.redHigh}), limits);
            EXPECT_EQ(c.greenList.GetCount(), listed.first);
            EXPECT_EQ(c.redList.GetCount(), listed.second);
        }
        if (kind == 1) {
            std::vector<size_t> reopened;
            for (const auto& lane : back->GetAnalyse()->od->lanes)
                reopened.push_back(lane->spotLimits.size());
            EXPECT_EQ(reopened, wells);
        } else {
            int32_t g = -2, r = -2;
            back->GetAnalyse()->colonies->CountColoniesByColour(g, r);
            EXPECT_EQ(g, green);
            EXPECT_EQ(r, red);
        }
        EXPECT_TRUE(doubles.boxes->shown.empty());
        lanix::test::Shot(frame, kind == 1 ? "lanix_ana_od_reopened.png" : "lanix_ana_colonies_reopened.png");
        TearDown();
        SetUp();
    }
}

TEST_F(AnalysisDocumentsTest, LeavingAChangedAnalysisAsksToSaveItFirst)
{
    struct Case
    {
        const char* what;
        char via;   // 'x' File > Exit, 'h' the Home tab
        int answer;
        bool change, asked, stays, saved;
    } cases[] = {
        {"unchanged", 'x', IDCANCEL, false, false, false, false},
        {"Cancel stays", 'x', IDCANCEL, true, true, true, false},
        {"No discards", 'x', IDNO, true, true, false, false},
        {"Yes saves", 'x', IDYES, true, true, false, true},
        {"Home, Cancel stays", 'h', IDCANCEL, true, true, true, false},
        {"Home, Yes saves", 'h', IDYES, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        ASSERT_NE(Mw(), nullptr);
        if (c.change)
            MakeAnalysis();
        const QString path = m_dir.path() + "/left.ANA";
        QFile::remove(path);
        doubles.boxes->shown.clear();
        doubles.boxes->Otherwise(c.answer);
        dialogs->files.clear();
        dialogs->ChooseFile(path);
        if (c.via == 'x') {
            Command(ID_APP_EXIT);
        } else {
            lanix::CFunctionsFormView* panel = Splitter()->GetFunctionsView();
            const CRect home = panel->m_tab.ItemRect(2);
            // The tab acts on the press; the program may be gone before a release.
            CWindowDriver::Press(&panel->m_tab, home.CenterPoint());
            CWindowDriver::ProcessEvents(100);
            if (Running())
                CWindowDriver::Release(&panel->m_tab, home.CenterPoint());
        }
        const bool asked = std::any_of(doubles.boxes->shown.begin(), doubles.boxes->shown.end(), [](const auto& b) {
            return b.text == "Do you want to save analysis first ?";
        });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(Running(), c.stays);
        EXPECT_EQ(QFileInfo::exists(path), c.saved);
        if (c.stays) {
            ASSERT_NE(Mw(), nullptr);
            EXPECT_EQ(Mw()->marker.values.size(), 4u);
        }
        TearDown();
        SetUp();
    }
}

// The change check of an optical-density grid: the reference lane without
// reference spots or quantity of its own counts as unchanged once its page
// has chosen every spot and the quantity typed last (what the page shows for
// it), and as changed when a spot alone is chosen; the quantities reckoned
// for the step shown and the calibration points taken again are no change.
TEST_F(AnalysisDocumentsTest, AnOpticalDensityReferenceTakenAsItsPageShowsItIsNoChange)
{
    Start(0);
    frame->SendMessage(lanix::WM_ANALYSIS_MODE, 5, 0);
    CWindowDriver::ProcessEvents(50);
    CAnalyse* a = Doc()->GetAnalyse();
    ASSERT_EQ(a->type, CAnalyse::OpticalDensity);
    lanix::CFunctionsFormView* panel = Splitter()->GetFunctionsView();
    Splitter()->GetImageView()->SendMessage(lanix::WM_OD_STEP, 1, 0);
    a->od->rects.grid.SetBounds(kWidth, kHeight);
    a->od->rects.grid.SetTrackRect(RECT{20, 20, 460, 300});
    panel->SetGridKind(1);
    panel->SetGridRows(2);
    panel->SetGridColumns(4);
    for (int code : {56, 65, 58})
        Splitter()->GetImageView()->SendMessage(lanix::WM_OD_PAGE_ACTION, WPARAM(1 << 16 | 1), LPARAM(code << 16));
    lanix::COdAnalyse& od = *a->od;
    lanix::CMwLaneParam* reference = od.Lane(od.reference.referenceLane);
    ASSERT_NE(reference, nullptr);
    // The lane's three spots.
    reference->bandPositions = {10, 30, 50};
    reference->referenceSpots.clear();
    reference->referenceQuantity = 0.0;
    Doc()->MarkAnalysisUnchanged();
    for (uint16_t s = 0; s < reference->bandPositions.size(); ++s)
        reference->referenceSpots.push_back(s);
    reference->referenceQuantity = od.reference.quantities[1];
    od.reference.mode = 1;
    reference->spotQuantities.assign(reference->bandPositions.size(), 7.0);
    EXPECT_FALSE(Doc()->AnalysisChanged()) << "every spot chosen, the quantity typed last";
    reference->referenceSpots = {0};
    EXPECT_TRUE(Doc()->AnalysisChanged()) << "the first spot alone";
    reference->referenceSpots.clear();
    reference->referenceQuantity = od.reference.quantities[1] + 1.0;
    EXPECT_TRUE(Doc()->AnalysisChanged()) << "a quantity of its own";
    reference->referenceQuantity = 0.0;
    ASSERT_FALSE(Doc()->AnalysisChanged());
    // The lane the background page shows is what the user looks at.
    od.background.currentLane = od.background.currentLane == 2 ? 1 : 2;
    EXPECT_FALSE(Doc()->AnalysisChanged()) << "another lane shown on the background page";

    // Entering the calibration step takes its points from the spots again
    // and fits the curve through them, drawn where the window has room:
    // no change. A point the user leaves out of the curve, or another curve
    // type, is one.
    lanix::COdCalibParam& calibration = od.calibration;
    calibration.rawValues = {4000, 8000, 16000};
    calibration.usedFlags = {1, 1, 1};
    calibration.rawMinimum = 4000;
    calibration.rawMaximum = 16000;
    calibration.valueMaximum = 16.0;
    calibration.slope = 0.001;
    calibration.coefficients[0] = 0.5;
    calibration.coefficientCount = 2;
    calibration.graphRect = {10, 10, 300, 200};
    EXPECT_FALSE(Doc()->AnalysisChanged()) << "the calibration points taken again";
    calibration.usedFlags[1] = 0;
    EXPECT_TRUE(Doc()->AnalysisChanged()) << "a point left out of the curve";
    calibration.usedFlags[1] = 1;
    ASSERT_FALSE(Doc()->AnalysisChanged());
    calibration.curveType = uint8_t(calibration.curveType == 1 ? 2 : 1);
    EXPECT_TRUE(Doc()->AnalysisChanged()) << "another curve type";
    calibration.curveType = uint8_t(calibration.curveType == 1 ? 2 : 1);
    ASSERT_FALSE(Doc()->AnalysisChanged());

    // The lanes shown selected in the lane list, the current one or those
    // picked there, are what the user looks at: the lanes stay as they were.
    ASSERT_TRUE(od.rects.selectedLanes.empty());
    od.rects.currentLane = 2;
    od.rects.selectedLanes = {2};
    EXPECT_FALSE(Doc()->AnalysisChanged()) << "the current lane shown selected";
    od.rects.currentLane = 1;
    EXPECT_FALSE(Doc()->AnalysisChanged()) << "another lane current on a later step";
    od.rects.selectedLanes = {1, 2};
    EXPECT_FALSE(Doc()->AnalysisChanged()) << "two lanes picked in the list";
}

TEST_F(AnalysisDocumentsTest, AMalformedMarkerFileIsRefusedWithItsNameAndReasonAndChangesNothing)
{
    Start();
    ASSERT_NE(Mw(), nullptr);
    MakeAnalysis();
    CMwAnalyse& mw = *Mw();
    // The marker step's button of the panel.
    lanix::CFunctionsFormView* panel = Splitter()->GetFunctionsView();
    CWnd* stepButton = panel->GetDlgItem(int(lanix::CFunctionsFormView::kStepButtons[2]));
    ASSERT_NE(stepButton, nullptr);
    CRect b;
    stepButton->GetClientRect(&b);
    CWindowDriver::Click(stepButton, b.CenterPoint());
    CWindowDriver::ProcessEvents(100);
    lanix::test::Shot(frame, "lanix_ana_marker_page.png");
    auto* page = PanelPage<lanix::CMWMkValDlg>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->IsWindowVisible());
    CWnd* load = page->GetDlgItem(int(lanix::CMWMkValDlg::IDC_LOAD));
    ASSERT_NE(load, nullptr);

    QByteArray noise;
    for (int i = 0; i < 64; ++i)
        noise.append(char((i * 73 + 41) & 0xFF));
    noise.insert(0, "4\n8\n2\n");
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* reason;   // empty: read
        std::vector<double> values;
    } cases[] = {
        // Read first: each refused file below leaves these values.
        {"good.Mk", "  200.000\r\n\r\n80.5\r\n40\r\n0\r\nkb\r\n", "", {200.0, 80.5, 40.0}},
        {"words.Mk", "hello\r\n-5\r\n1e999\r\n", "line 1 (\"hello\")", {}},
        {"word.Mk", "10000\r\n8000\r\nabc\r\n5000\r\n", "line 3 (\"abc\")", {}},
        {"minus.Mk", "100\r\n-5\r\n", "line 2 (\"-5\") is a negative value", {}},
        {"huge.Mk", "100\r\n1e999\r\n", "line 2 (\"1e999\") is not a finite number", {}},
        {"noise.Mk", noise, "not text", {}},
        {"empty.Mk", "", "holds no value", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> before = mw.marker.values;
        const QString path = m_dir.path() + "/" + c.name;
        WriteFile(path, c.bytes);
        doubles.boxes->shown.clear();
        dialogs->ChooseFile(path);
        CRect r;
        load->GetClientRect(&r);
        CWindowDriver::Click(load, r.CenterPoint());
        CWindowDriver::ProcessEvents(100);
        if (*c.reason) {
            ASSERT_EQ(doubles.boxes->shown.size(), 1u);
            const QString text = doubles.boxes->shown.front().text;
            EXPECT_TRUE(text.contains(c.name)) << text.toStdString();
            EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
            EXPECT_EQ(mw.marker.values, before);
        } else {
            EXPECT_TRUE(doubles.boxes->shown.empty());
            EXPECT_EQ(mw.marker.values, c.values);
        }
    }
}

TEST_F(AnalysisDocumentsTest, AFileThatCannotBeOpenedIsNamedWithTheReason)
{
    Start();
    WriteFile(m_dir.path() + "/broken.ANA", QByteArray("\x04\x00\x00\x00garbage", 11));
    WriteFile(m_dir.path() + "/notes.xyz", "not an image");
    WriteFile(m_dir.path() + "/bad.tif", "not a tiff at all");
    struct Case
    {
        const char* name;
        UINT textId;
        const char* reason;
    } cases[] = {
        {"missing.tif", 172, "cannot be read"},
        {"notes.xyz", 172, "of a kind this program does not read"},
        {"bad.tif", 172, "not a readable image"},
        {"broken.ANA", 281, "not an analysis file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doubles.boxes->shown.clear();
        dialogs->ChooseFile(m_dir.path() + "/" + c.name);
        Command(ID_FILE_OPEN);
        ASSERT_EQ(doubles.boxes->Count(c.textId), 1);
        const QString text = doubles.boxes->shown.back().text;
        EXPECT_TRUE(text.contains(c.name)) << text.toStdString();
        EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
        EXPECT_TRUE(Running());
    }
}

} // namespace analysis_documents_test
