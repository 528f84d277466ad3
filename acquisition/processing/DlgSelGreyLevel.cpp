/*
 * A pop-up window wraps the grey-level selector and stands between it and the image view. Settings
 * are stored in members first and passed on if the selector exists; OnInitDialog builds the
 * selector and gives it what was stored until then. Range and gamma are read from the selector
 * while it has a window, and from the stored members otherwise. In the other direction, the
 * selector's request messages arrive in WindowProc and are sent on to the view, whose answer is
 * returned.
 */
#include "acquisition/processing/DlgSelGreyLevel.h"

#include "acquisition/processing/SelectGreyLevelDlg.h"
#include "acquisition/ui/ToolkitEnv.h"

IMPLEMENT_DYNAMIC(CDlgSelGreyLevel, CBDialog)

namespace {
constexpr UINT kDisplayRequest = WM_USER + 4, kProcessRequest = WM_USER + 5;
constexpr WPARAM kHover = 4;
constexpr int kRestingAlpha = 220;
} // namespace

CDlgSelGreyLevel::CDlgSelGreyLevel(CWnd* pParent) : CBDialog(IDD, pParent, 220)
{
    // The parent serves only as the target of requests and as a fallback for placement; Create
    // gives the window itself no parent.
    m_pView = pParent;
}

