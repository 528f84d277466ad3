// The small controls of the molecular-weight pages as a user meets them in
// the running program: every button of the side panels says what it is and
// can be read, and the value editor takes a value typed and Enter.
// Captures go where OZ_JOURNEY_SHOTS points, else into the test's folder
// (printed).
#include "analysis/tests/LanixJourney.h"

#include "acquisition/image/Dib.h"
#include "acquisition/ui/Grid.h"
#include "platform/ui/WindowDC.h"
#include "analysis/mw/MWBandDetDlg.h"
#include "analysis/mw/MWDetectParamDlg.h"
#include "analysis/mw/MWLaneDefDlg.h"
#include "analysis/mw/MWLaneNameDlg.h"
#include "analysis/mw/MWMigCorrectDlg.h"
#include "analysis/mw/MWMkValDlg.h"
#include "analysis/mw/MWSmilingDlg.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/ValuEditorDlg.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/SpreadsheetExport.h"
#include "analysis/tools/tests/TopModalDialog.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/DlgToolBarRes.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FunctionsFormView.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QImage>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using lanix::CGelmoraApp;
using lanixtest::ClickCentre;
using lanixtest::CWhenModal;
using lanixtest::TypeInto;
using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::WaitUntil;

namespace {

// The drawn lanes must fit in these bounds: the lanes start at x = 20, 90, 160 and 230, so the
// last one ends before 275, and the lowest band is centred on row 190 + 15 = 205.
constexpr int kGelWidth = 300, kGelHeight = 260;

// A gel of four lanes with three bands each.
QString SaveControlsGel(const QString& folder)
{
    CDib dib;
    dib.CreateGreyWedge(kGelWidth, kGelHeight, 16, false, true, true);
    // One value per pixel, row after row, so pixel (x, y) is at y * kGelWidth + x. Whatever the
    // lane loop leaves alone keeps the background of 2500.
    std::vector<double> values(size_t(kGelWidth) * kGelHeight, 2500.0);
    for (int l = 0; l < 4; ++l)
        for (int y = 0; y < kGelHeight; ++y) {
            double v = 7000.0;
            for (int row : {60, 120, 190}) {
                const double d = y - (row + 5 * l);
                // Each lane's bands sit 5 rows lower than those of the lane to its left: the first
                // band is centred on row 60 in lane 0 and on row 75 in lane 3. The exponential
                // gives a bell with a standard deviation of 2.5 rows, so bands 60 or 70 rows apart
                // do not run into each other.
                v += 40000.0 * std::exp(-d * d / 12.5);
            }
            // A lane is 45 pixels wide and starts every 70, which leaves 25 pixels of background
            // between neighbours. Band peaks reach about 7000 + 40000 = 47000, below the 65535
            // limit, so no band is cut flat.
            for (int x = 20 + l * 70; x < 20 + l * 70 + 45; ++x)
                values[size_t(y) * kGelWidth + size_t(x)] = std::min(v, 65535.0);
        }
    dib.SetPixelsFromArray(values);
    QString path = folder + QStringLiteral("/controls");
    // An EXPECT, because the ASSERT macros need a function returning void. After a failed save the
    // path is still returned and the journey goes on with it.
    EXPECT_EQ(dib.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    return path;
}

// Perceived brightness from 0 (black) to 255 (white), with the usual weights for red, green and
// blue.
double Luminance(QRgb p) { return 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p); }

// The visible push buttons of a window whose caption is empty, by id.
std::vector<int> BlankButtons(CWnd* wnd)
{
    std::vector<int> blank;
    for (CWnd* child : wnd->Children()) {
        auto* button = dynamic_cast<CButton*>(child);
        // Hidden buttons are passed over, since the user cannot see that they have no caption.
        if (!button || !button->IsWindowVisible())
            continue;
        // The button kind is a number in the low bits of the style, not a set of flags, so it is
        // masked out and compared whole. Check boxes, radio buttons and group boxes drop out here.
        const UINT kind = button->GetButtonStyle() & BS_TYPEMASK;
        const bool push = kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_OWNERDRAW;
        // A caption of spaces alone counts as blank. Control 1046 is excepted and may be without a
        // caption.
        if (push && button->GetWindowText().trimmed().isEmpty() && button->GetDlgCtrlID() != 1046)
            blank.push_back(button->GetDlgCtrlID());
    }
    return blank;
}

// The desktop's opener, started and then ending with the code given: 3, no
// program for the document's type.
class CEndingOpener : public lanixtest::CKeptStarts
{
public:
    explicit CEndingOpener(int code) : m_code(code) {}
    bool StartWatched(const oz::CProgramStart& start, std::function<void(int)> ended, int64_t* pid) override
    {
        // The start goes through the base class first, so that the test can read it back from the
        // list of starts.
        Start(start, pid);
        // The end is reported from the event loop 50 ms later, after this call has returned, as
        // with a real process. The callback and the code are copied into the timer, so it does not
        // depend on this object still being there.
        QTimer::singleShot(50, qApp, [ended, code = m_code] { ended(code); });
        // The start itself counts as a success; the failure shows only in the code passed to the
        // callback.
        return true;
    }

private:
    int m_code;
};

// The fixture finds the frame, view, page and analysis anew at each call, from the active window
// or the document. The finders give null while something on the way is not there yet, so they can
// be polled in WaitUntil; the pointers they return are borrowed and should not be kept across a
// page change.
class MwControls : public lanixtest::CLanixJourney
{
protected:
    void SetUp() override
    {
        // A fatal failure in a called function ends just that function, so it has to be passed on
        // here or the set-up would carry on after it.
        ASSERT_NO_FATAL_FAILURE(CLanixJourney::SetUp());
        shots = lanixtest::ShotFolder(home.filePath(QStringLiteral("shots")));
        QDir().mkpath(shots);
        std::printf("journey screenshots: %s\n", qPrintable(shots));
    }
    void Shot(CWnd* wnd, const char* name)
    {
        // Pending paint messages are handled first, so that the picture shows the window's present
        // state.
        CWindowDriver::ProcessEvents(100);
        CWindowDriver::SaveCapture(wnd, shots + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
    lanix::CImageSplitter* Frame() { return dynamic_cast<lanix::CImageSplitter*>(Active()); }
    lanix::CFunctionsFormView* Panel() { return Frame() ? Frame()->GetFunctionsView() : nullptr; }
    lanix::CFormImageView* View() { return Frame() ? Frame()->GetImageView() : nullptr; }
    lanix::CMwAnalyse* Mw() { return Doc() && Doc()->GetAnalyse() ? Doc()->GetAnalyse()->mw.get() : nullptr; }
    // Slots count from 0 and steps from 1: the page of step 2 is in slot 1. A page of another type
    // in the slot also gives null.
    template <class P> P* Page(int slot) { return Panel() ? dynamic_cast<P*>(Panel()->GetPage(slot)) : nullptr; }
    CWnd* Control(CWnd* page, UINT id) { return page ? page->GetDlgItem(int(id)) : nullptr; }
    // The program started on the gel, at the analysis's first page.
    void RunOnGel(const std::function<void()>& session)
    {
        const QString gel = SaveControlsGel(home.path());
        RunProgram({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
            ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWLaneDefDlg>(0) != nullptr; }))
                << "the analysis opens" << boxes->Listed();
            CWindowDriver::ProcessEvents(300);
            session();
            // A fatal assertion inside the session returns from the session alone, so this line is
            // reached after a failed test too.
            boxes->Answer(0, IDNO);   // leaving: the analysis is not kept
        });
    }
    // The step given is the one expected after the click, not a number of pages to move. The click
    // is followed by a spell of event handling, so that the page change is done before the step is
    // read.
    void Next(CWnd* page, int step)
    {
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(page, 1098)));   // "Next  >>"
        CWindowDriver::ProcessEvents(300);
        ASSERT_EQ(Mw()->step, step);
    }

    lanix::CFormResView* Results() { return Frame() ? Frame()->GetResultView() : nullptr; }
    // From the first page to the result table, the marker typed.
    void ToResults()
    {
        ASSERT_NO_FATAL_FAILURE(Next(Page<lanix::CMWLaneDefDlg>(0), 2));
        ASSERT_NO_FATAL_FAILURE(Next(Page<lanix::CMWBandDetDlg>(1), 3));
        // The handler has to be in place before the click on the create button, because it does
        // its work while the modal box is open. It also has to live until the wait below has
        // ended.
        CWhenModal<lanix::CValuEditorDlg> editor([&](lanix::CValuEditorDlg& d) {
            // Three values, as many as there are bands in a lane of the gel.
            for (const char* v : {"1000", "500", "100"}) {
                ASSERT_NO_FATAL_FAILURE(TypeInto(d.GetDlgItem(int(lanix::CValuEditorDlg::IDC_VALUE)), QLatin1String(v)));
                ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(int(lanix::CValuEditorDlg::IDC_ADD))));
            }
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(IDOK)));
        });
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWMkValDlg>(2), lanix::CMWMkValDlg::IDC_CREATE)));
        // The handler being done is not enough: the box must also have gone before the page behind
        // it can be clicked.
        ASSERT_TRUE(WaitUntil([&] { return editor.done && !lanixtest::TopModalDialog<lanix::CValuEditorDlg>(); }))
            << boxes->Listed();
        // Clicked directly rather than through Next, because arrival at the results is told by the
        // group and not by a step number.
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWMkValDlg>(2), 1098)));   // "Next  >>"
        CWindowDriver::ProcessEvents(400);
        ASSERT_EQ(Mw()->group, 2) << "the results";
    }

    QString shots;
};

