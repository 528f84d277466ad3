#include "acquisition/document/ImageDoc.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "acquisition/processing/Dlg_PseudoColor.h"
#include "acquisition/ui/BitmapSlider.h"
#include "acquisition/view3d/GLMemoryDC.h"
#include "acquisition/workflow/Dlg3DView.h"
#include "acquisition/workflow/KDOpenGlView.h"
#include "platform/resources/Resources.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/texts/TableFiles.h"
#include "platform/testing/MessageRecorder.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <memory>

using oz::test::CWindowDriver;

namespace {

class ImageViewForThreeD : public oz::test::BasicMessageRecorder<CWnd>
{
};

void FillDialogImage(CImageDoc& doc, int bits, int fullScale, int width, int height)
{
    ASSERT_TRUE(doc.GetDib()->CreateImage(0, bits, fullScale, width, height));
    if (bits == 24)
        return;
    CDibOpen pixels(doc.GetDib(), false);
    ASSERT_TRUE(pixels.Open());
    std::vector<int32_t> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[size_t(x)] = (x * 16 + y * 8) % (fullScale + 1);
        pixels.PutRow(0, y, width, row.data());
    }
    pixels.Close();
    doc.GetDib()->RebuildDisplay(false, false);
}

class ThreeDDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* src = std::getenv("OZ_SOURCE_DIR");
        const QString root = QString::fromLocal8Bit(src ? src : ".");
        oz::res::SetResourcesFolder(root + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        oz::SetTextsFolder(root + QStringLiteral("/resources/texts"));
        ASSERT_TRUE(folder.isValid());
        CDlg3DView::Env().workingPath = [this](const QString& name) { return folder.filePath(name); };
        CDlg3DView::Env().bitDepthCode = [] { return 2; };
        view.CreateEx(0, QStringLiteral("ImageView3D"), QStringLiteral("image"), WS_POPUP | WS_VISIBLE,
                      CRect(0, 0, 900, 700), nullptr, 0);
        FillDialogImage(image, 16, 4095, 160, 120);
    }
    void TearDown() override
    {
        dialog.reset();
        view.DestroyWindow();
        CDlg3DView::Env() = {};
        oz::res::SetResourcesFolder(QString());
    }
    CDlg3DView& Open(bool reduced = false)
    {
        dialog = std::make_unique<CDlg3DView>(&view, reduced);
        EXPECT_TRUE(dialog->CreateView(&view, CRect(0, 0, 800, 600), &image));
        return *dialog;
    }
    QTemporaryDir folder;
    ImageViewForThreeD view;
    CImageDoc image{QStringLiteral("blot"), false};
    std::unique_ptr<CDlg3DView> dialog;
};

// Runs the action on the palette dialog once it is open and running.
void WhenPaletteOpens(CDlg3DView& dlg, std::function<void(CDlg_PseudoColor&)> action)
{
    QTimer::singleShot(0, [&dlg, action] {
        CDlg_PseudoColor* palette = dlg.GetPaletteDialog();
        ASSERT_NE(palette, nullptr);
        action(*palette);
    });
}

} // namespace

TEST_F(ThreeDDialog, PaletteFileStartsFromTheDefaultDesignAndHolds773BytesAfterOk)
{
    CDlg3DView& dlg = Open();
    ASSERT_NE(dlg.GetSurfaceView(), nullptr);
    EXPECT_TRUE(dlg.IsDefaultShown()) << "no palette file yet";
    EXPECT_FALSE(QFile::exists(dlg.PaletteFilePath()));
    WhenPaletteOpens(dlg, [](CDlg_PseudoColor& palette) { palette.EndDialog(IDOK); });
    dlg.OnPalette();
    QFile file(dlg.PaletteFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), 773);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(dlg.GetSurfaceView()->ColourTable().data()), 768),
              bytes.left(768));
    EXPECT_EQ(bytes[768], char(dlg.IsDefaultShown() ? 1 : 0));

    // A damaged file: the default design, nothing lost or thrown.
    const auto truncated = CDlg3DView::ReadPaletteFile(bytes.left(700));
    EXPECT_FALSE(truncated.has_value());
    const auto noIndex = CDlg3DView::ReadPaletteFile(bytes.left(769));
    ASSERT_TRUE(noIndex.has_value());
    EXPECT_EQ(noIndex->presetIndex, 0);
}

