// The result pane: its docked dialogs and contents, the tool bar's buttons,
// the notices it relays to the analysis window, its dialogs' messages,
// printing with and without a printer, and the result export read back by a
// spreadsheet, dBASE, CSV and RTF reader.
#include "analysis/app/SkinnedDialog.h"
#include "platform/testing/PdfPrinter.h"
#include "analysis/mw/MwMatching.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/tools/AnalysisTexts.h"
#include "analysis/tools/GridModel.h"
#include "analysis/mw/tests/MwTestSupport.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/DlgBandDetection.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FormResViewCCResult.h"
#include "analysis/workspace/FormResViewDialog.h"
#include "analysis/workspace/NoiseSubtractDlg.h"
#include "analysis/workspace/ResultExport.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/PrinterDC.h"
#include "platform/resources/Resources.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/StringTable.h"
#include "platform/ui/Printing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <array>
#include <cstdlib>

#include <gtest/gtest.h>

using lanix::CAnalyse;
using lanix::CDlgToolBarRes;
using lanix::CFormResView;
using lanix::CFormResViewDialogDendro;
using lanix::CFormResViewDialogResults;
using lanix::CGridModel;
using oz::test::CWindowDriver;

namespace {

// Without OZ_SOURCE_DIR the working directory is taken as the source root, so the resources are
// found only if the tests start there.
QString PaneSourceDir()
{
    const char* dir = std::getenv("OZ_SOURCE_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QStringLiteral(".");
}

// Several rounds are run because a handler may itself post: the second message is then delivered
// by a later round.
void PumpPane()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Failures come back as text beginning with "<", not as an empty string. The callers look for
// expected contents in the result and print it when the check fails, so the reason ends up in the
// test's output.
QString RunReader(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    // waitForFinished is also false when the program could not be started, so "<timeout>" can mean
    // a reader that is not installed as well as one that ran longer than 60 seconds.
    if (!p.waitForFinished(60000))
        return QStringLiteral("<timeout>");
    if (p.exitCode() != 0)
        return QStringLiteral("<error> ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A results table as the analyses fill it: a fixed header row and column.
CGridModel ResultTable()
{
    CGridModel m;
    m.SetShape(3, 3, 1, 1);
    // Indexed as row, then column. The export and selection tests rely on these places: row 1,
    // column 1 is 12.500 and row 2, column 2 is 1200.
    const char* cells[3][3] = {{"", "MW", "Volume"}, {"Band 1", "12.500", "345"}, {"Band 2", "7.250", "1200"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.SetText(r, c, QString::fromLatin1(cells[r][c]), CGridModel::Align::Right);
    return m;
}

// Builds a pane inside a hidden host window, with a document owned by the fixture and a second
// window that records the messages the pane sends it. The pane is the one part held by a plain
// pointer, since its lifetime follows its window and not the fixture.
class ResultPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The resource folder, program name and text table are set before the first window is
        // created, so that whatever the pane reads while it is built is already in place.
        oz::res::SetResourcesFolder(PaneSourceDir() + "/resources");
        oz::res::SetResourceProgram(QStringLiteral("lanix"));
        m_texts.Load(PaneSourceDir() + "/resources/texts/lanix.ENU.texts");
        lanix::SetTextTable(&m_texts);
        // A failed ASSERT here ends SetUp, and googletest then skips the test's body but still
        // runs TearDown.
        ASSERT_TRUE(host.CreateEx(0, QStringLiteral("Host"), QString(), WS_POPUP, 0, 0, 640, 480, nullptr, 0));
        ASSERT_TRUE(window.CreateEx(0, QStringLiteral("Window"), QString(), WS_POPUP, 0, 0, 10, 10, nullptr, 0));
        // An MFC document deletes itself when its last view goes. This one is a member of the
        // fixture, so that has to be turned off before the pane is added.
        doc.m_bAutoDelete = FALSE;
        pane = new CFormResView; // a view deletes itself with its window
        ASSERT_TRUE(pane->Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480), &host, 1));
        doc.AddView(pane);
        pane->SetAnalysisWindow(&window);
        // No frame window drives this view, so its first update is called by hand, after the
        // document and the analysis window have been attached.
        pane->OnInitialUpdate();
    }
    // The pane's window goes first, while the texts and resources are still set, then the global
    // settings are taken back.
    void TearDown() override
    {
        // The pane can still be null, or have no window, when SetUp stopped early.
        if (pane && pane->GetSafeHwnd())
            pane->DestroyWindow();
        // The global pointer refers to a member of the fixture and would dangle in the next test
        // if it were left set.
        lanix::SetTextTable(nullptr);
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    // Changes only the type field and computes nothing, so a test can switch analyses between two
    // steps.
    void SetType(int16_t type) { doc.GetAnalyse()->type = type; }
    // Window messages of one kind that reached the analysis window, as (wParam, lParam).
    std::vector<std::pair<WPARAM, LPARAM>> Received(UINT message) const
    {
        // The order of arrival is kept. The recorder gathers messages from the start of the test,
        // so a test that wants one step's messages clears window.received before it.
        std::vector<std::pair<WPARAM, LPARAM>> out;
        for (const auto& r : window.received)
            if (r.msg == message)
                out.emplace_back(r.w, r.l);
        return out;
    }
    // The report picture, painted; its canvas.
    CDC* ShowPicture()
    {
        // The analysis data and the docked dialog have to be set before the call, as the painting
        // done here uses them. UpdateWindow paints at once instead of waiting for the message
        // loop, and the canvas returned still belongs to the pane.
        pane->SetContent(CFormResView::kPicture, 0);
        pane->Invalidate(TRUE);
        pane->UpdateWindow();
        PumpPane();
        return pane->GetPictureCanvas();
    }
    // Looks at the window's own style bit, not at IsWindowVisible, which also asks the parents:
    // the host is created without WS_VISIBLE, so that call would answer no for the whole pane.
    bool Shown(CWnd& w) const { return w.GetSafeHwnd() && (w.GetStyle() & WS_VISIBLE) != 0; }
    // Goes through screen coordinates so that children at different depths can be compared in one
    // system, the pane's client area.
    CRect RectIn(CWnd& w) const
    {
        CRect r;
        w.GetWindowRect(&r);
        pane->ScreenToClient(&r);
        return r;
    }

    // SetTextTable is given this member's address, so the table has to live as long as the setting
    // does.
    oz::CStringTable m_texts;
    // Its boxes->shown list keeps the message boxes raised during a test, which the printing test
    // counts.
    oz::test::CServiceDoubles doubles;
    CWnd host;
    oz::test::WindowRecorder window;
    lanix::CImageDoc doc;
    CFormResView* pane = nullptr;
};

using Pair = std::pair<WPARAM, LPARAM>;

// A control's notice to its dialog, as the control sends it.
void ControlCommand(CWnd& dialog, UINT id, UINT code)
{
    // The ASSERT leaves only this helper: with a wrong id nothing is sent, the failure is recorded
    // and the calling test goes on.
    CWnd* control = dialog.GetDlgItem(int(id));
    ASSERT_NE(control, nullptr) << id;
    // The notice goes straight to the dialog and the control itself is not clicked. A change of
    // its check mark afterwards is therefore the dialog's doing. Code 0 serves buttons and labels
    // alike, as BN_CLICKED and STN_CLICKED are both 0.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), LPARAM(control->GetSafeHwnd()));
}

} // namespace

TEST_F(ResultPaneTest, DockedDialogsTakeTheBottomAndContentsComeAndGo)
{
    // The three dialogs exist from the set-up on, before one of them is shown; showing and docking
    // them is a separate step.
    for (size_t i : {1u, 2u, 3u})
        ASSERT_NE(i == 1 ? static_cast<CWnd*>(pane->DendroDialog())
                         : i == 2 ? static_cast<CWnd*>(pane->ResultListDialog()) : pane->ColonyDialog(),
                  nullptr);
    EXPECT_FALSE(Shown(*pane->DendroDialog()));
    // Measured once and used for the whole test, which is sound because the pane is not resized
    // here.
    const CRect bar = RectIn(pane->Toolbar());
    EXPECT_EQ(bar.bottom, 480) << "the tool bar along the bottom";

    // The lambdas capture nothing, so they convert to plain function pointers and one loop can
    // treat the three dialogs alike.
    struct Case
    {
        void (*show)(CFormResView&);
        CWnd* (*dialog)(CFormResView&);
        int height;   // 0: the dialog's own
    };
    const Case cases[] = {
        {[](CFormResView& p) { p.ShowDendroDialog(); }, [](CFormResView& p) -> CWnd* { return p.DendroDialog(); }, 0},
        {[](CFormResView& p) { p.ShowResultListDialog(); },
         [](CFormResView& p) -> CWnd* { return p.ResultListDialog(); }, 150},
        {[](CFormResView& p) { p.ShowColonyResultDialog(); }, [](CFormResView& p) -> CWnd* { return p.ColonyDialog(); },
         60},
    };
    // Each pass replaces the dialog docked by the pass before, so the layout is also tested going
    // from one height to another.
    for (const Case& c : cases) {
        c.show(*pane);
        CWnd* d = c.dialog(*pane);
        ASSERT_TRUE(Shown(*d));
        const CRect r = RectIn(*d);
        EXPECT_EQ(r.bottom, bar.top);
        if (c.height) {
            EXPECT_EQ(r.Height(), c.height) << "the colony page is taller than 60 pixels, and docked 60 high";
        }
        // The grid gives way to the dialog. With the bar's top at T, the 150 pixel result list
        // begins at T - 150 and the grid ends at T - 159.
        EXPECT_EQ(RectIn(pane->Grid()).bottom, r.top - 9);
        EXPECT_EQ(RectIn(pane->Grid()).left, 8);
    }
    // The colony page was docked last, and only one dialog is docked at a time, so the result list
    // is hidden again.
    EXPECT_TRUE(pane->IsResultListVisible() == false);
    pane->ShowResultListDialog();
    EXPECT_TRUE(pane->IsResultListVisible());

    // Background subtraction: docked dialog "none", a fresh dialog each time.
    pane->SetContent(CFormResView::kNoise, 0);
    EXPECT_EQ(pane->GetDockedDialog(), CFormResView::kNoDialog);
    EXPECT_FALSE(pane->IsResultListVisible());
    ASSERT_NE(pane->NoiseDialog(), nullptr);
    // The point marks this dialog, so that the empty list after the second SetContent shows a new
    // dialog and not the old one.
    pane->AddNoisePoint(3, 40);
    pane->SetContent(CFormResView::kNoise, 0);
    ASSERT_NE(pane->NoiseDialog(), nullptr);
    EXPECT_TRUE(pane->NoiseDialog()->Points().empty()) << "content 2 chosen again makes the dialog afresh";
    // The dialog begins at the pane's top edge, so its height equals the bar's top coordinate.
    EXPECT_EQ(RectIn(*pane->NoiseDialog()).Height(), bar.top) << "over the whole pane above the tool bar";

    pane->SetContent(CFormResView::kDetection, 0);
    // Another content destroys the dialog, and the accessor answers null, so a pointer to it must
    // not be kept across SetContent.
    EXPECT_EQ(pane->NoiseDialog(), nullptr);
    ASSERT_NE(pane->DetectionDialog(), nullptr);
    // With a lane in the list, the count of 0 read further down is the answer given without a
    // dialog, not that of an empty one.
    pane->AddDetectionLane(1, QStringLiteral("A"));
    pane->SetDetectionProfile(false);
    EXPECT_FALSE(pane->IsDetectionProfile());
    EXPECT_FALSE(pane->DetectionDialog()->GetDlgItem(1495)->IsWindowEnabled()) << "Stacked follows Profile";
    pane->SetContent(CFormResView::kGrid, 0);
    EXPECT_EQ(pane->DetectionDialog(), nullptr);
    // Every forwarding operation answers its default without its dialog.
    EXPECT_EQ(pane->GetDetectionLaneCount(), 0);
    EXPECT_EQ(pane->GetNoiseLane(), 0);
    // The -1 shows that a refused call leaves the caller's variables untouched.
    int a = -1, b = -1;
    EXPECT_FALSE(pane->GetNoiseProfileRange(a, b));
    EXPECT_EQ(a, -1);
}

// Runs through three contents and compares the visible buttons after each. UpdateToolbarButtons is
// called by hand each time, after the content has been changed.
TEST_F(ResultPaneTest, ToolBarShowsWhatTheContentAllows)
{
    CDlgToolBarRes& bar = pane->Toolbar();
    // The four flags stand in the order print, save, copy, send. The visible style is read, so the
    // hidden host does not matter.
    auto state = [&] {
        return std::array<bool, 4>{Shown(bar.Button(CDlgToolBarRes::IDC_PRINT)),
                                   Shown(bar.Button(CDlgToolBarRes::IDC_SAVE)),
                                   Shown(bar.Button(CDlgToolBarRes::IDC_COPY)),
                                   Shown(bar.Button(CDlgToolBarRes::IDC_SEND))};
    };
    // An empty grid: nothing to print, copy or send.
    pane->UpdateToolbarButtons();
    EXPECT_EQ(state(), (std::array<bool, 4>{false, false, false, false}));
    // A grid with a cell at row 1, column 1.
    pane->LoadGrid(ResultTable());
    pane->Grid().ShowWindow(SW_SHOW);
    pane->UpdateToolbarButtons();
    // Save stays hidden here as in the other two states, although its action is still answered
    // when it is sent to the pane directly, as the notices test does.
    EXPECT_EQ(state(), (std::array<bool, 4>{true, false, true, true}));
    // A picture: print and copy, no spreadsheet.
    pane->SetContent(CFormResView::kPicture, 0);
    pane->UpdateToolbarButtons();
    // The table is still loaded at this point. It is the content chosen, not the data held, that
    // takes Send away.
    EXPECT_EQ(state(), (std::array<bool, 4>{true, false, true, false}));

    // The buttons are right-aligned, 10 pixels apart.
    CRect client, send, copy;
    // Send is hidden in this state and still keeps its place at the right end, so Copy does not
    // move up when Send disappears.
    bar.GetClientRect(&client);
    bar.Button(CDlgToolBarRes::IDC_SEND).GetWindowRect(&send);
    bar.Button(CDlgToolBarRes::IDC_COPY).GetWindowRect(&copy);
    bar.ScreenToClient(&send);
    bar.ScreenToClient(&copy);
    EXPECT_EQ(send.right, client.right - 10);
    EXPECT_EQ(copy.right, send.left - 10);
}

// A table loaded after a coloured one (the similarity matrix colours its
// values) shows none of the earlier colours in the cells it leaves plain.
TEST_F(ResultPaneTest, ATableKeepsNoColourOfTheTableBefore)
{
    CGridModel matrix = ResultTable();
    // Only the four value cells are coloured; the header row and column stay plain.
    for (int r = 1; r < 3; ++r)
        for (int c = 1; c < 3; ++c) {
            matrix.At(r, c).textColour = RGB(255, 0, 255);
            matrix.At(r, c).background = 513;
        }
    // The host has to be prepared before its pixels can be captured.
    ASSERT_TRUE(oz::test::CWindowDriver::Prepare(&host));
    // Invalidates first, so the count is taken from a fresh painting and not from pixels left by
    // the table before.
    const auto colouredPixels = [&] {
        pane->Invalidate(TRUE);
        const QImage shot = oz::test::CWindowDriver::Capture(&host);
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                // A range and not one exact colour, so that text edges slightly blended with the
                // background are counted too. The second colour below has to match exactly.
                const bool magenta = qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) > 200;
                const bool marker = qRed(p) == 140 && qGreen(p) == 170 && qBlue(p) == 220;
                n += magenta || marker ? 1 : 0;
            }
        return n;
    };
    pane->LoadGrid(matrix);
    // Shows that the counting finds the colours at all; without this the 0 below would prove
    // nothing.
    ASSERT_GT(colouredPixels(), 0) << "the coloured table shows its colours";
    pane->LoadGrid(ResultTable());
    EXPECT_EQ(colouredPixels(), 0);
}

