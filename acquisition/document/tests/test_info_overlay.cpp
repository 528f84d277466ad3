// The information overlay over the image: its window, its pictures, the
// exposure-time text and the blend with what lies under it.
#include "acquisition/document/Info.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/resources/Resources.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/WindowDC.h"

#include <QWidget>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// A stand-in for the image control: a left half white, a right half of a
// dark grey.
class CImageStandIn : public CWnd
{
protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(0, 0, r.Width() / 2, r.Height(), RGB(255, 255, 255));
        dc.FillSolidRect(r.Width() / 2, 0, r.Width() - r.Width() / 2, r.Height(), RGB(60, 60, 60));
    }
};

class InfoOverlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* src = std::getenv("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources"));
        oz::SetTextsFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources/texts"));
        // The exposure time's colour as the program's skin table gives it.
        oz::toolkit::Env().skinColour = [](uint32_t n) { return n == CInfo::kTextColour ? RGB(250, 70, 23) : 0; };
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        ASSERT_TRUE(view.CreateEx(0, QString(), QStringLiteral("view"), WS_OVERLAPPED | WS_VISIBLE,
                                  CRect(0, 0, 640, 480), nullptr, 0));
        ASSERT_TRUE(image.Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(2, 34, 602, 434), &view, 1000));
        image.UpdateWindow();
    }
    void TearDown() override
    {
        CInfo::AcquisitionKindQuery() = nullptr;
        oz::toolkit::ResetEnv();
        view.DestroyWindow();
        oz::res::SetResourcesFolder(QString());
    }
    // The overlay's own pixels after a paint.
    QImage Painted(CInfo& info)
    {
        info.RedrawWindow();
        return info.BackingStore().copy();
    }
    CWnd view;
    CImageStandIn image;
};

// The colour an opaque destination gets from a source of colour c and
// alpha a (straight), scaled by the constant alpha k.
int Blend(int c, int a, int k, int under)
{
    const int sa = (a * k + 127) / 255;
    const int sc = ((c * a + 127) / 255 * k + 127) / 255;
    return std::min(255, sc + (under * (255 - sa) + 127) / 255);
}

} // namespace

TEST_F(InfoOverlay, ShowMakesTheChildWindowOfItsPictureAtThePoint)
{
    CInfo info;
    EXPECT_EQ(info.GetBlend().SourceConstantAlpha, 254);
    EXPECT_EQ(info.GetBlend().AlphaFormat, 0);
    EXPECT_TRUE(info.GetText().isEmpty());

    ASSERT_TRUE(info.Show(&view, CPoint(22, 54), 361, QStringLiteral("00:12.5"), 200, true));
    EXPECT_EQ(info.GetDlgCtrlID(), int(CInfo::kControlId));
    EXPECT_EQ(info.GetParent(), &view);
    EXPECT_TRUE(info.GetStyle() & WS_CHILD);
    CRect r;
    info.GetWindowRect(&r);
    view.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(22, 54, 22 + 210, 54 + 56));
    EXPECT_EQ(info.GetBlend().SourceConstantAlpha, 200);
    EXPECT_EQ(info.GetBlend().AlphaFormat, AC_SRC_ALPHA);
    EXPECT_EQ(info.GetTextPosition(), CPoint(110, 45));
    EXPECT_EQ(info.GetText(), QStringLiteral("00:12.5"));

    // A second Show replaces the first: a new picture, no gauge.
    info.SetSecondBitmap(353);
    EXPECT_TRUE(info.HasSecondBitmap());
    ASSERT_TRUE(info.Show(&view, CPoint(22, 54), 353, QString(), 255, true));
    EXPECT_FALSE(info.HasSecondBitmap());
    info.GetWindowRect(&r);
    EXPECT_EQ(r.Size(), CSize(96, 40));
    EXPECT_EQ(info.GetBlend().SourceConstantAlpha, 255);

    // Without the main picture the window keeps its size.
    info.SetBitmap(0);
    EXPECT_FALSE(info.HasBitmap());
    info.GetWindowRect(&r);
    EXPECT_EQ(r.Size(), CSize(96, 40));
    info.DestroyWindow();
    EXPECT_EQ(info.GetSafeHwnd(), nullptr);
}

