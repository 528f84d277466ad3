// A lab user keeps a molecular-weight analysis across files and sessions,
// with the mouse and the keyboard only: the save question of Home and of
// File > Open (Cancel keeps the screen as it stood, Yes saves into the
// analysis file the work came from without asking its name again), the
// analysis reopened with its marker lane on the marker page, and the lane
// names typed in the lane name dialog.
// Captures of each step go where OZ_JOURNEY_SHOTS points, else into the
// test's folder (printed).
#include "analysis/tests/LanixJourney.h"

#include "acquisition/image/Dib.h"
#include "acquisition/ui/Grid.h"
#include "analysis/mw/MWBandDetDlg.h"
#include "analysis/mw/MWDetectParamDlg.h"
#include "analysis/mw/MWLaneDefDlg.h"
#include "analysis/mw/MWLaneNameDlg.h"
#include "analysis/mw/MWMkValDlg.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLane.h"
#include "analysis/mw/ValuEditorDlg.h"
#include "analysis/workspace/DlgToolBarRes.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/tests/TopModalDialog.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FunctionsFormView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

#include <gtest/gtest.h>

using lanix::CGelmoraApp;
using lanixtest::CWhenModal;
using lanixtest::TypeInto;
using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::WaitUntil;

namespace {

const QString kQuestion = QStringLiteral("Do you want to save analysis first ?");

// A small vertical gel: four lanes of bands.
constexpr int kWidth = 300, kHeight = 260, kLanes = 4;
QString SaveGel(const QString& folder)
{
    CDib dib;
    dib.CreateGreyWedge(kWidth, kHeight, 16, false, true, true);
    std::vector<double> values(size_t(kWidth) * kHeight, 2500.0);
    for (int l = 0; l < kLanes; ++l)
        for (int y = 0; y < kHeight; ++y) {
            double v = 7000.0;
            for (int b = 0; b < 4; ++b) {
                const double d = y - (40 + 50 * b + 7 * l);
                v += 40000.0 * std::exp(-d * d / 8.0);
            }
            for (int x = 20 + l * 70; x < 20 + l * 70 + 45; ++x)
                values[size_t(y) * kWidth + size_t(x)] = std::min(v, 65535.0);
        }
    dib.SetPixelsFromArray(values);
    QString path = folder + QStringLiteral("/gel");
    EXPECT_EQ(dib.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    return path;
}

class MwReopenJourney : public lanixtest::CLanixJourney
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CLanixJourney::SetUp());
        shots = lanixtest::ShotFolder(home.filePath(QStringLiteral("shots")));
        QDir().mkpath(shots);
        std::printf("journey screenshots: %s\n", qPrintable(shots));
        gel = SaveGel(home.path());
    }
    // The gel from the command line, in a molecular-weight analysis.
    void RunOnGel(const std::function<void()>& session)
    {
        RunProgram({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp& started) {
            app = &started;
            ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWLaneDefDlg>(0) != nullptr; }))
                << "the analysis opens" << boxes->Listed();
            CWindowDriver::ProcessEvents(300);
            session();
        });
    }
    void Shot(const char* name)
    {
        CWindowDriver::ProcessEvents(100);
        if (main)
            CWindowDriver::SaveCapture(main, shots + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
    lanix::CImageSplitter* Frame() { return dynamic_cast<lanix::CImageSplitter*>(Active()); }
    lanix::CFunctionsFormView* Panel() { return Frame() ? Frame()->GetFunctionsView() : nullptr; }
    lanix::CFormImageView* View() { return Frame() ? Frame()->GetImageView() : nullptr; }
    // A click on the gel at a row of lane `lane` (1-based), across its middle.
    void ClickLane(int lane, int row)
    {
        const std::vector<lanix::MwPoint> outline = Mw()->GetLaneRegion(lane);
        ASSERT_FALSE(outline.empty());
        int64_t sum = 0;
        for (const auto& p : outline)
            sum += p.x;
        const int x = int(sum / int64_t(outline.size()));
        lanix::CStaticImgView& image = View()->ImageControl();
        const CPoint at = lanixtest::ImageToClient(image, x, row);
        CWindowDriver::Move(&image, at);
        CWindowDriver::Click(&image, at);
        CWindowDriver::ProcessEvents(200);
    }
    std::vector<std::vector<uint16_t>> Bands()
    {
        std::vector<std::vector<uint16_t>> all;
        for (const auto& lane : Mw()->lanes)
            all.push_back(lane->bandPositions);
        return all;
    }
    // An analysis saved with a band added by hand on lane C and the first
    // band of lane A removed by hand; returns the bands saved.
    std::vector<std::vector<uint16_t>> SaveHandEditedAnalysis(const QString& ana)
    {
        std::vector<std::vector<uint16_t>> saved;
        RunOnGel([&] {
            ASSERT_NO_FATAL_FAILURE(TypeLaneCount(kLanes));
            ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
            CWindowDriver::ProcessEvents(300);
            ASSERT_EQ(Mw()->step, 2) << "the band page";
            const std::vector<std::vector<uint16_t>> detected = Bands();
            ASSERT_FALSE(detected[0].empty());
            ASSERT_NO_FATAL_FAILURE(ClickLane(3, Mw()->FrameOrigin() + detected[2].front() + 25));
            ASSERT_NO_FATAL_FAILURE(ClickLane(1, Mw()->FrameOrigin() + detected[0].front()));
            ASSERT_EQ(Mw()->lanes[2]->bandPositions.size(), detected[2].size() + 1) << "a band added on lane C";
            ASSERT_EQ(Mw()->lanes[0]->bandPositions.size(), detected[0].size() - 1) << "a band removed on lane A";
            Shot("h1_hand_edited");
            ASSERT_NO_FATAL_FAILURE(SaveAs(ana));
            saved = Bands();
        });
        return saved;
    }
    // The analysis file from the command line.
    void RunOnAnalysis(const QString& ana, const std::function<void()>& session)
    {
        RunProgram({"-Lanix", "-", "-" + ana, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp& started) {
            app = &started;
            ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWLaneDefDlg>(0) != nullptr; }))
                << "the analysis opens" << boxes->Listed();
            CWindowDriver::ProcessEvents(500);
            main->MoveWindow(0, 0, 1280, 1024);   // the whole panel on the screen
            CWindowDriver::ProcessEvents(200);
            session();
        });
    }
    lanix::CMwAnalyse* Mw() { return Doc() && Doc()->GetAnalyse() ? Doc()->GetAnalyse()->mw.get() : nullptr; }
    template <class P> P* Page(int slot) { return Panel() ? dynamic_cast<P*>(Panel()->GetPage(slot)) : nullptr; }
    CWnd* Control(CWnd* page, UINT id) { return page ? page->GetDlgItem(int(id)) : nullptr; }
    // The lane count typed on the lane page: a change of the analysis.
    void TypeLaneCount(int n)
    {
        ASSERT_NO_FATAL_FAILURE(
            TypeInto(Control(Page<lanix::CMWLaneDefDlg>(0), lanix::CMWLaneDefDlg::IDC_LANES), QString::number(n)));
        CWindowDriver::ProcessEvents(200);
        ASSERT_EQ(Mw()->lanes.size(), size_t(n));
    }
    int Asked()
    {
        int n = 0;
        for (const auto& box : boxes->Shown())
            n += box.text == kQuestion ? 1 : 0;
        return n;
    }
    // A press and release on the panel's Home tab (the program may be gone
    // before the release).
    void ClickHome()
    {
        const CRect home = Panel()->m_tab.ItemRect(2);
        const HWND handle = main->m_hWnd;
        CWindowDriver::Press(&Panel()->m_tab, home.CenterPoint());
        if (CWnd::FromHandle(handle) && Panel())
            CWindowDriver::Release(&Panel()->m_tab, home.CenterPoint());
        CWindowDriver::ProcessEvents(200);
    }

    // Save As into the analysis file through the menu.
    void SaveAs(const QString& ana)
    {
        dialogs->ChooseFile(ana);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Save As...")}));
        CWindowDriver::ProcessEvents(200);
        ASSERT_TRUE(QFileInfo::exists(ana)) << boxes->Listed();
    }
    // The windows of the main window, and the documents the program holds.
    size_t Windows() { return main && main->GetMDIClient() ? main->GetMDIClient()->ChildrenByActivation().size() : 0; }
    size_t Documents(CGelmoraApp& app)
    {
        size_t n = 0;
        for (int t = 0; t < 5; ++t)
            n += app.GetTemplate(t) ? app.GetTemplate(t)->Documents().size() : 0;
        return n;
    }

    QString shots, gel;
    CGelmoraApp* app = nullptr;
};

