// The image preview control: its scale factors, the display window from the
// histogram, the caption, and what it paints with the cannot-preview flag.
#include "acquisition/document/ImagePreviewStatic.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibAccess.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/testing/WindowDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using oz::test::CWindowDriver;

namespace {

// An 8-bit image of w x h with the value f(x, y).
std::unique_ptr<CDib> MakeImage(int w, int h, const std::function<int(int, int)>& f)
{
    auto dib = std::make_unique<CDib>();
    dib->CreateImage(0, 8, 255, w, h);
    oz::dib::Locked lock(*dib->GetImage());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            lock.row(y)[x] = uint8_t(f(x, y));
    return dib;
}

} // namespace

TEST(ImagePreview, ScaleKeepsTheAspectRatio)
{
    struct Case
    {
        int w, h;
        double horizontal, vertical;
    } cases[] = {{100, 100, 1.0, 1.0}, {200, 100, 1.0, 0.5}, {100, 200, 0.5, 1.0}};
    for (const Case& c : cases) {
        CImagePreviewStatic preview;
        preview.SetPreviewImage(MakeImage(c.w, c.h, [](int, int) { return 0; }));
        preview.ComputeScale();
        EXPECT_DOUBLE_EQ(preview.GetHorizontalScale(), c.horizontal) << c.w << " x " << c.h;
        EXPECT_DOUBLE_EQ(preview.GetVerticalScale(), c.vertical) << c.w << " x " << c.h;
    }
}

TEST(ImagePreview, DisplayWindowFromThePixelCount)
{
    // 10 x 10: 20 pixels at 10, 60 at 100, 20 at 200.
    auto levels = [](int, int y) { return y < 2 ? 10 : y < 8 ? 100 : 200; };
    struct Case
    {
        std::function<int(int, int)> f;
        uint32_t count;
        int low, high;
    } cases[] = {
        {levels, 20, 10, 200},
        {levels, 21, 0, 100},                 // the top 21 reach 100 and so do the bottom 21: low 0
        {levels, 1, 10, 200},
        {levels, 100, 0, 10},                 // all pixels from the top reach at 10; from the bottom at 200
        {levels, 101, 0, 0},                  // more than the pixels: nothing reached
        {[](int, int) { return 50; }, 10, 0, 50},
    };
    for (const Case& c : cases) {
        CImagePreviewStatic preview;
        preview.SetPreviewImage(MakeImage(10, 10, c.f));
        preview.FindLevelForCount(c.count);
        EXPECT_EQ(preview.GetPreviewImage()->GetHigh(), c.high) << c.count;
        EXPECT_EQ(preview.GetPreviewImage()->GetLow(), c.low) << c.count;
    }
}

TEST(ImagePreview, CaptionIsKeptAsWideText)
{
    CImagePreviewStatic preview;
    preview.SetCaption("Gel \xE9t\xE9");
    EXPECT_EQ(preview.GetCaption(), QStringLiteral("Gel \u00E9t\u00E9"));
    preview.SetCaption(nullptr);
    EXPECT_TRUE(preview.GetCaption().isEmpty());
    const std::string longText(300, 'a');
    preview.SetCaption(longText.c_str());
    EXPECT_EQ(preview.GetCaption().size(), CImagePreviewStatic::kMaxCaption);
}

TEST(ImagePreview, PaintsTheScaledImageOverTheMessage)
{
    oz::toolkit::ResetEnv();
    oz::toolkit::Env().loadText = [](uint32_t n) {
        return n == 220 ? QStringLiteral("Cannot preview the image.") : QString();
    };
    oz::test::WindowRecorder parent;
    ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("P"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                0));
    parent.SetBackgroundColor(RGB(255, 255, 255));
    CWindowDriver::Prepare(&parent);
    CImagePreviewStatic preview;
    ASSERT_TRUE(preview.Create(QString(), WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(0, 0, 200, 160), &parent, 7));
    EXPECT_TRUE(preview.IsControlValid());

    // Without an image the message shows from the middle of the control.
    preview.SetCannotPreview(true);
    QImage shown = CWindowDriver::Capture(&preview);
    int dark = 0;
    for (int y = 80; y < 96; ++y)
        for (int x = 2; x < 150; ++x)
            dark += oz::test::PixelAt(shown, x, y) != 0xFFFFFFu;
    EXPECT_GT(dark, 50);

    // With an image (200 x 100: the top half) the image covers it.
    preview.SetPreviewImage(MakeImage(200, 100, [](int x, int) { return x < 100 ? 40 : 220; }));
    preview.FindLevelForCount(1);
    preview.ComputeScale();
    preview.Invalidate(TRUE);
    shown = CWindowDriver::Capture(&preview);
    const uint32_t left = oz::test::PixelAt(shown, 10, 40), right = oz::test::PixelAt(shown, 150, 40);
    EXPECT_NE(left, right);
    int wrong = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x)
            wrong += oz::test::PixelAt(shown, x, y) != (x < 100 ? left : right);
    EXPECT_EQ(wrong, 0);
    oz::toolkit::ResetEnv();
}