// Each side panel of the lane and band pages, opened by its action button:
// no button in it stands there without a caption (the help button, with no
// help installed, is not offered), and the numbered buttons of the smiling
// panel are dark writing on their light faces.
TEST_F(MwControls, TheSidePanelsHaveNoBlankButtons)
{
    RunOnGel([&] {
        struct Row {
            const char* name;
            int step;      // the page the action button is on
            UINT action;   // its action button
            // A function and not a pointer, because the panel does not exist before its button is
            // clicked and the view gives null again once it is closed.
            std::function<CWnd*()> panel;
        };
        const std::vector<Row> rows = {
            {"smiling", 1, 1106, [&]() -> CWnd* { return View()->GetSmilingDialog(); }},
            {"multiple_marker", 2, 1110, [&]() -> CWnd* { return View()->GetMigrationDialog(); }},
        };
        for (const Row& r : rows) {
            // The loop moves forwards only, so rows of page 1 must stand before those of page 2 in
            // the table.
            if (r.step == 2 && Mw()->step == 1) {
                ASSERT_NO_FATAL_FAILURE(Next(Page<lanix::CMWLaneDefDlg>(0), 2));
            }
            CWnd* page = r.step == 1 ? static_cast<CWnd*>(Page<lanix::CMWLaneDefDlg>(0))
                                     : static_cast<CWnd*>(Page<lanix::CMWBandDetDlg>(1));
            ASSERT_NO_FATAL_FAILURE(ClickButton(Control(page, r.action))) << r.name;
            ASSERT_TRUE(WaitUntil([&] { return r.panel() && r.panel()->IsWindowVisible(); })) << r.name << " opens";
            CWnd* panel = r.panel();
            Shot(panel, r.name);
            EXPECT_EQ(BlankButtons(panel), std::vector<int>{}) << r.name;
            // Made into a std::string because == on two char pointers would compare addresses and
            // not the text.
            if (std::string(r.name) == "smiling") {
                for (UINT id : {lanix::CMWSmilingDlg::IDC_ORIGIN_LINE, lanix::CMWSmilingDlg::IDC_END_LINE,
                                lanix::CMWSmilingDlg::IDC_CORRECT}) {
                    // The picture on the screen is examined, since a caption can be set and still
                    // be unreadable against its face.
                    const QImage face = CWindowDriver::Capture(panel->GetDlgItem(int(id)));
                    int light = 0, dark = 0;
                    // Three pixels at each edge are left out, so that the border counts neither as
                    // face nor as writing.
                    for (int y = 3; y < face.height() - 3; ++y)
                        for (int x = 3; x < face.width() - 3; ++x) {
                            const double v = Luminance(face.pixel(x, y));
                            light += v > 150 ? 1 : 0;
                            dark += v < 90 ? 1 : 0;
                        }
                    // The light pixels are counted inside the border but measured against half of
                    // the whole button. On a button of 80 by 24 the inner area has 74 * 18 = 1332
                    // pixels, and more than 960 of them must be light.
                    EXPECT_GT(light, face.width() * face.height() / 2) << "button " << id << " has a light face";
                    EXPECT_GT(dark, 20) << "button " << id << " is written in a dark colour";
                }
            }
            // Its action button closes it again.
            ASSERT_NO_FATAL_FAILURE(ClickButton(Control(page, r.action))) << r.name;
            ASSERT_TRUE(WaitUntil([&] { return r.panel() == nullptr; })) << r.name << " closes";
        }
        // ":: Detection parameter" asks its values in a modal box.
        std::vector<int> blank{-1};
        CWhenModal<lanix::CMWDetectParamDlg> params([&](lanix::CMWDetectParamDlg& d) {
            CWindowDriver::SaveCapture(&d, shots + QStringLiteral("/detection_parameter.png"));
            // The list starts as {-1}, so if this handler never runs, the comparison with an empty
            // list fails instead of passing unnoticed.
            blank = BlankButtons(&d);
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(IDCANCEL)));
        });
        // The loop above ended on the band page with its panel closed, which is where this button
        // is.
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWBandDetDlg>(1), 1112)));
        ASSERT_TRUE(WaitUntil([&] { return params.done && !lanixtest::TopModalDialog<lanix::CMWDetectParamDlg>(); }))
            << boxes->Listed();
        EXPECT_EQ(blank, std::vector<int>{}) << "detection parameters";
    });
}