// Home with a changed analysis: Cancel leaves the panel on its tab, step and
// page; after Save As, Yes writes into that analysis file without a dialog.
// The file opened again holds the change, and its marker page lists its lanes
// with the marker lane the analysis keeps chosen; leaving it asks nothing.
// Save of an analysis, by the menu and by Ctrl+S, writes the analysis file
// it was saved in once, asking no name; File > Close closes the analysis
// window, after the save question when something changed since.
TEST_F(MwReopenJourney, SaveWritesTheAnalysisFileAndCloseClosesTheWindow)
{
    const QString ana = home.filePath(QStringLiteral("saved.Ana"));
    const auto fileBytes = [&] {
        QFile f(ana);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    RunOnGel([&] {
        ASSERT_NO_FATAL_FAILURE(TypeLaneCount(3));
        dialogs->ChooseFile(ana);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Save As...")}));
        CWindowDriver::ProcessEvents(200);
        const QByteArray three = fileBytes();
        ASSERT_FALSE(three.isEmpty()) << boxes->Listed();
        const size_t requests = dialogs->fileRequests.size();

        // File > Save, then Ctrl+S: the analysis file takes each change.
        ASSERT_NO_FATAL_FAILURE(TypeLaneCount(2));
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Save")}));
        CWindowDriver::ProcessEvents(200);
        const QByteArray two = fileBytes();
        EXPECT_TRUE(two != three) << "File > Save writes the analysis file";
        ASSERT_NO_FATAL_FAILURE(TypeLaneCount(kLanes));
        CWindowDriver::Key(CWnd::GetFocus() ? CWnd::GetFocus() : main, Qt::Key_S, Qt::ControlModifier);
        CWindowDriver::ProcessEvents(200);
        const QByteArray four = fileBytes();
        EXPECT_TRUE(four != two) << "Ctrl+S writes the analysis file";
        EXPECT_EQ(dialogs->fileRequests.size(), requests) << "no name asked again";
        EXPECT_EQ(Asked(), 0);
        Shot("s1_saved");

        // File > Close over a change: Cancel keeps the window, No closes it.
        ASSERT_NO_FATAL_FAILURE(TypeLaneCount(3));
        boxes->Answer(0, IDCANCEL);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Close")}))
            << "File > Close is offered";
        CWindowDriver::ProcessEvents(200);
        EXPECT_EQ(Asked(), 1);
        ASSERT_NE(Mw(), nullptr) << "Cancel keeps the analysis";
        boxes->Answer(0, IDNO);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Close")}));
        EXPECT_TRUE(WaitUntil([&] { return Active() == nullptr; })) << "the analysis window closes";
        EXPECT_EQ(Asked(), 2);
        Shot("s2_closed");
        EXPECT_TRUE(fileBytes() == four) << "No leaves the file as it was saved";
    });
}

TEST_F(MwReopenJourney, HomeSavesIntoTheAnalysisFileAndCancelKeepsThePanel)
{
    const QString ana = home.filePath(QStringLiteral("kept.ANA"));
    RunOnGel([&] {
        ASSERT_NO_FATAL_FAILURE(TypeLaneCount(3));
        // The marker page: lane B chosen in "Marker's lane" with the keys.
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[2]));
        CWindowDriver::ProcessEvents(300);
        CWnd* markerLane = Control(Page<lanix::CMWMkValDlg>(2), lanix::CMWMkValDlg::IDC_LANE);
        ASSERT_NO_FATAL_FAILURE(lanixtest::ClickCentre(markerLane));
        CWindowDriver::Key(markerLane, Qt::Key_Escape);
        CWindowDriver::Key(markerLane, Qt::Key_Home);
        CWindowDriver::Key(markerLane, Qt::Key_Down);
        CWindowDriver::ProcessEvents(200);
        ASSERT_EQ(Mw()->marker.markerLane, 2) << "lane B takes the marker";
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[0]));
        CWindowDriver::ProcessEvents(300);
        dialogs->ChooseFile(ana);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Save As...")}));
        CWindowDriver::ProcessEvents(200);
        ASSERT_TRUE(QFileInfo::exists(ana)) << boxes->Listed();
        const size_t requests = dialogs->fileRequests.size();
        ASSERT_NO_FATAL_FAILURE(TypeLaneCount(kLanes));
        Shot("r1_changed");

        boxes->Answer(0, IDCANCEL);
        ASSERT_NO_FATAL_FAILURE(ClickHome());
        Shot("r2_home_cancelled");
        EXPECT_EQ(Asked(), 1) << "Home asks";
        ASSERT_NE(main, nullptr);
        ASSERT_NE(Panel(), nullptr) << "the analysis stays";
        EXPECT_EQ(Panel()->m_nTab, 1) << "on its tab";
        EXPECT_EQ(Panel()->m_tab.GetCurSel(), 0) << "the tab control shows that tab";
        EXPECT_TRUE(Page<lanix::CMWLaneDefDlg>(0)->IsWindowVisible()) << "the lane page is shown";
        int buttons = 0;
        for (auto& b : Panel()->m_stepButtons)
            buttons += b.IsWindowVisible() ? 1 : 0;
        EXPECT_EQ(buttons, 3) << "the step chooser is shown";

        boxes->Answer(0, IDYES);
        const HWND handle = main->m_hWnd;
        ASSERT_NO_FATAL_FAILURE(ClickHome());
        ASSERT_TRUE(WaitUntil([&] { return CWnd::FromHandle(handle) == nullptr; })) << "Home closes" << boxes->Listed();
        main = nullptr;
        EXPECT_EQ(Asked(), 2);
        EXPECT_EQ(dialogs->fileRequests.size(), requests) << "Yes saves into the analysis file without asking a name";
    });
    ASSERT_FALSE(HasFatalFailure());

    RunProgram(lanixtest::PlainStart(), [&](CGelmoraApp&) {
        dialogs->ChooseFile(ana);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Open...")}));
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWMkValDlg>(2) != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(400);
        EXPECT_EQ(Mw()->lanes.size(), size_t(kLanes)) << "the change saved by Yes";
        // The marker page: "Marker's lane" lists the lanes, the stored one chosen.
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[2]));
        CWindowDriver::ProcessEvents(300);
        Shot("r3_reopened_marker_page");
        auto* combo = dynamic_cast<CComboBox*>(Control(Page<lanix::CMWMkValDlg>(2), lanix::CMWMkValDlg::IDC_LANE));
        ASSERT_NE(combo, nullptr);
        QStringList listed;
        for (int i = 0; i < combo->GetCount(); ++i)
            listed << combo->GetLBText(i).simplified();
        EXPECT_EQ(listed.join(QLatin1Char(' ')).toStdString(), "A B C D") << "the lanes to take the marker from";
        EXPECT_EQ(combo->GetCurSel(), 1) << "the marker lane the analysis keeps";
        EXPECT_EQ(Mw()->marker.markerLane, 2);
        boxes->Answer(0, IDNO);   // the band page detected the bands of the lanes added
    });
}

