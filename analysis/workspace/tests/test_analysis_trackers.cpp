// The trackers of the analysis window follow the mouse: every editable
// rectangle on the gel (the optical-density lane, the plate grid, the colony
// counting area in its ellipse and rectangle shapes, the molecular-weight
// lane frame) is moved by its body and resized by its handles through mouse
// press, move and release on the real window, and stays 3 pixels inside the
// image and at least 12 pixels wide and high; the window shows it where it
// ends up.
#include "acquisition/image/Dib.h"
#include "analysis/app/KDRectTracker.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/od_colony/ColCntAnalyse.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/shell/DlgToolbarView.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/Commentaire.h"
#include "analysis/tools/EnhDialogs.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/tests/AnalysisProgramFixture.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <QCoreApplication>

#include <functional>

#include <gtest/gtest.h>

namespace analysis_trackers_test {

using lanix::CAnalyse;
using lanix::CFormImageView;
using oz::test::CWindowDriver;

constexpr int kWidth = 360, kHeight = 240;

void PumpEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class AnalysisTrackersTest : public lanix::test::CAnalysisProgramTest
{
public:
    // The program on a 360 x 240 grey wedge, switched to the window of the
    // main frame's mode (1 image enhancement, 3 optical density, 5 plate
    // grid, 7 colonies, 2 molecular weight), shown at 100 %.
    void StartIn(int mode)
    {
        CDib wedge;
        wedge.CreateGreyWedge(kWidth, kHeight, 12, false, true, true);
        QString path = m_dir.path() + "/gel";
        ASSERT_EQ(wedge.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
        app = std::make_unique<lanix::CGelmoraApp>(
            std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(m_dir.path() + "/settings.ini")));
        app->m_strWorkingFolder = m_dir.path();
        app->m_arguments = {"-Gel Cabinet", "-",    "-" + path, "-0", "-0", "-0", "-4095",
                            "-1",           "-PellixZorClass", "-1", "-0", "-0"};
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        PumpEvents();
        if (mode != 2) {
            frame->SendMessage(lanix::WM_ANALYSIS_MODE, WPARAM(mode), 0);
            PumpEvents();
        }
        frame->MoveWindow(0, 0, 790, 790);
        ASSERT_TRUE(CWindowDriver::Prepare(frame));
        // The first painting fits the image to the window once; then 100 %.
        CWindowDriver::Capture(Splitter());
        PumpEvents();
        Pane()->SendMessage(lanix::WM_IMAGE_TOOLBAR, lanix::kOpZoom, 100);
        PumpEvents();
        // The first step of the analysis: its trackers are edited there.
        if (mode == 3 || mode == 5)
            Pane()->SendMessage(lanix::WM_OD_STEP, 1, 0);
        PumpEvents();
        ASSERT_FALSE(Pane()->ImageControl().IsFitToWindow());
    }
    CWnd* Splitter() const { return frame->MDIGetActive(); }
    CFormImageView* Pane() const
    {
        if (auto* analysis = dynamic_cast<lanix::CImageSplitter*>(frame->MDIGetActive()))
            return analysis->GetImageView();
        auto* enhancement = dynamic_cast<lanix::CImageEnhSplitter*>(frame->MDIGetActive());
        return enhancement ? enhancement->GetImageView() : nullptr;
    }
    CAnalyse* Analysis() const { return Pane()->GetDocument()->GetAnalyse(); }
    // Image pixel -> the pane's client point where the image control shows it.
    CPoint At(int x, int y) const
    {
        CRect inner;   // screen coordinates
        Pane()->ImageControl().GetInnerRect(inner);
        Pane()->ScreenToClient(&inner);
        return CPoint(inner.left + x, inner.top + y);
    }
    // A user's drag on the image: the pointer comes over the point (from
    // beside it), the button goes down, the pointer moves in steps to the
    // end, the button comes up there.
    void DragOnImage(POINT from, POINT to)
    {
        CWindowDriver::Move(Pane(), At(from.x + 1, from.y + 1));
        CWindowDriver::Move(Pane(), At(from.x, from.y));
        CWindowDriver::Drag(Pane(), At(from.x, from.y), At(to.x, to.y), 4);
        PumpEvents();
    }
    // "New lane" of the lane page, as the page reports it to the pane.
    void NewOdLane()
    {
        Pane()->SendMessage(lanix::WM_OD_PAGE_ACTION, WPARAM(1 << 16 | 1), LPARAM(0));
        PumpEvents();
    }
    // The share of the pixels on the tracker's outline (its four sides, the
    // corners left out) that the window shows in the tracker's green.
    double OutlineShown(const CRect& r)
    {
        const QImage shot = CWindowDriver::Capture(Pane());
        int on = 0, all = 0;
        const auto probe = [&](int x, int y) {
            const CPoint p = At(x, y);
            ++all;
            const uint32_t rgb = oz::test::PixelAt(shot, p.x, p.y);
            const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
            if (g > r + 60 && g > b + 60)   // the tracker's green, not the grey gel
                ++on;
        };
        for (int x = r.left + 8; x < r.right - 8; x += 4)
            probe(x, r.top), probe(x, r.bottom);
        for (int y = r.top + 8; y < r.bottom - 8; y += 4)
            probe(r.left, y), probe(r.right, y);
        return all ? double(on) / all : 0.0;
    }

    oz::test::CServiceDoubles doubles;
};

// One tracker of the window: how it is made, and where its rectangle is read.
struct TrackerCase
{
    const char* name;
    int mode;
    // The outline is drawn as the rectangle (the colony area shows its ellipse).
    bool outline;
    // The least width a handle leaves: the tracker's 12 pixels, or the lane
    // frame's, which keeps its lanes wider than 16 pixels.
    int minWidth;
    std::function<void(AnalysisTrackersTest&)> make;
    std::function<CRect(AnalysisTrackersTest&)> rect;
};

CRect FromMw(const lanix::MwRect& r) { return CRect(r.left, r.top, r.right, r.bottom); }

} // namespace analysis_trackers_test

