#include "acquisition/processing/DlgSelGreyLevel.h"

IMPLEMENT_DYNAMIC(CDlgSelGreyLevel, CBDialog)

namespace {
constexpr UINT kDisplayRequest = WM_USER + 4, kProcessRequest = WM_USER + 5;
constexpr WPARAM kHover = 4;
constexpr int kRestingAlpha = 220;
} // namespace

CDlgSelGreyLevel::CDlgSelGreyLevel(CWnd* pParent) : CBDialog(IDD, pParent, 220)
{
    m_pView = pParent;
}

BOOL CDlgSelGreyLevel::Create()
{
    return CDialog::Create(IDD, nullptr);
}

BOOL CDlgSelGreyLevel::OnInitDialog()
{
    CBDialog::OnInitDialog();
    if (CWnd* frame = GetDlgItem(IDC_FRAME))
        frame->ShowWindow(SW_HIDE);
    Layout(28);
    return TRUE;
}

void CDlgSelGreyLevel::SetBackgroundColor(COLORREF colour)
{
    m_backgroundColour = colour;
    SetBackgroundColors(colour, colour, true);
    if (GetSafeHwnd())
        Invalidate();
}

void CDlgSelGreyLevel::SetPaletteState(int palette, bool saturation, bool inverse, bool clarity)
{
    m_palette = palette;
    m_saturation = saturation;
    m_inverse = inverse;
    m_clarity = clarity;
}

int CDlgSelGreyLevel::DepthOfFullScale(int fullScale)
{
    switch (fullScale) {
    case 255: return 8;
    case 1023:
    case 1024: return 10;
    case 4095: return 12;
    case 65535: return 16;
    default: return 14;
    }
}

void CDlgSelGreyLevel::SetFullScale(int fullScale)
{
    m_fullScale = fullScale;
    if (GetSafeHwnd())
        Invalidate();
}

void CDlgSelGreyLevel::SetDisplayRange(int minimum, int maximum, int imageMinimum, int imageMaximum, float gamma,
                                       bool saturation, bool inverse, bool clarity)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_imageMinimum = imageMinimum;
    m_imageMaximum = imageMaximum;
    m_gamma = gamma;
    m_saturation = saturation;
    m_inverse = inverse;
    m_clarity = clarity;
    if (GetSafeHwnd())
        Invalidate();
}

void CDlgSelGreyLevel::GetRange(int& minimum, int& maximum) const
{
    minimum = m_minimum;
    maximum = m_maximum;
}

// The tool bar (or, without one, the view's bottom edge) is the reference.
void CDlgSelGreyLevel::Layout(int extraPixels)
{
    if (!GetSafeHwnd())
        return;
    CRect reference;
    if (m_pToolbar && m_pToolbar->GetSafeHwnd())
        m_pToolbar->GetWindowRect(&reference);
    else if (m_pView && m_pView->GetSafeHwnd()) {
        m_pView->GetWindowRect(&reference);
        reference.top = reference.bottom;
    } else
        return;
    CRect me;
    GetWindowRect(&me);
    const int height = me.Height();
    SetWindowPos(nullptr, reference.right - kWidth, reference.top + extraPixels - height + 2, kWidth, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDlgSelGreyLevel::FadeForMouse(int alpha)
{
    FadeTo(alpha);
}

LRESULT CDlgSelGreyLevel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kDisplayRequest || message == kProcessRequest) {
        if (message == kDisplayRequest && wParam == kHover)
            FadeTo(int(lParam));
        return m_pView && m_pView->GetSafeHwnd() ? m_pView->SendMessage(message, wParam, lParam) : 0;
    }
    if (message == WM_MOUSEMOVE) {
        const LRESULT result = CBDialog::WindowProc(message, wParam, lParam);
        FadeTo(kRestingAlpha);
        return result;
    }
    return CBDialog::WindowProc(message, wParam, lParam);
}