// In the value editor of "Create a marker", a value typed and Enter goes into
// the list as "Add value" puts it there, and the field is empty and ready
// for the next one; the editor has no blank button either.
TEST_F(MwControls, EnterInTheValueEditorAddsTheValue)
{
    RunOnGel([&] {
        ASSERT_NO_FATAL_FAILURE(Next(Page<lanix::CMWLaneDefDlg>(0), 2));
        ASSERT_NO_FATAL_FAILURE(Next(Page<lanix::CMWBandDetDlg>(1), 3));
        QStringList listed;
        QString left;
        bool focused = false, open = false;
        std::vector<int> blank{-1};
        CWhenModal<lanix::CValuEditorDlg> editor([&](lanix::CValuEditorDlg& d) {
            blank = BlankButtons(&d);
            CWnd* edit = d.GetDlgItem(int(lanix::CValuEditorDlg::IDC_VALUE));
            ASSERT_NO_FATAL_FAILURE(ClickCentre(edit));
            for (const char* v : {"500", "1000", "250"}) {
                // The keys go to whatever has the focus, not to the field by name. If Enter moved
                // the focus away, the next value would miss the field and the list would come out
                // wrong.
                CWindowDriver::Type(CWnd::GetFocus(), QString::fromLatin1(v));
                CWindowDriver::Key(CWnd::GetFocus(), Qt::Key_Return);
                CWindowDriver::ProcessEvents(50);
            }
            CWindowDriver::SaveCapture(&d, shots + QStringLiteral("/value_editor_enter.png"));
            // The state is read before Cancel is clicked, as the window and its controls cannot be
            // asked once the box is closed.
            open = d.IsWindowVisible() != FALSE;
            left = edit->GetWindowText();
            focused = CWnd::GetFocus() == edit;
            auto* list = dynamic_cast<CListBox*>(d.GetDlgItem(int(lanix::CValuEditorDlg::IDC_LIST)));
            ASSERT_NE(list, nullptr);
            for (int i = 0; i < list->GetCount(); ++i) {
                QString text;
                list->GetText(i, text);
                listed << text.trimmed();
            }
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(IDCANCEL)));
        });
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWMkValDlg>(2), lanix::CMWMkValDlg::IDC_CREATE)));
        ASSERT_TRUE(WaitUntil([&] { return editor.done && !lanixtest::TopModalDialog<lanix::CValuEditorDlg>(); }))
            << boxes->Listed();
        EXPECT_TRUE(open) << "Enter does not close the editor";
        // Typed as 500, 1000, 250 and listed from the largest down with three decimals, so the
        // order of typing does not matter.
        EXPECT_EQ(listed.join(QLatin1Char(' ')).toStdString(), "1000.000 500.000 250.000");
        EXPECT_EQ(left, QString()) << "the field is emptied";
        EXPECT_TRUE(focused) << "the field keeps the focus for the next value";
        EXPECT_EQ(blank, std::vector<int>{}) << "the editor's buttons all have captions";
    });
}

