/*
 * Holds the settings of two image operations, artefact correction (mode 0) and flat field (mode
 * 1), and asks the parent view to run or undo them. OnInitDialog lays out one dialog template for
 * the mode, so the mode, the grey levels and the text swap have to be set before the window is
 * created. Threshold edits, slider notices and list choices update members that GetParameters and
 * GetParameters2 hand out. The message to the view carries only the operation code, not these
 * settings.
 */
#include "acquisition/processing/DlgPPArtifacts.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogDefs.h"

#include <algorithm>

namespace {
constexpr UINT kImageProcessCommand = WM_USER + 5;
// The operations of Apply: artefact correction and flat field.
constexpr WPARAM kOpArtifacts = 34, kOpFlatField = 36;
} // namespace

IMPLEMENT_DYNAMIC(CDlgPPArtifacts, CBDialog)

CDlgPPArtifacts::CDlgPPArtifacts(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

BOOL CDlgPPArtifacts::CreateBar(CWnd* pView)
{
    m_pParentWnd = pView;
    return CDialog::Create(IDD, pView);
}

int CDlgPPArtifacts::DefaultThreshold(int greyLevels)
{
    // The values are about 1.2 to 1.5 percent of the grey levels, such as 62 of 4096 or 250 of
    // 16384. Any other count, 65536 included, gets 1000.
    switch (greyLevels) {
    case 256: return 3;
    case 1024: return 15;
    case 4096: return 62;
    case 16384: return 250;
    default: return 1000;
    }
}

BOOL CDlgPPArtifacts::OnInitDialog()
{
    CBDialog::OnInitDialog();
    SetBarBackground();
    m_titles.Clear();
    m_titles.Take(*this, 1270, 14);
    m_threshold = DefaultThreshold(m_greyLevels);
    m_thresholdMin = 0;
    m_thresholdMax = m_greyLevels - 1;
    m_radius = m_mode == 1 ? 160 : 1;
    if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_SLIDER))) {
        slider->SetRange(0, m_mode == 1 ? 350 : 10);
        slider->SetPos(m_radius);
    }
    if (m_mode == 1)
        if (CWnd* end = GetDlgItem(1476))
            end->SetWindowText(QStringLiteral("350"));
    ShowRadius(m_radius);
    if (CWnd* progress = GetDlgItem(IDC_PROGRESS))
        progress->ShowWindow(SW_HIDE);
    if (m_mode == 1) {
        // The "Image" choice takes the threshold's row, its list 5 pixels
        // right of it and 20 wider, both moved left to where the scale began.
        CWnd* label = GetDlgItem(1479);
        CWnd* list = GetDlgItem(IDC_WHICH);
        CWnd* threshold = GetDlgItem(1477);
        CWnd* scaleStart = GetDlgItem(1435);
        if (label && list && threshold && scaleStart) {
            auto place = [this](CWnd* w) {
                CRect r;
                w->GetWindowRect(&r);
                ScreenToClient(&r);
                return r;
            };
            const CRect was = place(label), row = place(threshold), box = place(list), start = place(scaleStart);
            CRect now(row.left, row.top + 10, row.left + was.Width(),
                      row.top + 10 + std::max(was.Height(), row.Height()));
            // The list keeps its height and is centred on the label: beside a label 24 pixels
            // high, a list of 20 starts 2 pixels lower.
            const int top = now.top + (now.Height() - box.Height()) / 2;
            CRect wider(now.right + 5, top, now.right + 5 + box.Width() + 20, top + box.Height());
            const int dx = start.left - now.left;
            now.OffsetRect(dx, 0);
            wider.OffsetRect(dx, 0);
            label->SetWindowText(oz::toolkit::LoadText(228));
            label->MoveWindow(&now);
            list->MoveWindow(&wider);
        }
        // The flat field always works with 160: no slider, no threshold.
        for (int id : {1477, IDC_THRESHOLD, IDC_SLIDER, IDC_VALUE, 1435, 1476})
            if (CWnd* w = GetDlgItem(id))
                w->ShowWindow(SW_HIDE);
    } else {
        WriteThreshold();
    }
    // Row 0 always means bright specks (white spots); the swap only changes its text.
    const uint32_t bright = m_mode == 0 ? 639 : 356, dark = m_mode == 0 ? 640 : 357;
    if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_WHICH))) {
        list->ResetContent();
        list->AddString(oz::toolkit::LoadText(m_swapTexts ? dark : bright));
        list->AddString(oz::toolkit::LoadText(m_swapTexts ? bright : dark));
        // SetCurSel sends no CBN_SELCHANGE, so m_choice is set by hand. Artefact correction starts
        // with bright specks, flat field with the other row.
        m_choice = m_mode == 0 ? 0 : 1;
        list->SetCurSel(m_choice);
    }
    if (m_mode == 1)
        if (CWnd* title = GetDlgItem(1270))
            title->SetWindowText(oz::toolkit::LoadText(644));
    return TRUE;
}

int CDlgPPArtifacts::StrengthPercent(int radius)
{
    static constexpr int kPercent[11] = {20, 30, 50, 70, 80, 85, 85, 90, 95, 95, 100};
    // The clamp keeps the index inside the table: a radius of 12 reads the last entry, 100.
    return kPercent[std::clamp(radius, 0, 10)];
}

void CDlgPPArtifacts::ShowRadius(int radius)
{
    if (CWnd* value = GetDlgItem(IDC_VALUE)) {
        value->SetWindowText(QString::number(radius));
        value->UpdateWindow();
    }
}

