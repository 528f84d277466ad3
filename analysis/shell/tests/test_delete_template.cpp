// "Reset automatic parameters": boxes start clear, a label ticks its box, OK
// deletes the ticked kinds' template files and Cancel deletes nothing.
#include "analysis/shell/DeleteTemplate.h"
#include "analysis/tools/DetectParamType.h"
#include "platform/testing/SourceResources.h"
#include "platform/testing/WindowDriver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using lanix::CDeleteTemplate;
using lanix::TemplateFileName;
using lanix::TemplateKind;

namespace {

class DeleteTemplateDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        for (int i = 0; i < 5; ++i) {
            QFile f(Path(i));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("template");
        }
        dlg.SetWorkingFolder(folder.path());
        ASSERT_TRUE(dlg.Create(CDeleteTemplate::IDD, nullptr));
    }
    void TearDown() override
    {
        if (dlg.GetSafeHwnd())
            dlg.DestroyWindow();
    }
    QString Path(int kind) const { return QDir(folder.path()).filePath(TemplateFileName(TemplateKind(kind))); }
    CButton& Box(UINT id) { return *dynamic_cast<CButton*>(dlg.GetDlgItem(int(id))); }
    void Click(UINT id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    std::vector<bool> Remaining() const
    {
        std::vector<bool> left;
        for (int i = 0; i < 5; ++i)
            left.push_back(QFile::exists(Path(i)));
        return left;
    }

    oz::test::CSourceResources resources{QStringLiteral("lanix")};
    QTemporaryDir folder;
    CDeleteTemplate dlg;
};

TEST_F(DeleteTemplateDialog, OpensWithEveryBoxClearAndItsCaption)
{
    EXPECT_EQ(dlg.GetWindowText(), QStringLiteral("Reset automatic parameters"));
    if (const char* out = std::getenv("CAPTURE_DIR"))
        oz::test::CWindowDriver::SaveCapture(&dlg, QString::fromLocal8Bit(out) + "/delete_template.png");
    for (UINT id = CDeleteTemplate::IDC_MOLECULAR_WEIGHT; id <= CDeleteTemplate::IDC_COLONIES; ++id)
        EXPECT_EQ(Box(id).GetCheck(), BST_UNCHECKED) << id;
}

TEST_F(DeleteTemplateDialog, OkDeletesOnlyTheTickedKinds)
{
    // The label ticks its box; a second click on a label clears it again.
    dlg.GetDlgItem(int(CDeleteTemplate::IDC_COLONIES_LABEL))->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(Box(CDeleteTemplate::IDC_COLONIES).GetCheck(), BST_CHECKED);
    Click(CDeleteTemplate::IDC_OD_GRID_LABEL);
    Click(CDeleteTemplate::IDC_OD_GRID_LABEL);
    EXPECT_EQ(Box(CDeleteTemplate::IDC_OD_GRID).GetCheck(), BST_UNCHECKED);
    Box(CDeleteTemplate::IDC_MOLECULAR_WEIGHT).SetCheck(BST_CHECKED);
    QFile::remove(Path(0));   // a missing file is no error
    Click(IDOK);
    EXPECT_EQ(Remaining(), (std::vector<bool>{false, true, true, true, false}));
}

TEST_F(DeleteTemplateDialog, CancelAndReadOnlyFilesDeleteNothing)
{
    Box(CDeleteTemplate::IDC_OD_RECTANGLES).SetCheck(BST_CHECKED);
    Click(IDCANCEL);
    EXPECT_EQ(Remaining(), (std::vector<bool>(5, true)));

    TearDown();
    ASSERT_TRUE(dlg.Create(CDeleteTemplate::IDD, nullptr));
    QFile::setPermissions(Path(1), QFileDevice::ReadOwner);
    Box(CDeleteTemplate::IDC_OD_RECTANGLES).SetCheck(BST_CHECKED);
    Click(IDOK);
    EXPECT_TRUE(QFile::exists(Path(1)));
    QFile::setPermissions(Path(1), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace
