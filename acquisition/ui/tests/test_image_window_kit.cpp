// The image windows' kit: the form view's background (modes, minimum width,
// gradient), the splitters (pane toggling, active pane, view replacement,
// bar bitmaps and gradient) and the tool bar's key colours and image lists.
#include "acquisition/ui/KDFormView.h"
#include "acquisition/ui/KDToolBar.h"
#include "acquisition/ui/StaticSplitterWnd.h"
#include "platform/gdi/Dc.h"
#include "platform/resources/Resources.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/FrameWnd.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kBrush = RGB(10, 200, 30);

// Paints the form's background into an image larger than the form.
QImage PaintBackground(CKDFormView& form, int width, int height)
{
    QImage target(width, height, QImage::Format_RGB32);
    target.fill(qRgb(255, 255, 255));
    CPainterDC dc(&target);
    form.OnEraseBkgnd(&dc);
    return target;
}

class CKitView : public CView
{
    DECLARE_DYNCREATE(CKitView)
};
IMPLEMENT_DYNCREATE(CKitView, CView)

class CKitOtherView : public CView
{
    DECLARE_DYNCREATE(CKitOtherView)
};
IMPLEMENT_DYNCREATE(CKitOtherView, CView)

class CKitDoc : public CDocument
{
    DECLARE_DYNCREATE(CKitDoc)
};
IMPLEMENT_DYNCREATE(CKitDoc, CDocument)

class KitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oz::res::SetResourcesFolder(m_dir.path());
        oz::res::SetResourceProgram(QStringLiteral("kit"));
        QDir().mkpath(m_dir.path() + "/bitmaps/kit");
    }
    void TearDown() override
    {
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    void SaveBitmap(UINT id, const QImage& image) { ASSERT_TRUE(image.save(m_dir.path() + QStringLiteral("/bitmaps/kit/%1.png").arg(id))); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(KitTest, FormBackgroundModesAndMinimumWidth)
{
    auto& form = *new CKDFormView;   // a view deletes itself with its window
    ASSERT_TRUE(form.CreateEx(0, QStringLiteral("Form"), QString(), WS_POPUP, 0, 0, 100, 40, nullptr, 0));
    form.SetBackgroundMode(7);
    for (int invalid : {4, 5, 8, -1})
        form.SetBackgroundMode(invalid);
    EXPECT_EQ(form.GetBackgroundMode(), 7) << "modes 4 and 5 (and others) are ignored";

    // A client narrower than the minimum width is painted as if that wide.
    form.SetBackgroundColor(kBrush);
    form.SetMinWidth(150);
    QImage shot = PaintBackground(form, 200, 40);
    EXPECT_EQ(oz::test::PixelAt(shot, 140, 20), 0x0AC81Eu);
    EXPECT_EQ(oz::test::PixelAt(shot, 152, 20), 0xFFFFFFu) << "the brush rectangle reaches 2 pixels past the minimum";
    form.SetMinWidth(-1);
    shot = PaintBackground(form, 200, 40);
    EXPECT_EQ(oz::test::PixelAt(shot, 140, 20), 0xFFFFFFu);

    // Mode 7: one pixel narrower than the reference width copies unscaled,
    // exactly as wide stretches.
    QImage first(50, 10, QImage::Format_RGB32);
    first.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 10; ++y)
        first.setPixel(49, y, qRgb(255, 0, 0));
    SaveBitmap(185, first);
    form.SetBackgroundBitmaps(185, 9999);
    form.SetReferenceWidth(100);
    form.MoveWindow(0, 0, 100, 40);
    shot = PaintBackground(form, 120, 40);
    EXPECT_EQ(oz::test::PixelAt(shot, 99, 5), 0xFF0000u) << "stretched: the last column at the right edge";
    form.MoveWindow(0, 0, 99, 40);
    shot = PaintBackground(form, 120, 40);
    EXPECT_EQ(oz::test::PixelAt(shot, 49, 5), 0xFF0000u) << "unscaled";
    EXPECT_EQ(oz::test::PixelAt(shot, 60, 5), 0x0AC81Eu) << "cut at the bitmap's width: the brush shows";
    form.DestroyWindow();
}

TEST_F(KitTest, VerticalGradientOfTwoRowsPaintsOnlyTheStartColour)
{
    auto& form = *new CKDFormView;   // a view deletes itself with its window
    ASSERT_TRUE(form.CreateEx(0, QStringLiteral("Form"), QString(), WS_POPUP, 0, 0, 20, 2, nullptr, 0));
    form.SetGradient(RGB(200, 0, 0), RGB(0, 0, 200), false);
    const QImage shot = PaintBackground(form, 20, 4);
    EXPECT_EQ(oz::test::PixelAt(shot, 5, 0), 0xC80000u);
    EXPECT_EQ(oz::test::PixelAt(shot, 5, 1), 0xC80000u);
    EXPECT_EQ(oz::test::PixelAt(shot, 5, 2), 0xFFFFFFu);

    form.MoveWindow(0, 0, 20, 5);
    const QImage tall = PaintBackground(form, 20, 5);
    // N = 4: rows 4, 3, 2 take end + (start - end) * h / 4 for h = 1, 2, 3.
    EXPECT_EQ(oz::test::PixelAt(tall, 5, 4), 0x320096u);
    EXPECT_EQ(oz::test::PixelAt(tall, 5, 2), 0x960032u);
    form.DestroyWindow();
}

TEST_F(KitTest, SplitterPaneTogglingRestoresOrderAndMovesTheActivePane)
{
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->CreateEx(0, QStringLiteral("Frame"), QString(), WS_POPUP, 0, 0, 400, 300, nullptr, 0));
    CKitDoc doc;
    doc.m_bAutoDelete = FALSE;
    CCreateContext context;
    context.m_pCurrentDoc = &doc;
    ST_SplitterWnd splitter;
    ASSERT_TRUE(splitter.CreateSplit(frame, RUNTIME_CLASS(CKitView), RUNTIME_CLASS(CKitOtherView), &context, true));
    CWnd* left = splitter.GetPane(0, 0);
    CWnd* right = splitter.GetPane(0, 1);
    ASSERT_TRUE(left && right);
    frame->SetActiveView(static_cast<CView*>(left), FALSE);

    splitter.TogglePane(0);
    EXPECT_EQ(splitter.GetHiddenColumn(), 0);
    EXPECT_EQ(splitter.GetColumnCount(), 1);
    EXPECT_EQ(splitter.GetPane(0, 0), right) << "the right pane moved into column 0";
    EXPECT_EQ(frame->GetActiveView(), right) << "the active pane moved on";
    splitter.TogglePane(1);
    EXPECT_EQ(splitter.GetHiddenColumn(), 0) << "the other pane while one is hidden: nothing";
    splitter.TogglePane(0);
    EXPECT_EQ(splitter.GetHiddenColumn(), -1);
    EXPECT_EQ(splitter.GetPane(0, 0), left);
    EXPECT_EQ(splitter.GetPane(0, 1), right);
    EXPECT_EQ(left->GetDlgCtrlID(), int(AFX_IDW_PANE_FIRST));
    EXPECT_EQ(right->GetDlgCtrlID(), int(AFX_IDW_PANE_FIRST) + 1);

    // Replacing a view keeps the document and the active view.
    EXPECT_EQ(splitter.ReplaceView(0, 1, RUNTIME_CLASS(CKitView), 80, 60, nullptr), 1);
    CWnd* replaced = splitter.GetPane(0, 1);
    ASSERT_NE(replaced, nullptr);
    EXPECT_TRUE(replaced->IsKindOf(RUNTIME_CLASS(CKitView)));
    EXPECT_EQ(static_cast<CView*>(replaced)->GetDocument(), &doc);
    EXPECT_EQ(frame->GetActiveView(), replaced);
    EXPECT_EQ(doc.Views().size(), 2u);
    frame->DestroyWindow();
}