// File > Open over a changed analysis asks first: Cancel opens nothing and
// keeps the analysis; Yes saves it (here under a name asked, the gel's
// suggested, the analysis having no file yet), then the file chosen, that
// analysis file, opens; leaving right after asks nothing more.
TEST_F(MwReopenJourney, FileOpenOverAChangedAnalysisAsksFirst)
{
    const QString ana = home.filePath(QStringLiteral("first.ANA"));
    RunOnGel([&] {
        ASSERT_NO_FATAL_FAILURE(TypeLaneCount(3));
        lanix::CImageDoc* before = Doc();
        const size_t requests = dialogs->fileRequests.size();

        boxes->Answer(0, IDCANCEL);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Open...")}));
        CWindowDriver::ProcessEvents(300);
        Shot("o1_open_cancelled");
        EXPECT_EQ(Asked(), 1) << "File > Open asks";
        EXPECT_EQ(dialogs->fileRequests.size(), requests) << "Cancel opens nothing";
        EXPECT_EQ(Doc(), before);
        ASSERT_NE(Mw(), nullptr);
        EXPECT_EQ(Mw()->lanes.size(), 3u) << "the analysis as it was";

        boxes->Answer(0, IDYES);
        dialogs->ChooseFile(ana);
        dialogs->ChooseFile(ana);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Open...")}));
        ASSERT_TRUE(WaitUntil([&] { return Doc() != before && Mw() != nullptr; })) << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        Shot("o2_opened_after_yes");
        EXPECT_EQ(Asked(), 2);
        ASSERT_EQ(dialogs->fileRequests.size(), requests + 2) << "the name to save under, the file to open";
        EXPECT_EQ(dialogs->fileRequests[requests].fileName.toStdString(), "gel.Ana") << "the gel's name suggested";
        EXPECT_EQ(Mw()->lanes.size(), 3u) << "the analysis saved by Yes";
    });
    EXPECT_EQ(Asked(), 2) << "leaving right after opening the analysis file asks nothing";
}

