#pragma once
// Exposures as a user takes them in the scripted sessions: the manual
// exposure panel of the image window's function pane opened, the exposure
// time set on its slider, Start, and, for an exposure that streams, Start
// again to keep the last frame.
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/document/CapturePanels.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "acquisition/tests/SessionSupport.h"
#include "acquisition/ui/BitmapSlider.h"

#include <functional>

namespace oz::test::session {

// The exposure panel of the frame's function pane, opened with its slider at
// position `slider` (null when it does not come up).
inline CPhotoDlg* OpenExposurePanel(CImageFrame& frame, int slider)
{
    CFunctionDialog* pane = frame.GetFunctionDialog();
    if (!pane)
        return nullptr;
    ClickButton(&pane->GetCapturePanel()->m_btnManual);
    if (!WaitUntil([&] { return pane->GetPhotoPanel() && pane->GetPhotoPanel()->IsWindowVisible(); }, 5000))
        return nullptr;
    CPhotoDlg* photo = pane->GetPhotoPanel();
    photo->SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVED, CPhotoDlg::IDC_SLIDER, slider);
    return photo;
}

// One exposure; it is complete when the view stops with one image more. A
// fluorescence or white-light application in the range "0 to 4 seconds"
// exposes as a stream that the user ends (Start again keeps the last frame);
// any other exposure ends by itself with its frame.
inline void Expose(const std::function<CImageView*()>& view, CPhotoDlg& photo, CRecordingBoxes& boxes)
{
    CImagesDoc* doc = view()->GetImagesDoc();
    const int before = doc->GetImageCount();
    const CAcqProtocol* protocol = oz::protocols::ProtocolHome()->m_pProtocol.get();
    const bool stream = protocol->GetAcquisitionKind() == 0 && protocol->GetExposureMode() != 1;
    Pause(1100);   // the panel's guard against double clicks
    ClickButton(&photo.m_btnStart);
    ASSERT_TRUE(WaitUntil([&] { return view()->GetAcquisitionMode() == 1; }, 10000)) << boxes.Listed();
    Pause(1500);
    for (int tries = 0; stream && tries < 5 && view()->GetAcquisitionMode() == 1; ++tries) {
        ClickButton(&photo.m_btnStart);
        WaitUntil([&] { return view()->GetAcquisitionMode() != 1; }, 1000);
    }
    ASSERT_TRUE(WaitUntil([&] { return !view()->IsAcquisitionRunning() && doc->GetImageCount() > before; }))
        << boxes.Listed();
    CWindowDriver::ProcessEvents(300);
}

} // namespace oz::test::session