using namespace analysis_trackers_test;

// A new optical-density lane is a rectangle of the image's height that the
// mouse moves and resizes; the gel's image size is known to the analysis.
TEST_F(AnalysisTrackersTest, ANewOpticalDensityLaneFollowsTheMouse)
{
    StartIn(3);
    NewOdLane();
    CAnalyse* a = Analysis();
    ASSERT_EQ(a->type, CAnalyse::OpticalDensity);
    ASSERT_EQ(a->od->lanes.size(), 1u);
    EXPECT_EQ(FromMw(a->od->rects.GetLaneRect(*a->od, 1)), CRect(10, 10, 40, 210));

    DragOnImage({25, 100}, {65, 120});
    EXPECT_EQ(FromMw(a->od->rects.GetLaneRect(*a->od, 1)), CRect(50, 30, 80, 230));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    DragOnImage({80, 230}, {100, 220});
    EXPECT_EQ(FromMw(a->od->rects.GetLaneRect(*a->od, 1)), CRect(50, 30, 100, 220));
    EXPECT_GT(OutlineShown(CRect(50, 30, 100, 220)), 0.9);
}

// Every tracker of the window: a drag of the body moves it, a drag of its
// bottom-right handle resizes it, its top-left handle and its body dragged
// far beyond the top-left corner stop 3 pixels inside the image, a drag of
// the left-hand handle far to the right keeps it 12 pixels wide; the window
// shows it where it ends up.
TEST_F(AnalysisTrackersTest, EveryTrackerMovesAndResizesWithItsMarginAndMinimumSize)
{
    const TrackerCase cases[] = {
        {"optical-density lane", 3, true, 12, [](AnalysisTrackersTest& t) { t.NewOdLane(); },
         [](AnalysisTrackersTest& t) { CAnalyse& a = *t.Analysis(); return FromMw(a.od->rects.GetLaneRect(*a.od, 1)); }},
        {"plate grid", 5, true, 12, [](AnalysisTrackersTest&) {},
         [](AnalysisTrackersTest& t) { CAnalyse& a = *t.Analysis(); return CRect(a.od->rects.grid.GetRect()); }},
        // The area starts over the whole gel: made smaller first, so that it can move.
        {"colony area, ellipse", 7, false, 12,
         [](AnalysisTrackersTest& t) {
             t.Analysis()->colonies->area.Reset(lanix::CKDColonyRectTracker::Ellipse, false, RECT{40, 40, 200, 160});
         },
         [](AnalysisTrackersTest& t) { CAnalyse& a = *t.Analysis(); return CRect(a.colonies->area.GetRect()); }},
        {"colony area, rectangle", 7, false, 12,
         [](AnalysisTrackersTest& t) {
             t.Analysis()->colonies->area.Reset(lanix::CKDColonyRectTracker::Rectangle, false, RECT{40, 40, 200, 160});
         },
         [](AnalysisTrackersTest& t) { CAnalyse& a = *t.Analysis(); return CRect(a.colonies->area.GetRect()); }},
        {"crop rectangle of the image enhancement", 1, true, 12,
         [](AnalysisTrackersTest& t) {
             t.Pane()->SendMessage(lanix::WM_ENHANCEMENT, lanix::EnhGroupParam(lanix::kEnhGroupCrop),
                                   lanix::EnhActionParam(lanix::kEnhCropToggle));
             PumpEvents();
         },
         [](AnalysisTrackersTest& t) {
             const lanix::CKDAreaRectTracker* crop = t.Pane()->GetEnhCropTracker();
             return crop ? CRect(crop->GetRect()) : CRect();
         }},
        {"molecular-weight lane frame", 2, true, 21,
         [](AnalysisTrackersTest& t) {
             CAnalyse& a = *t.Analysis();
             t.Pane()->SendMessage(lanix::WM_MW_STEP, 1, 0);
             a.mw->frame.laneCount = 1;
             a.mw->frame.SetRect(lanix::MwRect{20, 20, 120, 220});
             a.mw->frame.BuildLanes(*a.mw, true, true);
         },
         [](AnalysisTrackersTest& t) { CAnalyse& a = *t.Analysis(); return FromMw(a.mw->frame.rect); }},
    };
    const auto walk = [this](const TrackerCase& c) {
        StartIn(c.mode);
        c.make(*this);
        const CRect start = c.rect(*this);
        ASSERT_GE(start.Width(), 30);
        ASSERT_GE(start.Height(), 30);
        const CPoint middle = start.CenterPoint();

        // Moved by its body.
        DragOnImage(middle, {middle.x + 20, middle.y + 10});
        CRect expected = start;
        expected.OffsetRect(20, 10);
        EXPECT_EQ(c.rect(*this), expected);
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
        // Resized by the bottom-right handle.
        DragOnImage({expected.right, expected.bottom}, {expected.right - 10, expected.bottom - 6});
        expected.right -= 10, expected.bottom -= 6;
        EXPECT_EQ(c.rect(*this), expected);
        if (c.outline) {
            EXPECT_GT(OutlineShown(expected), 0.8);
        }
        // The top-left handle pulled beyond the image's corner stops 3
        // pixels inside; the opposite corner stays.
        DragOnImage({expected.left, expected.top}, {-100, -100});
        EXPECT_EQ(c.rect(*this), CRect(3, 3, expected.right, expected.bottom));
        expected = c.rect(*this);
        // Pushed beyond the top-left corner: it stops 3 pixels inside.
        const CPoint inside = expected.CenterPoint();
        DragOnImage(inside, {inside.x - 400, inside.y - 400});
        EXPECT_EQ(c.rect(*this).TopLeft(), CPoint(3, 3));
        EXPECT_EQ(c.rect(*this).Size(), expected.Size());
        // The left-hand handle pulled far to the right: the right edge stays
        // and the tracker keeps its least width.
        const CRect moved = c.rect(*this);
        const int midY = moved.top + moved.Height() / 2;
        DragOnImage({moved.left, midY}, {moved.right + 100, midY});
        EXPECT_EQ(c.rect(*this).right, moved.right);
        if (c.minWidth == 12) {
            EXPECT_EQ(c.rect(*this).Width(), 12);
        } else {
            EXPECT_GE(c.rect(*this).Width(), c.minWidth);
            EXPECT_LT(c.rect(*this).Width(), moved.Width());
        }
    };
    for (const TrackerCase& c : cases) {
        SCOPED_TRACE(c.name);
        walk(c);
        TearDown();
        SetUp();
    }
}