// The lane name dialog: a name typed over lane B's and kept with OK is the
// lane's name (also when the dialog opens again); a name typed and left with
// Cancel, or abandoned with Escape, changes nothing.
TEST_F(MwReopenJourney, LaneNamesTypedAreKeptByOkOnly)
{
    RunOnGel([&] {
        ASSERT_NO_FATAL_FAILURE(TypeLaneCount(kLanes));
        // Types the text over lane B's name in the dialog, then ends it.
        const auto rename = [&](const QString& text, const std::function<void(lanix::CMWLaneNameDlg&)>& end) {
            bool seen = false;
            CWhenModal<lanix::CMWLaneNameDlg> when([&](lanix::CMWLaneNameDlg& d) {
                seen = true;
                auto* grid = dynamic_cast<CGridCtrl*>(d.GetDlgItem(int(lanix::CMWLaneNameDlg::IDC_GRID)));
                ASSERT_NE(grid, nullptr);
                CRect cell;
                grid->GetCellRect(1, 0, &cell);
                CWindowDriver::DoubleClick(grid, cell.CenterPoint());
                CWindowDriver::ProcessEvents(50);
                if (!grid->IsEditing()) {
                    ADD_FAILURE() << "a double click edits the name";
                    ClickButton(d.GetDlgItem(IDCANCEL));
                    return;
                }
                CWnd* edit = grid->GetInPlaceEdit();
                CWindowDriver::Key(edit, Qt::Key_End);
                for (int i = 0; i < 20 && !edit->GetWindowText().isEmpty(); ++i)
                    CWindowDriver::Key(edit, Qt::Key_Backspace);
                CWindowDriver::Type(edit, text);
                CWindowDriver::ProcessEvents(50);
                CWindowDriver::SaveCapture(&d, shots + QStringLiteral("/n_typed_") + text + QStringLiteral(".png"));
                end(d);
            });
            ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWLaneDefDlg>(0), 1456)));   // ":: Lane name"
            const bool closed = WaitUntil([&] { return when.done && !lanixtest::TopModalDialog<lanix::CMWLaneNameDlg>(); }, 5000);
            if (!closed)
                if (auto* d = lanixtest::TopModalDialog<lanix::CMWLaneNameDlg>())
                    d->EndDialog(IDCANCEL);   // the test's own way out
            ASSERT_TRUE(closed) << "the dialog closes";
            EXPECT_TRUE(seen);
            CWindowDriver::ProcessEvents(200);
        };
        ASSERT_NO_FATAL_FAILURE(rename(QStringLiteral("Sample1"),
                                       [](lanix::CMWLaneNameDlg& d) { ClickButton(d.GetDlgItem(IDOK)); }));
        Shot("n1_named");
        EXPECT_EQ(Mw()->lanes[1]->name.toStdString(), "Sample1") << "OK keeps the typed name";
        ASSERT_NO_FATAL_FAILURE(rename(QStringLiteral("Other"),
                                       [](lanix::CMWLaneNameDlg& d) { ClickButton(d.GetDlgItem(IDCANCEL)); }));
        EXPECT_EQ(Mw()->lanes[1]->name.toStdString(), "Sample1") << "Cancel leaves the names";
        ASSERT_NO_FATAL_FAILURE(rename(QStringLiteral("Third"), [](lanix::CMWLaneNameDlg& d) {
            // Escape abandons the typing (the dialog itself stays: its kind
            // of dialog leaves Escape alone); OK then keeps the names as they were.
            CWindowDriver::Key(CWnd::GetFocus(), Qt::Key_Escape);
            CWindowDriver::ProcessEvents(50);
            ClickButton(d.GetDlgItem(IDOK));
        }));
        EXPECT_EQ(Mw()->lanes[1]->name.toStdString(), "Sample1") << "Escape abandons the typed name";
        // The band page's list of lanes names lane B so.
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
        CWindowDriver::ProcessEvents(300);
        Shot("n2_band_page");
        QStringList listed;
        std::function<void(CWnd*)> findList = [&](CWnd* w) {
            for (CWnd* child : w->Children()) {
                if (auto* box = dynamic_cast<CListBox*>(child); box && box->IsWindowVisible())
                    for (int i = 0; i < box->GetCount(); ++i) {
                        QString text;
                        box->GetText(i, text);
                        listed << text.simplified();
                    }
                findList(child);
            }
        };
        findList(Frame()->GetResultView());
        EXPECT_EQ(listed.join(QLatin1Char(' ')).toStdString(), "A Sample1 C D");
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[0]));
        CWindowDriver::ProcessEvents(300);
        // Opened again, the dialog offers the kept name.
        QString offered;
        CWhenModal<lanix::CMWLaneNameDlg> again([&](lanix::CMWLaneNameDlg& d) {
            d.GetLaneName(2, offered);
            ClickButton(d.GetDlgItem(IDCANCEL));
        });
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWLaneDefDlg>(0), 1456)));
        ASSERT_TRUE(WaitUntil([&] { return again.done && !lanixtest::TopModalDialog<lanix::CMWLaneNameDlg>(); }));
        EXPECT_EQ(offered.toStdString(), "Sample1");
        boxes->Answer(0, IDNO);
    });
}