CDlgSelGreyLevel::~CDlgSelGreyLevel()
{
    // Destroying the window here, while the object is still a CDlgSelGreyLevel, lets this class's
    // OnDestroy run. From the base destructor the virtual call would no longer reach it.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CDlgSelGreyLevel::Create()
{
    return CDialog::Create(IDD, nullptr);
}

BOOL CDlgSelGreyLevel::OnInitDialog()
{
    CBDialog::OnInitDialog();
    // The selector gets the full scale known at this moment; later changes reach it as a bit depth
    // through SetFullScale.
    m_pControl = std::make_unique<CSelectGreyLevelDlg>(m_fullScale);
    m_pControl->m_optionMode = m_optionMode;
    m_pControl->m_defaultPalette = uint8_t(m_defaultPalette);
    m_pControl->SetDisplayChangedQuery(m_displayChanged);
    m_pControl->SetDisplayOptions(m_palette, m_saturation, m_inverse, m_clarity);
    if (!m_pControl->Create(CSelectGreyLevelDlg::IDD, this)) {
        // Without a selector the pop-up still opens, and the null pointer makes the getters and
        // setters work on the stored values alone.
        m_pControl.reset();
        return TRUE;
    }
    m_backgroundColour = oz::toolkit::SkinColour(161);
    m_pControl->SetBackgroundColour(m_backgroundColour);
    SetBackgroundColors(m_backgroundColour, m_backgroundColour, false);
    m_textColour = oz::toolkit::SkinColour(153);
    Layout(28);
    m_pControl->SetValues(m_minimum, m_maximum, false, m_imageMinimum, m_imageMaximum, 1.0f);
    m_pControl->SetDisplayOptions(m_palette, m_saturation, m_inverse, m_clarity);
    m_pControl->ShowInverseButton(m_showInverse != 0);
    return TRUE;
}

void CDlgSelGreyLevel::OnDestroy()
{
    // The selector's window goes first, then the pop-up's own clean-up, and the object is freed
    // last, so that it outlives its window.
    if (m_pControl && m_pControl->GetSafeHwnd())
        m_pControl->DestroyWindow();
    CBDialog::OnDestroy();
    m_pControl.reset();
}

void CDlgSelGreyLevel::SetBackgroundColor(COLORREF colour)
{
    m_backgroundColour = colour;
    SetBackgroundColors(colour, colour, false);
    if (m_pControl)
        m_pControl->SetBackgroundColour(colour);
    if (GetSafeHwnd())
        Invalidate();
}

void CDlgSelGreyLevel::ShowInverseButton(bool show)
{
    m_showInverse = show ? 1 : 0;
    if (m_pControl)
        m_pControl->ShowInverseButton(show);
}

void CDlgSelGreyLevel::SetOptionMode(uint8_t mode)
{
    m_optionMode = mode;
    if (m_pControl)
        m_pControl->m_optionMode = mode;
}

void CDlgSelGreyLevel::SetDisplayChangedQuery(std::function<bool()> query)
{
    m_displayChanged = std::move(query);
    if (m_pControl)
        m_pControl->SetDisplayChangedQuery(m_displayChanged);
}

void CDlgSelGreyLevel::SetPaletteState(int palette, bool saturation, bool inverse, bool clarity)
{
    m_palette = palette;
    m_saturation = saturation;
    m_inverse = inverse;
    m_clarity = clarity;
    if (m_pControl)
        m_pControl->SetDisplayOptions(palette, saturation, inverse, clarity);
}

int CDlgSelGreyLevel::DepthOfFullScale(int fullScale)
{
    // The values must match exactly: 4095 gives 12, but 4096 and 16383 both fall through to 14.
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
    if (m_pControl && m_pControl->GetSafeHwnd()) {
        m_pControl->SetDepth(DepthOfFullScale(fullScale));
        m_pControl->Invalidate();
    }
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
    if (m_pControl && m_pControl->GetSafeHwnd()) {
        m_pControl->SetValues(minimum, maximum, false, imageMinimum, imageMaximum, gamma);
        // The palette number is not among the arguments, so the one last stored by SetPaletteState
        // is used.
        m_pControl->SetDisplayOptions(m_palette, saturation, inverse, clarity);
    }
}

void CDlgSelGreyLevel::GetRange(int& minimum, int& maximum) const
{
    if (m_pControl && m_pControl->GetSafeHwnd()) {
        m_pControl->GetRange(minimum, maximum);
        return;
    }
    // These hold what the view last gave, not what was changed in the selector, since nothing
    // copies the selector's range back.
    minimum = m_minimum;
    maximum = m_maximum;
}

float CDlgSelGreyLevel::GetGamma() const
{
    return m_pControl && m_pControl->GetSafeHwnd() ? m_pControl->m_gamma : m_gamma;
}

// Right-aligned on the view's image tool bar (or, without one, on the view's
// bottom edge), the pop-up's bottom on the bar's top edge.
void CDlgSelGreyLevel::Layout(int extraPixels)
{
    if (!GetSafeHwnd())
        return;
    CRect reference;
    if (m_pToolbar && m_pToolbar->GetSafeHwnd())
        m_pToolbar->GetWindowRect(&reference);
    else if (m_pView && m_pView->GetSafeHwnd()) {
        m_pView->GetWindowRect(&reference);
        // The rectangle shrinks to the view's bottom edge, so the same formula below serves both
        // cases.
        reference.top = reference.bottom;
    } else
        return;
    CRect me;
    GetWindowRect(&me);
    const int height = me.Height();
    // One more than the pop-up's height, so that without a selector the size set at the end equals
    // the present height.
    int controlHeight = height + 1;
    if (m_pControl && m_pControl->GetSafeHwnd()) {
        CRect control;
        m_pControl->GetWindowRect(&control);
        controlHeight = control.Height();
        // The selector fills the pop-up from its top left corner, and this call is also what makes
        // it visible.
        m_pControl->SetWindowPos(nullptr, 0, 0, kWidth, controlHeight, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    if (CWnd* frame = GetDlgItem(IDC_FRAME))
        frame->ShowWindow(SW_HIDE);
    // Take a tool bar with its top at 900 and its right edge at 1600, 28 extra pixels, a pop-up
    // 200 high and a selector 201 high. The left edge is 1600 - 640 = 960, the top 900 + 28 - 200
    // + 2 = 730, and the height 200.
    SetWindowPos(nullptr, reference.right - kWidth, reference.top + extraPixels - height + 2, kWidth,
                 controlHeight - 1, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDlgSelGreyLevel::FadeForMouse(int alpha)
{
    FadeTo(alpha);
}

void CDlgSelGreyLevel::OnLButtonDown(UINT nFlags, CPoint point)
{
    CBDialog::OnLButtonDown(nFlags, point);
    DragByCaption(*this, *this, point);
}

LRESULT CDlgSelGreyLevel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kDisplayRequest || message == kProcessRequest) {
        // A hover request carries the wanted alpha in lParam; it is acted on here and still goes
        // on to the view below.
        if (message == kDisplayRequest && wParam == kHover)
            FadeTo(int(lParam));
        return m_pView && m_pView->GetSafeHwnd() ? m_pView->SendMessage(message, wParam, lParam) : 0;
    }
    if (message == WM_MOUSEMOVE) {
        const LRESULT result = CBDialog::WindowProc(message, wParam, lParam);
        // The base handles the move first, then the pop-up returns to the same alpha the
        // constructor gave the base.
        FadeTo(kRestingAlpha);
        return result;
    }
    return CBDialog::WindowProc(message, wParam, lParam);
}