TEST_F(ThreeDDialog, CancelRestoresTheColoursShownBeforeThePreviews)
{
    CDlg3DView& dlg = Open();
    ASSERT_NE(dlg.GetSurfaceView(), nullptr);
    const oz::view3d::ColourTable before = dlg.GetSurfaceView()->ColourTable();
    bool previewed = false;
    WhenPaletteOpens(dlg, [&](CDlg_PseudoColor& palette) {
        std::array<uint8_t, 768> red{};
        for (int i = 0; i < 256; ++i)
            red[size_t(3 * i + 2)] = 255;
        palette.SetDesignColours(red);   // the preview reaches the view at once
        previewed = dlg.GetSurfaceView()->ColourTable()[2] == 255 && dlg.GetSurfaceView()->ColourTable()[0] == 0;
        palette.EndDialog(IDCANCEL);
    });
    dlg.OnPalette();
    EXPECT_TRUE(previewed);
    EXPECT_EQ(dlg.GetSurfaceView()->ColourTable(), before);
    EXPECT_EQ(dlg.GetPaletteDialog(), nullptr);
    EXPECT_FALSE(QFile::exists(dlg.PaletteFilePath())) << "Cancel saves nothing";
}

TEST_F(ThreeDDialog, LiveModeRefusesPlayAndStopsTheTurn)
{
    oz::CScopedService<oz::IClockService> clocks(std::make_shared<oz::test::CManualClock>());
    CDlg3DView& dlg = Open();
    CWnd* play = dlg.GetDlgItem(1552);
    CWnd* scale = dlg.GetDlgItem(1127);
    dlg.OnPlay();
    EXPECT_TRUE(dlg.IsRotating());
    dlg.SetLivePreview(true, &image);
    EXPECT_FALSE(dlg.IsRotating()) << "entering live stops the turn";
    EXPECT_FALSE(play->GetStyle() & WS_VISIBLE);
    EXPECT_FALSE(scale->GetStyle() & WS_VISIBLE);
    EXPECT_EQ(dlg.GetSurfaceView()->GetScaleMode(), 0);
    dlg.OnPlay();
    EXPECT_FALSE(dlg.IsRotating()) << "Play does nothing while live";
    dlg.SetLivePreview(false, &image);
    EXPECT_TRUE(play->GetStyle() & WS_VISIBLE);
    EXPECT_EQ(dlg.GetSurfaceView()->GetScaleMode(), 2) << "the saved position comes back";
}

TEST_F(ThreeDDialog, ZoomSliderTextsAndReliefWidth)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        CDlg3DView& dlg = Open(reduced);
        CWnd* text = dlg.GetDlgItem(1548);
        EXPECT_EQ(text->GetWindowText(), reduced ? QStringLiteral("75 %") : QStringLiteral("200 %"));
        auto* slider = static_cast<CBitmapSlider*>(dlg.GetDlgItem(1126));
        slider->SetPos(5);
        dlg.SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVED, 1126, 0);
        EXPECT_EQ(text->GetWindowText(), reduced ? QStringLiteral("275 %") : QStringLiteral("350 %"));
        EXPECT_EQ(dlg.GetSurfaceView()->GetZoomPercent(), reduced ? 275 : 350);
        if (!reduced) {
            dlg.GetSurfaceView()->BuildSceneNow();
            float right = -9;
            for (const GLVertex& v : dlg.GetSurfaceView()->Scene().Vertices())
                right = std::max(right, v.x);
            EXPECT_NEAR(right, 3.5f, 0.05f) << "3.5 times the 100 % half-width";
        }
    }
}

