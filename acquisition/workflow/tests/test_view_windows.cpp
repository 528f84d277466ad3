// The image view's tool bar, text, publication and 3-D windows and the
// kinetics area prompt.
#include "acquisition/document/ImageDoc.h"
#include "acquisition/image/Dib.h"
#include "acquisition/workflow/Dlg3DView.h"
#include "acquisition/workflow/DlgEditPublish.h"
#include "acquisition/workflow/DlgTextEditor.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "acquisition/workflow/KineticsAreaDef.h"
#include "acquisition/workflow/Commentaire.h"
#include "platform/resources/Resources.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/TableFiles.h"

#include <QWidget>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Gives each test a visible view of 900 by 600 that records the messages its bars and dialogs
// send, so a test checks what a window asks for without a real image view behind it.
class ViewWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* src = std::getenv("OZ_SOURCE_DIR");
        const QString root = QString::fromLocal8Bit(src ? src : ".");
        oz::res::SetResourcesFolder(root + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        oz::SetTextsFolder(root + QStringLiteral("/resources/texts"));
        ASSERT_TRUE(view.CreateEx(0, QString(), QStringLiteral("view"), WS_OVERLAPPED | WS_VISIBLE,
                                  CRect(0, 0, 900, 600), nullptr, 0));
    }
    void TearDown() override
    {
        view.DestroyWindow();
        oz::res::SetResourcesFolder(QString());
    }
    // Goes through screen coordinates, so it gives the place within the view both for a bar and
    // for a button inside that bar.
    CRect PlaceOf(CWnd& w)
    {
        CRect r;
        w.GetWindowRect(&r);
        view.ScreenToClient(&r);
        return r;
    }
    oz::test::WindowRecorder view;
};

} // namespace

TEST_F(ViewWindows, ToolBarSendsToolCommandsAndShowsTheZoom)
{
    CDlgToolbarView bar;
    ASSERT_TRUE(bar.CreateBar(&view));
    EXPECT_TRUE(bar.GetStyle() & WS_CHILD);
    EXPECT_EQ(bar.GetZoom(), 100);
    EXPECT_EQ(bar.GetDlgItem(CDlgToolbarView::IDC_ZOOM)->GetWindowText(), QStringLiteral("100 %"));

    // Docked above a panel, then on the client bottom.
    const CRect panel(0, 480, 900, 600);
    // The bar stands directly on the panel's top edge at 480 and spans the view's full width.
    // Without a panel, below, the same bar moves down to the client bottom at 600 and keeps its
    // height.
    bar.PlaceInView(&view, &panel);
    const CRect above = PlaceOf(bar);
    EXPECT_EQ(above.bottom, 480);
    EXPECT_EQ(above.left, 0);
    EXPECT_EQ(above.right, 900);
    EXPECT_TRUE(bar.IsWindowVisible());
    bar.PlaceInView(&view);
    EXPECT_EQ(PlaceOf(bar).bottom, 600);
    EXPECT_EQ(PlaceOf(bar).Height(), above.Height());

    if (const char* out = std::getenv("OZ_SCREENSHOTS")) {
        bar.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
        bar.GetWidget()->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/image_tool_bar.png"));
    }
    // With false the zoom box shows the percentage but cannot be edited, and the Autofit button
    // has picture 164. Enabling the edit changes that picture to 165, so both have to change
    // together.
    bar.SetZoom(false, 250);
    EXPECT_EQ(bar.GetDlgItem(CDlgToolbarView::IDC_ZOOM)->GetWindowText(), QStringLiteral("250 %"));
    EXPECT_FALSE(bar.GetDlgItem(CDlgToolbarView::IDC_ZOOM)->IsWindowEnabled());
    EXPECT_EQ(bar.GetAutofitBitmap(), 164u);
    bar.EnableZoomEdit(true);
    EXPECT_EQ(bar.GetAutofitBitmap(), 165u);

    struct Row { int id; int command; };
    const Row rows[] = {{CDlgToolbarView::IDC_3D, 13}, {CDlgToolbarView::IDC_GLP, 12}, {CDlgToolbarView::IDC_COPY, 8},
                        {CDlgToolbarView::IDC_AUTOFIT, 0}, {CDlgToolbarView::IDC_IMAGE_DISPLAY, 4},
                        {CDlgToolbarView::IDC_PRINT, 2}, {CDlgToolbarView::IDC_SAVE_SCREEN, 9}};
    // The commands go to the bar itself and not through the buttons, so those that are hidden in
    // the normal layout, such as Print, are covered as well.
    for (const Row& row : rows)
        bar.SendMessage(WM_COMMAND, WPARAM(row.id));
    // Waits until a message for each row has arrived and stops the test otherwise, so the loop
    // below cannot read past the end of sent.
    ASSERT_TRUE(view.WaitFor(WM_USER + 6, int(std::size(rows))));
    const auto sent = view.Positions(WM_USER + 6);
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(sent[i], rows[i].command) << rows[i].id;
}