// File > Open leaves the file opened as the one window: the analysis open
// before it closes with its image whichever way the save question was
// answered (No: its changes left; Yes: saved into its analysis file, here the
// file then opened). A file dialog cancelled after No keeps the analysis with
// its changes, and they are asked about again.
TEST_F(MwReopenJourney, FileOpenLeavesTheFileOpenedAsTheOneWindow)
{
    struct SCase
    {
        int answer;
        bool openTheAnalysisFile;
        const char* what;
    };
    for (const SCase& c : {SCase{IDNO, false, "No, then the gel"}, SCase{IDYES, true, "Yes, then its analysis file"}}) {
        SCOPED_TRACE(c.what);
        const QString ana = home.filePath(QStringLiteral("one.ANA"));
        QFile::remove(ana);
        boxes = std::make_shared<oz::test::session::CRecordingBoxes>(std::map<int, int>{});
        oz::InstallMessageBoxService(boxes);
        RunOnGel([&] {
            ASSERT_NO_FATAL_FAILURE(TypeLaneCount(3));
            ASSERT_NO_FATAL_FAILURE(SaveAs(ana));
            ASSERT_NO_FATAL_FAILURE(TypeLaneCount(kLanes));
            lanix::CImageDoc* before = Doc();
            ASSERT_EQ(Windows(), 1u);
            boxes->Answer(0, c.answer);
            int asked = 0;
            if (c.answer == IDNO) {
                // The file dialog cancelled: the analysis stays, changed.
                ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Open...")}));
                CWindowDriver::ProcessEvents(300);
                EXPECT_EQ(Asked(), ++asked);
                EXPECT_EQ(Doc(), before);
                ASSERT_NE(Mw(), nullptr);
                EXPECT_EQ(Mw()->lanes.size(), size_t(kLanes));
            }
            const size_t requests = dialogs->fileRequests.size();
            dialogs->ChooseFile(c.openTheAnalysisFile ? ana : gel);
            ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Open...")}));
            ASSERT_TRUE(WaitUntil([&] {
                return Doc() != before && (c.openTheAnalysisFile ? Mw() != nullptr : PlainView() != nullptr);
            })) << "the file opens" << boxes->Listed();
            CWindowDriver::ProcessEvents(400);
            Shot(c.openTheAnalysisFile ? "w1_analysis_opened_after_yes" : "w1_gel_opened_after_no");
            EXPECT_EQ(Asked(), ++asked) << "the changes are asked about";
            EXPECT_EQ(dialogs->fileRequests.size(), requests + 1) << "the file to open, nothing else";
            EXPECT_EQ(Windows(), 1u) << "the analysis before it is closed";
            EXPECT_EQ(Documents(*app), 1u) << "with its image";
            if (c.openTheAnalysisFile) {
                ASSERT_NE(Mw(), nullptr);
                EXPECT_EQ(Mw()->lanes.size(), size_t(kLanes)) << "the change saved by Yes";
            }
        });
        ASSERT_FALSE(HasFatalFailure());
    }
}