TEST_F(ThreeDDialog, ColourBarAndRefusedImages)
{
    EXPECT_EQ(CDlg3DView::ColourBarFullScale(false, 0, 4095), 4096);
    EXPECT_EQ(CDlg3DView::ColourBarFullScale(true, 3, 4095), 1024);
    CDlg3DView& dlg = Open();
    const QImage& bar = dlg.ColourBarPicture();
    ASSERT_FALSE(bar.isNull());
    EXPECT_EQ(bar.size(), QSize(CDlg3DView::kBarWidth + 50, CDlg3DView::kBarHeight));
    // Two-pixel lines, one a row: row y shows entry 255 - y or the next one down.
    for (int y : {0, 100, 254}) {
        const uint32_t shown = bar.pixel(5, y) & 0xFFFFFF;
        auto rgb = [](COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c); };
        EXPECT_TRUE(shown == rgb(dlg.GetSurfaceView()->GetColourEntry(255 - y)) ||
                    shown == rgb(dlg.GetSurfaceView()->GetColourEntry(254 - y)))
            << y;
    }

    CImageDoc colour(QStringLiteral("colour"), false);
    FillDialogImage(colour, 24, 255, 40, 30);
    CDlg3DView refused(&view, false);
    EXPECT_FALSE(refused.CreateView(&view, CRect(0, 0, 800, 600), &colour));
    // A colour image given later asks the image view to close the 3-D view.
    EXPECT_FALSE(dlg.ShowImage(&colour));
    EXPECT_EQ(view.Count(WM_USER + 6), 1);
}

TEST_F(ThreeDDialog, SaveWritesTheCapturedBmpAndCopyTheSamePicture)
{
    if (!CGLEnabledView::CanCreateContext())
        GTEST_SKIP() << "no OpenGL context can be made on this display";
    oz::CScopedService<oz::IClockService> clocks(std::make_shared<oz::test::CManualClock>());
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    oz::CScopedService<oz::ICommonDialogService> scoped(dialogs);
    auto clipboard = std::make_shared<oz::test::CMemoryClipboard>();
    oz::CScopedService<oz::IClipboardService> clip(clipboard);
    CDlg3DView& dlg = Open();
    ASSERT_TRUE(CWindowDriver::Prepare(&view));
    const QString path = folder.filePath(QStringLiteral("relief"));   // no extension: .Bmp is added
    dialogs->ChooseFile(path);
    dlg.OnSave();
    QFile bmp(path + QStringLiteral(".Bmp"));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    const QByteArray bytes = bmp.readAll();
    const CGLMemoryDC& target = dlg.GetSurfaceView()->RenderTarget();
    int w = 0, h = 0;
    target.GetSize(w, h);
    ASSERT_GT(w, 0);
    ASSERT_EQ(bytes.size(), 54 + w * h * 4);
    EXPECT_EQ(bytes.mid(54), QByteArray(reinterpret_cast<const char*>(target.GetBits()), w * h * 4));
    EXPECT_FALSE(dlg.AreButtonsHidden());
    dialogs->ChooseFile(folder.filePath(QStringLiteral("relief.png")));
    dlg.OnSave();
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("relief.png")))) << "only BMP is written";

    dlg.OnCopyCommand();
    const QByteArray dib = clipboard->GetData(QString::fromLatin1(CGLMemoryDC::kPackedDibFormat));
    ASSERT_GE(dib.size(), 40 + w * h * 4);
    EXPECT_EQ(dib.right(w * h * 4), QByteArray(reinterpret_cast<const char*>(target.GetBits()), w * h * 4));
    // The dialog as the user sees it: its own pixels with the frame buffer
    // at the view's place.
    dlg.ShowWindow(SW_SHOW);
    QImage shown = CWindowDriver::Capture(&dlg);
    CRect place;
    dlg.GetSurfaceView()->GetWindowRect(&place);
    dlg.ScreenToClient(&place);
    QPainter(&shown).drawImage(place.TopLeft().x, place.TopLeft().y, dlg.GetSurfaceView()->GrabFrame());
    QDir().mkpath(QDir::temp().filePath(QStringLiteral("oz_gl_captures")));
    shown.save(QDir::temp().filePath(QStringLiteral("oz_gl_captures/dialog_3d.png")));
}

