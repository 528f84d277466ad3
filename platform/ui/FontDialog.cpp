/*
 * Runs a font chooser in one of two ways: through the common dialog service, or as a dialog on the
 * caller's template whose combo boxes are filled here from fixed lists. The font in m_lf seeds the
 * selections when CF_INITTOLOGFONTSTRUCT is set, and OnOK writes the chosen entries back to it.
 * Each list is looked up by control id and skipped when the template has no such combo box.
 */
#include "platform/ui/FontDialog.h"

#include "platform/services/CommonDialogs.h"

#include <cstdlib>

IMPLEMENT_DYNAMIC(CFontDialog, CDialog)

namespace {
const char* const kFaces[] = {"Arial", "Courier New", "MS Sans Serif", "Tahoma", "Times New Roman"};
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// The order is a bit code used by FillStyles and GetCurrentFont: bit 0 is italic, bit 1 is bold,
// so "Bold Italic" sits at 3.
const char* const kStyles[] = {"Regular", "Italic", "Bold", "Bold Italic"};
}

CFontDialog::CFontDialog(const LOGFONT* lplfInitial, DWORD dwFlags, CDC*, CWnd* pParentWnd) : CDialog(0, pParentWnd)
{
    m_cf.Flags = dwFlags;
    if (lplfInitial) {
        m_lf = *lplfInitial;
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    }
}

INT_PTR CFontDialog::DoModal()
{
    if (!(m_cf.Flags & CF_ENABLETEMPLATE)) {
        COLORREF colour = 0;
        return oz::ChooseFont(m_lf, colour, m_cf.Flags) ? IDOK : IDCANCEL;
    }
    m_nIDTemplate = m_cf.nTemplate;
    return CDialog::DoModal();
}

BOOL CFontDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    auto* faces = dynamic_cast<CComboBox*>(GetDlgItem(IDC_FACES));
    auto* sizes = dynamic_cast<CComboBox*>(GetDlgItem(IDC_SIZES));
    auto* scripts = dynamic_cast<CComboBox*>(GetDlgItem(IDC_SCRIPTS));
    if (faces) {
        for (const char* f : kFaces)
            faces->AddString(QString::fromLatin1(f));
        if (m_cf.Flags & CF_INITTOLOGFONTSTRUCT)
            faces->SetCurSel(faces->FindStringExact(-1, m_lf.FaceName()));
    }
    FillStyles();
    if (sizes) {
        for (int s : kSizes)
            sizes->AddString(QString::number(s));
        if (m_cf.Flags & CF_INITTOLOGFONTSTRUCT) {
            // Pixels to points at 96 dpi, rounded: a height of -13 gives (936 + 48) / 96 = 10.
            const int points = (std::abs(m_lf.lfHeight) * 72 + 48) / 96;
            sizes->SetCurSel(sizes->FindStringExact(-1, QString::number(points)));
        }
    }
    if (scripts) {
        scripts->AddString(QStringLiteral("Western"));
        scripts->SetCurSel(0);
    }
    // Comes last, so the hook finds the lists already filled and selected.
    if (m_cf.Flags & CF_ENABLEHOOK)
        OnHook(WM_INITDIALOG, 0, 0);
    return TRUE;
}

void CFontDialog::FillStyles()
{
    auto* styles = dynamic_cast<CComboBox*>(GetDlgItem(IDC_STYLES));
    if (!styles)
        return;
    styles->ResetContent();
    for (const char* s : kStyles)
        styles->AddString(QString::fromLatin1(s));
    if (m_cf.Flags & CF_INITTOLOGFONTSTRUCT)
        styles->SetCurSel((m_lf.lfItalic ? 1 : 0) + (m_lf.lfWeight >= FW_BOLD ? 2 : 0));
}

int CFontDialog::GetSize() const
{
    // Height -13 gives (9360 + 48) / 96 = 98, that is 9.8 points. It reads m_lf, so a new choice
    // in the lists counts only after OnOK.
    return (std::abs(m_lf.lfHeight) * 720 + 48) / 96;
}

void CFontDialog::GetCurrentFont(LOGFONT* lplf) const
{
    if (!lplf)
        return;
    // Starting from m_lf keeps the old value of each property whose list is absent or has no
    // selection.
    LOGFONT lf = m_lf;
    auto* faces = dynamic_cast<CComboBox*>(GetDlgItem(IDC_FACES));
    auto* styles = dynamic_cast<CComboBox*>(GetDlgItem(IDC_STYLES));
    auto* sizes = dynamic_cast<CComboBox*>(GetDlgItem(IDC_SIZES));
    if (faces && faces->GetCurSel() >= 0)
        lf.SetFaceName(faces->GetLBText(faces->GetCurSel()));
    if (styles && styles->GetCurSel() >= 0) {
        lf.lfItalic = (styles->GetCurSel() & 1) ? 1 : 0;
        lf.lfWeight = (styles->GetCurSel() & 2) ? FW_BOLD : FW_NORMAL;
    }
    // The minus sign asks for character height instead of cell height; 12 points become -16.
    if (sizes && sizes->GetCurSel() >= 0)
        lf.lfHeight = -MulDiv(sizes->GetLBText(sizes->GetCurSel()).toInt(), 96, 72);
    if (!lf.lfCharSet)
        lf.lfCharSet = DEFAULT_CHARSET;
    *lplf = lf;
}

BOOL CFontDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if ((m_cf.Flags & CF_ENABLEHOOK) && OnHook(WM_COMMAND, wParam, lParam))
        return TRUE;
    if (LOWORD(wParam) == IDC_FACES && HIWORD(wParam) == CBN_SELCHANGE) {
        FillStyles();   // styles and sizes follow the face
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CFontDialog::OnOK()
{
    // The lists are read before the base class closes the dialog.
    GetCurrentFont(&m_lf);
    CDialog::OnOK();
}

UINT_PTR CFontDialog::OnHook(UINT, WPARAM, LPARAM)
{
    return 0;
}