// An analysis file named on the command line opens as File > Open opens it:
// its lanes and marker lane, not a new analysis of its image; leaving it
// unchanged asks nothing.
TEST_F(MwReopenJourney, AnAnalysisFileOnTheCommandLineOpensItsAnalysis)
{
    const QString ana = home.filePath(QStringLiteral("started.ANA"));
    std::vector<std::vector<lanix::MwPoint>> edges;
    RunOnGel([&] {
        ASSERT_NO_FATAL_FAILURE(TypeLaneCount(3));
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[2]));
        CWindowDriver::ProcessEvents(300);
        CWnd* markerLane = Control(Page<lanix::CMWMkValDlg>(2), lanix::CMWMkValDlg::IDC_LANE);
        ASSERT_NO_FATAL_FAILURE(lanixtest::ClickCentre(markerLane));
        CWindowDriver::Key(markerLane, Qt::Key_Escape);
        CWindowDriver::Key(markerLane, Qt::Key_Home);
        CWindowDriver::Key(markerLane, Qt::Key_Down);
        CWindowDriver::ProcessEvents(200);
        ASSERT_EQ(Mw()->marker.markerLane, 2);
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[0]));
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(SaveAs(ana));
        for (const auto& lane : Mw()->lanes)
            edges.push_back(lane->firstBorder);
    });
    ASSERT_FALSE(HasFatalFailure());
    const int askedBefore = Asked();

    RunProgram({"-Lanix", "-", "-" + ana, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWLaneDefDlg>(0) != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(500);
        Shot("c1_started_with_the_analysis_file");
        EXPECT_EQ(Doc()->GetTitle().toStdString(), "started.ANA") << "the window names the analysis file";
        ASSERT_EQ(Mw()->lanes.size(), edges.size()) << "the lanes of the file";
        for (size_t l = 0; l < edges.size(); ++l)
            EXPECT_EQ(Mw()->lanes[l]->firstBorder, edges[l]) << "lane " << l + 1;
        EXPECT_EQ(Mw()->marker.markerLane, 2) << "the marker lane of the file";
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[0]));
        CWindowDriver::ProcessEvents(300);
        EXPECT_EQ(Control(Page<lanix::CMWLaneDefDlg>(0), lanix::CMWLaneDefDlg::IDC_LANES)->GetWindowText().toStdString(), "3")
            << "the lane page counts them";
        EXPECT_EQ(Windows(), 1u);
    });
    EXPECT_EQ(Asked(), askedBefore) << "the analysis only looked at";
}

