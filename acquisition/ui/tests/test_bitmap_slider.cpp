#include "acquisition/ui/BitmapSlider.h"
#include "acquisition/ui/MemDC.h"
#include "platform/resources/Resources.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/ToolTipCtrl.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using oz::test::CServiceDoubles;
using oz::test::CWindowDriver;
using oz::test::PixelAt;
using oz::test::WindowRecorder;

namespace {

constexpr UINT kChannel = 100, kActiveChannel = 101, kThumb = 102, kActiveThumb = 103, kMissing = 999;
constexpr UINT kMoving = CBitmapSlider::WM_BITMAPSLIDER_MOVING, kMoved = CBitmapSlider::WM_BITMAPSLIDER_MOVED;
constexpr QRgb kGrey = 0x808080, kGreen = 0x00C000, kBlue = 0x0000FF, kRed = 0xFF0000, kMagenta = 0xFF00FF,
               kParent = 0x336699;

// The bitmaps: a grey channel 200 x 20, its green active form, a blue thumb
// 20 x 20 with magenta (key) corners and its red active form.
class SliderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString folder = m_dir.filePath(QStringLiteral("bitmaps/ozmira"));
        QDir().mkpath(folder);
        auto save = [&](UINT id, int w, int h, QRgb fill, bool corners) {
            QImage image(w, h, QImage::Format_RGB32);
            image.fill(fill);
            if (corners)
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 3 - y; ++x) {
                        image.setPixel(x, y, kMagenta);
                        image.setPixel(w - 1 - x, y, kMagenta);
                    }
            ASSERT_TRUE(image.save(QStringLiteral("%1/%2.png").arg(folder).arg(id)));
        };
        save(kChannel, 200, 20, kGrey, false);
        save(kActiveChannel, 200, 20, kGreen, false);
        save(kThumb, 20, 20, kBlue, true);
        save(kActiveThumb, 20, 20, kRed, true);
        oz::res::SetResourcesFolder(m_dir.path());
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));

        ASSERT_TRUE(m_parent.CreateEx(0, QStringLiteral("SliderHost"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 260, 80,
                                      nullptr, 0));
        m_parent.SetBackgroundColor(RgbToColorRef(kParent));
        ASSERT_TRUE(m_slider.Create(QString(), WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 40), &m_parent, 1200));
        ASSERT_TRUE(m_slider.SetBitmapChannel(kChannel, kActiveChannel));
        ASSERT_TRUE(m_slider.SetBitmapThumb(kThumb, kActiveThumb, TRUE));   // key: the pixel at (0, 0)
        m_slider.SetRange(0, 100);
        m_slider.SetPos(50);
        CWindowDriver::Prepare(&m_parent);
        CWindowDriver::ProcessEvents();
        m_parent.received.clear();
    }
    void TearDown() override { oz::res::SetResourcesFolder(QString()); }

    // The positions posted to the parent with msg (lParam), in order.
    std::vector<int> Posted(UINT msg)
    {
        CWindowDriver::ProcessEvents();
        std::vector<int> out;
        for (const auto& r : m_parent.received)
            if (r.msg == msg) {
                EXPECT_EQ(r.w, WPARAM(1200)) << "wParam is the control's id";
                out.push_back(int(r.l));
            }
        return out;
    }

    QTemporaryDir m_dir;
    WindowRecorder m_parent;
    CBitmapSlider m_slider;
};

} // namespace

TEST_F(SliderFixture, SizesItselfToTheChannelAndConvertsPositionsAndPixels)
{
    CRect r;
    m_slider.GetClientRect(&r);
    EXPECT_EQ(r, CRect(0, 0, 200, 20));
    // travel = 200 - 20 = 180 pixels for 100 steps; the centre is half a thumb in.
    struct Row { int pos, pixel; };
    for (const Row& row : {Row{0, 10}, Row{50, 100}, Row{100, 190}, Row{1, 11}, Row{99, 188}}) {
        EXPECT_EQ(m_slider.Pos2Pixel(row.pos), row.pixel) << row.pos;
    }
    for (const Row& row : {Row{0, 10}, Row{50, 100}, Row{100, 190}, Row{5, 20}, Row{61, 120}, Row{-5, 0}}) {
        EXPECT_EQ(m_slider.Pixel2Pos(row.pixel), row.pos) << row.pixel;
    }
    // Margins inset the travel; a vertical slider uses the heights.
    m_slider.SetMargin(4, 0, 6, 0);
    EXPECT_EQ(m_slider.Pos2Pixel(0), 14);
    EXPECT_EQ(m_slider.Pos2Pixel(100), 184);
    m_slider.SetMargin(0, 0, 0, 0);
    // A range of one value: no division by zero, the thumb stays at the start.
    m_slider.SetRange(7, 7);
    EXPECT_EQ(m_slider.Pos2Pixel(7), 10);
    EXPECT_EQ(m_slider.Pixel2Pos(150), 7);
}

TEST_F(SliderFixture, SetPosClampsToTheRange)
{
    struct Row { int in, out; };
    for (const Row& row : {Row{150, 100}, Row{-5, 0}, Row{100, 100}, Row{0, 0}, Row{37, 37}}) {
        m_slider.SetPos(row.in);
        EXPECT_EQ(m_slider.GetPos(), row.out) << row.in;
    }
    m_slider.SetRange(20, 10);   // inverted: the maximum first, then the minimum
    m_slider.SetPos(15);
    EXPECT_EQ(m_slider.GetPos(), 20);
}

TEST_F(SliderFixture, ClickingOnTheThumbKeepsTheGrabPointAndBesideItJumps)
{
    // On the thumb, 5 pixels right of its centre: the thumb follows the mouse
    // and keeps that offset.
    CWindowDriver::Press(&m_slider, CPoint(105, 10));
    EXPECT_EQ(m_slider.GetPos(), 50) << "pressing on the thumb moves nothing";
    EXPECT_TRUE(m_slider.IsDragging());
    EXPECT_EQ(CWnd::GetCapture(), &m_slider);
    EXPECT_EQ(CWnd::GetFocus(), &m_slider);
    CWindowDriver::Move(&m_slider, CPoint(125, 10));   // centre 120
    EXPECT_EQ(m_slider.GetPos(), 61);
    const QImage dragging = CWindowDriver::Capture(&m_slider);
    EXPECT_EQ(PixelAt(dragging, 120, 10), kRed) << "the active thumb while dragged";
    CWindowDriver::Move(&m_slider, CPoint(400, 10));   // far right: clamped to the end
    EXPECT_EQ(m_slider.GetPos(), 100);
    CWindowDriver::Release(&m_slider, CPoint(400, 10));
    EXPECT_FALSE(m_slider.IsDragging());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(Posted(kMoving), (std::vector<int>{61, 100}));
    EXPECT_EQ(Posted(kMoved), (std::vector<int>{100}));

    // Beside the thumb (more than half a thumb from its centre): it jumps there.
    m_parent.received.clear();
    m_slider.SetPos(50);
    CWindowDriver::Click(&m_slider, CPoint(20, 10));
    EXPECT_EQ(m_slider.GetPos(), 5);
    EXPECT_EQ(Posted(kMoving), (std::vector<int>{5}));
    EXPECT_EQ(Posted(kMoved), (std::vector<int>{5}));
    // Exactly half a thumb away still grabs it.
    m_parent.received.clear();
    m_slider.SetPos(50);
    CWindowDriver::Click(&m_slider, CPoint(110, 10));
    EXPECT_EQ(m_slider.GetPos(), 50);
    EXPECT_TRUE(Posted(kMoving).empty());
    EXPECT_EQ(Posted(kMoved), (std::vector<int>{50}));
}