TEST_F(ViewWindows, ToolBarZoomStepsThroughMultiplesOf25)
{
    CDlgToolbarView bar;
    ASSERT_TRUE(bar.CreateBar(&view));
    struct Row { int from; bool up; int to; bool sent; };
    // A step goes to the next multiple of 25 in its direction and does not add 25: 130 goes up to
    // 150 and down to 125. At 200 the step up does nothing. 50 still steps down to 25, but 40 and
    // 25 stay where they are, and a step that changes nothing sends nothing.
    const Row rows[] = {{100, true, 125, true}, {130, true, 150, true}, {130, false, 125, true},
                        {175, true, 200, true}, {200, true, 200, false}, {50, false, 25, true},
                        {40, false, 40, false}, {25, false, 25, false}, {150, false, 125, true}};
    for (const Row& row : rows) {
        // The zoom is set with editing enabled, so the step does not have to ask for Autofit
        // first. The record is cleared afterwards, so only the step's own messages are counted.
        bar.SetZoom(true, row.from);
        view.received.clear();
        bar.SendMessage(WM_COMMAND, row.up ? CDlgToolbarView::IDC_ZOOM_UP : CDlgToolbarView::IDC_ZOOM_DOWN);
        EXPECT_EQ(bar.GetZoom(), row.to) << row.from << (row.up ? " up" : " down");
        const auto sent = view.Only({WM_USER + 6});
        // Exactly one message for a step that moves; the ASSERT also protects the reading of
        // sent[0].
        ASSERT_EQ(sent.size(), row.sent ? 1u : 0u) << row.from;
        if (row.sent) {
            // Command 7 carries the new percentage in the second parameter, and the zoom box must
            // show the same number.
            EXPECT_EQ(sent[0].w, WPARAM(7));
            EXPECT_EQ(sent[0].l, LPARAM(row.to));
            EXPECT_EQ(bar.GetDlgItem(CDlgToolbarView::IDC_ZOOM)->GetWindowText(), QStringLiteral("%1 %").arg(row.to));
        }
    }

    // While the image is fitted the step first asks for Autofit; a view that
    // keeps fitting stops it there.
    bar.SetZoom(false, 80);
    view.received.clear();
    bar.SendMessage(WM_COMMAND, CDlgToolbarView::IDC_ZOOM_UP);
    // The recorder only notes the request and never switches the fitting off, so the bar must stop
    // after command 0: no command 7 follows and the zoom stays at 80.
    EXPECT_EQ(view.Positions(WM_USER + 6), (std::vector<int>{0}));
    EXPECT_EQ(bar.GetZoom(), 80);
}

