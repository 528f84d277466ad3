// A user's session with the acquisition program, from start to close, on the
// program as it runs (simulated camera and cabinet, a fresh home folder):
// live view, one exposure, saving it through the top band's Save button as a
// 16-bit TIFF in the real file dialog, opening the file again, selecting each
// image by its name in the image strip, and closing. Every step goes through
// the windows as a user's clicks do. Captures of each step are written where
// OZ_SCREENSHOTS points.
#include "acquisition/Program.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/CapturePanels.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageButtonStrip.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/ui/CloseImageConfirm.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/ui/BitmapSlider.h"
#include "platform/services/Services.h"
#include "platform/settings/Folders.h"
#include "platform/testing/WindowDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::CFileDialogAnswerer;
using oz::test::session::CRecordingBoxes;
using oz::test::session::kPatienceMs;
using oz::test::session::Pause;
using oz::test::session::WaitUntil;

namespace {

// The exposure of the session, in milliseconds.
constexpr int kExposureMs = 1000;
// The grey save filter "16 Bit Tagged Image File Format (*.TIF)- Scientific".
constexpr int kSixteenBitTiffFilter = 2;

struct CSession
{
    CTessaroApp& app;
    QString folder;   // where the session saves
    CRecordingBoxes& boxes;

    CImageFrame* Frame()
    {
        CImageView* view = app.GetActiveImageView();
        return view ? DYNAMIC_DOWNCAST(CImageFrame, view->GetParentFrame()) : nullptr;
    }
    CImageView* View() { return app.GetActiveImageView(); }
    CImagesDoc* Doc() { return View() ? View()->GetImagesDoc() : nullptr; }
    CWnd* Main() { return app.GetMainFrame(); }
    // The message boxes shown so far, for a failure's message.
    std::string Boxes() { return boxes.Listed(); }

    void Run()
    {
        // 1. The program is up with its first image window.
        ASSERT_TRUE(WaitUntil([&] { return Main() && View() && Frame(); })) << "an image window";
        ASSERT_TRUE(CWindowDriver::Prepare(Main()));
        CWindowDriver::ProcessEvents(500);
        oz::test::session::Shot(Main(), "session_", "1_started");
        CImageControlForm* band = Frame()->GetControlForm();
        ASSERT_NE(band, nullptr);

        // 2. The manual exposure panel from the capture side, then live view.
        CFunctionDialog* pane = Frame()->GetFunctionDialog();
        ASSERT_NE(pane, nullptr);
        ASSERT_NE(pane->GetCapturePanel(), nullptr);
        ClickButton(&pane->GetCapturePanel()->m_btnManual);
        ASSERT_TRUE(WaitUntil([&] { return pane->GetPhotoPanel() && pane->GetPhotoPanel()->IsWindowVisible(); }, 5000))
            << "the exposure panel is shown";
        CPhotoDlg& photo = *pane->GetPhotoPanel();
        ClickButton(&photo.m_btnPreview);
        ASSERT_TRUE(WaitUntil([&] { return View()->GetAcquisitionMode() == 0; })) << "live view runs";
        Pause(1500);
        oz::test::session::Shot(Main(), "session_", "2_live");

        // Preview again ends the live view (after the panel's guard of a second).
        Pause(1100);
        ClickButton(&photo.m_btnPreview);
        ASSERT_TRUE(WaitUntil([&] { return !View()->IsAcquisitionRunning(); })) << "live view ends" << Boxes();

        // 3. The exposure time on the slider (40 ms a step), then Start.
        photo.SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVED, CPhotoDlg::IDC_SLIDER, kExposureMs / 40);
        Pause(1100);   // the panel's guard against double clicks
        const int imagesBefore = Doc()->GetImageCount();
        ClickButton(&photo.m_btnStart);
        ASSERT_TRUE(WaitUntil([&] { return View()->GetAcquisitionMode() == 1; }, 10000))
            << "the exposure runs" << Boxes();
        // The program's protocol is a fluorescence one: the exposure streams a
        // frame a second until the user presses Start again, and the last
        // frame becomes the new image.
        Pause(3 * kExposureMs);
        oz::test::session::Shot(Main(), "session_", "3a_exposing");
        // A press while the wait window of the first frame is still up is
        // not taken: the user presses again.
        for (int tries = 0; tries < 5 && View()->GetAcquisitionMode() == 1; ++tries) {
            ClickButton(&photo.m_btnStart);
            WaitUntil([&] { return View()->GetAcquisitionMode() != 1; }, 2 * kExposureMs);
        }
        ASSERT_TRUE(WaitUntil([&] {
            return !View()->IsAcquisitionRunning() && Doc()->GetImageCount() > imagesBefore;
        })) << "the exposure ends with a new image; mode " << View()->GetAcquisitionMode() << Boxes();
        CWindowDriver::ProcessEvents(500);
        oz::test::session::Shot(Main(), "session_", "3_exposed");
        const int acquired = Doc()->GetCurrentImageNumber();
        CImageDoc* image = Doc()->GetCurrentImage();
        CBaseDib* pixels = image->GetDib()->GetImage();
        ASSERT_NE(pixels, nullptr);
        const int width = pixels->GetWidth(), height = pixels->GetHeight();
        ASSERT_GT(width, 0);
        EXPECT_GT(pixels->GetBitCount(), 8) << "the camera gives more than 8 bits";

