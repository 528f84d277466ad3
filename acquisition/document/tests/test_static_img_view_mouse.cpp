// The image control's mouse: which of the document's trackers, the rotation
// panel and the annotations gets each press, move and release, the
// annotation requests posted to the image view, the rubber band, and the
// overlays painted over the image.
#include "acquisition/document/StaticImgView.h"

#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/RectTracker.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/workflow/Commentaire.h"
#include "acquisition/workflow/ListCommentaire.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "acquisition/ui/tests/ToolkitTestSupport.h"
#include "platform/testing/WindowDriver.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {

// The skin colours, installed before the control is made (it takes its pens then).
struct SkinColours
{
    SkinColours()
    {
        oz::toolkit::ResetEnv();
        oz::toolkit::Env().skinColour = [](uint32_t n) -> COLORREF {
            return n == 158 ? RGB(0, 255, 0) : n == 391 ? RGB(73, 207, 80) : RGB(240, 240, 240);
        };
    }
};

class StaticImgViewMouseTest : public ::testing::Test, public SkinColours
{
protected:
    void SetUp() override
    {
        oz::document::ResetEnv();
        oz::document::Env().frameSize = [](int& w, int& h) { w = 200, h = 160; };
        ASSERT_TRUE(doc.OnNewDocument());

        auto& env = oz::document::ImageControlEnv();
        env = {};
        env.activeImageView = [this] { return static_cast<CWnd*>(&view); };
        env.rotationPanelOpen = [this](CImagesDoc&) { return rotationOpen; };
        env.angleTrackerDown = [this](CImagesDoc&, CWnd*, POINT) { ++angleCalls; };
        env.angleTrackerUp = [this](CImagesDoc&, CWnd*, POINT) { ++angleCalls; return angleChanges; };
        env.angleTrackerMove = [this](CImagesDoc&, CWnd*, POINT, double) { ++angleCalls; return angleChanges; };
        env.annotationDown = [this](CListCommentaire&, CWnd*, UINT, POINT p, double, double) {
            ++annotationCalls;
            lastPress = p;
            return hit;
        };
        env.annotationUp = [this](CListCommentaire&, CWnd*, UINT, POINT) { ++annotationCalls; return false; };
        env.annotationMove = [this](CListCommentaire&, CWnd*, UINT, POINT, double, double, double) {
            ++annotationCalls;
            return false;
        };
        env.annotationSelectInside = [this](CListCommentaire&, CWnd*, const RECT& r) { selectedInside = r; };
        env.recordTextLength = [this](CCommentaire&) { ++textLengthRecords; };

        ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("P"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                    nullptr, 0));
        ASSERT_TRUE(view.CreateEx(0, QStringLiteral("V"), QString(), WS_POPUP, 0, 0, 10, 10, nullptr, 0));
        CWindowDriver::Prepare(&parent);
        ASSERT_TRUE(ctrl.Create(QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 250), &parent, 1000));
        ctrl.m_document = &doc;
        ctrl.CreateScrollBars();
        ctrl.SetImage(doc.GetCurrentPaletteDib(), false);
        ctrl.RecalcClientSize();
        ctrl.LayoutScrollBars(200, 160, true);
        doc.SetCurrentAnnotationMode(1);
    }
    void TearDown() override
    {
        oz::document::ResetImageControlEnv();
        oz::document::ResetEnv();
        oz::toolkit::ResetEnv();
    }
    // The annotation requests the view got (lParam of WM_USER+5 with 18).
    std::vector<LPARAM> Requests()
    {
        CWindowDriver::ProcessEvents(20);
        std::vector<LPARAM> out;
        for (const auto& m : view.Only({CStaticImgView::kProcessMessage}))
            if (m.w == CStaticImgView::kAnnotationCode)
                out.push_back(m.l);
        return out;
    }

    CImagesDoc doc;
    oz::test::WindowRecorder parent;
    oz::test::WindowRecorder view;
    CStaticImgView ctrl;
    bool rotationOpen = false;
    bool angleChanges = false;
    int angleCalls = 0;
    int annotationCalls = 0;
    int textLengthRecords = 0;
    CCommentaire* hit = nullptr;
    POINT lastPress{-1, -1};
    RECT selectedInside{0, 0, 0, 0};
};

} // namespace