TEST_F(ViewWindows, ToolBarCompactLayout)
{
    CDlgToolbarView bar;
    ASSERT_TRUE(bar.CreateBar(&view));
    // The bar has not been placed in the view here. The style bit tells each button's own state
    // whether or not the bar around it is shown.
    auto shown = [&](int id) { return (bar.GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; };
    EXPECT_FALSE(shown(CDlgToolbarView::IDC_IMAGE_DISPLAY));
    EXPECT_TRUE(shown(CDlgToolbarView::IDC_COMPARE));
    EXPECT_TRUE(shown(CDlgToolbarView::IDC_COPY));
    EXPECT_FALSE(shown(CDlgToolbarView::IDC_PRINT));
    EXPECT_FALSE(shown(CDlgToolbarView::IDC_SAVE_SCREEN));
    EXPECT_EQ(bar.GetDlgItem(CDlgToolbarView::IDC_GLP)->GetWindowText(), QStringLiteral("GLP"));
    bar.SetCompactMode();
    EXPECT_TRUE(bar.IsCompact());
    EXPECT_TRUE(shown(CDlgToolbarView::IDC_IMAGE_DISPLAY));
    EXPECT_FALSE(shown(CDlgToolbarView::IDC_COMPARE));
    EXPECT_FALSE(shown(CDlgToolbarView::IDC_COPY));
    // The hidden Copy button keeps its place, which makes it the reference for where the 3-D
    // button has moved.
    EXPECT_EQ(PlaceOf(*bar.GetDlgItem(CDlgToolbarView::IDC_3D)).left,
              PlaceOf(*bar.GetDlgItem(CDlgToolbarView::IDC_COPY)).left)
        << "the 3-D button takes the place of Copy";
}

TEST_F(ViewWindows, TextBarKeepsItsTextAndTellsTheViewOfEachChange)
{
    CDlgTextEditor bar;
    // Set before the bar has a window; the text must be kept and appear in the edit once the bar
    // is created.
    bar.SetText(QStringLiteral("before"));
    ASSERT_TRUE(bar.CreateBar(&view));
    EXPECT_EQ(bar.GetText(), QStringLiteral("before"));
    EXPECT_EQ(view.Count(WM_USER + 5), 0) << "the bar's own writes are no user change";
    bar.PlaceInView(&view);
    EXPECT_EQ(PlaceOf(bar).bottom, 600);
    EXPECT_EQ(PlaceOf(bar).right, 900);

    CCommentaire note;
    note.SetText(QStringLiteral("Lane 1"));
    LOGFONT font;
    // 16 pixels at 96 dots per inch are 16 * 72 / 96 = 12 points, the size expected in the
    // description below.
    font.lfHeight = -16;
    font.SetFaceName(QStringLiteral("Arial"));
    note.SetFont(font);
    bar.ShowAnnotation(&note);
    EXPECT_EQ(bar.GetText(), QStringLiteral("Lane 1"));
    EXPECT_EQ(bar.GetDlgItem(CDlgTextEditor::IDC_FONT_DESCRIPTION)->GetWindowText(), QStringLiteral("Arial Size: 12"));
    // With no annotation to show, the text of the last one stays; null does not empty the edit.
    bar.ShowAnnotation(nullptr);
    EXPECT_EQ(bar.GetText(), QStringLiteral("Lane 1"));

    // The user's typing: request 27 of the text bar (18).
    bar.GetDlgItem(CDlgTextEditor::IDC_TEXT)->SendMessage(WM_SETTEXT, 0, 0);
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgTextEditor::IDC_TEXT, EN_CHANGE), 0);
    const auto requests = view.Only({WM_USER + 5});
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().w, WPARAM(18));
    EXPECT_EQ(requests.back().l, LPARAM(27));

    // "Select objects" toggles a mode the view reads and clears.
    bar.SendMessage(WM_COMMAND, 32791);
    EXPECT_TRUE(bar.IsSelectMode());
    bar.ClearSelectMode();
    EXPECT_FALSE(bar.IsSelectMode());
}