TEST_F(ResultPaneTest, NoticesReachTheAnalysisWindowAsItsAnalysisWants)
{
    // The profile notice by analysis type.
    struct Case
    {
        int16_t type;
        // The notices expected at the analysis window: mw through WM_USER + 20, od through WM_USER
        // + 30. An empty list means that nothing may arrive there.
        std::vector<Pair> mw, od;
    };
    const Case cases[] = {
        {CAnalyse::MolecularWeight, {{0x30000, 0x1D0006}}, {}},
        {CAnalyse::OpticalDensity, {}, {{0x10000, 0x1D0006}}},
        {CAnalyse::Colonies, {}, {}},
    };
    for (const Case& c : cases) {
        window.received.clear();
        SetType(c.type);
        // The 0x4711 turns up in no expected pair: the pane puts its own wParam in its place,
        // chosen by the analysis type, and passes only the lParam through.
        pane->SendMessage(lanix::WM_PROFILE_NOTICE, 0x4711, 0x1D0006);
        EXPECT_EQ(Received(WM_USER + 20), c.mw) << c.type;
        EXPECT_EQ(Received(WM_USER + 30), c.od) << c.type;
    }
    // The dialogs' notices go on unchanged.
    window.received.clear();
    // In contrast to the profile notice, both parameters are relayed as they came, whatever the
    // analysis type is.
    for (UINT m : {WM_USER + 20, WM_USER + 30, WM_USER + 40})
        EXPECT_EQ(pane->SendMessage(m, 0x20001, 0x110002), 0);
    EXPECT_EQ(Received(WM_USER + 20), (std::vector<Pair>{{0x20001, 0x110002}}));
    EXPECT_EQ(Received(WM_USER + 30), (std::vector<Pair>{{0x20001, 0x110002}}));
    EXPECT_EQ(Received(WM_USER + 40), (std::vector<Pair>{{0x20001, 0x110002}}));

    // The tool bar's Save and Send ask the analysis window (posted).
    window.received.clear();
    // The two requests arrive in the opposite order to the calls. The click is posted from the
    // tool bar to the pane first, while action 2 is handled within SendMessage. Action 2 arrives
    // as 254 and the Send button as 253.
    pane->Toolbar().Button(CDlgToolBarRes::IDC_SEND).SendMessage(BM_CLICK, 0, 0);
    pane->SendMessage(lanix::WM_RESULT_ACTION, 2, 0);
    PumpPane();
    EXPECT_EQ(Received(lanix::WM_RESULT_ACTION), (std::vector<Pair>{{254, 0}, {253, 0}}))
        << "Save asked at once, Send after the tool bar's post";

    // A cell of the grid selected: column high, row low.
    window.received.clear();
    pane->LoadGrid(ResultTable());
    pane->Grid().ShowWindow(SW_SHOW);
    ASSERT_TRUE(CWindowDriver::Prepare(&host));
    RECT cell;
    // The rectangle is asked for after the grid has been shown and the host prepared, so the click
    // at its centre meets the cell where it is laid out.
    ASSERT_TRUE(pane->Grid().GetCellRect(2, 1, &cell));
    CWindowDriver::Click(&pane->Grid(), CPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
    PumpPane();
    ASSERT_FALSE(Received(lanix::WM_RESULT_SELECTION).empty());
    // Column 1 in the high word and row 2 in the low word make 0x10002. Only the last notice is
    // compared, since others may come before it.
    EXPECT_EQ(Received(lanix::WM_RESULT_SELECTION).back(), (Pair{0x10002, 0}));
}

TEST_F(ResultPaneTest, DendrogramDialogSendsItsRowsAndKeepsItsPlaces)
{
    CFormResViewDialogDendro* d = pane->DendroDialog();
    EXPECT_EQ(pane->GetDendroDisplay(), 0);
    EXPECT_EQ(pane->GetDendroValueKind(), 0);
    // A click on the label "Homology or" after "Distance".
    pane->SetDendroValueKind(1);
    EXPECT_EQ(pane->GetDendroValueKind(), 1);
    ControlCommand(*d, CFormResViewDialogDendro::IDC_LABEL_HOMOLOGY, 0);
    EXPECT_EQ(pane->GetDendroValueKind(), 0);
    ControlCommand(*d, CFormResViewDialogDendro::IDC_MATRIX, BN_CLICKED);
    EXPECT_EQ(pane->GetDendroDisplay(), 2);
    // The recorder was not cleared in this test, so the list also shows that the set-up and
    // SetDendroValueKind sent no such notice: only the label's click and the matrix choice did, in
    // that order.
    EXPECT_EQ(Received(WM_USER + 20), (std::vector<Pair>{{0x20000, 0x120002}, {0x20000, 0x110002}}));

    // Wider than the template: the label "Matrix" (254 of 354 dialog units
    // from the left) keeps its share of the width; narrower: it stays put.
    ASSERT_TRUE(CWindowDriver::Prepare(&host));   // sizes reach shown windows
    pane->ShowDendroDialog();
    CWnd* label = d->GetDlgItem(CFormResViewDialogDendro::IDC_LABEL_MATRIX);
    // Changes the width alone and answers the label's left edge within the dialog. The calls build
    // on each other, because a narrow width leaves the label where the call before had put it.
    auto leftAt = [&](int width) {
        CRect client;
        d->GetClientRect(&client);
        d->MoveWindow(0, 0, width, client.Height());
        CRect r;
        label->GetWindowRect(&r);
        d->ScreenToClient(&r);
        return r.left;
    };
    const int at1000 = leftAt(1000);
    // 254 * 1000 / 354 is 717 and, at 1400 pixels, 1004. The tolerance takes up the rounding
    // between dialog units and pixels.
    EXPECT_NEAR(at1000, 254 * 1000 / 354, 12);
    EXPECT_NEAR(leftAt(1400), 254 * 1400 / 354, 16);
    const int wide = leftAt(1400);
    // The label stays near 1004 although the dialog is now only 300 wide: it is neither scaled
    // down nor put back.
    EXPECT_EQ(leftAt(300), wide) << "narrower than at initialisation: left where it was";
}

TEST_F(ResultPaneTest, ResultListDialogSpeaksByTheDocumentsAnalysis)
{
    CFormResViewDialogResults* d = pane->ResultListDialog();
    struct Case
    {
        int16_t type;
        UINT message;
        // The wParam differs by analysis, the lParam does not: that tells which control spoke, as
        // the two checks in the loop show.
        WPARAM wParam;
    };
    const Case cases[] = {{CAnalyse::MolecularWeight, WM_USER + 20, 0x30000},
                          {CAnalyse::OpticalDensity, WM_USER + 30, 0x20000},
                          {CAnalyse::Colonies, 0, 0},
                          {CAnalyse::Enhancement, 0, 0}};
    for (const Case& c : cases) {
        window.received.clear();
        SetType(c.type);
        ControlCommand(*d, CFormResViewDialogResults::IDC_LABEL_AREA, 0);
        ControlCommand(*d, CFormResViewDialogResults::IDC_PROFILE_1D, BN_CLICKED);
        // Both messages are collected, so a notice sent to the wrong analysis as well would make
        // the count differ from two.
        const auto notices = window.Only({WM_USER + 20, WM_USER + 30});
        // A message of 0 marks an analysis the dialog has nothing to tell.
        if (!c.message) {
            EXPECT_TRUE(notices.empty()) << "type " << c.type << " sends nothing";
            continue;
        }
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_EQ(notices[0].msg, c.message);
        EXPECT_EQ(notices[0].w, c.wParam);
        EXPECT_EQ(notices[0].l, 0x300003);
        EXPECT_EQ(notices[1].l, 0x370003);
    }
    // The label toggled the hidden Area check box each time.
    bool conc = true, vol = true, height = true, area = false, mw = false;
    // One toggle in each of the four passes, an even number, brings the check box back to its
    // state before the loop.
    pane->GetResultColumns(conc, vol, height, area, mw);
    EXPECT_FALSE(area) << "four clicks";

    // Lanes: the list's text, selection and its notice.
    SetType(CAnalyse::MolecularWeight);
    // The dialog builds the entry from the bare name, with two blanks and "Lane " before it and
    // one blank after it.
    d->AddLaneToList(QStringLiteral("Marker"));
    QString text;
    d->LaneList().GetText(0, text);
    EXPECT_EQ(text, QStringLiteral("  Lane Marker "));
    pane->AddResultLane(1, QStringLiteral("  Lane 2 "));
    window.received.clear();
    // Selecting by code sends the same kind of notice as the dialog's other controls. The index
    // counts from 0, so 1 is the second entry.
    pane->SelectResultLane(1, true);
    EXPECT_TRUE(pane->IsResultLaneSelected(1));
    EXPECT_FALSE(pane->IsResultLaneSelected(0));
    EXPECT_EQ(pane->GetResultLaneCount(), 2);
    EXPECT_EQ(Received(WM_USER + 20), (std::vector<Pair>{{0x30000, 0x330003}}));

    // Optical density has no molecular-weight column.
    SetType(CAnalyse::OpticalDensity);
    // The last argument asks for the molecular-weight column. Reading the five values back gives
    // false for it and leaves the other four as they were set.
    pane->SetResultColumns(true, false, true, false, true);
    pane->GetResultColumns(conc, vol, height, area, mw);
    EXPECT_EQ((std::array<bool, 5>{conc, vol, height, area, mw}), (std::array<bool, 5>{true, false, true, false, false}));

    // "Show Image" swaps its caption.
    pane->SetShowImageState(true);
    EXPECT_EQ(d->ShowImageButton().GetWindowText(), lanix::LoadText(215));
    // From here on SetShowImageState may not change the caption, so the text from the step before
    // must still stand.
    pane->ShowImageButton(false);
    pane->SetShowImageState(false);
    EXPECT_EQ(d->ShowImageButton().GetWindowText(), lanix::LoadText(215)) << "not allowed: left as it was";
}

TEST_F(ResultPaneTest, RoundedFrameRunsTenPixelsInside)
{
    lanix::CFormResViewDialog& d = *pane->DendroDialog();
    d.SetFrameOptions(1, 1);
    d.SetOwnBackground(1);   // the frame alone over white
    // The dialog is given the size of this image, so the frame lies 10 pixels inside the image's
    // edges too.
    QImage shot(200, 100, QImage::Format_RGB32);
    shot.fill(qRgb(255, 255, 255));
    d.MoveWindow(0, 0, 200, 100);
    {
        CPainterDC dc(&shot);
        d.OnEraseBkgnd(&dc);
    }
    const uint32_t pen = lanix::ResourceColour(474) & 0xFFFFFF;
    // A COLORREF keeps red in its lowest byte, a QRgb keeps blue there, so the outer bytes change
    // places: 0x112233 becomes 0x332211.
    const uint32_t penRgb = ((pen & 0xFF) << 16) | (pen & 0xFF00) | ((pen >> 16) & 0xFF);
    // With a white pen the frame could not be told from the background, and the checks below would
    // say nothing.
    ASSERT_NE(penRgb, 0xFFFFFFu);
    // Both frame points are taken at the middle of a side, well away from the rounded corners. The
    // two white ones lie 5 pixels outside and 4 pixels inside the left side.
    EXPECT_EQ(oz::test::PixelAt(shot, 10, 50), penRgb);
    EXPECT_EQ(oz::test::PixelAt(shot, 100, 10), penRgb);
    EXPECT_EQ(oz::test::PixelAt(shot, 5, 50), 0xFFFFFFu);
    EXPECT_EQ(oz::test::PixelAt(shot, 14, 50), 0xFFFFFFu) << "no band filled without a display rectangle";
}

TEST_F(ResultPaneTest, PrintingWithoutPrinterSaysSoAndWithOneWritesThePages)
{
    pane->LoadGrid(ResultTable());
    // Action 0 prints and action 1 previews, the same numbers the tool bar's requests use towards
    // the pane.
    pane->SendMessage(lanix::WM_RESULT_ACTION, 0, 0);
    // Cleared first, so the 1 read below can only come from the preview.
    doc.m_bZoomCapture = 0;
    pane->SendMessage(lanix::WM_RESULT_ACTION, 1, 0);
    EXPECT_EQ(doc.m_bZoomCapture, 1) << "the toolbar's preview captures the zoom";
    // Print and preview say there is no printer; the grid's own preview then
    // cannot start and says that its command failed.
    ASSERT_EQ(doubles.boxes->shown.size(), 3u) << "print, preview and the failed preview";
    EXPECT_EQ(doubles.boxes->shown[0].text, lanix::LoadText(377));
    EXPECT_EQ(doubles.boxes->shown[1].text, lanix::LoadText(377));
    EXPECT_EQ(doubles.boxes->shown[2].text, QStringLiteral("Command failed."));

    QTemporaryDir dir;
    for (uint8_t content : {CFormResView::kGrid, CFormResView::kPicture}) {
        const QString pdf = dir.filePath(QStringLiteral("pane%1.pdf").arg(content));
        auto printer = std::make_shared<oz::test::CPdfPrinter>(pdf);
        // The service is global. The one before is put back right after the print and ahead of the
        // checks, so the next pass begins without a printer.
        auto previous = oz::InstallPrinterService(printer);
        pane->SetContent(content, 0);
        pane->SendMessage(lanix::WM_RESULT_ACTION, 0, 0);
        oz::InstallPrinterService(previous);
        EXPECT_TRUE(printer->written) << int(content);
        EXPECT_EQ(printer->pages, 1) << int(content);
        EXPECT_TRUE(QFile(pdf).size() > 0);
        EXPECT_TRUE(pane->GetPrintTitle().startsWith(QStringLiteral("Analysis data for image : ")));
        if (content == CFormResView::kGrid) {
            // A real print keeps the grid's print zoom for the next preview.
            EXPECT_EQ(doc.m_bZoomCapture, 1);
            EXPECT_GT(doc.m_nGridPrintZoom, 0);
        }
        if (content == CFormResView::kPicture) {
            // Read while the picture is the content; its print has left the page's rectangle here,
            // with its left edge at 0.
            const RECT& page = pane->GetPageRect();
            EXPECT_EQ(page.left, 0);
            EXPECT_GT(page.right, 0);
        }
    }
    // Still the three from the start: neither of the two prints raised one.
    EXPECT_EQ(doubles.boxes->shown.size(), 3u) << "no box while printing with a printer";
}

TEST_F(ResultPaneTest, EveryExportReadsBackWithTheGridsValues)
{
    pane->LoadGrid(ResultTable());
    QTemporaryDir dir;
    // The mixed case is deliberate input: the format is chosen by the extension whatever its case,
    // and the file keeps the name as given.
    for (const char* name : {"r.XLS", "r.csv", "r.Txt", "r.rtf", "r.dbf"})
        EXPECT_TRUE(lanix::ExportResultPane(*pane, dir.filePath(QLatin1String(name)))) << name;
    // An unknown extension is refused before a file is created, so no empty file is left behind.
    EXPECT_FALSE(lanix::ExportResultPane(*pane, dir.filePath(QStringLiteral("r.doc"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("r.doc"))));

    // The arguments after the script are its argv 1 to 3: spreadsheet, CSV and dBASE. The CSV is
    // split at semicolons. xlrd writes its log to standard output unless told otherwise, which
    // would spoil the JSON, so the log is sent elsewhere.
    const QString out = RunReader(QStringLiteral("/usr/bin/python3"),
                                  {QStringLiteral("-c"), QStringLiteral(R"(
import sys, json, csv, xlrd, dbfread
s = xlrd.open_workbook(sys.argv[1], logfile=open('/dev/null', 'w')).sheet_by_index(0)
xls = [[s.cell_value(r, c) for c in range(s.ncols)] for r in range(s.nrows)]
rows = list(csv.reader(open(sys.argv[2], newline=''), delimiter=';'))
dbf = [list(r.values()) for r in dbfread.DBF(sys.argv[3])]
print(json.dumps({'xls': xls, 'csv': rows, 'dbf': dbf}))
)"),
                                   dir.filePath(QStringLiteral("r.XLS")), dir.filePath(QStringLiteral("r.csv")),
                                   dir.filePath(QStringLiteral("r.dbf"))});
    const QJsonObject read = QJsonDocument::fromJson(out.toUtf8()).object();
    // A reader that failed returns text that is not JSON, which parses to an empty object; the
    // text is then shown as the reason.
    ASSERT_FALSE(read.isEmpty()) << out.toStdString();
    const QJsonArray xls = read[QStringLiteral("xls")].toArray();
    ASSERT_EQ(xls.size(), 3);
    EXPECT_EQ(xls[1].toArray()[0].toString(), QStringLiteral("Band 1"));
    EXPECT_DOUBLE_EQ(xls[1].toArray()[1].toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(xls[2].toArray()[2].toDouble(), 1200);
    const QJsonArray csv = read[QStringLiteral("csv")].toArray();
    ASSERT_EQ(csv.size(), 3);
    // A CSV field has no type and comes back as text, so it is converted by way of a string here.
    EXPECT_DOUBLE_EQ(csv[2].toArray()[1].toString().toDouble(), 7.25);
    EXPECT_EQ(csv[1].toArray()[0].toString(), QStringLiteral("Band 1"));
    const QJsonArray dbf = read[QStringLiteral("dbf")].toArray();
    ASSERT_EQ(dbf.size(), 2) << "one record per row below the header";
    EXPECT_EQ(dbf[0].toArray()[0].toString(), QStringLiteral("Band 1"));
    // The header row is not a record, so the indices are one lower than in the grid: record 1 is
    // grid row 2, "Band 2".
    EXPECT_DOUBLE_EQ(dbf[1].toArray()[1].toDouble(), 7.25);
    EXPECT_DOUBLE_EQ(dbf[1].toArray()[2].toDouble(), 1200);

    const QString rtf = RunReader(QStringLiteral("unrtf"), {QStringLiteral("--text"), dir.filePath(QStringLiteral("r.rtf"))});
    // The text formats are compared as strings, since they keep the cell's own spelling with its
    // trailing zeros.
    for (const char* value : {"12.500", "345", "7.250", "1200"})
        EXPECT_TRUE(rtf.contains(QLatin1String(value))) << value << "\n" << rtf.toStdString();
    QFile text(dir.filePath(QStringLiteral("r.Txt")));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QByteArray table = text.readAll();
    for (const char* value : {"Band 2", "12.500", "1200"})
        EXPECT_TRUE(table.contains(value)) << value;
}

TEST_F(ResultPaneTest, ExportDialogCompletesTheNameAndOffersTheBitmapForPictures)
{
    auto scripted = std::make_shared<oz::test::CScriptedCommonDialogs>();
    // Puts the dialog service back when the test ends, also when an ASSERT leaves it early;
    // otherwise later tests would meet the scripted one.
    struct Restore
    {
        std::shared_ptr<oz::ICommonDialogService> previous;
        ~Restore() { oz::InstallCommonDialogService(previous); }
    } restore{oz::InstallCommonDialogService(scripted)};
    oz::test::CScriptedCommonDialogs* dialogs = scripted.get();
    QTemporaryDir dir;
    pane->LoadGrid(ResultTable());
    // The answer is queued before the export runs, because the dialog is opened and answered
    // within RunResultExport.
    dialogs->ChooseFile(dir.filePath(QStringLiteral("table")));
    EXPECT_TRUE(lanix::RunResultExport(*pane));
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_EQ(dialogs->fileRequests[0].filter, lanix::LoadText(295));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("table.Xls")))) << "a name without a dot gets the default";

    pane->SetContent(CFormResView::kPicture, 0);
    dialogs->ChooseFile(dir.filePath(QStringLiteral("picture")));
    EXPECT_TRUE(lanix::RunResultExport(*pane));
    // The requests are gathered over the whole test, so the second one has index 1. Its filter
    // text differs from the table's: the pane's content decides which formats are offered.
    EXPECT_EQ(dialogs->fileRequests[1].filter, lanix::LoadText(296));
    const QImage bmp(dir.filePath(QStringLiteral("picture.Bmp")));
    ASSERT_FALSE(bmp.isNull()) << "a bitmap a reader opens";
    int w = 0, h = 0;
    pane->Picture().GetImageSize(w, h);
    // The bitmap holds the picture in its full size, not just the part the pane has room for.
    EXPECT_EQ(bmp.size(), QSize(w, h));

    // Each ChooseFile answers one request. None is queued now, so the dialog returns as if it had
    // been cancelled.
    EXPECT_FALSE(lanix::RunResultExport(*pane)) << "cancelled: nothing written";
}