        // 4. Save through the band's Save button, 16-bit TIFF.
        CFileDialogAnswerer save;
        save.Answer(QStringLiteral("session"), kSixteenBitTiffFilter);
        ClickButton(band->GetDlgItem(int(CImageControlForm::IDC_SAVE)));
        ASSERT_TRUE(WaitUntil([&] { return save.answered && !QApplication::activeModalWidget(); }, 20000))
            << "the save dialog came and went";
        CWindowDriver::ProcessEvents(300);
        EXPECT_EQ(save.folderShown, QDir(folder).absolutePath()) << "the dialog opens in the image folder";
        EXPECT_FALSE(save.nameShown.contains(QLatin1Char('\\'))) << save.nameShown.toStdString();
        const QString saved = folder + QStringLiteral("/session.Tif");
        ASSERT_TRUE(QFileInfo::exists(saved)) << "no file saved; boxes: " << boxes.Shown().size();
        EXPECT_EQ(image->IsModified(), 0) << "a saved image is no longer modified";
        oz::test::session::Shot(Main(), "session_", "4_saved");
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, tifffile; a = tifffile.imread(sys.argv[1]); "
                                     "print(a.dtype, a.shape[1], a.shape[0])"),
                      saved});
        ASSERT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(QString::fromLatin1(python.readAllStandardOutput()).trimmed(),
                  QStringLiteral("uint16 %1 %2").arg(width).arg(height))
            << python.readAllStandardError().toStdString();

        // 5. Open it again through the band's Open button: the image of that
        // name is shown (the document holds one image of a name, so the saved
        // image itself is selected when it is still open), and the file holds
        // the acquired pixels as the program reads them.
        CFileDialogAnswerer open;
        open.Answer(saved, 0);
        ClickButton(band->GetDlgItem(int(CImageControlForm::IDC_OPEN)));
        ASSERT_TRUE(WaitUntil([&] { return open.answered && !QApplication::activeModalWidget(); }, 20000))
            << "the open dialog came and went";
        ASSERT_TRUE(WaitUntil([&] { return Doc()->GetCurrentImage()->GetName() == QStringLiteral("session"); }, 20000))
            << "the image of the file is shown; current: " << Doc()->GetCurrentImage()->GetName().toStdString();
        CWindowDriver::ProcessEvents(500);
        oz::test::session::Shot(Main(), "session_", "5_opened");
        CImageDoc fromFile(QString(), false);
        bool paletteLoaded = false;
        ASSERT_TRUE(fromFile.OpenFile(saved, paletteLoaded));
        CBaseDib* reopened = fromFile.GetDib()->GetImage();
        ASSERT_NE(reopened, nullptr);
        ASSERT_EQ(reopened->GetWidth(), width);
        ASSERT_EQ(reopened->GetHeight(), height);
        CBaseDib* original = Doc()->GetImage(acquired)->GetDib()->GetImage();
        int differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                differing += original->GetPixel(x, y) != reopened->GetPixel(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << "the file holds the saved pixels";
        EXPECT_EQ(boxes.Shown().size(), 0u) << Boxes();

        // 6. Each image by its name in the strip.
        CImageButtonStrip& strip = *View()->GetButtonStrip();
        ASSERT_EQ(strip.GetImageCount(), Doc()->GetImageCount());
        for (int n = 1; n <= Doc()->GetImageCount(); ++n) {
            ClickButton(strip.GetButton(2 * n + 4));
            EXPECT_EQ(Doc()->GetCurrentImageNumber(), n) << "the name of image " << n;
        }
        oz::test::session::Shot(Main(), "session_", "6_selected");
    }
};

} // namespace

TEST(OzmiraSession, LiveViewExposureSaveOpenSelectAndClose)
{
    const auto end = oz::test::session::RunSession([](oz::test::session::SSession& s) {
        CSession session{s.app, GetFixedFolder(FixedFolder::Images), s.boxes};
        session.Run();
    });
    // 7. The program is closed as a user does; the images the session did
    // not save are asked about and closed without saving.
    EXPECT_TRUE(end.askedToSave) << "the unsaved images were not asked about";
}