// "Send to Excel" on a desktop where no program opens the sheet: the sheet
// is written to the working folder as always, and a box tells the user the
// file and that no program could open it.
TEST_F(MwControls, SendToExcelTellsWhereTheSheetIsWhenNoProgramOpensIt)
{
    // Held here as well as by the installed starter, so that the test can read afterwards what was
    // started.
    auto opener = std::make_shared<CEndingOpener>(3);
    const auto previous = oz::InstallProgramStarter(opener);
    RunOnGel([&] {
        ASSERT_NO_FATAL_FAILURE(ToResults());
        const QString xls = lanix::SpreadsheetDesktop().BuildWorkingPath(QStringLiteral("visual_excel.xls"));
        // A sheet left by an earlier run is removed, so that finding the file below proves this
        // run wrote it.
        QFile::remove(xls);
        // Boxes may have been shown on the way to the results, so the test waits for the count to
        // grow and does not look for a first box.
        const size_t before = boxes->Shown().size();
        ASSERT_NO_FATAL_FAILURE(
            ClickButton(Results()->Toolbar().GetDlgItem(int(lanix::CDlgToolBarRes::IDC_SEND))));
        ASSERT_TRUE(WaitUntil([&] { return boxes->Shown().size() > before; })) << "the user is told";
        const QString told = boxes->Shown().back().text;
        // The message shows the path with the platform's separators, while the path handed to the
        // opener further down is compared as it was built.
        EXPECT_TRUE(told.contains(QDir::toNativeSeparators(xls))) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("no program could open it"))) << told.toStdString();
        EXPECT_TRUE(QFile::exists(xls)) << "the sheet is kept";
        EXPECT_GT(QFileInfo(xls).size(), 0);
        ASSERT_FALSE(opener->started.empty());
        EXPECT_EQ(opener->started.back().arguments, QStringList{xls}) << "the desktop was asked to open the sheet";
    });
    // Restored outside the session, so that a failed assertion in it does not leave this opener
    // installed for the next test.
    oz::InstallProgramStarter(previous);
}

