/*
 * Feeds the base relief view with the grey levels of the current image. SetImage and SetScaleMode
 * refresh the image's lowest and highest level, then call SceneChanged; BuildScene reads the
 * pixels row by row and scales them with CurrentRange. The rotation methods turn the trackball and
 * repaint without touching the scene.
 */
#include "acquisition/workflow/KDOpenGlView.h"

#include "acquisition/document/ImageDoc.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "acquisition/image/DibRect.h"
#include "platform/services/Services.h"

IMPLEMENT_DYNCREATE(CKDOpenGlView, CReliefView)

CKDOpenGlView::CKDOpenGlView() : CReliefView(1.0f) {}

CKDOpenGlView::~CKDOpenGlView() = default;

bool CKDOpenGlView::SetImage(CImageDoc* image)
{
    CDib* dib = image ? image->GetDib() : nullptr;
    if (!dib || dib->IsColor()) {
        // A null image is refused without a message; an image with no DIB or a colour one also
        // asks for the view to close. The image shown before stays set.
        if (image) {
            CWnd* parent = GetParent();
            if (CWnd* imageView = parent ? parent->GetParent() : nullptr)
                imageView->SendMessage(WM_USER + 6, 13, 0);
        }
        return false;
    }
    m_pImage = image;
    ComputeMinMax();
    SceneChanged();
    return true;
}

void CKDOpenGlView::ComputeMinMax()
{
    CDib* dib = m_pImage ? m_pImage->GetDib() : nullptr;
    CBaseDib* source = dib ? dib->GetImage() : nullptr;
    if (!source)
        return;
    DibRect whole;
    dib->GetRect(whole);
    dib->ComputeHistogram(whole);
    const uint32_t* histogram = dib->GetHistogram();
    const int length = source->GetHistogramLength();
    const int fullScale = dib->GetFullScale();
    // The defaults stand where no level is found: an all-black image keeps 0 to full scale. With
    // levels 12 to 200 in use the loops stop at 12 and 200.
    m_imageMin = 0;
    m_imageMax = fullScale;
    if (histogram && length > 0) {
        for (int level = 0; level < length - 1; ++level)
            if (histogram[level] != 0) {
                m_imageMin = level;
                break;
            }
        // Levels past the histogram hold nothing.
        for (int level = std::min(fullScale, length - 1); level >= 1; --level)
            if (histogram[level] != 0) {
                m_imageMax = level;
                break;
            }
    }
    dib->FreeHistogram();
}

void CKDOpenGlView::SetLiveMode(bool live)
{
    m_live = live;
    // Live mode uses a fixed range, so the levels matter again when it ends.
    if (!live)
        ComputeMinMax();
    SceneChanged();
}

void CKDOpenGlView::SetScaleMode(int mode)
{
    m_scaleMode = std::clamp(mode, 0, 2);
    ComputeMinMax();
    SceneChanged();
}

void CKDOpenGlView::ShowGrid(bool show)
{
    m_grid = show;
    SceneChanged();
}

void CKDOpenGlView::StartRotation()
{
    m_trackball.SetRotation(-15, 0, 0);
    m_trackball.SetKeyStep(35);
    m_trackball.Key(VK_LEFT);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CKDOpenGlView::RotationStep()
{
    // Set at each step, because StartRotation leaves 35 as the key step.
    m_trackball.SetKeyStep(m_live ? 3.0f : 1.0f);
    m_trackball.Key(VK_RIGHT);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CKDOpenGlView::ResetRotation()
{
    m_trackball.SetRotation(InitialRotation());
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

oz::view3d::ReliefRange CKDOpenGlView::CurrentRange() const
{
    if (m_live)
        return {255, 0, 255};
    CDib* dib = m_pImage ? m_pImage->GetDib() : nullptr;
    const int f = dib ? dib->GetFullScale() : 255;
    // With full scale 255 and levels 12 to 200 the modes give {255, 0, 255}, {255, 0, 200} and
    // {255, 12, 200}.
    switch (m_scaleMode) {
    case kFullScale: return {f, 0, f};
    case kZeroToMaxi: return {f, 0, m_imageMax};
    default: return {f, m_imageMin, m_imageMax};
    }
}

void CKDOpenGlView::BuildScene(CGLDisplayList& scene)
{
    CDib* dib = m_pImage ? m_pImage->GetDib() : nullptr;
    if (!dib || dib->IsColor())
        return;
    CDibOpen pixels(dib, m_live);
    if (!pixels.Open())
        return;
    const int width = pixels.GetWidth(), height = pixels.GetHeight();
    // The callback reads through pixels, so Close must wait until BuildRelief has returned.
    oz::view3d::BuildRelief(
        scene, width, height, [&pixels](int row, int count, int32_t* out) { pixels.GetRow(0, row, count, out); },
        m_table, CurrentRange(), m_zoom, m_grid);
    pixels.Close();
}

RECT CKDOpenGlView::CaptureRect() const
{
    CRect view;
    GetWindowRect(&view);
    CRect main;
    CWnd* mainWnd = AfxGetMainWnd();
    if (mainWnd)
        mainWnd->GetWindowRect(&main);
    return oz::view3d::CaptureRectWidened(view, mainWnd ? &main : nullptr);
}
