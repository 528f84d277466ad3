// The image control hands the mouse to the open rotation bar's angle
// tracker: a drag of a handle turns the angle shown in the bar.
#include "acquisition/document/ImageView.h"

#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/processing/DlgRotAngle.h"
#include "acquisition/document/tests/ViewTestSupport.h"
#include "platform/resources/Resources.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/ServiceDoubles.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

class RotationTrackerInViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oz::test::StartViewTest();
        oz::document::ResetImageControlEnv();
        oz::InstallCommonDialogService(dialogs);
        oz::document::Env().frameSize = [](int& fw, int& fh) { fw = 320, fh = 240; };
        doc = new CImagesDoc;
        ASSERT_TRUE(doc->OnNewDocument());
        ASSERT_TRUE(doc->CreateCurrentBlank(320, 240, 8));
        doc->GetImage(1)->SetFrameComplete(1);
        ASSERT_TRUE(parent.CreateEx(0, QString(), QStringLiteral("host"), WS_POPUP | WS_VISIBLE, 0, 0, 1000, 700,
                                    nullptr, 0));
        view = new CImageView;
        CCreateContext context;
        context.m_pCurrentDoc = doc;
        ASSERT_TRUE(view->Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 700), &parent,
                                 AFX_IDW_PANE_FIRST, &context));
        static_cast<CView*>(view)->OnInitialUpdate();
    }
    void TearDown() override
    {
        if (parent.GetSafeHwnd())
            parent.DestroyWindow();
        oz::InstallCommonDialogService(nullptr);
        oz::document::ResetEnv();
        oz::document::ResetViewEnv();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    CPoint ClientOf(CStaticImgView& control, CPoint image) const
    {
        return control.ImageToClient(RECT{image.x, image.y, image.x, image.y}).TopLeft();
    }
    oz::test::CServiceDoubles doubles;
    std::shared_ptr<oz::test::CScriptedCommonDialogs> dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    CWnd parent;
    CImagesDoc* doc = nullptr;
    CImageView* view = nullptr;
};

} // namespace

TEST_F(RotationTrackerInViewTest, AHandleDragTurnsTheBarsAngle)
{
    view->ToggleRotationPanel();
    CDlgRotAngle* bar = view->GetRotationPanel();
    ASSERT_TRUE(view->IsRotationPanelOpen());
    CStaticImgView& control = *view->GetImageControl();
    CKDAngleTracker& tracker = bar->GetTracker();
    EXPECT_EQ(tracker.GetCentre(), CPoint(160, 120));
    bar->SetAngle(true, 0.0);

    // Away from the tracker: nothing turns.
    control.OnLButtonDown(MK_LBUTTON, ClientOf(control, CPoint(20, 20)));
    control.OnMouseMove(MK_LBUTTON, ClientOf(control, CPoint(30, 60)));
    control.OnLButtonUp(0, ClientOf(control, CPoint(30, 60)));
    EXPECT_DOUBLE_EQ(bar->GetAngleValue(), 0.0);

    // Handle B of the horizontal line, dragged up: a counter-clockwise turn.
    const CPoint handle = tracker.GetHandleB();
    control.OnMouseMove(0, ClientOf(control, handle));   // the hover sets the handles' hit size
    control.OnLButtonDown(MK_LBUTTON, ClientOf(control, handle));
    EXPECT_TRUE(tracker.IsDragging());
    control.OnMouseMove(MK_LBUTTON, ClientOf(control, CPoint(handle.x + 60, handle.y - 10)));
    control.OnLButtonUp(0, ClientOf(control, CPoint(handle.x + 60, handle.y - 10)));
    EXPECT_FALSE(tracker.IsDragging());
    const double angle = bar->GetAngleValue();
    EXPECT_GT(angle, 2.0);
    EXPECT_LT(angle, 15.0);
    EXPECT_EQ(bar->GetDlgItem(CDlgRotAngle::IDC_ANGLE)->GetWindowText(), QString::asprintf("%5.2f", angle));

    // Closed, the control keeps the mouse for itself again.
    view->ToggleRotationPanel();
    EXPECT_FALSE(view->IsRotationPanelOpen());
    control.OnLButtonDown(MK_LBUTTON, ClientOf(control, tracker.GetHandleB()));
    EXPECT_FALSE(tracker.IsDragging());
    control.OnLButtonUp(0, ClientOf(control, tracker.GetHandleB()));
}