// The report is drawn on the picture control's own background: the band
// matrix's lane names (white) stand out from it.
TEST_F(ResultPaneTest, TheReportIsDrawnOnThePicturesBackgroundWhereItsWhiteNamesShow)
{
    SetType(CAnalyse::MolecularWeight);
    lanix::CMwAnalyse& a = *doc.GetAnalyse()->mw;
    ASSERT_TRUE(mwtest::LayFrameLanes(a, lanix::MwRect{30, 20, 330, 280}, 3));
    // The lanes' first bands lie at 40, 50 and 60 while the other two positions are common to all
    // three, so the lanes partly match.
    for (size_t i = 0; i < a.lanes.size(); ++i)
        a.lanes[i]->bandPositions = {uint16_t(40 + 10 * i), 120, 200};
    lanix::CMwDendroParam& block = mwtest::ComputeBandMatrix(a);
    ASSERT_NE(block.valid, 0);
    pane->ShowNoDialog();
    CDC* canvas = ShowPicture();
    ASSERT_NE(canvas, nullptr);
    const COLORREF background = canvas->GetPixel(2, 2);
    // On a white background the count below would be above 0 without a single name drawn.
    EXPECT_NE(background, RGB(255, 255, 255));
    const TEXTMETRIC& tm = a.textMetrics;
    // The layout is worked out a second time to learn where the names were painted. Origin and
    // text metrics must therefore agree with those the pane draws with; a changed margin there has
    // to be followed here.
    const lanix::MatchingDrawing layout = block.Layout(a, 50, 50, tm.tmHeight, tm.tmAveCharWidth, tm.tmHeight);
    ASSERT_FALSE(layout.names.empty());
    int white = 0;
    // Only the first character's cell of each name, two pixels wider, is searched. One white pixel
    // is enough, as the glyph's shape depends on the font.
    for (const auto& name : layout.names)
        for (int y = name.at.y; y < name.at.y + tm.tmHeight; ++y)
            for (int x = name.at.x; x < name.at.x + tm.tmAveCharWidth + 2; ++x)
                white += canvas->GetPixel(x, y) == RGB(255, 255, 255) ? 1 : 0;
    EXPECT_GT(white, 0);
}