TEST_F(SliderFixture, KeyboardStepsPostEvenWhenThePositionStays)
{
    struct Row { Qt::Key key; int pos; };
    const Row rows[] = {
        {Qt::Key_Home, 0}, {Qt::Key_Left, 0}, {Qt::Key_Up, 0}, {Qt::Key_Right, 1}, {Qt::Key_Down, 2},
        {Qt::Key_PageDown, 22}, {Qt::Key_PageUp, 2}, {Qt::Key_PageUp, 0}, {Qt::Key_End, 100}, {Qt::Key_Right, 100},
        {Qt::Key_PageDown, 100},
    };
    std::vector<int> expected;
    for (const Row& r : rows) {
        CWindowDriver::Key(&m_slider, r.key);
        EXPECT_EQ(m_slider.GetPos(), r.pos) << r.key;
        expected.push_back(r.pos);
    }
    EXPECT_EQ(Posted(kMoved), expected);
    CWindowDriver::Key(&m_slider, Qt::Key_A);   // other keys change nothing, post nothing
    EXPECT_EQ(Posted(kMoved).size(), expected.size());
}

TEST_F(SliderFixture, WantsArrowKeysUnlessTabIsDown)
{
    CServiceDoubles doubles;
    EXPECT_EQ(m_slider.SendMessage(WM_GETDLGCODE), LRESULT(DLGC_WANTARROWS));
    doubles.keys->SetDown(VK_TAB);
    EXPECT_EQ(m_slider.SendMessage(WM_GETDLGCODE), 0);
}

TEST_F(SliderFixture, PaintsTheActiveChannelUpToTheThumbAndTheThumbThroughItsKey)
{
    const QImage shot = CWindowDriver::Capture(&m_slider);
    ASSERT_EQ(shot.size(), QSize(200, 20));
    EXPECT_EQ(PixelAt(shot, 5, 10), kGreen) << "the active channel before the centre";
    EXPECT_EQ(PixelAt(shot, 195, 10), kGrey) << "the normal channel after it";
    EXPECT_EQ(PixelAt(shot, 100, 10), kBlue) << "the thumb";
    EXPECT_EQ(PixelAt(shot, 90, 0), kGreen) << "the thumb's key corner shows the channel";
    EXPECT_EQ(PixelAt(shot, 109, 0), kGrey);
    CWindowDriver::SaveCapture(&m_parent, QDir::temp().filePath(QStringLiteral("oz_bitmap_slider.png")));
}

TEST_F(SliderFixture, ADisabledSliderIgnoresInputAndShowsNoThumb)
{
    m_slider.m_bValueTooltip = TRUE;
    m_slider.Enable(FALSE);
    CWindowDriver::Click(&m_slider, CPoint(20, 10));
    CWindowDriver::Drag(&m_slider, CPoint(100, 10), CPoint(150, 10));
    CWindowDriver::Key(&m_slider, Qt::Key_Home);
    EXPECT_EQ(m_slider.GetPos(), 50);
    EXPECT_TRUE(Posted(kMoving).empty());
    EXPECT_TRUE(Posted(kMoved).empty());
    EXPECT_NE(CWnd::GetCapture(), &m_slider);
    EXPECT_NE(m_slider.GetValueTip(), nullptr) << "the value tooltip still follows the mouse";
    const QImage shot = CWindowDriver::Capture(&m_slider);
    for (int x : {5, 95, 100, 105, 195})
        EXPECT_EQ(PixelAt(shot, x, 10), kGrey) << "the whole channel, no active part, no thumb: " << x;

    // Disabling during a drag ends it and gives the mouse back.
    m_slider.Enable(TRUE);
    CWindowDriver::Press(&m_slider, CPoint(100, 10));
    ASSERT_TRUE(m_slider.IsDragging());
    m_slider.Enable(FALSE);
    EXPECT_FALSE(m_slider.IsDragging());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    CWindowDriver::Release(&m_slider, CPoint(100, 10));
    EXPECT_TRUE(Posted(kMoved).empty());
}