LRESULT CDlgPPArtifacts::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The slider's moving and moved notices, and the scroll notices of the
    // template's slider: the radius follows at once.
    if ((message == WM_USER + 9425 || message == WM_USER + 9426) && int(wParam) == IDC_SLIDER) {
        m_radius = int(lParam);
        if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_SLIDER)))
            slider->SetPos(m_radius);
        ShowRadius(m_radius);
        return 0;
    }
    // lParam is the handle of the scrolling control, and 0 for the window's own scroll bar.
    // Notices from other controls go on to the base class.
    if (message == WM_HSCROLL && lParam) {
        auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_SLIDER));
        if (slider && slider->GetSafeHwnd() == reinterpret_cast<HWND>(lParam)) {
            m_radius = slider->GetPos();
            ShowRadius(m_radius);
            return 0;
        }
    }
    return CBDialog::WindowProc(message, wParam, lParam);
}

void CDlgPPArtifacts::WriteThreshold()
{
    if (CWnd* box = GetDlgItem(IDC_THRESHOLD)) {
        // SetWindowText makes the edit box send EN_CHANGE before it returns, and OnCommand passes
        // that to OnThresholdEdited. The flag makes that method return at once, so the program's
        // own text is not taken for typing.
        m_programmaticChange = true;
        box->SetWindowText(QString::number(m_threshold));
        m_programmaticChange = false;
    }
}

// Digits within the limits are taken; anything else gives the box back
// the threshold in force.
void CDlgPPArtifacts::OnThresholdEdited()
{
    CWnd* box = GetDlgItem(IDC_THRESHOLD);
    if (m_programmaticChange || !box)
        return;
    const QString text = box->GetWindowText();
    if (text == QString::number(m_threshold))
        return;
    // Example with 62 in force and limits 0 to 4095: deleting the 2 leaves 6, which is taken at
    // once; deleting the 6 too leaves an empty text, and the box gets 6 back. Typing 5000 is
    // refused in the same way.
    bool digits = !text.isEmpty();
    for (QChar c : text)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (digits) {
        bool ok = false;
        const long long value = text.toLongLong(&ok);
        if (ok && value >= m_thresholdMin && value <= m_thresholdMax) {
            m_threshold = int(value);
            return;
        }
    }
    // Replacing the text loses the caret's place, so the selection is read first, its start in the
    // low word and its end in the high word. It is put back only after a refused number, not after
    // other characters.
    const LRESULT selection = box->SendMessage(EM_GETSEL);
    WriteThreshold();
    if (digits)
        box->SendMessage(EM_SETSEL, WPARAM(LOWORD(selection)), LPARAM(HIWORD(selection)));
}

void CDlgPPArtifacts::PlaceInView(CWnd* pView, int bottom)
{
    DockToBottom(pView, bottom);
}

void CDlgPPArtifacts::GetParameters(int& radius, int& threshold, bool& polarity) const
{
    radius = m_radius;
    threshold = m_threshold;
    // Row 0 is bright specks whatever text it shows, so true stands for bright.
    polarity = m_choice == 0;
}

void CDlgPPArtifacts::GetParameters2(int& value, bool& polarity) const
{
    value = m_radius;
    polarity = m_choice == 0;
}

BOOL CDlgPPArtifacts::OnCommand(WPARAM wParam, LPARAM lParam)
{
    CWnd* view = GetParent();
    const WPARAM undo = m_mode == 0 ? kOpUndoArtifacts : kOpUndoFlatField;
    if (int(LOWORD(wParam)) == IDC_THRESHOLD && HIWORD(wParam) == EN_CHANGE) {
        OnThresholdEdited();
        return TRUE;
    }
    if (int(LOWORD(wParam)) == IDC_WHICH && HIWORD(wParam) == CBN_SELCHANGE) {
        if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_WHICH)))
            m_choice = std::max(0, list->GetCurSel());
        return TRUE;
    }
    switch (int(LOWORD(wParam))) {
    case IDC_APPLY:
        m_applied = true;
        if (auto* progress = dynamic_cast<CProgressCtrl*>(GetDlgItem(IDC_PROGRESS))) {
            // The range ends at the strength for the radius, for example 70 at radius 3, and at
            // 100 for the flat field.
            progress->SetRange32(0, m_mode == 0 ? StrengthPercent(m_radius) : 100);
            progress->SetPos(0);
        }
        if (CWnd* progress = GetDlgItem(IDC_PROGRESS))
            progress->ShowWindow(SW_SHOW);
        // SendMessage returns only after the view has handled the operation, so m_applied and the
        // progress bar have to be set before it.
        if (view)
            view->SendMessage(kImageProcessCommand, m_mode == 0 ? kOpArtifacts : kOpFlatField, 0);
        return TRUE;
    case IDC_UNDO:
        if (view)
            view->SendMessage(kImageProcessCommand, undo, 0);
        m_applied = false;
        return TRUE;
    case IDC_CANCEL_BUTTON:
        // Undo is sent whether or not Apply was pressed, so the view has to accept it with nothing
        // applied. The OK button sends no operation and leaves m_applied as it is.
        if (view)
            view->SendMessage(kImageProcessCommand, undo, 0);
        m_applied = false;
        RequestClose();
        return TRUE;
    case IDC_OK_BUTTON: RequestClose(); return TRUE;
    default: break;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
