// What the started program installs for its image documents, views and
// their acquisition reaches the program's own objects: its facade, its
// protocol record, its settings and counters, and the image window it made.
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/app/Util.h"
#include "acquisition/document/AcquisitionEnv.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/WindowRegistry.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QString SourceDir()
{
    const char* dir = std::getenv("OZ_SOURCE_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QStringLiteral(".");
}

class AppHookWiringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetFoldersRoot(m_dir.path());
        oz::CWindowRegistry::SetRegistryFolder(m_dir.path() + "/registry");
        oz::res::SetResourcesFolder(SourceDir() + "/resources");
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        oz::SetTextsFolder(SourceDir() + "/resources/texts");
        app = std::make_unique<CTessaroApp>(
            std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(m_dir.path() + "/settings.ini")));
    }
    void TearDown() override
    {
        if (CMainFrame* frame = app->GetMainFrame(); frame && CWnd::FromHandle(frame->m_hWnd) == frame)
            frame->DestroyWindow();
        app->ExitInstance();
        app.reset();
        oz::CWindowRegistry::SetRegistryFolder(QString());
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
        oz::SetTextsFolder(QString());
        SetFoldersRoot(QString());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CTessaroApp> app;
};

} // namespace

TEST_F(AppHookWiringTest, InstalledAnswersReachTheProgramsObjects)
{
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    CImageView* view = frame->GetActiveImageView();
    ASSERT_NE(view, nullptr);
    CImagesDoc* doc = frame->GetActiveImageDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetImageView(), view);
    CAcqProtocol& protocol = *app->m_pProtocol;

    // The view's environment: the program's facade and protocol record.
    auto& viewEnv = oz::document::ViewEnv();
    EXPECT_EQ(viewEnv.carte(), &app->Carte());
    EXPECT_EQ(viewEnv.protocol(), &protocol);
    EXPECT_EQ(QFileInfo(viewEnv.workingFolder()).absoluteFilePath(),
              QFileInfo(CUtil::BuildWorkingPath(QStringLiteral("x"))).absolutePath());

    // The documents' environment follows the protocol and the program.
    auto& docEnv = oz::document::Env();
    protocol.SetGamma(1.75);
    EXPECT_FLOAT_EQ(docEnv.protocolGamma(), 1.75f);
    protocol.SetInverse(true);
    EXPECT_TRUE(docEnv.protocolInverse());
    protocol.SetInverse(false);
    EXPECT_FALSE(docEnv.protocolInverse());
    protocol.SetAutofit(0);
    EXPECT_FALSE(docEnv.protocolAutofit());
    protocol.SetAutofit(1);
    EXPECT_TRUE(docEnv.protocolAutofit());
    EXPECT_EQ(docEnv.cabinetTitle(), app->GetCabinetTitle());
    EXPECT_EQ(docEnv.versionText(), app->GetVersionText());
    EXPECT_EQ(docEnv.cabinetName(), app->GetCabinetName());
    app->m_bCfr21Active = true;
    EXPECT_TRUE(docEnv.auditMode());
    app->m_bCfr21Active = false;
    EXPECT_FALSE(docEnv.auditMode());
    docEnv.saveImageIndex(41);
    EXPECT_EQ(app->m_nImageIndex, 41);
    EXPECT_EQ(docEnv.getImageIndex(), 41);

    // The acquisition's environment: bit depth, start-up switch, lens setting.
    auto& acq = oz::document::AcquisitionEnv();
    protocol.SetBitDepthCode(3);
    EXPECT_EQ(acq.bitDepthCode(), 3);
    EXPECT_EQ(acq.noGuardSwitch(), app->m_bFastStart);
    acq.setLens38mm(true);
    EXPECT_TRUE(app->m_bLens38mm);
    EXPECT_TRUE(acq.lens38mm());
    acq.setLens38mm(false);
    EXPECT_FALSE(app->m_bLens38mm);
    EXPECT_EQ(acq.programFolder(), CUtil::GetProgramFolder());
}

TEST_F(AppHookWiringTest, OpenedImagesTakeThePolarityThatTheProgramKeeps)
{
    ASSERT_TRUE(app->InitInstance());
    CImagesDoc* doc = app->GetMainFrame()->GetActiveImageDocument();
    ASSERT_NE(doc, nullptr);
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    oz::CScopedService<oz::ICommonDialogService> scopedDialogs(dialogs);
    auto boxes = std::make_shared<oz::test::CScriptedMessageBoxes>();
    oz::CScopedService<oz::IMessageBoxService> scopedBoxes(boxes);
    const auto polarityOfLast = [&](uint8_t& mode, float& level) {
        mode = 99, level = -1.0f;
        doc->GetImage(doc->GetImageCount())->GetDib()->GetImage()->GetPolarity(mode, level);
    };
    const auto writeImage = [&](const QString& name) {
        CImageDoc image("x", false);
        EXPECT_TRUE(image.GetDib()->CreateGreyWedge(20, 10, 12, false, true, true));
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.SaveImage(path, 2, false, false, true, nullptr));
        return path;
    };
    uint8_t mode = 0;
    float level = 0.0f;

    // The image control form's setting reaches the next opened image.
    app->SetOpenPolarity(2, 0.4f);
    ASSERT_TRUE(doc->OpenImageFile(writeImage("inverted.tif"), 0));
    polarityOfLast(mode, level);
    EXPECT_EQ(mode, 2);
    EXPECT_FLOAT_EQ(level, 0.4f);

    // File Open puts back automatic detection at the default level.
    dialogs->ChooseFile(writeImage("automatic.tif"));
    app->OnFileOpen();
    ASSERT_EQ(doc->GetImageCount(), 3);
    polarityOfLast(mode, level);
    EXPECT_EQ(mode, 0);
    EXPECT_FLOAT_EQ(level, 0.1f);
}
