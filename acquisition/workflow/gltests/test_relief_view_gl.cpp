/*
 * Shows a 12-bit image in the OpenGL view and checks the pixels that come back, from a grabbed
 * frame and from the view's render target. Each test fills a document from a function of x and y,
 * hosts the view as a child of a popup window, hands it the document and then reads pixels.
 * Without an OpenGL context both tests are skipped. The document must outlive the view that was
 * given its address, so each test declares it before the host: locals are destroyed in reverse
 * order.
 */
#include "acquisition/document/ImageDoc.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "acquisition/workflow/KDOpenGlView.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <cmath>
#include <functional>
#include <vector>

using oz::test::CWindowDriver;

namespace {

// A 12-bit image of the given size whose pixels are the function's values.
void FillReliefImage(CImageDoc& doc, int width, int height, const std::function<int(int, int)>& value)
{
    // A failed ASSERT_ macro returns without a value, so a helper that uses one has to be void.
    ASSERT_TRUE(doc.GetDib()->CreateImage(0, 16, 4095, width, height));
    CDibOpen pixels(doc.GetDib(), false);
    ASSERT_TRUE(pixels.Open());
    std::vector<int32_t> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[size_t(x)] = value(x, y);
        pixels.PutRow(0, y, width, row.data());
    }
    pixels.Close();
    doc.GetDib()->RebuildDisplay(false, false);
}

// A gel-like picture: three dark lanes of bright bands on a faint background.
int GelValue(int x, int y)
{
    int v = 300 + y * 2;
    for (int lane = 0; lane < 3; ++lane) {
        const int cx = 40 + lane * 60;
        if (std::abs(x - cx) < 20)
            for (int band = 0; band < 3; ++band) {
                // A Gaussian with a scale of 5 rows; each lane's bands sit 8 rows lower than the
                // previous lane's. At (40, 30) the background 360 plus 3000 gives 3360, while at
                // (60, 30) the distance to the lane centre is exactly 20, so the value stays 360.
                const double d = (y - (30 + band * 40 + lane * 8)) / 5.0;
                v += int(3000 * std::exp(-d * d));
            }
    }
    return std::min(v, 4095);
}

struct GLFrameHost
{
    CWnd dialog;   // the dialog's place: the image view is its parent
    CKDOpenGlView* view = new CKDOpenGlView;
    GLFrameHost(int width, int height)
    {
        // The larger dialog leaves a margin of 50 pixels left, above and below the view and 150 to
        // its right, where the capture test looks for dialog pixels.
        dialog.CreateEx(0, QStringLiteral("Host3D"), QStringLiteral("3D"), WS_POPUP | WS_VISIBLE,
                        CRect(0, 0, width + 200, height + 100), nullptr, 0);
        view->CreateChild(&dialog, CRect(50, 50, 50 + width, 50 + height));
    }
    ~GLFrameHost()
    {
        // The child goes first, while its parent still exists. The pointer is dead after this
        // call, so it must be neither deleted nor used again.
        view->DestroyWindow();   // the view deletes itself with its window
        dialog.DestroyWindow();
    }
};

bool SkipWithoutGL()
{
    // Only reports the result: GTEST_SKIP returns from the function it stands in, so it has to be
    // written in the test body.
    if (CGLEnabledView::CanCreateContext())
        return false;
    return true;
}

QString CaptureFolder()
{
    const QString folder = QDir::temp().filePath(QStringLiteral("oz_gl_captures"));
    QDir().mkpath(folder);
    return folder;
}

bool IsGizmoColour(QRgb c)
{
    // Each channel may be off by 3, so (253, 130, 126) still counts as the first colour.
    auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    return (near(r, 255) && near(g, 128) && near(b, 128)) || (near(r, 128) && near(g, 255) && near(b, 128)) ||
           (near(r, 128) && near(g, 128) && near(b, 255));
}

} // namespace

