#include "acquisition/processing/DlgImageDisplay.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowDC.h"

IMPLEMENT_DYNAMIC(CDlgImageDisplay, CBDialog)

namespace {
// The histogram's place on the bar.
constexpr CRect kHistogram(66, 14, 578, 40);
// The controls of the lower row, which "More >" folds in and out.
constexpr UINT kLowerRow[] = {CDlgImageDisplay::IDC_MIN_LABEL, CDlgImageDisplay::IDC_MIN, CDlgImageDisplay::IDC_MIN_SPIN,
                              CDlgImageDisplay::IDC_MAX_LABEL, CDlgImageDisplay::IDC_MAX, CDlgImageDisplay::IDC_MAX_SPIN,
                              CDlgImageDisplay::IDC_GAMMA_LABEL, CDlgImageDisplay::IDC_GAMMA,
                              CDlgImageDisplay::IDC_GAMMA_SPIN, CDlgImageDisplay::IDC_COOMASSIE, CDlgImageDisplay::IDC_GFP,
                              CDlgImageDisplay::IDC_MULTICOLOR, CDlgImageDisplay::IDC_RED, CDlgImageDisplay::IDC_CLARITY};
} // namespace

CDlgImageDisplay::CDlgImageDisplay(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CDlgImageDisplay::~CDlgImageDisplay()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CDlgImageDisplay::CreateBar(CWnd* pForm)
{
    m_pParentWnd = pForm;
    return CDialog::Create(IDD, pForm);
}

BOOL CDlgImageDisplay::OnInitDialog()
{
    CBDialog::OnInitDialog();
    SetBackgroundColors(RGB(36, 50, 70), RGB(16, 24, 36), false);
    for (auto [spin, edit] : {std::pair{IDC_MIN_SPIN, IDC_MIN}, {IDC_MAX_SPIN, IDC_MAX}, {IDC_GAMMA_SPIN, IDC_GAMMA}})
        if (auto* s = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(spin)))) {
            s->SetBuddy(GetDlgItem(int(edit)));
            if (spin != IDC_GAMMA_SPIN)
                s->SetRange32(0, m_fullScale);
        }
    ApplyMore(false);
    return TRUE;
}

void CDlgImageDisplay::SetImage(CImagesDoc* pDoc, bool rebuildHistogram, bool redraw, bool placeMarkers)
{
    (void)rebuildHistogram;
    (void)placeMarkers;
    m_pDoc = pDoc;
    if (GetSafeHwnd()) {
        if (auto* more = dynamic_cast<CButton*>(GetDlgItem(int(IDC_MORE))))
            more->SetCheck(BST_UNCHECKED);
        ApplyMore(false);
    }
    const SDisplayBarImage image = m_reader && pDoc ? m_reader(pDoc) : SDisplayBarImage{};
    m_adjustable = image.valid && image.adjustable;
    if (image.valid) {
        m_fullScale = image.fullScale;
        m_minimum = image.low;
        m_maximum = image.high;
        m_gamma = image.gamma;
        m_inverse = image.inverse;
        m_saturation = image.saturation;
        m_palette = uint8_t(image.palette == 6 ? 1 : image.palette);
    }
    if (!GetSafeHwnd())
        return;
    for (UINT id : {IDC_DEFAULT, IDC_MORE, IDC_SATURATION, IDC_INVERSE})
        if (CWnd* w = GetDlgItem(int(id)))
            w->ShowWindow(m_adjustable ? SW_SHOW : SW_HIDE);
    for (UINT spin : {IDC_MIN_SPIN, IDC_MAX_SPIN})
        if (auto* s = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(spin))))
            s->SetRange32(0, m_fullScale);
    WriteValues();
    if (redraw)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CDlgImageDisplay::WriteValues()
{
    SetDlgItemText(IDC_MIN, QString::number(m_minimum));
    SetDlgItemText(IDC_MAX, QString::number(m_maximum));
    SetDlgItemText(IDC_GAMMA, QString::asprintf("%3.2f", double(m_gamma)));
}

void CDlgImageDisplay::SetDisplayMode(int palette, bool clarity, bool saturation, bool inverse)
{
    m_palette = uint8_t(palette == 6 ? 1 : palette);
    m_clarity = clarity;
    m_saturation = saturation;
    m_inverse = inverse;
    if (GetSafeHwnd())
        Invalidate();
}

void CDlgImageDisplay::ResetFromImage()
{
    m_clarity = m_saturation = m_inverse = false;
    const SDisplayBarImage image = m_reader && m_pDoc ? m_reader(m_pDoc) : SDisplayBarImage{};
    m_palette = uint8_t(image.palette == 6 || image.palette == 255 ? 1 : image.palette);
    if (GetSafeHwnd())
        Invalidate();
}

void CDlgImageDisplay::GetRange(int& minimum, int& maximum, float& gamma) const
{
    minimum = m_minimum;
    maximum = m_maximum;
    gamma = m_gamma;
}

void CDlgImageDisplay::Close()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

void CDlgImageDisplay::ApplyMore(bool expanded)
{
    if (!GetSafeHwnd())
        return;
    CRect rc;
    GetWindowRect(&rc);
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&rc);
    SetWindowPos(&CWnd::wndTop, rc.left, rc.top, rc.Width(), expanded ? kExpandedHeight : kFoldedHeight,
                 SWP_NOACTIVATE);
    for (UINT id : kLowerRow)
        if (CWnd* w = GetDlgItem(int(id)))
            w->ShowWindow(expanded ? SW_SHOW : SW_HIDE);
}

BOOL CDlgImageDisplay::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_MORE && HIWORD(wParam) == BN_CLICKED) {
        auto* more = dynamic_cast<CButton*>(GetDlgItem(int(IDC_MORE)));
        const bool expanded = more && more->GetCheck() == BST_CHECKED;
        ApplyMore(expanded);
        if (m_rowHeight)
            m_rowHeight(expanded);
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}

void CDlgImageDisplay::OnPaint()
{
    CPaintDC dc(this);
    // The histogram's place: the profile background until the histogram is drawn there.
    if (m_pDoc)
        dc.FillSolidRect(&kHistogram, oz::toolkit::SkinColour(137));
}