// Vertical lanes of a gel whose lanes have their own grey: 60, 130 and 200.
std::unique_ptr<CDib> LaneGreyGel(lanix::CMwAnalyse& a)
{
    // The steps at 130 and 230 are the lane borders: the frame from 30 to 330 holds three lanes of
    // 100 pixels, so each lane has one grey across its whole width.
    auto gel = mwtest::MakeImage(400, 300, 8, [](int x, int) { return x < 130 ? 60 : x < 230 ? 130 : 200; });
    // Null tells the caller that the image or the lanes could not be made; the tests assert on it
    // before they use the gel.
    if (!gel || !mwtest::LayFrameLanes(a, lanix::MwRect{30, 20, 330, 280}, 3))
        return nullptr;
    gel->RebuildDisplay(false, false);
    for (size_t i = 0; i < a.lanes.size(); ++i)
        a.lanes[i]->bandPositions = {uint16_t(40 + 10 * i), 120, 200};
    return gel;
}

// The greys of LaneGreyGel as screen colours, indexed by lane number less one. They are compared
// exactly, so the two have to be changed together.
constexpr COLORREF kLaneGrey[3] = {RGB(60, 60, 60), RGB(130, 130, 130), RGB(200, 200, 200)};

// The strips beside the dendrogram of vertical lanes come from the document's
// turned image, each lane's strip in that lane's grey.
TEST_F(ResultPaneTest, DendrogramStripsOfVerticalLanesShowEachLane)
{
    SetType(CAnalyse::MolecularWeight);
    lanix::CMwAnalyse& a = *doc.GetAnalyse()->mw;
    const std::unique_ptr<CDib> gel = LaneGreyGel(a);
    ASSERT_NE(gel, nullptr);
    doc.SetImage(*gel);
    a.rf.frontLine = 1000;
    a.rf.frontValue = 1000;
    a.group = 2;
    a.step = 2;
    // The inputs are filled in before Compute, which works from them: all three lanes selected,
    // and the lanes' strips asked for beside the tree.
    lanix::CMwDendroParam& block = a.firstMatching;
    block.laneSelection = {1, 1, 1};
    block.lanesBeside = 1;
    block.Compute(a, false);
    ASSERT_NE(block.valid, 0);
    pane->ShowDendroDialog();
    CDC* canvas = ShowPicture();
    ASSERT_NE(canvas, nullptr);
    const TEXTMETRIC& tm = a.textMetrics;
    // The horizontal origin is 20 here, against 50 for the band matrix. It has to match the place
    // the pane draws the dendrogram at, or the pixels are read beside the strips.
    const lanix::MatchingDrawing layout = block.Layout(a, 20, 50, tm.tmHeight, tm.tmAveCharWidth, tm.tmHeight);
    ASSERT_EQ(layout.strips.size(), 3u);
    for (const auto& strip : layout.strips) {
        SCOPED_TRACE(strip.lane);
        // Lane numbers count from 1. The check also guards the index into kLaneGrey below.
        ASSERT_TRUE(strip.lane >= 1 && strip.lane <= 3);
        const lanix::MwRect& r = strip.rect;
        int inLaneGrey = 0, area = 0;
        // Two pixels are left out along each side, so a border does not count. Inside, every pixel
        // has to carry the lane's grey, which a strip cut from the wrong lane or from the unturned
        // image would not give.
        for (int y = r.top + 2; y < r.bottom - 2; ++y)
            for (int x = r.left + 2; x < r.right - 2; ++x, ++area)
                inLaneGrey += canvas->GetPixel(x, y) == kLaneGrey[strip.lane - 1] ? 1 : 0;
        EXPECT_EQ(inLaneGrey, area);
    }
    ASSERT_TRUE(CWindowDriver::Prepare(&host));
    // The picture is saved only on request, when the variable names a folder; the result of the
    // test does not depend on it.
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        CWindowDriver::SaveCapture(&host, QString::fromLocal8Bit(out) + "/lanix_result_pane_dendrogram_vertical_strips.png");
}