// The image enhancement's rotation tracker and the annotations being edited
// follow the mouse on the image too: the rotation tracker's centre and an
// annotation dragged on the image go where they are dropped.
TEST_F(AnalysisTrackersTest, TheRotationTrackerAndTheAnnotationsFollowTheMouse)
{
    StartIn(1);
    Pane()->SendMessage(lanix::WM_ENHANCEMENT, lanix::EnhGroupParam(lanix::kEnhGroupRotation),
                        lanix::EnhActionParam(lanix::kEnhRotateToggle));
    PumpEvents();
    lanix::CEnhRotateDlg* rotation = Pane()->GetRotateDialog();
    ASSERT_NE(rotation, nullptr);
    // Its centre is dragged to another place of the gel.
    const CPoint centre = rotation->Tracker().GetCentre();
    DragOnImage(centre, {centre.x + 30, centre.y + 20});
    EXPECT_EQ(rotation->Tracker().GetCentre(), CPoint(centre.x + 30, centre.y + 20));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    Pane()->SendMessage(lanix::WM_ENHANCEMENT, lanix::EnhGroupParam(lanix::kEnhGroupRotation),
                        lanix::EnhActionParam(lanix::kEnhRotateToggle));
    PumpEvents();

    // An annotation on the gel, the text tool open on it.
    auto text = std::make_unique<lanix::CCommentaire>(QStringLiteral("Lane one"));
    text->SetPosition(CPoint(100, 100), 0);
    lanix::CCommentaire* annotation = text.get();
    Pane()->GetDocument()->GetAnnotations().Add(std::move(text));
    Pane()->GetDocument()->UpdateAllViews(nullptr);
    Pane()->SendMessage(lanix::WM_ENHANCEMENT, lanix::EnhGroupParam(lanix::kEnhGroupText),
                        lanix::EnhActionParam(lanix::kEnhTextToggle));
    PumpEvents();
    ASSERT_NE(Pane()->GetCommentDialog(), nullptr);
    CWindowDriver::Capture(Pane());   // drawn: its box is known
    const CRect box(annotation->GetBoundingRect());
    ASSERT_FALSE(box.IsRectEmpty());
    const CPoint from = box.CenterPoint();
    DragOnImage(from, {from.x + 30, from.y + 20});
    EXPECT_EQ(annotation->GetPosition(), CPoint(130, 120));
    EXPECT_EQ(Pane()->GetEnhCurrentAnnotation(), annotation);
}