TEST_F(SliderFixture, TheValueTooltipGoesOneSecondAfterTheLastMovement)
{
    CServiceDoubles doubles;
    m_slider.m_bValueTooltip = TRUE;
    CWindowDriver::Move(&m_slider, CPoint(30, 5));
    CToolTipCtrl* tip = m_slider.GetValueTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->GetClassName(), QStringLiteral("tooltips_class32"));
    EXPECT_TRUE(tip->GetExStyle() & WS_EX_TOPMOST);
    EXPECT_EQ(tip->GetToolText(), QStringLiteral("50 %"));
    EXPECT_TRUE(tip->IsWindowVisible());
    // Below the control, at the thumb's left edge.
    CRect tipRect;
    tip->GetWindowRect(&tipRect);
    CPoint expected(100 - 10, 20 + 5);
    m_slider.ClientToScreen(&expected);
    EXPECT_EQ(tipRect.TopLeft(), expected);

    doubles.clock->Advance(999);
    CWindowDriver::Move(&m_slider, CPoint(31, 5));   // a movement restarts the second
    doubles.clock->Advance(999);
    EXPECT_NE(m_slider.GetValueTip(), nullptr);
    doubles.clock->Advance(1);
    EXPECT_EQ(m_slider.GetValueTip(), nullptr);
    EXPECT_EQ(CWnd::FindWindow(QStringLiteral("tooltips_class32")), nullptr);
    // The next movement makes it anew, with the current position.
    m_slider.SetPos(42);
    CWindowDriver::Move(&m_slider, CPoint(32, 5));
    ASSERT_NE(m_slider.GetValueTip(), nullptr);
    EXPECT_EQ(m_slider.GetValueTip()->GetToolText(), QStringLiteral("42 %"));
}

TEST_F(SliderFixture, MissingBitmapsLeaveNoHalfLoadedChannelOrThumb)
{
    CBitmapSlider other;
    ASSERT_TRUE(other.Create(QString(), WS_CHILD, CRect(0, 50, 60, 70), &m_parent, 1201));
    EXPECT_FALSE(other.SetBitmapChannel(kMissing));
    EXPECT_FALSE(other.SetBitmapChannel(kChannel, kMissing)) << "the active channel is missing";
    CRect r;
    other.GetClientRect(&r);
    EXPECT_EQ(r.Width(), 60) << "not resized to a channel it does not keep";
    EXPECT_FALSE(other.SetBitmapThumb(kThumb, kMissing));
    EXPECT_TRUE(other.SetBitmapChannel(0)) << "0 removes the channel";
    // Without a channel the control keeps its own size and still paints a thumb.
    ASSERT_TRUE(other.SetBitmapThumb(kThumb));
    other.SetPos(0);
    other.ShowWindow(SW_SHOW);
    const QImage shot = CWindowDriver::Capture(&other);
    EXPECT_EQ(PixelAt(shot, 10, 10), kBlue);
}

TEST(MemDC, DrawsOffScreenAndCopiesTheAreaBack)
{
    CBitmap target;
    CDC screen;
    ASSERT_TRUE(screen.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(target.CreateBitmap(40, 30, 1, 32, nullptr));
    CBitmap* old = screen.SelectObject(&target);
    screen.FillSolidRect(0, 0, 40, 30, RGB(10, 20, 30));
    screen.SetBkColor(RGB(200, 200, 200));
    {
        const CRect area(10, 5, 30, 25);
        CMemDC_KD dc(&screen, &area);
        EXPECT_TRUE(dc.IsOffScreen());
        EXPECT_EQ(dc.GetPixel(10, 5), RGB(200, 200, 200)) << "filled with the target's background";
        dc.FillSolidRect(12, 7, 2, 2, RGB(255, 0, 0));   // logical coordinates of the target
        EXPECT_EQ(screen.GetPixel(12, 7), RGB(10, 20, 30)) << "nothing shows before the end";
    }
    EXPECT_EQ(screen.GetPixel(12, 7), RGB(255, 0, 0));
    EXPECT_EQ(screen.GetPixel(10, 5), RGB(200, 200, 200));
    EXPECT_EQ(screen.GetPixel(9, 5), RGB(10, 20, 30)) << "outside the area nothing changed";
    {
        const CRect area(0, 0, 20, 20);
        CMemDC_KD dc(&screen, &area, true);   // copy first: starts from what the target shows
        EXPECT_EQ(dc.GetPixel(12, 7), RGB(255, 0, 0));
    }
    EXPECT_EQ(screen.GetPixel(5, 5), RGB(10, 20, 30));
    screen.SelectObject(old);
}