// The marker's files: its save dialog suggests the gel's name with ".Mk";
// "Load a marker" opens in the folder the marker was saved in, and the next
// one in the folder a marker was last loaded from.
TEST_F(MwReopenJourney, MarkerFilesAreLookedForWhereTheLastOneWas)
{
    const QString saved = home.filePath(QStringLiteral("markers")), other = home.filePath(QStringLiteral("ladders"));
    QDir().mkpath(saved);
    QDir().mkpath(other);
    RunOnGel([&] {
        ASSERT_NO_FATAL_FAILURE(TypeLaneCount(kLanes));
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[2]));
        CWindowDriver::ProcessEvents(300);
        auto* markerPage = Page<lanix::CMWMkValDlg>(2);
        ASSERT_NE(markerPage, nullptr);

        // "Create a marker": two sizes typed, saved into the markers folder.
        const std::vector<double> sizes{1000.0, 500.0};
        dialogs->ChooseFile(saved + QStringLiteral("/ladder.Mk"));
        const size_t requests = dialogs->fileRequests.size();
        CWhenModal<lanix::CValuEditorDlg> editor([&](lanix::CValuEditorDlg& d) {
            for (double v : sizes) {
                ASSERT_NO_FATAL_FAILURE(TypeInto(d.GetDlgItem(int(lanix::CValuEditorDlg::IDC_VALUE)), QString::number(v)));
                ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(int(lanix::CValuEditorDlg::IDC_ADD))));
            }
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(int(lanix::CValuEditorDlg::IDC_SAVE))));
            CWindowDriver::ProcessEvents(200);
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(IDOK)));
        });
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(markerPage, lanix::CMWMkValDlg::IDC_CREATE)));
        ASSERT_TRUE(WaitUntil([&] { return editor.done && !lanixtest::TopModalDialog<lanix::CValuEditorDlg>(); }))
            << boxes->Listed();
        ASSERT_TRUE(QFileInfo::exists(saved + QStringLiteral("/ladder.Mk"))) << "the marker is saved";
        ASSERT_EQ(dialogs->fileRequests.size(), requests + 1);
        EXPECT_EQ(dialogs->fileRequests.back().fileName.toStdString(), "gel.Mk") << "the gel's name suggested";
        QFile::copy(saved + QStringLiteral("/ladder.Mk"), other + QStringLiteral("/ladder2.Mk"));

        // "Load a marker", twice: from where it was saved, then from where it was loaded.
        for (const QString& folder : {saved, other}) {
            dialogs->ChooseFile(other + QStringLiteral("/ladder2.Mk"));
            ASSERT_NO_FATAL_FAILURE(ClickButton(Control(markerPage, lanix::CMWMkValDlg::IDC_LOAD)));
            CWindowDriver::ProcessEvents(300);
            EXPECT_EQ(QDir(dialogs->fileRequests.back().initialFolder).canonicalPath().toStdString(),
                      QDir(folder).canonicalPath().toStdString())
                << "the load dialog opens where the last marker was";
        }
        EXPECT_EQ(Mw()->marker.values, sizes) << "the marker loaded";
        Shot("m1_marker_loaded");

        boxes->Answer(0, IDNO);
    });
}