TEST(ReliefViewGL, FrameShowsBlackBackgroundTheReliefAndTheGizmoLowerLeft)
{
    if (SkipWithoutGL())
        GTEST_SKIP() << "no OpenGL context can be made on this display";
    CImageDoc doc(QStringLiteral("gel"), false);
    FillReliefImage(doc, 200, 160, GelValue);
    GLFrameHost host(600, 400);
    ASSERT_TRUE(CWindowDriver::Prepare(&host.dialog));
    ASSERT_TRUE(host.view->SetImage(&doc));
    host.view->ShowGrid(true);
    const QImage frame = host.view->GrabFrame().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(frame.isNull());
    frame.save(CaptureFolder() + QStringLiteral("/relief_gel.png"));
    EXPECT_EQ(frame.size(), QSize(600, 400));
    EXPECT_EQ(frame.pixel(2, 2) & 0xFFFFFF, 0u) << "cleared to black";
    // A sixth of 600 is 100 columns and a sixth of 400, rounded up, is 67 rows, so the corner is x
    // 0 to 99 and y 333 to 399. The conditional expression selects which counter is incremented.
    int gizmo = 0, elsewhere = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x)
            if (IsGizmoColour(frame.pixel(x, y)))
                (x < 100 && y >= 400 - 67 ? gizmo : elsewhere)++;
    EXPECT_GT(gizmo, 20) << "the axis gizmo in the lower-left sixth";
    // Every fourth pixel in both directions, right of the gizmo's columns: 100 rows of 125
    // samples, of which more than 2000 out of 12500 must not be black.
    int coloured = 0;
    for (int y = 0; y < 400; y += 4)
        for (int x = 100; x < 600; x += 4)
            coloured += (frame.pixel(x, y) & 0xFFFFFF) != 0;
    EXPECT_GT(coloured, 2000) << "the relief covers the middle of the view";
}

TEST(ReliefViewGL, FlatImageShowsItsTableColourAndCaptureReadsTheFrameBuffer)
{
    if (SkipWithoutGL())
        GTEST_SKIP() << "no OpenGL context can be made on this display";
    CImageDoc doc(QStringLiteral("flat"), false);
    FillReliefImage(doc, 64, 64, [](int, int) { return 2048; });
    GLFrameHost host(300, 200);
    ASSERT_TRUE(CWindowDriver::Prepare(&host.dialog));
    ASSERT_TRUE(host.view->SetImage(&doc));
    host.view->SetScaleMode(CKDOpenGlView::kFullScale);
    const QImage frame = host.view->GrabFrame().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(frame.isNull());
    // The 12-bit value is scaled to a table index with integer division: 2048 * 255 / 4095 gives
    // 127.
    const COLORREF entry = host.view->GetColourEntry(2048 * 255 / 4095);
    const QRgb centre = frame.pixel(150, 100);
    EXPECT_NEAR(qRed(centre), GetRValue(entry), 1);
    EXPECT_NEAR(qGreen(centre), GetGValue(entry), 1);
    EXPECT_NEAR(qBlue(centre), GetBValue(entry), 1);

    // The capture: the frame buffer at the view's place inside the widened
    // rectangle, the dialog's own pixels to its right.
    host.dialog.BackingStore().fill(QColor(0, 200, 0));
    host.view->RenderNow();
    int w = 0, h = 0;
    host.view->RenderTarget().GetSize(w, h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 200);
    const uint8_t* bits = host.view->RenderTarget().GetBits();
    ASSERT_NE(bits, nullptr);
    // Rows are stored bottom-up with 4 bytes per pixel, blue first, so [2] is red and [1] is
    // green. For (350, 100) in the 400 x 200 target the byte offset is (99 * 400 + 350) * 4 =
    // 159800.
    auto pixel = [&](int x, int y) { return bits + (size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4; };
    EXPECT_NEAR(pixel(150, 100)[2], GetRValue(entry), 1) << "the frame buffer, not the desktop";
    EXPECT_EQ(pixel(350, 100)[1], 200) << "the dialog's pixels right of the view";
}
