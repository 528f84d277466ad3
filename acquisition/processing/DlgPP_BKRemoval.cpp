#include "acquisition/processing/DlgPP_BKRemoval.h"

#include "acquisition/image/BaseDib.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogDefs.h"
#include "platform/ui/WinMessages.h"

#include <algorithm>

namespace {
constexpr UINT kImageProcessCommand = WM_USER + 5;
}

IMPLEMENT_DYNAMIC(CDlgPP_BKRemoval, CBDialog)

CDlgPP_BKRemoval::CDlgPP_BKRemoval(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

void CDlgPP_BKRemoval::SetOpening(int imageNumber, const CBaseDib* image, bool polarityKnown, bool shownNegative,
                                  bool invertedPalette)
{
    m_imageNumber = imageNumber;
    m_pOpeningImage = image;
    m_polarityKnown = polarityKnown;
    m_shownNegative = shownNegative;
    m_swapOptionTexts = invertedPalette;
}

BOOL CDlgPP_BKRemoval::CreateBar(CWnd* pView)
{
    m_pParentWnd = pView;
    const BOOL made = CDialog::Create(IDD, pView);
    m_pOpeningImage = nullptr;
    return made;
}

BOOL CDlgPP_BKRemoval::OnInitDialog()
{
    CBDialog::OnInitDialog();
    SetBarBackground();
    // The title, the scale's two ends and the value in the bars' text look.
    m_titles.Clear();
    for (int id : {1270, 1435, 1436, IDC_VALUE})
        m_titles.Take(*this, id, 14);
    // The strength starts at 10 at every opening.
    m_strength = m_initialStrength;
    if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_SLIDER))) {
        slider->SetRange(0, 100);
        slider->SetPos(m_initialStrength);
    }
    ShowStrength(m_initialStrength);
    // An image of known polarity proposes its kind of spots (detected on a
    // copy: the detection marks the buffer it runs on); otherwise the last
    // choice stays. The background is read in the image's corners: the
    // halves of the occupied range take a noisy dark gel with thin bands
    // for a light background.
    if (m_polarityKnown && m_pOpeningImage && !m_pOpeningImage->IsEmpty()) {
        CBaseDib probe;
        probe.Copy(m_pOpeningImage);
        probe.SetPolarity(m_pOpeningImage->GetPolarityMode(), m_pOpeningImage->GetPolarityLevel());
        m_whiteSpots = probe.DetectPolarityFromCorners() == 0;
    }
    SetWhiteSpots(m_whiteSpots);
    // On the inverted grey palette the rows read the other way round; the
    // options keep their meaning.
    if (m_swapOptionTexts) {
        CWnd* first = GetDlgItem(1448);
        CWnd* second = GetDlgItem(1449);
        if (first && second) {
            const QString text = first->GetWindowText();
            first->SetWindowText(second->GetWindowText());
            second->SetWindowText(text);
        }
    }
    if (CWnd* progress = GetDlgItem(IDC_PROGRESS))
        progress->ShowWindow(SW_HIDE);
    return TRUE;
}

void CDlgPP_BKRemoval::PlaceInView(CWnd* pView, int bottom)
{
    DockToBottom(pView, bottom);
}

CWnd* CDlgPP_BKRemoval::GetProgressBar() const
{
    return GetSafeHwnd() ? GetDlgItem(IDC_PROGRESS) : nullptr;
}

void CDlgPP_BKRemoval::SetWhiteSpots(bool white)
{
    m_whiteSpots = white;
    if (!GetSafeHwnd())
        return;
    CheckDlgButton(IDC_WHITE_SPOTS, white ? 1 : 0);
    CheckDlgButton(IDC_BLACK_SPOTS, white ? 0 : 1);
}

// A negative display swaps the kind of spots the user sees, when the
// image's polarity is known.
void CDlgPP_BKRemoval::Apply()
{
    if (CWnd* progress = GetDlgItem(IDC_PROGRESS))
        progress->ShowWindow(SW_SHOW);
    if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_SLIDER)))
        m_strength = std::clamp(slider->GetPos(), 0, 100);
    else if (CWnd* value = GetDlgItem(IDC_VALUE))
        m_strength = std::clamp(value->GetWindowText().toInt(), 0, 100);
    m_appliedPolarity = m_whiteSpots;
    if (m_polarityKnown && m_shownNegative)
        m_appliedPolarity = !m_whiteSpots;
    m_applyParameter = ApplyParameter(m_strength, m_appliedPolarity, m_polarityKnown);
    if (GetParent())
        GetParent()->SendMessage(kImageProcessCommand, kOpRemove, m_applyParameter);
    m_applied = true;
}

void CDlgPP_BKRemoval::ShowStrength(int position)
{
    if (CWnd* value = GetDlgItem(IDC_VALUE)) {
        value->SetWindowText(QString::number(position));
        value->Invalidate();
    }
}

// The slider's moving and moved notices show its position.
LRESULT CDlgPP_BKRemoval::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if ((message == WM_USER + 9425 || message == WM_USER + 9426) && int(wParam) == IDC_SLIDER) {
        if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_SLIDER)))
            slider->SetPos(int(lParam));
        ShowStrength(int(lParam));
        return 0;
    }
    // The slider of the template moves by scroll notices.
    if (message == WM_HSCROLL && lParam) {
        auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_SLIDER));
        if (slider && slider->GetSafeHwnd() == reinterpret_cast<HWND>(lParam)) {
            ShowStrength(slider->GetPos());
            return 0;
        }
    }
    return CBDialog::WindowProc(message, wParam, lParam);
}

BOOL CDlgPP_BKRemoval::OnCommand(WPARAM wParam, LPARAM lParam)
{
    CWnd* view = GetParent();
    switch (int(LOWORD(wParam))) {
    case IDC_WHITE_SPOTS:
    case 1448: SetWhiteSpots(true); return TRUE;
    case IDC_BLACK_SPOTS:
    case 1449: SetWhiteSpots(false); return TRUE;
    case IDC_APPLY: Apply(); return TRUE;
    case IDC_UNDO:
        if (view)
            view->SendMessage(kImageProcessCommand, kOpRestore, 0);
        m_applied = false;
        return TRUE;
    case IDC_CANCEL_BUTTON:
        if (view)
            view->SendMessage(kImageProcessCommand, kOpRestore, 0);
        m_applied = false;
        RequestClose();
        return TRUE;
    case IDC_OK_BUTTON: RequestClose(); return TRUE;
    default: break;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