// A lane named "Ladder1" in the lane name panel: the result table's header
// shows "Lane Ladder1" whole, its column as wide as the name needs.
TEST_F(MwControls, ALongLaneNameShowsWholeInTheResultHeader)
{
    RunOnGel([&] {
        CWhenModal<lanix::CMWLaneNameDlg> names([&](lanix::CMWLaneNameDlg& d) {
            auto* grid = dynamic_cast<CGridCtrl*>(d.GetDlgItem(int(lanix::CMWLaneNameDlg::IDC_GRID)));
            ASSERT_NE(grid, nullptr);
            int row = -1;
            for (int r = 0; r < grid->GetRowCount() && row < 0; ++r)
                row = grid->GetItemText(r, 0).trimmed() == QStringLiteral("B") ? r : -1;
            ASSERT_GE(row, 0) << "lane B in the list";
            RECT cell{};
            ASSERT_TRUE(grid->GetCellRect(row, 0, &cell));
            const CPoint at((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
            CWindowDriver::DoubleClick(grid, at);
            CWindowDriver::ProcessEvents(100);
            // The double click is expected to open an editing field in the cell and give it the
            // focus, so the field is reached through the focus.
            CWnd* edit = CWnd::GetFocus();
            ASSERT_NE(edit, nullptr);
            CWindowDriver::Key(edit, Qt::Key_End);
            // The cell reads "B", so the first Backspace is enough; the others do nothing on an
            // empty field and allow for blanks around the name.
            for (int i = 0; i < 5; ++i)
                CWindowDriver::Key(edit, Qt::Key_Backspace);
            CWindowDriver::Type(edit, QStringLiteral("Ladder1"));
            CWindowDriver::Key(edit, Qt::Key_Return);
            CWindowDriver::ProcessEvents(100);
            EXPECT_EQ(grid->GetItemText(row, 0), QStringLiteral("Ladder1"));
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(IDOK)));
        });
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWLaneDefDlg>(0), 1456)));   // ":: Lane name"
        ASSERT_TRUE(WaitUntil([&] { return names.done && !lanixtest::TopModalDialog<lanix::CMWLaneNameDlg>(); }))
            << boxes->Listed();
        // The name is given on the first page, before the analysis moves on, because ToResults
        // starts from there.
        ASSERT_NO_FATAL_FAILURE(ToResults());
        Shot(main, "result_header");
        CGridCtrl& table = Results()->Grid();
        int column = -1;
        for (int c = 0; c < table.GetColumnCount() && column < 0; ++c)
            column = table.GetItemText(0, c).contains(QStringLiteral("Ladder1")) ? c : -1;
        ASSERT_GE(column, 0) << "the lane's column";
        CClientDC dc(&table);
        CFont font;
        // The width has to be measured in the font of the header cell. Without a font of its own,
        // the text is measured in the one the device context already has.
        const LOGFONT* logFont = table.GetItemFont(0, column);
        if (logFont)
            font.CreateFontIndirect(logFont);
        CFont* old = logFont ? dc.SelectObject(&font) : nullptr;
        const int needed = dc.GetTextExtent(table.GetItemText(0, column)).cx;
        // The former font goes back in before the end of the block: the new font is destroyed
        // before the device context, and a font must not be deleted while it is selected.
        if (old)
            dc.SelectObject(old);
        // Strictly greater, so a column exactly as wide as the text, with no pixel to spare, does
        // not pass.
        EXPECT_GT(table.GetColumnWidth(column), needed) << "the header \"" << table.GetItemText(0, column).toStdString()
                                                        << "\" needs " << needed << " pixels";
    });
}

} // namespace