TEST_F(ViewWindows, PublicationBarCloseAsksTheViewOnlyWhenShown)
{
    CDlgEditPublish bar;
    ASSERT_TRUE(bar.CreateBar(&view));
    // The bar has been created but not placed, so it is still hidden and Close must not reach the
    // view. A request from a hidden bar would ask for a toggle nobody wanted.
    bar.SendMessage(WM_COMMAND, CDlgEditPublish::IDC_CLOSE);
    EXPECT_EQ(view.Count(WM_USER + 23), 0) << "a hidden bar asks nothing";
    bar.PlaceInView(&view);
    EXPECT_TRUE(bar.IsWindowVisible());
    // Sent to the bar directly, past the disabled button. The single message counted below is the
    // one from Close, so the export has added none.
    bar.SendMessage(WM_COMMAND, CDlgEditPublish::IDC_EXPORT_PDF);
    bar.SendMessage(WM_COMMAND, CDlgEditPublish::IDC_CLOSE);
    ASSERT_EQ(view.Count(WM_USER + 23), 1);
    EXPECT_EQ(view.Positions(WM_USER + 23).front(), CDlgEditPublish::kToggleCode);
    for (int id : {CDlgEditPublish::IDC_EXPORT_PUBLICATION, CDlgEditPublish::IDC_EXPORT_PDF,
                   CDlgEditPublish::IDC_EXPORT_SHEET, CDlgEditPublish::IDC_PRINT_REPORT})
        EXPECT_FALSE(bar.GetDlgItem(id)->IsWindowEnabled()) << "button " << id << " has no effect and is shown so";
    EXPECT_TRUE(bar.GetDlgItem(CDlgEditPublish::IDC_CLOSE)->IsWindowEnabled());
    if (const char* out = std::getenv("OZ_CAPTURE_DIR"))
        oz::test::CWindowDriver::SaveCapture(&bar, QString::fromLocal8Bit(out) + QStringLiteral("/publication_bar.png"));
}

TEST_F(ViewWindows, KineticsPromptTellsItsOwnerAndStaysOpen)
{
    CKineticsAreaDef prompt;
    ASSERT_TRUE(prompt.Create(&view));
    // The prompt is a window of its own and not a child of the view, although the view is the one
    // that receives its answers.
    EXPECT_FALSE(prompt.GetStyle() & WS_CHILD);
    prompt.SendMessage(WM_COMMAND, IDOK);
    prompt.SendMessage(WM_COMMAND, IDCANCEL);
    ASSERT_TRUE(view.WaitFor(WM_USER + 22, 2));
    // OK and Cancel give the view the same request, 3, so it cannot tell them apart by the code.
    EXPECT_EQ(view.Positions(WM_USER + 22), (std::vector<int>{3, 3}));
    EXPECT_NE(prompt.GetSafeHwnd(), nullptr) << "the owner destroys it";
    prompt.DestroyWindow();
}

TEST_F(ViewWindows, ThreeDViewRefusesNoImageAndHidesButtonsForPrinting)
{
    CDlg3DView reduced(&view, true);
    // Without an image the call fails and leaves no window behind, and the same object can still
    // be used for a successful creation below.
    EXPECT_FALSE(reduced.CreateView(&view, CRect(0, 0, 400, 300), nullptr));
    EXPECT_EQ(reduced.GetSafeHwnd(), nullptr);
    CImageDoc image(QStringLiteral("small"), false);
    ASSERT_TRUE(image.GetDib()->CreateImage(0, 8, 255, 20, 10));
    // 200 pixels high: the dialog opens without a surface view.
    ASSERT_TRUE(reduced.CreateView(&view, CRect(10, 20, 410, 220), &image));
    EXPECT_EQ(PlaceOf(reduced), CRect(10, 20, 410, 220));
    EXPECT_EQ(reduced.GetSurfaceView(), nullptr);
    auto shown = [&](int id) { return (reduced.GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; };
    EXPECT_TRUE(shown(1544));
    EXPECT_TRUE(shown(1556));
    EXPECT_FALSE(shown(1552)) << "Play stays hidden in the reduced view";
    // Preparing to print hides the buttons and EndPrinting brings them back, so the two calls
    // belong together. The call has to work with null arguments too. Control 1108 remains hidden
    // after printing.
    reduced.PrintView(nullptr, nullptr);
    EXPECT_FALSE(shown(1544));
    reduced.EndPrinting();
    EXPECT_TRUE(shown(1544));
    EXPECT_FALSE(shown(1108));
    // The handlers are called directly while GetSurfaceView() is null, so each must cope with the
    // missing view by itself, and Play must not leave the rotating state switched on.
    reduced.OnPlay();
    reduced.OnPalette();
    EXPECT_FALSE(reduced.IsRotating()) << "commands without a surface view do nothing";
}
