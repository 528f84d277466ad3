/*
 * Edits an image kind and a tolerance that SetResult puts in before the run and the getters hand
 * out afterwards. A click on a kind goes through ShowKind, which brings the radio buttons, the
 * text and the enabled state in line. Typing and spin clicks both go through ApplyTolerance, which
 * reads the text, limits it and writes it back. Both writers raise m_bSpinInProgress around their
 * own write, because setting an edit's text sends EN_CHANGE, which would otherwise enter
 * ApplyTolerance again.
 */
#include "acquisition/hardware/AutoPosNEgDlg.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_DYNAMIC(CAutoPosNEgDlg, CDialog)

CAutoPosNEgDlg::CAutoPosNEgDlg(CWnd* pParent) : CDialog(IDD, pParent) {}

void CAutoPosNEgDlg::SetResult(uint8_t kind, float tolerance)
{
    m_nKind = kind;
    m_fTolerance = tolerance;
}

BOOL CAutoPosNEgDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_TOLERANCE_SPIN)))
        spin->SetRange32(0, 1000);
    // Only the captions trade places; OnCommand still maps each label's ID to the same kind.
    if (m_bSwapLabels) {
        const QString white = GetDlgItemText(IDC_WHITE_LABEL), black = GetDlgItemText(IDC_BLACK_LABEL);
        SetDlgItemText(IDC_WHITE_LABEL, black);
        SetDlgItemText(IDC_BLACK_LABEL, white);
    }
    ShowKind();
    return TRUE;
}

void CAutoPosNEgDlg::ShowKind()
{
    CheckRadioButton(IDC_AUTOMATIC, IDC_BLACK_BANDS,
                     m_nKind == 1 ? IDC_WHITE_BANDS : m_nKind == 2 ? IDC_BLACK_BANDS : IDC_AUTOMATIC);
    const QString text = QString::asprintf("%5.2f", double(m_fTolerance));
    if (GetDlgItemText(IDC_TOLERANCE) != text) {
        m_bSpinInProgress = true;   // our own write is no typing
        SetDlgItemText(IDC_TOLERANCE, text);
        m_bSpinInProgress = false;
    }
    for (UINT id : {UINT(IDC_TOLERANCE), UINT(IDC_TOLERANCE_SPIN)})
        if (CWnd* wnd = GetDlgItem(int(id)))
            wnd->EnableWindow(m_nKind == 0);
}

void CAutoPosNEgDlg::ApplyTolerance(int step)
{
    CWnd* edit = GetDlgItem(IDC_TOLERANCE);
    bool ok = false;
    // Empty or unreadable text and a missing edit leave ok false and count as 0.
    const double typed = edit ? edit->GetWindowText().trimmed().toDouble(&ok) : 0.0;
    // Hundredths, the fraction beyond them dropped; the small allowance keeps
    // a typed 0.29 (28.999... hundredths in binary) at 29.
    const double hundredths = ok && std::isfinite(typed) ? std::clamp(typed * 100.0 + 1e-6, -1e6, 1e6) : 0.0;
    // One spin step is 10 hundredths: 0.25 with step 1 gives 25 + 10 = 35, so 0.35. A typed 12.5
    // gives 1250 and is cut to 1000, which is 10.00. The earlier limit of a million keeps the cast
    // within the range of int.
    const int c = std::clamp(step * 10 + int(hundredths), 0, 1000);
    m_fTolerance = float(c * 0.01);
    // The width of 5 pads values below 10 with a blank, as in " 0.35"; this is why the text is
    // trimmed before it is read.
    const QString text = QString::asprintf("%5.2f", double(m_fTolerance));
    if (edit && edit->GetWindowText() != text) {
        m_bSpinInProgress = true;
        edit->SetWindowText(text);
        m_bSpinInProgress = false;
    }
    if (auto* e = dynamic_cast<CEdit*>(edit)) {
        // The caret goes just before the decimal point after every pass, at index 2 in " 0.35".
        const int point = int(text.indexOf(u'.'));
        e->SetSel(point, point);
    }
    // Also clears the flag that WindowProc raised for a spin click, even when the text needed no
    // write; left set, it would make OnCommand ignore typing.
    m_bSpinInProgress = false;
}

BOOL CAutoPosNEgDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED) {   // also a label's click (SS_NOTIFY)
        int kind = -1;
        if (id == IDC_AUTOMATIC || id == IDC_AUTOMATIC_LABEL)
            kind = 0;
        else if (id == IDC_WHITE_BANDS || id == IDC_WHITE_LABEL)
            kind = 1;
        else if (id == IDC_BLACK_BANDS || id == IDC_BLACK_LABEL)
            kind = 2;
        if (kind >= 0) {
            m_nKind = uint8_t(kind);
            ShowKind();
            return TRUE;
        }
    }
    if (id == IDC_TOLERANCE && code == EN_CHANGE) {
        if (!m_bSpinInProgress)
            ApplyTolerance(0);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CAutoPosNEgDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == IDC_TOLERANCE_SPIN && header->code == UDN_DELTAPOS) {
            const auto* delta = reinterpret_cast<const NMUPDOWN*>(lParam);
            m_bSpinInProgress = true;
            // Only the sign of the delta counts, so an accelerated spin of 5 still moves the
            // tolerance by a single step.
            ApplyTolerance(delta->iDelta > 0 ? 1 : delta->iDelta < 0 ? -1 : 0);
            return 0;
        }
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
