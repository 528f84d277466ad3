// Modal windows of the window layer: a dialog run with DoModal, a message
// box and a file dialog are modal to their owner window in the toolkit,
// belong to it (a dialog without a parent to the main window, a box opened
// over a modal dialog to that dialog, even after the main window came
// forward), and a click on the owner reaches nothing while they are up.
#include "platform/resources/ResourceScript.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "platform/testing/ModalCheck.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Dialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using oz::test::CheckModalWindow;
using oz::test::CWindowDriver;
using oz::test::WalkModalPath;

namespace {

const char* const kTemplate = R"(
100 DIALOGEX 0, 0, 160, 60
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Modal"
FONT 8, "Tahoma", 400, 0, 0x0
BEGIN
    EDITTEXT        1001,7,7,80,14,ES_AUTOHSCROLL
    DEFPUSHBUTTON   "OK",IDOK,47,39,50,14
    PUSHBUTTON      "Cancel",IDCANCEL,103,39,50,14
END
)";

oz::res::DialogTemplate Template()
{
    oz::res::DialogTemplate dlg;
    QString error;
    EXPECT_TRUE(oz::res::ParseDialogTemplate(QByteArray(kTemplate), dlg, &error)) << error.toStdString();
    return dlg;
}

// A main window with a child, shown and active, installed as the program's
// main window for the test.
struct SMainWindow
{
    CWnd frame, child;
    SMainWindow()
    {
        EXPECT_TRUE(frame.CreateEx(0, QStringLiteral("Main"), QStringLiteral("Main"), WS_OVERLAPPEDWINDOW, 0, 0, 900,
                                   700, nullptr, 0));
        EXPECT_TRUE(
            child.CreateEx(0, QStringLiteral("Pane"), QString(), WS_CHILD | WS_VISIBLE, 20, 20, 300, 200, &frame, 5));
        frame.ShowWindow(SW_SHOW);
        CWindowDriver::Prepare(&frame);
        oz::SetMainWindowSource([this] { return frame.GetWidget(); });
    }
    ~SMainWindow()
    {
        oz::SetMainWindowSource(nullptr);
        frame.DestroyWindow();
    }
};

// Runs a modal window from the event loop, as a command of a menu does.
void Later(std::function<void()> run)
{
    QTimer::singleShot(0, qApp, std::move(run));
}

} // namespace

TEST(ModalWindows, EachPathIsModalToTheMainWindowAndTheMainWindowTakesNoClick)
{
    SMainWindow main;
    struct Row
    {
        const char* what;
        std::function<void()> open;
    };
    const Row rows[] = {
        {"a dialog over a child of the main window",
         [&] {
             Later([&] {
                 CDialog dlg;
                 dlg.InitModalIndirect(Template(), &main.child);
                 dlg.DoModal();
             });
         }},
        {"a dialog without a parent (the main window owns it)",
         [&] {
             Later([&] {
                 CDialog dlg;
                 dlg.InitModalIndirect(Template());
                 dlg.DoModal();
             });
         }},
        {"a message box",
         [&] {
             Later([] { oz::ShowMessageBoxOnScreen({QStringLiteral("A box."), QStringLiteral("Box"), MB_OK, 0}); });
         }},
        {"a message box with Yes and No",
         [&] {
             Later([] {
                 oz::ShowMessageBoxOnScreen(
                     {QStringLiteral("Go on?"), QStringLiteral("Box"), MB_YESNO | MB_ICONQUESTION, 0});
             });
         }},
        {"the file dialog",
         [&] {
             Later([] {
                 oz::CFileDialogRequest request;
                 request.open = true;
                 request.title = QStringLiteral("Open");
                 request.filter = QStringLiteral("Images (*.tif)|*.tif||");
                 oz::CFileDialogAnswer answer;
                 oz::CommonDialogService().File(request, answer);
             });
         }},
    };
    for (const Row& row : rows)
        EXPECT_EQ(WalkModalPath(main.frame, row.open), "") << row.what;
}

TEST(ModalWindows, ABoxOrADialogOpenedOverAModalDialogBelongsToThatDialog)
{
    SMainWindow main;
    for (const bool box : {true, false}) {
        SCOPED_TRACE(box ? "a box" : "a dialog");
        CDialog outer, innerDialog;
        outer.InitModalIndirect(Template(), &main.frame);
        innerDialog.InitModalIndirect(Template());
        bool ownedByOuter = false;
        std::string fault = "the inner window did not come";
        Later([&] {
            // The program brings its main window forward, then opens the
            // inner window with no owner of its own.
            main.frame.SetForegroundWindow();
            QTimer::singleShot(100, qApp, [&] {
                QWidget* inner = box ? QApplication::activeModalWidget() : innerDialog.GetWidget();
                if (inner && inner != outer.GetWidget()) {
                    ownedByOuter = inner->parentWidget() == outer.GetWidget();
                    fault = CheckModalWindow(*inner, main.frame);
                    QTest::keyClick(inner->focusWidget() ? inner->focusWidget() : inner, Qt::Key_Escape);
                }
                // Whatever the keys did, both end here.
                if (innerDialog.GetSafeHwnd())
                    innerDialog.EndDialog(IDABORT);
                QTimer::singleShot(100, qApp, [&] {
                    QTest::keyClick(outer.GetWidget(), Qt::Key_Escape);
                    if (outer.ContinueModal())
                        outer.EndDialog(IDABORT);
                });
            });
            if (box)
                oz::ShowMessageBoxOnScreen({QStringLiteral("Inner."), QStringLiteral("Box"), MB_OK, 0});
            else
                innerDialog.DoModal();
        });
        EXPECT_EQ(outer.DoModal(), IDCANCEL);
        EXPECT_EQ(fault, "");
        EXPECT_TRUE(ownedByOuter) << "owned by the outer dialog";
        EXPECT_TRUE(main.frame.IsWindowEnabled()) << "the main window takes input again";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}