TEST_F(InfoOverlay, PictureIsBlendedOverTheImageUnderItAndRepaintsTheSame)
{
    CInfo info;
    // At x 280 the overlay lies over the white half and the dark half of the image.
    ASSERT_TRUE(info.Show(&view, CPoint(280, 60), 361, QString(), 200, true));
    const QImage first = Painted(info);
    const QImage second = Painted(info);
    EXPECT_EQ(first, second) << "a repaint does not blend over its own earlier picture";

    // Inside the plate (colour 16, 20, 28 at alpha 150): a mix with the image.
    const QColor overWhite = first.pixelColor(12, 50);
    const QColor overDark = first.pixelColor(200, 50);
    EXPECT_NEAR(overWhite.red(), Blend(16, 150, 200, 255), 2);
    EXPECT_NEAR(overWhite.blue(), Blend(28, 150, 200, 255), 2);
    EXPECT_NEAR(overDark.red(), Blend(16, 150, 200, 60), 2);
    EXPECT_GT(overWhite.red(), overDark.red() + 40) << "the image shows through";
    // The transparent corner shows the image as it is.
    EXPECT_EQ(first.pixelColor(0, 0), QColor(255, 255, 255));

    if (const char* out = std::getenv("OZ_SCREENSHOTS")) {
        info.SetText(QStringLiteral("01 min 05 sec"));
        info.RedrawWindow();
        view.GetWidget()->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/info_overlay.png"));
    }
}

TEST_F(InfoOverlay, TextIsWrittenInTheExposureColourOnlyWhenThereIsText)
{
    CInfo info;
    ASSERT_TRUE(info.Show(&view, CPoint(20, 60), 361, QString(), 200, true));
    const QImage bare = Painted(info);
    auto textPixels = [](const QImage& img) {
        int n = 0;
        for (int y = 25; y < 46; ++y)
            for (int x = 110; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                n += (c.red() > 200 && c.green() < 120 && c.blue() < 90) ? 1 : 0;
            }
        return n;
    };
    EXPECT_EQ(textPixels(bare), 0);

    // Chemiluminescence writes in the large display font, other kinds in the small one.
    info.SetText(QStringLiteral("88:88"));
    CInfo::AcquisitionKindQuery() = [] { return 0; };
    const int small = textPixels(Painted(info));
    CInfo::AcquisitionKindQuery() = [] { return 1; };
    const int large = textPixels(Painted(info));
    EXPECT_GT(small, 0);
    EXPECT_GT(large, small);
}

TEST_F(InfoOverlay, ALongExposureTimeStaysInsideThePicture)
{
    CInfo info;
    const QString time = QStringLiteral("00 sec 080 msec");
    ASSERT_TRUE(info.Show(&view, CPoint(20, 60), 361, time, 200, true));
    for (const int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        CInfo::AcquisitionKindQuery() = [kind] { return kind; };
        const QImage img = Painted(info);
        if (const char* out = std::getenv("OZ_SCREENSHOTS"))
            img.save(QString::fromLocal8Bit(out) + QStringLiteral("/overlay_time_%1.png").arg(kind));
        int leftmost = img.width(), rightmost = -1;
        for (int y = 20; y < 50; ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 120 && c.blue() < 90) {
                    leftmost = std::min(leftmost, x);
                    rightmost = std::max(rightmost, x);
                }
            }
        ASSERT_GE(rightmost, 0) << "the time is written";
        EXPECT_LT(rightmost, img.width() - CInfo::kTextMargin + 1) << "its end is not cut by the frame";
        EXPECT_GE(leftmost, CInfo::kTextMinX) << "nor written over the symbol";
    }
}
