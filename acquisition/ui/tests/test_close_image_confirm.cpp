// The close-image confirmation: its template layout, answers and texts.
#include "acquisition/ui/CloseImageConfirm.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/tests/ToolkitTestSupport.h"
#include "platform/testing/WindowDriver.h"

#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {

// Runs the dialog and acts on it once it is up.
INT_PTR RunDialog(CCloseImageConfirm& dlg, const std::function<void(CCloseImageConfirm&)>& act)
{
    QTimer::singleShot(0, [&] {
        CWindowDriver::Prepare(&dlg);
        act(dlg);
    });
    return dlg.DoModal();
}

CRect ChildRect(CWnd* parent, int id)
{
    CRect rc;
    parent->GetDlgItem(id)->GetWindowRect(&rc);
    parent->ScreenToClient(&rc);
    return rc;
}

} // namespace

TEST(CloseImageConfirm, AnswersAndResultsOfEveryWayOut)
{
    oz::test::UseSourceResources();
    struct Row
    {
        const char* what;
        std::function<void(CCloseImageConfirm&)> act;
        int answer;
        INT_PTR result;
    };
    const auto click = [](int id) {
        return [id](CCloseImageConfirm& d) { CWindowDriver::Click(d.GetDlgItem(id), CPoint(5, 5)); };
    };
    const Row rows[] = {
        {"Save this image", click(IDOK), 0, IDOK},
        {"Close without saving", click(IDCANCEL), 1, IDCANCEL},
        {"Close all images without saving", click(3), 2, IDCANCEL},
        {"Abort", click(1057), 3, IDCANCEL},
        {"Escape", [](CCloseImageConfirm& d) { CWindowDriver::Key(d.GetDlgItem(1437), Qt::Key_Escape); }, 1, IDCANCEL},
        {"close box", [](CCloseImageConfirm& d) { d.SendMessage(WM_CLOSE); }, 1, IDCANCEL},
        {"Enter: the default button", [](CCloseImageConfirm& d) { CWindowDriver::Key(d.GetDlgItem(1437), Qt::Key_Return); },
         0, IDOK},
    };
    for (const Row& row : rows) {
        CCloseImageConfirm dlg;
        dlg.m_strQuestion = QStringLiteral("Save the changes of gel 1?");
        EXPECT_EQ(RunDialog(dlg, row.act), row.result) << row.what;
        EXPECT_EQ(dlg.m_nAnswer, row.answer) << row.what;
    }
}

TEST(CloseImageConfirm, LinesCaptionLayoutAndTheShortAbortText)
{
    oz::test::UseSourceResources();
    CCloseImageConfirm dlg;
    dlg.m_strQuestion = QStringLiteral("Image \"gel 1\" was modified. Save it?");
    dlg.m_bClosingAll = true;
    RunDialog(dlg, [](CCloseImageConfirm& d) {
        EXPECT_EQ(d.GetWindowText(), QStringLiteral("Acquisition software"));
        EXPECT_EQ(d.GetDlgItemText(1437), QStringLiteral("Image \"gel 1\" was modified. Save it?"));
        EXPECT_EQ(d.GetDlgItemText(1438), QString());   // no caller's text
        EXPECT_EQ(d.GetDlgItemText(1057), QStringLiteral("Abort"));
        EXPECT_EQ(d.GetDlgItemText(3), QStringLiteral("Close all images without saving"));
        // Template positions with Tahoma's base units 6 x 13, the empty top
        // line's room (31 pixels) taken out: no blank band above the question.
        CRect client;
        d.GetClientRect(&client);
        EXPECT_EQ(client.Size(), CSize(650, 111 - 31));   // 433 x 68
        EXPECT_FALSE(d.GetDlgItem(1438)->IsWindowVisible());
        EXPECT_EQ(ChildRect(&d, 1437), CRect(11, 11, 640, 31));
        EXPECT_EQ(ChildRect(&d, IDOK), CRect(11, 41, 131, 69));
        EXPECT_EQ(ChildRect(&d, IDCANCEL), CRect(147, 41, 291, 69));
        EXPECT_EQ(ChildRect(&d, 3), CRect(308, 41, 469, 69));
        EXPECT_EQ(ChildRect(&d, 1057), CRect(485, 41, 637, 69));
        oz::test::SaveScreenshot(CWindowDriver::Capture(&d), QStringLiteral("close_image_confirm"));
        d.EndDialog(IDCANCEL);
    });
    // With the caller's text: the template's two lines.
    CCloseImageConfirm withText;
    withText.m_strQuestion = QStringLiteral("Image \"gel 1\" was modified. Save it?");
    withText.m_strMessage = QStringLiteral("The maximum number of opened images (12) has been reached.");
    RunDialog(withText, [](CCloseImageConfirm& d) {
        CRect client;
        d.GetClientRect(&client);
        EXPECT_EQ(client.Size(), CSize(650, 111));
        EXPECT_EQ(ChildRect(&d, 1438), CRect(11, 11, 640, 39));
        EXPECT_EQ(ChildRect(&d, 1437), CRect(11, 42, 640, 62));
        EXPECT_EQ(ChildRect(&d, IDOK), CRect(11, 72, 131, 100));
        oz::test::SaveScreenshot(CWindowDriver::Capture(&d), QStringLiteral("close_image_confirm_with_text"));
        d.EndDialog(IDCANCEL);
    });
}