// The save dialogs of the side dialogs suggest the gel's name with their own
// extension: the lane names' and the detection parameters'.
TEST_F(MwReopenJourney, TheSideDialogsSaveUnderTheGelsName)
{
    RunOnGel([&] {
        ASSERT_NO_FATAL_FAILURE(TypeLaneCount(kLanes));
        // Opens the side dialog with the page's button, presses its Save (the
        // file dialog is then cancelled) and closes it; the name suggested.
        const auto suggested = [&]<class D>(D*, CWnd* button, UINT save) {
            const size_t before = dialogs->fileRequests.size();
            CWhenModal<D> when([&](D& d) {
                ClickButton(d.GetDlgItem(int(save)));
                CWindowDriver::ProcessEvents(100);
                ClickButton(d.GetDlgItem(IDCANCEL));
            });
            ClickButton(button);
            const bool closed = WaitUntil([&] { return when.done && !lanixtest::TopModalDialog<D>(); }, 5000);
            if (!closed)
                if (auto* d = lanixtest::TopModalDialog<D>())
                    d->EndDialog(IDCANCEL);   // the test's own way out
            EXPECT_TRUE(closed) << "the dialog closes";
            CWindowDriver::ProcessEvents(200);
            return dialogs->fileRequests.size() == before + 1 ? dialogs->fileRequests.back().fileName.toStdString()
                                                               : std::string("(no save dialog)");
        };
        EXPECT_EQ(suggested(static_cast<lanix::CMWLaneNameDlg*>(nullptr), Control(Page<lanix::CMWLaneDefDlg>(0), 1456),
                            lanix::CMWLaneNameDlg::IDC_SAVE),
                  "gel.Lnd")
            << "\":: Lane name\"";
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
        CWindowDriver::ProcessEvents(300);
        EXPECT_EQ(suggested(static_cast<lanix::CMWDetectParamDlg*>(nullptr), Control(Page<lanix::CMWBandDetDlg>(1), 1112),
                            lanix::CMWDetectParamDlg::IDC_SAVE),
                  "gel.Dtp")
            << "\":: Detection parameter\"";
        boxes->Answer(0, IDNO);
    });
}

} // namespace

// Bands edited by hand survive what only looks at them: the smiling
// correction panel opened and closed with no correction leaves them as they
// were saved (the band page shows them, not a new detection); a reopened
// analysis only visited on its band page is not taken for changed.
TEST_F(MwReopenJourney, HandEditedBandsStayWhenNothingChangesThem)
{
    const QString ana = home.filePath(QStringLiteral("edited.ANA"));
    const auto saved = SaveHandEditedAnalysis(ana);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(saved.size(), size_t(kLanes));

    RunOnAnalysis(ana, [&] {
        ASSERT_EQ(Bands(), saved) << "the bands of the file";
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
        CWindowDriver::ProcessEvents(300);
        Shot("h2_reopened_band_page");
        EXPECT_EQ(Bands(), saved) << "the band page shows the bands of the file";
        const int asked = Asked();
        const HWND handle = main->m_hWnd;
        ASSERT_NO_FATAL_FAILURE(ClickHome());
        ASSERT_TRUE(WaitUntil([&] { return CWnd::FromHandle(handle) == nullptr; })) << "Home closes" << boxes->Listed();
        main = nullptr;
        EXPECT_EQ(Asked(), asked) << "a visit of the band page changes nothing to save";
    });
    ASSERT_FALSE(HasFatalFailure());

    RunOnAnalysis(ana, [&] {
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[0]));
        CWindowDriver::ProcessEvents(300);
        CWnd* smiling = Control(Page<lanix::CMWLaneDefDlg>(0), 1106);   // ":: Smiling correction"
        ASSERT_NO_FATAL_FAILURE(ClickButton(smiling));
        CWindowDriver::ProcessEvents(300);
        Shot("h3_smiling_open");
        ASSERT_NO_FATAL_FAILURE(ClickButton(smiling));
        CWindowDriver::ProcessEvents(300);
        Shot("h4_smiling_closed");
        EXPECT_EQ(Bands(), saved) << "closing the panel with no correction gives the bands back";
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
        CWindowDriver::ProcessEvents(300);
        Shot("h5_band_page_after_smiling");
        EXPECT_EQ(Bands(), saved) << "the band page keeps the hand-edited bands";
        boxes->Answer(0, IDNO);
    });
}