TEST_F(KitTest, StaticSplitterBitmapsAndBarGradient)
{
    CStaticSplitterWnd splitter;
    SaveBitmap(501, QImage(4, 4, QImage::Format_RGB32));
    SaveBitmap(502, QImage(2, 2, QImage::Format_RGB32));
    EXPECT_EQ(splitter.SetBitmaps(9999, 501, 502), 1);
    EXPECT_TRUE(splitter.m_bmpTile.IsNull());
    EXPECT_TRUE(splitter.m_bmpCentre.IsNull());
    EXPECT_TRUE(splitter.m_bmpFoot.IsNull()) << "the later ones are not loaded";
    EXPECT_EQ(splitter.SetBitmaps(501, 502, 9999), 1);
    EXPECT_EQ(splitter.SetBitmaps(501, 502, 501), 0);

    splitter.SetSplitterWidth(true, 1);
    splitter.SetSplitterWidth(false, 0);
    EXPECT_EQ(splitter.GetSplitterWidth(true), 1);
    EXPECT_EQ(splitter.GetSplitterWidth(false), 0);
    EXPECT_EQ(splitter.m_cySplitterGap, 1);

    // A vertical bar gradient on a bar of 4 rows: only the two start rows.
    CStaticSplitterWnd bare;
    bare.m_bGradient = true;
    bare.m_crStart = RGB(255, 0, 0);
    bare.m_crEnd = RGB(0, 0, 255);
    QImage target(10, 4, QImage::Format_RGB32);
    target.fill(qRgb(255, 255, 255));
    {
        CPainterDC dc(&target);
        bare.OnDrawSplitter(&dc, CSplitterWnd::splitBar, CRect(0, 0, 10, 4));
    }
    EXPECT_EQ(oz::test::PixelAt(target, 3, 0), 0xFF0000u);
    EXPECT_EQ(oz::test::PixelAt(target, 3, 1), 0xFF0000u);
    EXPECT_NE(oz::test::PixelAt(target, 3, 2), 0x0000FFu);
}

TEST_F(KitTest, ToolBarKeyColourReplacement)
{
    const struct
    {
        int keyType;
        QRgb key;
    } cases[] = {{1, qRgb(242, 242, 242)}, {2, qRgb(117, 4, 4)}, {0, qRgb(192, 192, 192)}, {7, qRgb(192, 192, 192)}};
    for (const auto& c : cases) {
        QImage bitmap(3, 1, QImage::Format_RGB32);
        bitmap.setPixel(0, 0, c.key);
        bitmap.setPixel(1, 0, qRgb(qRed(c.key), qGreen(c.key), qBlue(c.key) ^ 1));   // one step off: kept
        bitmap.setPixel(2, 0, qRgb(0, 0, 0));
        CKDToolBar::ReplaceKeyColour(bitmap, c.keyType, RGB(1, 2, 3));
        EXPECT_EQ(bitmap.pixel(0, 0) & 0xFFFFFF, 0x010203u) << c.keyType;
        EXPECT_EQ(bitmap.pixel(1, 0) & 0xFFFFFF, (c.key ^ 1) & 0xFFFFFF) << c.keyType;
        EXPECT_EQ(bitmap.pixel(2, 0) & 0xFFFFFF, 0u) << c.keyType;
    }

    // Before a background bitmap the key becomes the button face, after it black.
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(qRgb(192, 192, 192));
    SaveBitmap(610, strip);
    SaveBitmap(611, QImage(200, 30, QImage::Format_RGB32));
    CKDToolBar bar;
    const QImage face = bar.LoadImageList(610, 16, 16, 2, 0, bar.m_crKeyReplacement);
    EXPECT_EQ(face.pixel(0, 0) & 0xFFFFFF, 0xD4D0C8u);
    bar.LoadBackground(611);
    EXPECT_EQ(bar.m_nBackgroundHeight, 30);
    bar.SetImageLists(610, 610, 610, 16, 16, 2, 0);
    EXPECT_EQ(bar.m_normalList.pixel(5, 5) & 0xFFFFFF, 0u);
    EXPECT_TRUE(bar.m_pressedList.isNull());
    EXPECT_TRUE(bar.LoadImageList(612, 16, 16, 2, 0, 0).isNull()) << "a missing bitmap leaves the list empty";
}
