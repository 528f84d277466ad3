// The open-file dialog's panel beside the file list: its controls follow the
// selection, the Catalogue button opens the folder's catalogue on the
// selected file and opens its choice as if typed, and the audit mode has no
// catalogue.
#include "acquisition/document/KDFileDialog.h"

#include "acquisition/image/Dib.h"
#include "acquisition/image/DibAccess.h"
#include "platform/resources/Resources.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

QString PanelGelTiff(const QString& folder)
{
    CDib dib;
    dib.CreateImage(0, 8, 255, 40, 20);
    {
        oz::dib::Locked lock(*dib.GetImage());
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                lock.row(y)[x] = uint8_t(x >= 18 && x < 22 ? 240 : 10);
    }
    QString path = QDir(folder).filePath(QStringLiteral("gel.tif"));
    EXPECT_EQ(dib.SaveImageFile(path, 1, false, nullptr, false, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    return path;
}

class FileDialogPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* source = std::getenv("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(source ? source : ".") + "/resources");
        oz::res::SetResourceProgram(QStringLiteral("lanix"));
    }
    void TearDown() override
    {
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    bool Visible(CDialog* panel, int id) { return panel->GetDlgItem(id) && panel->GetDlgItem(id)->IsWindowVisible(); }

    oz::test::CServiceDoubles doubles;
    QTemporaryDir dir;
};

} // namespace

TEST_F(FileDialogPanelTest, ControlsFollowTheSelectionAndTheCatalogueOpensItsChoice)
{
    PanelGelTiff(dir.path());
    QString cataloguePath, catalogueExtension;
    CKDFileDialog::SOptions options;
    options.catalogue = [&](const QString& path, const QString& extension, QString& chosen) {
        cataloguePath = path;
        catalogueExtension = extension;
        chosen = QStringLiteral("picked.tif");
        return true;
    };
    int noTarget = 0;
    options.tellNoCatalogueTarget = [&] { ++noTarget; };
    CKDFileDialog dialog(true, QString(), QString(), 0, QStringLiteral("TIFF|*.tif||"), nullptr, options);
    QWidget host;
    host.resize(400, 500);
    QStringList accepted;
    CDialog* panel = dialog.CreatePanel(&host, [&](const QString& name) { accepted << name; });
    ASSERT_NE(panel, nullptr);
    host.show();
    panel->ShowWindow(SW_SHOW);
    EXPECT_TRUE(Visible(panel, CKDFileDialog::IDC_CATALOGUE));
    EXPECT_FALSE(Visible(panel, CKDFileDialog::IDC_AUTOMATIC)) << "nothing selected yet";

    // Catalogue with nothing selected tells so and opens nothing.
    panel->SendMessage(WM_COMMAND, CKDFileDialog::IDC_CATALOGUE, 0);
    EXPECT_EQ(noTarget, 1);
    EXPECT_TRUE(accepted.isEmpty());

    dialog.OnFolderChange(dir.path());
    dialog.OnSelChange(QStringLiteral("gel.tif"));
    EXPECT_TRUE(Visible(panel, CKDFileDialog::IDC_AUTOMATIC));
    EXPECT_TRUE(Visible(panel, CKDFileDialog::IDC_WHITE_BANDS));
    EXPECT_EQ(panel->IsDlgButtonChecked(CKDFileDialog::IDC_AUTOMATIC), UINT(dialog.AutomaticChecked() ? 1 : 0));
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(panel, QString::fromLocal8Bit(out) + "/lanix_file_dialog_panel.png");

    // The check box reaches the preview's polarity: unchecked, the radio
    // buttons take the detected choice and are enabled.
    panel->CheckDlgButton(CKDFileDialog::IDC_AUTOMATIC, BST_UNCHECKED);
    panel->SendMessage(WM_COMMAND, CKDFileDialog::IDC_AUTOMATIC, 0);
    EXPECT_FALSE(dialog.AutomaticChecked());
    EXPECT_TRUE(panel->GetDlgItem(CKDFileDialog::IDC_WHITE_BANDS)->IsWindowEnabled());
    EXPECT_EQ(panel->IsDlgButtonChecked(int(dialog.CheckedRadio())), UINT(BST_CHECKED));

    panel->SendMessage(WM_COMMAND, CKDFileDialog::IDC_CATALOGUE, 0);
    EXPECT_EQ(QDir::cleanPath(cataloguePath), QDir::cleanPath(QDir(dir.path()).filePath("gel.tif")));
    EXPECT_EQ(catalogueExtension, "TIF");
    EXPECT_EQ(accepted, QStringList{"picked.tif"});

    // A folder change hides the polarity controls again.
    dialog.OnFolderChange(QDir::tempPath());
    EXPECT_FALSE(Visible(panel, CKDFileDialog::IDC_AUTOMATIC));
    dialog.DestroyPanel();
    EXPECT_EQ(dialog.GetPanel(), nullptr);
}

TEST_F(FileDialogPanelTest, NoCatalogueInTheAuditMode)
{
    CKDFileDialog::SOptions options;
    options.auditMode = true;
    options.catalogue = [](const QString&, const QString&, QString&) { return true; };
    CKDFileDialog dialog(true, QString(), QString(), 0, QStringLiteral("Audit|*.tif||"), nullptr, options);
    QWidget host;
    CDialog* panel = dialog.CreatePanel(&host, [](const QString&) {});
    ASSERT_NE(panel, nullptr);
    host.show();
    panel->ShowWindow(SW_SHOW);
    EXPECT_FALSE(Visible(panel, CKDFileDialog::IDC_CATALOGUE));
}