// The band page's profile sheets laid across vertical lanes read the lanes
// from the turned image: every lane's grey is on the page.
TEST_F(ResultPaneTest, BandPageSheetsAcrossVerticalLanesShowTheLanes)
{
    SetType(CAnalyse::MolecularWeight);
    lanix::CMwAnalyse& a = *doc.GetAnalyse()->mw;
    const std::unique_ptr<CDib> gel = LaneGreyGel(a);
    ASSERT_NE(gel, nullptr);
    QTemporaryDir dir;
    // Files the analysis may write go to a folder that disappears with the test.
    a.workingFolder = dir.path();
    doc.SetImage(*gel);
    a.group = 1;
    a.step = 2;
    // Lays the sheets across the lanes, which is the case that needs the turned image; the three
    // lanes below are the ones shown.
    a.detection.paneHorizontal = 1;
    a.detection.paneLanes = {1, 2, 3};
    // A copy taken before the painting. Drawing these sheets turns the lanes for a while, and the
    // comparison below shows that they came back.
    const auto borders = a.lanes[1]->firstBorder;
    pane->ShowNoDialog();
    CDC* canvas = ShowPicture();
    ASSERT_NE(canvas, nullptr);
    // The sheets run below the pane: the whole picture is looked at.
    std::array<int, 3> seen{};
    // The canvas is larger than the 480 pixel pane, so it is read well past the visible part.
    for (int y = 0; y < 1500; ++y)
        for (int x = 0; x < 700; ++x)
            for (int k = 0; k < 3; ++k)
                seen[size_t(k)] += canvas->GetPixel(x, y) == kLaneGrey[k] ? 1 : 0;
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(seen[size_t(k)], 50) << "lane " << k + 1;
    EXPECT_EQ(a.lanes[1]->firstBorder, borders) << "the lanes are put back upright";
    // The frame has to be upright again as well as the borders, since both describe the same
    // lanes.
    EXPECT_EQ(a.frame.horizontal, 0);
    ASSERT_TRUE(CWindowDriver::Prepare(&host));
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        CWindowDriver::SaveCapture(&host, QString::fromLocal8Bit(out) + "/lanix_result_pane_band_sheets_across.png");
}