TEST_F(StaticImgViewMouseTest, AreaTrackerTakesEveryButtonAndMoveFirst)
{
    CKDAreaRectTracker region;
    region.SetBounds(200, 160);
    region.SetRect(RECT{20, 20, 80, 80});
    doc.GetCurrentImage()->CreateRegionTrackers(&region, &region);
    doc.CreateCurrentAreaTracker(false);   // (15, 15, 190, 155) in 200 x 160
    CKDAreaRectTracker* area = doc.GetCurrentAreaTracker();
    ASSERT_NE(area, nullptr);
    const RECT before = area->GetRect();
    rotationOpen = true;

    // Hover inside, press, drag by (10, 5), release.
    ctrl.OnMouseMove(0, CPoint(50, 50));
    EXPECT_EQ(area->GetHitCode(), CKDRectTracker::kHitInside);
    ctrl.OnLButtonDown(MK_LBUTTON, CPoint(50, 50));
    EXPECT_TRUE(area->IsDragging());
    ctrl.OnMouseMove(MK_LBUTTON, CPoint(45, 47));
    ctrl.OnLButtonUp(0, CPoint(45, 47));
    EXPECT_FALSE(area->IsDragging());
    EXPECT_EQ(area->GetRect().left, before.left - 5);
    EXPECT_EQ(area->GetRect().top, before.top - 3);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    // Nothing else heard of it.
    for (int n = 0; n < 2; ++n) {
        EXPECT_FALSE(doc.GetCurrentTracker(n)->IsDragging());
        EXPECT_EQ(doc.GetCurrentTracker(n)->GetRect().left, 20);
        EXPECT_EQ(doc.GetCurrentTracker(n)->GetHitCode(), CKDRectTracker::kHitNothing);
    }
    EXPECT_EQ(angleCalls, 0);
    EXPECT_EQ(annotationCalls, 0);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(StaticImgViewMouseTest, PressOnAnEmptyPlaceAsksForAnAnnotationOrStartsARubberBand)
{
    // Without Ctrl-click mode: the point is kept and one request (18, 26) goes to the view.
    ctrl.OnLButtonDown(MK_LBUTTON, CPoint(40, 30));
    EXPECT_EQ(lastPress.x, 40);
    EXPECT_EQ(ctrl.m_annotationPoint.x, 40);
    EXPECT_EQ(ctrl.m_annotationPoint.y, 30);
    EXPECT_EQ(Requests(), std::vector<LPARAM>{CStaticImgView::kAddAnnotation});
    EXPECT_TRUE(CRect(ctrl.m_rubberBand).IsRectEmpty());

    // With it: a rubber band from the press, normalised when the mouse passes its anchor.
    view.received.clear();
    doc.m_ctrlClickMode = 1;
    ctrl.OnLButtonDown(MK_LBUTTON, CPoint(30, 20));
    EXPECT_EQ(CRect(ctrl.m_rubberBand), CRect(30, 20, 30, 20));
    ctrl.OnMouseMove(MK_LBUTTON, CPoint(10, 5));
    EXPECT_EQ(CRect(ctrl.m_rubberBand), CRect(10, 5, 30, 20));
    ctrl.OnMouseMove(MK_LBUTTON, CPoint(40, 50));
    EXPECT_EQ(CRect(ctrl.m_rubberBand), CRect(10, 5, 40, 50));   // the passed corner is the anchor now

    // The band is painted in the selection colour over the image.
    const QImage shown = CWindowDriver::Capture(&ctrl);
    EXPECT_EQ(oz::test::PixelAt(shown, 25, 5), 0x00FF00u);
    EXPECT_EQ(oz::test::PixelAt(shown, 10, 30), 0x00FF00u);

    ctrl.OnLButtonUp(0, CPoint(40, 50));
    EXPECT_EQ(CRect(selectedInside), CRect(10, 5, 40, 50));
    EXPECT_TRUE(CRect(ctrl.m_rubberBand).IsRectEmpty());
    EXPECT_TRUE(Requests().empty());
}

TEST_F(StaticImgViewMouseTest, SelectedAnnotationsAreSentForEditing)
{
    CListCommentaire& list = doc.GetCurrentAnnotations();
    list.Add(std::make_unique<CCommentaire>());   // a text
    list.Add(std::make_unique<CCommentaire>());
    list.GetAt(1)->SetType(2);                    // a framed kind

    // A text is edited on the press; Ctrl-click mode ends.
    doc.m_ctrlClickMode = 1;
    hit = list.GetAt(0);
    ctrl.OnLButtonDown(MK_LBUTTON, CPoint(12, 12));
    EXPECT_EQ(doc.GetCurrentAnnotationSelection(), list.GetAt(0));
    EXPECT_EQ(doc.m_ctrlClickMode, 0);
    EXPECT_EQ(textLengthRecords, 1);
    ctrl.OnLButtonUp(0, CPoint(12, 12));
    EXPECT_EQ(Requests(), std::vector<LPARAM>{CStaticImgView::kEditAnnotation});

    // Pressed again: the same annotation, no new text length.
    ctrl.OnLButtonDown(MK_LBUTTON, CPoint(12, 12));
    EXPECT_EQ(textLengthRecords, 1);

    // A framed one is edited on the release.
    CWindowDriver::ProcessEvents(20);
    view.received.clear();
    hit = list.GetAt(1);
    ctrl.OnLButtonDown(MK_LBUTTON, CPoint(60, 60));
    EXPECT_TRUE(Requests().empty());
    ctrl.OnLButtonUp(0, CPoint(60, 60));
    EXPECT_EQ(Requests(), std::vector<LPARAM>{CStaticImgView::kEditAnnotation});
}

TEST_F(StaticImgViewMouseTest, OpenRotationPanelKeepsTheAnnotationsFromTheMouse)
{
    rotationOpen = true;
    for (bool changes : {false, true}) {
        angleChanges = changes;
        angleCalls = annotationCalls = 0;
        ctrl.OnLButtonDown(MK_LBUTTON, CPoint(40, 40));
        ctrl.OnMouseMove(MK_LBUTTON, CPoint(50, 45));
        ctrl.OnMouseMove(0, CPoint(60, 45));
        EXPECT_EQ(angleCalls, 3) << changes;
        EXPECT_EQ(annotationCalls, 0) << changes;   // press and moves never reach the annotations
        ctrl.OnLButtonUp(0, CPoint(60, 45));
        EXPECT_EQ(angleCalls, 4);
        // A release the angle tracker leaves unchanged goes on to the annotations.
        EXPECT_EQ(annotationCalls, changes ? 0 : 1) << changes;
    }
    EXPECT_TRUE(Requests().empty());
}

TEST_F(StaticImgViewMouseTest, RegionTrackersFollowTheMouseWithoutAnAreaTracker)
{
    doc.SetCurrentAnnotationMode(0);
    CKDAreaRectTracker first, second;
    first.SetBounds(200, 160);
    first.SetRect(RECT{20, 20, 60, 60});
    second.SetBounds(200, 160);
    second.SetRect(RECT{100, 20, 140, 60});
    doc.GetCurrentImage()->CreateRegionTrackers(&first, &second);
    CKDAreaRectTracker* a = doc.GetCurrentTracker(0);
    CKDAreaRectTracker* b = doc.GetCurrentTracker(1);

    // The second region is dragged; the first, missed, lets it.
    ctrl.OnMouseMove(0, CPoint(120, 40));
    ctrl.OnLButtonDown(MK_LBUTTON, CPoint(120, 40));
    EXPECT_FALSE(a->IsDragging());
    EXPECT_TRUE(b->IsDragging());
    ctrl.OnMouseMove(MK_LBUTTON, CPoint(130, 50));
    ctrl.OnLButtonUp(0, CPoint(130, 50));
    EXPECT_FALSE(b->IsDragging());
    EXPECT_EQ(CRect(b->GetRect()), CRect(110, 30, 150, 70));
    EXPECT_EQ(CRect(a->GetRect()), CRect(20, 20, 60, 60));
    EXPECT_EQ(annotationCalls, 0);
}

TEST_F(StaticImgViewMouseTest, AreaTrackerIsDrawnAtTheZoomedPlace)
{
    doc.CreateCurrentAreaTracker(false);
    doc.GetCurrentAreaTracker()->SetRect(RECT{20, 10, 60, 40});
    const int bounds = doc.GetCurrentAreaTracker()->GetBoundsWidth();
    ctrl.SetZoomPercent(200);
    ctrl.LayoutScrollBars(200, 160, true);
    ctrl.m_rubberBand = RECT{70, 30, 110, 60};
    const QImage shown = CWindowDriver::Capture(&ctrl);
    oz::test::SaveScreenshot(shown, QStringLiteral("static_img_view_overlays"));
    // Its top edge at display y 20 from x 40 to 120, its left edge at x 40
    // (between the handles, which are white squares at corners and middles).
    EXPECT_EQ(oz::test::PixelAt(shown, 60, 20), 0x49CF50u);
    EXPECT_EQ(oz::test::PixelAt(shown, 40, 35), 0x49CF50u);
    EXPECT_NE(oz::test::PixelAt(shown, 80, 30), 0x49CF50u);
    // The tracker keeps its bounds and rectangle.
    EXPECT_EQ(doc.GetCurrentAreaTracker()->GetBoundsWidth(), bounds);
    EXPECT_EQ(CRect(doc.GetCurrentAreaTracker()->GetRect()), CRect(20, 10, 60, 40));
}

TEST_F(StaticImgViewMouseTest, MagnifierCopyFollowsTheZoom)
{
    const int w = doc.GetCurrentPaletteDib()->GetWidth(), h = doc.GetCurrentPaletteDib()->GetHeight();
    // Below 100 %: the document's copy at the display size.
    ASSERT_TRUE(ctrl.SetZoomPercent(50));
    CBaseDib* copy = doc.GetImageAuxDib(-1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(int(copy->GetWidth()), w / 2);
    EXPECT_EQ(copy->GetHeight(), h / 2);
    // 100 %: dropped.
    ctrl.SetZoomPercent(100);
    EXPECT_EQ(doc.GetImageAuxDib(-1), nullptr);
    // Above: built only while the magnifier is in use, at the display size, once.
    ctrl.SetZoomPercent(200);
    ctrl.RebuildZoomedImage();
    EXPECT_EQ(doc.GetImageAuxDib(-1), nullptr);
    ctrl.SetMagnifierMode(true);
    ctrl.RebuildZoomedImage();
    copy = doc.GetImageAuxDib(-1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(int(copy->GetWidth()), 2 * w);
    EXPECT_EQ(copy->GetHeight(), 2 * h);
    EXPECT_FALSE(doc.IsAuxDibNew(-1));
    // Leaving the fit mode with an unchanged display spares one rebuild.
    ctrl.SetFitToWindow(true);
    ctrl.SetFitToWindow(false);
    ctrl.RebuildZoomedImage();
    EXPECT_EQ(doc.GetImageAuxDib(-1), copy);
    // Rendering as displayed gives the display size.
    CBaseDib shown;
    ctrl.RenderZoomed(nullptr, &shown);
    EXPECT_EQ(int(shown.GetWidth()), 2 * w);
    EXPECT_EQ(shown.GetHeight(), 2 * h);
}

TEST_F(StaticImgViewMouseTest, PrintRenderStretchesTheImageWithItsAnnotations)
{
    int annotationDraws = 0;
    uint8_t modeWhileDrawn = 9;
    oz::document::ImageControlEnv().drawAnnotations = [&](CImagesDoc& d, CDC* dc, double, double) {
        ++annotationDraws;
        modeWhileDrawn = d.GetCurrentAnnotationMode();
        dc->FillSolidRect(0, 0, 4, 4, RGB(255, 0, 0));
    };
    CBitmap page;
    page.CreateBitmap(100, 80, 1, 32, nullptr);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&page);
    EXPECT_EQ(ctrl.DrawToDC(&dc, 10, 10, 90, 70), 1);
    EXPECT_EQ(annotationDraws, 1);
    EXPECT_EQ(modeWhileDrawn, 0);                         // drawn as outside annotation mode
    EXPECT_EQ(doc.GetCurrentAnnotationMode(), 1);         // and the mode is back
    EXPECT_EQ(page.m_image.pixel(10, 10) & 0xFFFFFFu, 0xFF0000u);   // the annotation, stretched
    EXPECT_EQ(page.m_image.pixel(5, 5) & 0xFFFFFFu, 0u);            // outside the rectangle: untouched
}

TEST_F(StaticImgViewMouseTest, PrintRenderCarriesTheProtocolsPrintOutLines)
{
    // Pixels of the print-out colour in the lower part of the printed picture
    // (1:1), and in its upper part.
    const auto printed = [this](bool lower) {
        CBitmap page;
        page.CreateBitmap(200, 160, 1, 32, nullptr);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&page);
        EXPECT_EQ(ctrl.DrawToDC(&dc, 0, 0, 200, 160), 1);
        int count = 0;
        for (int y = lower ? 80 : 0; y < (lower ? 160 : 80); ++y)
            for (int x = 0; x < 200; ++x)
                count += (page.m_image.pixel(x, y) & 0xFFFFFFu) == 0x00FF00u;
        return count;
    };
    auto& env = oz::document::Env();
    env.printTextColour = [] { return uint32_t(RGB(0, 255, 0)); };
    env.printImageName = [] { return false; };
    env.printDateTime = [] { return false; };
    env.printText = [] { return QString(); };
    EXPECT_EQ(printed(true), 0) << "no print-out line asked for";
    env.printText = [] { return QStringLiteral("Lot 42"); };
    const int text = printed(true);
    EXPECT_GT(text, 20) << "the free text";
    EXPECT_EQ(printed(false), 0) << "drawn at the bottom";
    env.printImageName = [] { return true; };
    doc.GetCurrentImage()->SetFilePath(QStringLiteral("/images/gel 7.tif"));
    EXPECT_GT(printed(true), text) << "the image name above the free text";
}

TEST_F(StaticImgViewMouseTest, PaneControlKeepsTheMagnifierCopyOfItsOwnImage)
{
    ASSERT_TRUE(doc.AddImageCopy(*doc.GetImage(1), false, true, false, false));
    doc.SetCurrentImage(1);
    // Image indexes are 0-based: index 0 is image 1, index 1 image 2.
    ctrl.m_imageIndex = 1;
    ASSERT_TRUE(ctrl.SetZoomPercent(50));
    EXPECT_NE(doc.GetImage(2)->GetAuxDib(), nullptr);
    ctrl.SetZoomPercent(100);
    EXPECT_EQ(doc.GetImage(2)->GetAuxDib(), nullptr);
    ctrl.m_imageIndex = 0;
    EXPECT_NO_THROW(ctrl.SetZoomPercent(50));
    EXPECT_NE(doc.GetImage(1)->GetAuxDib(), nullptr);
    // An index past the document's images: nothing to keep, nothing thrown.
    ctrl.m_imageIndex = 7;
    EXPECT_NO_THROW(ctrl.SetZoomPercent(25));
    EXPECT_NO_THROW(ctrl.RebuildZoomedImage());
    EXPECT_NO_THROW(CWindowDriver::Capture(&ctrl));
}

TEST_F(StaticImgViewMouseTest, WithoutInstalledToolsTheAnnotationListItselfAnswers)
{
    // Only the active view stays installed: drawing and hit-testing are the list's own.
    auto& env = oz::document::ImageControlEnv();
    env = {};
    env.activeImageView = [this] { return static_cast<CWnd*>(&view); };
    auto label = std::make_unique<CCommentaire>(RGB(255, 0, 0));
    label->SetText(QStringLiteral("Lane 1"));
    label->SetPosition(40, 40);
    CCommentaire* text = label.get();
    doc.GetCurrentAnnotations().Add(std::move(label));

    // Painted over the image (in annotation mode, with its box).
    const QImage shown = CWindowDriver::Capture(&ctrl);
    const RECT box = text->GetDrawnBox();
    ASSERT_FALSE(CRect(box).IsRectEmpty());
    int red = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            red += oz::test::PixelAt(shown, x, y) == 0xFF0000u;
    EXPECT_GT(red, 10);

    // A press on it selects it and asks the view to edit it, with the caret after its text.
    const CPoint inside((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    ctrl.OnLButtonDown(MK_LBUTTON, inside);
    EXPECT_EQ(doc.GetCurrentAnnotationSelection(), text);
    EXPECT_EQ(text->GetCaret(), 6);
    ctrl.OnLButtonUp(0, inside);
    EXPECT_EQ(Requests(), std::vector<LPARAM>{CStaticImgView::kEditAnnotation});

    // A press beside it asks for a new annotation there.
    CWindowDriver::ProcessEvents(20);
    view.received.clear();
    ctrl.OnLButtonDown(MK_LBUTTON, CPoint(150, 120));
    ctrl.OnLButtonUp(0, CPoint(150, 120));
    EXPECT_EQ(Requests(), std::vector<LPARAM>{CStaticImgView::kAddAnnotation});
    EXPECT_EQ(ctrl.m_annotationPoint.x, 150);
}

// The document rebuilds an image's display into a new picture, and closes
// images, while the control shows them: the control follows the document's
// picture (its pane's image, or the current one) and never reads the one it
// was given before (the sanitizer build sees a read of a freed picture).
TEST_F(StaticImgViewMouseTest, FollowsTheDocumentsPictureAfterRebuildsAndClosing)
{
    ctrl.SetFitToWindow(true);
    for (int rebuild = 0; rebuild < 2; ++rebuild) {
        doc.GetImage(1)->RebuildDisplay(true);
        EXPECT_EQ(ctrl.GetImage(), doc.GetCurrentPaletteDib()) << "the picture the document holds now";
        EXPECT_EQ(ctrl.GetCenterPoint(), CPoint(100, 80)) << "the middle of the fitted 200 x 160 image";
    }
    // A pane's control shows its own image whichever image is current.
    ASSERT_TRUE(doc.AddImageCopy(*doc.GetImage(1), true, false, false, false));
    ASSERT_EQ(doc.GetImageCount(), 2);
    ctrl.m_imageIndex = 0;
    doc.SetCurrentImage(2);
    ctrl.SetImage(doc.GetCurrentPaletteDib(), false);
    EXPECT_EQ(ctrl.GetImage(), doc.GetImage(1)->GetDib()->GetDisplayImage());
    // Its image closed: nothing is shown and nothing is read.
    ctrl.m_imageIndex = 1;
    doc.GetImage(2)->SetModified(false);
    ASSERT_TRUE(doc.RemoveImage(2));
    EXPECT_EQ(ctrl.GetImage(), nullptr);
    ctrl.GetCenterPoint();
    doc.SetCurrentImage(1);
    // Let go of: nothing shown until it is given one again.
    ctrl.m_imageIndex = -1;
    ctrl.SetImage(nullptr, false);
    EXPECT_EQ(ctrl.GetImage(), nullptr);
    ctrl.SetImage(doc.GetCurrentPaletteDib(), false);
    EXPECT_EQ(ctrl.GetImage(), doc.GetCurrentPaletteDib());
}

// Every tracker of the image control (the regions of a composition are
// drawn without handles and only moved), dragged with the mouse on the real
// window: its body moves it, its bottom-right handle resizes it, a drag far
// beyond the top-left corner stops 3 pixels inside the image, and its
// left-hand handle pulled far to the right leaves it 12 pixels wide with its
// right edge where it was.
TEST_F(StaticImgViewMouseTest, EveryTrackerFollowsTheMouseWithItsMarginAndMinimumSize)
{
    struct Case
    {
        const char* name;
        std::function<CKDAreaRectTracker*(CImagesDoc&)> make;
        // The regions of a composition show no handles: they are only moved.
        bool handles = true;
    };
    const RECT start{40, 40, 120, 110};
    const auto region = [&](CImagesDoc& d, int n) {
        CKDAreaRectTracker first, second;
        for (CKDAreaRectTracker* t : {&first, &second})
            t->SetBounds(d.GetCurrentImage()->GetDib()->GetWidth(), d.GetCurrentImage()->GetDib()->GetHeight());
        first.SetRect(n == 0 ? start : RECT{150, 120, 190, 150});
        second.SetRect(n == 1 ? start : RECT{150, 120, 190, 150});
        d.GetCurrentImage()->CreateRegionTrackers(&first, &second);
        d.SetCurrentAnnotationMode(0);
        return d.GetCurrentTracker(n);
    };
    const Case cases[] = {
        {"area selection (crop)",
         [&](CImagesDoc& d) {
             d.CreateCurrentAreaTracker(false);
             d.GetCurrentAreaTracker()->SetRect(start);
             return d.GetCurrentAreaTracker();
         }},
        {"auto-exposure area",
         [&](CImagesDoc& d) {
             ctrl.m_hooks.autoExpoAreaOpen = [] { return true; };   // its window is open
             d.CreateAutoExpoAreaTracker();
             d.GetAutoExpoAreaTracker()->SetRect(start);
             return d.GetAutoExpoAreaTracker();
         }},
        {"kinetics area",
         [&](CImagesDoc& d) {
             ctrl.m_hooks.kineticsAreaOpen = [] { return true; };   // its window is open
             d.CreateKineticsAreaTracker();
             d.GetKineticsAreaTracker()->SetRect(start);
             return d.GetKineticsAreaTracker();
         }},
        {"frame of a framed annotation",
         [&](CImagesDoc& d) {
             // The annotation list answers the mouse itself.
             auto& env = oz::document::ImageControlEnv();
             env = {};
             env.activeImageView = [this] { return static_cast<CWnd*>(&view); };
             auto box = std::make_unique<CCommentaire>(RGB(255, 0, 0));
             box->SetType(CCommentaire::kRectangle);
             CKDAreaRectTracker& frame = box->GetFrameTracker();
             frame.SetBounds(d.GetCurrentImage()->GetDib()->GetWidth(), d.GetCurrentImage()->GetDib()->GetHeight());
             frame.SetRect(start);
             d.GetCurrentAnnotations().Add(std::move(box));
             CWindowDriver::Capture(&ctrl);   // drawn once: its handles are laid out
             return &frame;
         }},
        {"first region of a composition", [&](CImagesDoc& d) { return region(d, 0); }, false},
        {"second region of a composition", [&](CImagesDoc& d) { return region(d, 1); }, false},
    };
    // The pointer comes over the start (from beside it), then drags.
    const auto drag = [&](POINT from, POINT to) {
        CWindowDriver::Move(&ctrl, CPoint(from.x + 1, from.y + 1));
        CWindowDriver::Move(&ctrl, CPoint(from));
        CWindowDriver::Drag(&ctrl, CPoint(from), CPoint(to), 4);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.DeleteCurrentAreaTracker();
        doc.DeleteAutoExpoAreaTracker();
        doc.DeleteKineticsAreaTracker();
        doc.GetCurrentImage()->DeleteRegionTrackers();
        doc.SetCurrentAnnotationMode(1);
        ctrl.m_hooks = {};
        CKDAreaRectTracker* t = c.make(doc);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(CRect(t->GetRect()), CRect(start));

        drag({80, 75}, {100, 85});
        EXPECT_EQ(CRect(t->GetRect()), CRect(60, 50, 140, 120));
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
        if (!c.handles) {
            drag({100, 85}, {5, 5});
            EXPECT_EQ(CRect(t->GetRect()), CRect(3, 3, 83, 73));
            continue;
        }
        drag({140, 120}, {130, 114});
        EXPECT_EQ(CRect(t->GetRect()), CRect(60, 50, 130, 114));
        // The control shows it there: its sides in the tracker colour.
        if (std::string(c.name) != "frame of a framed annotation") {
            const QImage shown = CWindowDriver::Capture(&ctrl);
            int on = 0, all = 0;
            for (int x = 70; x < 120; x += 5, all += 2)
                on += (oz::test::PixelAt(shown, x, 50) == 0x49CF50u) + (oz::test::PixelAt(shown, x, 114) == 0x49CF50u);
            EXPECT_GT(on, all * 8 / 10);
        }
        drag({95, 82}, {5, 5});
        EXPECT_EQ(CRect(t->GetRect()), CRect(3, 3, 73, 67));
        drag({3, 35}, {180, 35});
        EXPECT_EQ(CRect(t->GetRect()), CRect(61, 3, 73, 67));
        // Squeezed to its least size both ways, it grows again by its
        // bottom-right corner.
        drag({61, 3}, {200, 200});
        const CRect least(t->GetRect());
        EXPECT_EQ(least.Width(), 12);
        EXPECT_EQ(least.Height(), 12);
        drag({least.right, least.bottom}, {least.right + 40, least.bottom + 30});
        EXPECT_EQ(CRect(t->GetRect()), CRect(least.left, least.top, least.right + 40, least.bottom + 30));
    }
}

// Switching to another image of the same size shows it at once: the control
// does not take the document's new picture for the one it showed, it asks
// for its image area to be painted again (what the screen then shows).
TEST_F(StaticImgViewMouseTest, ASameSizeImageSwitchRepaintsTheImage)
{
    ctrl.SetFitToWindow(true);
    ASSERT_TRUE(doc.AddImageCopy(*doc.GetImage(1), true, false, false, false));
    ASSERT_EQ(doc.GetImageCount(), 2);
    const auto settled = [&] {
        CWindowDriver::Capture(&ctrl);   // every pending paint done
        CWindowDriver::ProcessEvents(20);
        CRect pending;
        return !ctrl.GetUpdateRect(&pending);
    };
    for (const int next : {1, 2, 1}) {
        ASSERT_TRUE(settled());
        doc.SetCurrentImage(next);
        for (const bool rebuild : {false, true}) {
            ctrl.SetImage(doc.GetCurrentPaletteDib(), rebuild);
            CRect pending;
            EXPECT_TRUE(ctrl.GetUpdateRect(&pending)) << "image " << next << (rebuild ? ", rebuilt" : "");
            EXPECT_GE(pending.Width(), 100) << "the image area";
            ASSERT_TRUE(settled());
        }
    }
}
