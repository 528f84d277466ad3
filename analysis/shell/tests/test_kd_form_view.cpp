// The analysis program's form view: its gradient flag, its bitmap modes (one
// copy at the top-left, or copies down the left edge) and the default
// background under a bitmap.
#include "analysis/shell/KDFormView.h"
#include "platform/gdi/Dc.h"
#include "platform/resources/Resources.h"
#include "platform/testing/WindowDriver.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QImage EraseInto(lanix::CKDFormView& form, int width, int height)
{
    QImage target(width, height, QImage::Format_RGB32);
    target.fill(qRgb(255, 255, 255));
    CPainterDC dc(&target);
    form.OnEraseBkgnd(&dc);
    return target;
}

class AnalysisFormViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oz::res::SetResourcesFolder(m_dir.path());
        oz::res::SetResourceProgram(QStringLiteral("formkit"));
        QDir().mkpath(m_dir.path() + "/bitmaps/formkit");
        // A 10 x 4 bitmap: blue with a red last row.
        QImage strip(10, 4, QImage::Format_RGB32);
        strip.fill(qRgb(0, 0, 255));
        for (int x = 0; x < 10; ++x)
            strip.setPixel(x, 3, qRgb(255, 0, 0));
        ASSERT_TRUE(strip.save(m_dir.path() + "/bitmaps/formkit/199.png"));
        form = new lanix::CKDFormView; // a view deletes itself with its window
        ASSERT_TRUE(form->CreateEx(0, QStringLiteral("Form"), QString(), WS_POPUP, 0, 0, 30, 10, nullptr, 0));
    }
    void TearDown() override
    {
        form->DestroyWindow();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    QTemporaryDir m_dir;
    lanix::CKDFormView* form = nullptr;
};

} // namespace

TEST_F(AnalysisFormViewTest, BitmapModesTileDownTheLeftOrDrawOneCopy)
{
    ASSERT_TRUE(form->SetBackgroundBitmap(199));
    EXPECT_FALSE(form->SetBackgroundBitmap(4711)) << "a missing resource";
    ASSERT_TRUE(form->SetBackgroundBitmap(199));
    form->SetBitmapMode(3);
    form->SetBitmapMode(5);
    form->SetBitmapMode(-1);
    EXPECT_EQ(form->GetBitmapMode(), 3) << "values outside 0 to 3 are ignored";
    form->SetGradient(RGB(0, 200, 0), RGB(0, 100, 0), 0);
    QImage shot = EraseInto(*form, 30, 10);
    EXPECT_EQ(oz::test::PixelAt(shot, 2, 3), 0xFF0000u);
    EXPECT_EQ(oz::test::PixelAt(shot, 2, 7), 0xFF0000u) << "the second copy below the first";
    EXPECT_EQ(oz::test::PixelAt(shot, 2, 8), 0x0000FFu) << "the third copy, cut at the bottom";
    EXPECT_EQ(oz::test::PixelAt(shot, 20, 0), 0x00C800u) << "the gradient's top band right of the bitmaps";

    // Mode 2 draws a single copy at its own size (no stretching).
    form->SetBitmapMode(2);
    shot = EraseInto(*form, 30, 10);
    EXPECT_EQ(oz::test::PixelAt(shot, 2, 3), 0xFF0000u);
    EXPECT_NE(oz::test::PixelAt(shot, 2, 7), 0xFF0000u);
    EXPECT_NE(oz::test::PixelAt(shot, 20, 2), 0x0000FFu);
}

TEST_F(AnalysisFormViewTest, AnyNonZeroFlagRunsTheGradientLeftToRight)
{
    form->SetGradient(RGB(200, 0, 0), RGB(0, 0, 200), 7);
    const QImage shot = EraseInto(*form, 30, 10);
    // Columns from the right: the second colour at the right, nearing the first at the left.
    EXPECT_EQ(oz::test::PixelAt(shot, 29, 0), oz::test::PixelAt(shot, 29, 9)) << "columns, not rows";
    // Column x is the (width + 1 - x)-th: c2 + (c1 - c2) x m / (width + 2) in each channel.
    EXPECT_EQ(oz::test::PixelAt(shot, 29, 5) >> 16, 200u * 2 / 32);
    EXPECT_EQ(oz::test::PixelAt(shot, 1, 5) >> 16, 200u * 30 / 32);
}
