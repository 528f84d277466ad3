// Image documents with their view: the "screen capture" save renders the
// image as the view shows it, and an acquired file opened without the
// protocol's autofit switches the view's fit to the window.
#include "AcquisitionRig.h"

#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/image/Dib.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>

using namespace acqtest;

namespace {

class DocumentInViewTest : public AcquisitionRig
{
};

} // namespace

TEST_F(DocumentInViewTest, ScreenCaptureSaveWritesTheImageAsShown)
{
    Build();
    CStaticImgView* control = view->GetImageControl();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->GetSafeHwnd());
    CBaseDib rendering;
    control->RenderZoomed(nullptr, &rendering);
    ASSERT_FALSE(rendering.IsEmpty());
    const QString path = dir.path() + "/capture.bmp";

    // No: nothing is written and the image stays modified.
    doc->GetImage(1)->SetModified(1);
    doubles.boxes->Answer(222, IDNO, 1);
    EXPECT_FALSE(doc->GetImage(1)->SaveImage(path, 3, false, true, true, view));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(doc->GetImage(1)->IsModified());

    // Yes: the rendering is written, the image itself is left as it was.
    const QByteArray before = FirstImageBytes();
    doubles.boxes->Answer(222, IDYES, 1);
    ASSERT_TRUE(doc->GetImage(1)->SaveImage(path, 3, false, true, true, view));
    const QImage written(path);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.width(), rendering.GetWidth());
    EXPECT_EQ(written.height(), rendering.GetHeight());
    EXPECT_EQ(FirstImageBytes(), before);
    EXPECT_FALSE(doc->GetImage(1)->IsModified());
    EXPECT_EQ(doubles.boxes->Count(224), 0);

    // Without a view to render, the save fails with its message.
    const QString other = dir.path() + "/nothing.bmp";
    doubles.boxes->Answer(222, IDYES, 1);
    EXPECT_FALSE(doc->GetImage(1)->SaveImage(other, 3, false, true, true, nullptr));
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_EQ(doubles.boxes->Count(224), 1);
}

TEST_F(DocumentInViewTest, AcquiredFileWithoutAutofitSwitchesTheFit)
{
    Build();
    // A finished exposure in image 1: the view's fit switch acts on a complete frame.
    protocol->SetSingleView(true);
    Command(1, 1);
    Frame();
    ASSERT_EQ(Mode(), 5);
    const QString first = dir.path() + "/first.tif";
    ASSERT_TRUE(doc->GetImage(1)->SaveImage(first, 1, false, false, true, view));
    ASSERT_TRUE(QFile::copy(first, dir.path() + "/second.tif"));
    ASSERT_TRUE(QFile::copy(first, dir.path() + "/third.tif"));
    bool autofit = true;
    oz::document::Env().protocolAutofit = [&] { return autofit; };
    CStaticImgView* control = view->GetImageControl();
    struct SRow {
        const char* file;
        int asAcquired;
        bool autofit;
        bool switched;
    };
    const SRow rows[] = {
        {"second.tif", 1, true, false},
        {"third.tif", 1, false, true},
        {"first.tif", 0, false, false},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.file);
        autofit = row.autofit;
        const bool fitBefore = control->IsFitToWindow();
        ASSERT_TRUE(doc->OpenImageFile(dir.path() + "/" + row.file, row.asAcquired));
        QCoreApplication::processEvents();
        EXPECT_EQ(control->IsFitToWindow(), row.switched ? !fitBefore : fitBefore);
        EXPECT_EQ(doc->GetImage(Images())->IsModified() != 0, row.asAcquired != 0);
    }
}

TEST_F(DocumentInViewTest, TheBandsSaveButtonAndCtrlSSaveTheCurrentImage)
{
    Build();
    Command(1, 1);   // one exposure
    Frame();
    ASSERT_EQ(Mode(), 5);
    ASSERT_EQ(Images(), 2) << "the exposure is kept as a second image";
    auto* frame = DYNAMIC_DOWNCAST(CImageFrame, main->MDIGetActive());
    ASSERT_NE(frame, nullptr);
    CImageControlForm* band = frame->GetControlForm();
    ASSERT_NE(band, nullptr);
    ASSERT_TRUE(oz::test::CWindowDriver::Prepare(main));
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    oz::CScopedService<oz::ICommonDialogService> scope(dialogs);
    const int current = doc->GetCurrentImageNumber();

    // The band's Save button: the Save As dialog of the current image, 16-bit TIFF.
    const QString first = dir.path() + "/band.tif";
    dialogs->ChooseFile(first, 2);
    CWnd* save = band->GetDlgItem(int(CImageControlForm::IDC_SAVE));
    ASSERT_NE(save, nullptr);
    CRect r;
    save->GetClientRect(&r);
    oz::test::CWindowDriver::Click(save, r.CenterPoint());
    oz::test::CWindowDriver::ProcessEvents(50);
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_FALSE(dialogs->fileRequests[0].open);
    ASSERT_TRUE(QFile::exists(first));
    EXPECT_TRUE(CDib::IsTiff16File(first));
    EXPECT_FALSE(doc->GetImage(current)->IsModified());
    EXPECT_EQ(doubles.boxes->shown.size(), 0u);

    // Ctrl+S on the image window does the same.
    const QString second = dir.path() + "/keys.tif";
    dialogs->ChooseFile(second, 2);
    oz::test::CWindowDriver::Key(view, Qt::Key_S, Qt::ControlModifier);
    oz::test::CWindowDriver::ProcessEvents(50);
    EXPECT_EQ(dialogs->fileRequests.size(), 2u);
    EXPECT_TRUE(QFile::exists(second));

    // A filter the dialog could not name is refused with that cause, nothing written.
    const QString third = dir.path() + "/none.tif";
    dialogs->ChooseFile(third, 0);
    view->SendMessage(WM_VIEW_COMMAND, 1, 0);
    EXPECT_FALSE(QFile::exists(third));
    ASSERT_EQ(doubles.boxes->Count(224), 1);
    EXPECT_TRUE(doubles.boxes->shown.back().text.contains(QStringLiteral("no file type chosen")))
        << doubles.boxes->shown.back().text.toStdString();

    // While an exposure runs nothing is saved.
    Command(0);   // live view
    ASSERT_NE(Mode(), 5);
    view->SendMessage(WM_VIEW_COMMAND, 1, 0);
    EXPECT_EQ(dialogs->fileRequests.size(), 3u);
}
