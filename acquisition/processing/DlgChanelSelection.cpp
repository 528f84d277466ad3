/*
 * Fills a combo box with the rows that belong to the mode and ends the dialog as soon as one is
 * picked. OnInitDialog chooses rows, caption and the state of the OK button; OnCommand stores the
 * picked row for GetChoice.
 */
#include "acquisition/processing/DlgChanelSelection.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogDefs.h"

#include <vector>

IMPLEMENT_DYNAMIC(CDlgChanelSelection, CDialog)

namespace {
QString Numbered(uint32_t text, int n)
{
    return QStringLiteral("%1 %2").arg(oz::toolkit::LoadText(text)).arg(n);
}
} // namespace

CDlgChanelSelection::CDlgChanelSelection(uint8_t mode, CWnd* pParent) : CDialog(IDD, pParent), m_mode(mode) {}

BOOL CDlgChanelSelection::OnInitDialog()
{
    CDialog::OnInitDialog();
    std::vector<QString> rows;
    uint32_t caption = 0;
    bool okDisabled = true;
    // The row order is the result the caller gets, so moving a text changes the meaning of a
    // choice. Caption 0 keeps the dialog's own title. An unlisted mode gives an empty list with OK
    // disabled.
    switch (m_mode) {
    case 0: rows = {oz::toolkit::LoadText(568), oz::toolkit::LoadText(569), oz::toolkit::LoadText(570)}; break;
    case 1:
        rows = {oz::toolkit::LoadText(511), oz::toolkit::LoadText(578)};
        caption = 579;
        okDisabled = false;
        break;
    case 2:
        rows = {Numbered(634, 1), Numbered(634, 2), oz::toolkit::LoadText(635)};
        caption = 636;
        break;
    case 3:
        rows = {oz::toolkit::LoadText(823), oz::toolkit::LoadText(653), oz::toolkit::LoadText(824)};
        caption = 652;
        break;
    case 4:
        // The texts count from 1 but the choice from 0: the row numbered 3 is returned as 2.
        for (int n = 1; n <= 4; ++n)
            rows.push_back(Numbered(228, n));
        caption = 772;
        okDisabled = false;
        break;
    default: break;
    }
    if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_CHANNELS))) {
        list->ResetContent();
        for (const QString& row : rows)
            list->AddString(row);
    }
    if (caption != 0)
        SetWindowText(oz::toolkit::LoadText(caption));
    if (okDisabled)
        if (CWnd* ok = GetDlgItem(IDOK))
            ok->EnableWindow(FALSE);
    return TRUE;
}

BOOL CDlgChanelSelection::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_CHANNELS && HIWORD(wParam) == CBN_SELCHANGE) {
        auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_CHANNELS));
        const int row = list ? list->GetCurSel() : -1;
        // Without a selection the index is negative; the dialog then stays open and the earlier
        // choice is kept.
        if (row >= 0) {
            m_nChoice = row;
            if (CWnd* ok = GetDlgItem(IDOK))
                ok->EnableWindow(TRUE);
            EndDialog(IDOK);
        }
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}