TEST_F(ResultPaneTest, LookAtThePaneForEachAnalysis)
{
    // Only the size of each capture is checked; the pictures themselves are for a person to look
    // at and are saved when the variable is set.
    const char* out = std::getenv("OZ_SCREENSHOTS");
    struct Case
    {
        int16_t type;
        uint8_t docked;
        uint8_t content;
        const char* name;
    };
    const Case cases[] = {
        {CAnalyse::MolecularWeight, CFormResView::kResultList, CFormResView::kGrid, "mw_results"},
        {CAnalyse::MolecularWeight, CFormResView::kDendro, CFormResView::kPicture, "mw_dendrogram"},
        {CAnalyse::MolecularWeight, CFormResView::kNoDialog, CFormResView::kDetection, "mw_detection"},
        {CAnalyse::OpticalDensity, CFormResView::kNoDialog, CFormResView::kNoise, "od_background"},
        {CAnalyse::Colonies, CFormResView::kColonies, CFormResView::kGrid, "colonies"},
    };
    // Loaded once, before the loop: the two passes with the grid as content use the same table.
    pane->LoadGrid(ResultTable());
    ASSERT_TRUE(CWindowDriver::Prepare(&host));
    for (const Case& c : cases) {
        SetType(c.type);
        // The content comes before the docked dialog, because choosing the background subtraction
        // sets the docked dialog to none and would undo a choice made earlier.
        pane->SetContent(c.content, 0);
        switch (c.docked) {
        case CFormResView::kResultList: pane->ShowResultListDialog(); break;
        case CFormResView::kDendro: pane->ShowDendroDialog(); break;
        case CFormResView::kColonies: pane->ShowColonyResultDialog(); break;
        default: pane->ShowNoDialog(); break;
        }
        pane->UpdateToolbarButtons();
        pane->Invalidate(TRUE);
        const QImage shot = CWindowDriver::Capture(&host);
        EXPECT_EQ(shot.size(), QSize(640, 480));
        if (out)
            CWindowDriver::SaveCapture(&host, QString::fromLocal8Bit(out) + "/lanix_result_pane_" + c.name + ".png");
    }
}