TEST_F(ThreeDDialog, ButtonsAreCaptionedAndTheScaleNumbersAreWhole)
{
    // A 16-bit image reaching 63,600: the scale's top label has five digits.
    ASSERT_TRUE(image.GetDib()->CreateImage(0, 16, 65535, 160, 120));
    {
        CDibOpen pixels(image.GetDib(), false);
        ASSERT_TRUE(pixels.Open());
        std::vector<int32_t> row(160);
        for (int x = 0; x < 160; ++x)
            row[size_t(x)] = x * 400;
        for (int y = 0; y < 120; ++y)
            pixels.PutRow(0, y, 160, row.data());
        pixels.Close();
        image.GetDib()->RebuildDisplay(false, false);
    }
    dialog = std::make_unique<CDlg3DView>(&view, false);
    ASSERT_TRUE(dialog->CreateView(&view, CRect(0, 0, 1000, 700), &image));
    CDlg3DView& dlg = *dialog;
    dlg.ShowWindow(SW_SHOW);
    CWindowDriver::ProcessEvents(300);
    const QImage shot = CWindowDriver::Capture(&dlg);
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        shot.save(QString::fromLocal8Bit(out) + QStringLiteral("/three_d_view.png"));
    // Each of the seven buttons shows its caption in the bar's text colour (253, 255, 253).
    for (int id : {1544, 1552, 1108, 1554, 1106, 1556, 1215}) {
        CWnd* button = dlg.GetDlgItem(id);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->GetWindowText().isEmpty());
        const QImage face = CWindowDriver::Capture(button);
        int ink = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x) {
                const QRgb p = face.pixel(x, y);
                ink += qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235;
            }
        EXPECT_GT(ink, 15) << button->GetWindowText().toStdString() << " is written on its button";
    }
    // The scale's numbers end inside the window: the last columns hold no text.
    CRect client;
    dlg.GetClientRect(&client);
    int rightmost = -1;
    const int barTop = (int(client.Height()) - CDlg3DView::kBarHeight) / 2;
    for (int y = barTop; y < barTop + CDlg3DView::kBarHeight; ++y)
        for (int x = int(client.right) - 40; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) > 120)
                rightmost = std::max(rightmost, x);
    EXPECT_GT(rightmost, 0) << "the scale is drawn";
    EXPECT_LT(rightmost, int(client.right) - 3) << "the numbers are not cut at the window's edge";
    // And the surface view leaves the bar free.
    CRect surface;
    dlg.GetSurfaceView()->GetWindowRect(&surface);
    dlg.ScreenToClient(&surface);
    EXPECT_LE(surface.right, client.right - CDlg3DView::kBarWidth - 50);
}

TEST_F(ThreeDDialog, OpensOverTheFlatImageOfItsView)
{
    // The view's image control, made before the 3-D view: a white area under it.
    CStatic flat;
    ASSERT_TRUE(flat.Create(QString(), WS_CHILD | WS_VISIBLE | SS_WHITERECT, CRect(0, 0, 800, 600), &view, 77));
    CDlg3DView& dlg = Open();
    dlg.ShowWindow(SW_SHOW);
    CWindowDriver::ProcessEvents(300);
    const QImage whole = CWindowDriver::Capture(&view);
    const QImage own = CWindowDriver::Capture(&dlg);
    // The title row and the button row, outside the surface itself.
    int same = 0, points = 0;
    for (int y : {5, 15, 25, 35, 555, 565})
        for (int x = 5; x < 795; x += 20) {
            ++points;
            same += whole.pixel(x, y) == own.pixel(x, y);
        }
    EXPECT_GT(same, points * 9 / 10) << same << " of " << points << " points show the 3-D view";
}