// The colony result page shows its two colour choices in the first row and
// hides the other eight (which keep their values) and the group box, and keeps
// them hidden through the pane's layout, a wider page and a page change; on a
// wider page the choices keep their share of the width.
TEST_F(ResultPaneTest, TheColonyPageShowsOnlyTheColourAndSummaryChoices)
{
    SetType(CAnalyse::Colonies);
    pane->ShowColonyResultDialog();
    lanix::CFormResViewCCResult* d = pane->ColonyDialog();
    ASSERT_NE(d, nullptr);
    // Places are given within the page itself, so they do not change when the page is docked
    // elsewhere in the pane.
    const auto rectOf = [d](UINT id) {
        CRect r;
        d->GetDlgItem(int(id))->GetWindowRect(&r);
        d->ScreenToClient(&r);
        return r;
    };
    // The two tables run in parallel: entry i of the labels belongs to entry i of the check boxes,
    // and i is also the number IsShow takes.
    const auto& checks = lanix::CFormResViewCCResult::kChecks;
    const auto& labels = lanix::CFormResViewCCResult::kLabels;
    const auto expectOnlyColours = [&](const char* when) {
        // The value is checked for the hidden entries too: hiding a control must not switch its
        // choice off.
        for (size_t i = 0; i < 10; ++i) {
            const bool colour = i == 7 || i == 8 || i == 9;   // "Summary" beside the colours
            EXPECT_EQ(Shown(*d->GetDlgItem(int(checks[i]))), colour) << when << " check " << i;
            EXPECT_EQ(Shown(*d->GetDlgItem(int(labels[i]))), colour) << when << " label " << i;
            EXPECT_TRUE(d->IsShow(int(i))) << when << ": the choices keep their value " << i;
        }
        EXPECT_FALSE(Shown(*d->GetDlgItem(1256))) << when;
    };
    expectOnlyColours("docked");
    // Check box 0 is hidden but still has a rectangle, which serves as the mark for the first row.
    EXPECT_NEAR(rectOf(checks[7]).top, rectOf(checks[0]).top, 1) << "the colour choices in the first row";
    EXPECT_NEAR(rectOf(labels[8]).top, rectOf(labels[0]).top, 1);
    EXPECT_NEAR(rectOf(checks[9]).top, rectOf(checks[8]).top, 1) << "\"Summary\" in the same row";
    EXPECT_GT(rectOf(checks[9]).left, rectOf(labels[8]).right) << "right of \"Show red colonies\"";

    CRect page;
    d->GetClientRect(&page);
    const int width = page.Width();
    const int red = rectOf(checks[8]).left;
    ASSERT_GT(red, 0);
    // WM_SIZE is sent by hand because the host is not prepared yet at this point, and sizes reach
    // shown windows only. The height stays as it was.
    const auto resize = [d, &page](int cx) {
        d->MoveWindow(0, 0, cx, page.Height());
        d->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(cx, page.Height()));
    };
    resize(width * 2);
    const int wide = rectOf(checks[8]).left;
    EXPECT_GT(wide, red);
    expectOnlyColours("twice as wide");
    resize(width * 3);
    // The step from twice to three times the width is a factor of 3 / 2. A place of 480 on the
    // double page, for instance, has to become 720.
    EXPECT_NEAR(rectOf(checks[8]).left, wide * 3 / 2, 3) << "placed from the recorded share, not the last place";
    resize(width / 2);
    // Exact, without a tolerance: on a narrower page the first place is restored and not computed
    // from the share.
    EXPECT_EQ(rectOf(checks[8]).left, red) << "back at its first place on a page no wider than at the set-up";
    resize(width);

    // Docking another dialog and coming back, then resizing the pane, are the steps at which a
    // layout could show the hidden controls again.
    pane->ShowResultListDialog();
    pane->ShowColonyResultDialog();
    pane->MoveWindow(0, 0, 900, 500);
    expectOnlyColours("shown again");

    // The hidden choices keep what the analysis stored; the colour choices follow the user.
    const bool values[7] = {true, false, true, false, true, false, true};
    // Mixed values, so that an option stored in the wrong place shows up as a wrong answer below.
    const bool colours[3] = {true, true, false};
    pane->SetColonyOptions(values);
    pane->SetColonyColourOptions(colours);
    // The label's click turns its check box over: green was set to true and becomes false, while
    // red beside it keeps its true.
    ControlCommand(*d, labels[7], BN_CLICKED);
    EXPECT_FALSE(d->IsShowGreen());
    EXPECT_FALSE(d->IsShowVolume());
    EXPECT_TRUE(d->IsShowCompacity());
    EXPECT_TRUE(d->IsShowRed());

    ASSERT_TRUE(CWindowDriver::Prepare(&host));
    pane->LoadGrid(ResultTable());
    pane->SetContent(CFormResView::kGrid, 0);
    const QImage shot = CWindowDriver::Capture(&host);
    EXPECT_FALSE(shot.isNull());
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        CWindowDriver::SaveCapture(&host, QString::fromLocal8Bit(out) + "/lanix_colony_page.png");
}
