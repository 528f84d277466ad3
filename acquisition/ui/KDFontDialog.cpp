#include "acquisition/ui/KDFontDialog.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "platform/gdi/Fonts.h"

IMPLEMENT_DYNAMIC(CKDFontDialog, CFontDialog)

namespace {
CKDFontDialog* g_current = nullptr;
}

CKDFontDialog::CKDFontDialog(const LOGFONT* lplfInitial, DWORD dwFlags, CDC* pdcPrinter, CWnd* pParentWnd)
    : CFontDialog(lplfInitial, dwFlags, pdcPrinter, pParentWnd)
{
    if (lplfInitial) {
        m_charSet = lplfInitial->lfCharSet;
        m_pitchAndFamily = lplfInitial->lfPitchAndFamily;
        m_height = lplfInitial->lfHeight;
    }
    g_current = this;
}

CKDFontDialog::~CKDFontDialog()
{
    if (g_current == this)
        g_current = nullptr;
}

CKDFontDialog* CKDFontDialog::Current()
{
    return g_current;
}

INT_PTR CKDFontDialog::DoModal()
{
    m_cf.Flags |= CF_SCREENFONTS | CF_ENABLEHOOK | CF_ENABLETEMPLATE | CF_APPLY | CF_NOVERTFONTS;
    m_cf.nTemplate = IDD;
    return CFontDialog::DoModal();
}

void CKDFontDialog::GiveAnnotation(const LOGFONT& font)
{
    if (oz::toolkit::Env().setAnnotationFont)
        oz::toolkit::Env().setAnnotationFont(font);
}

void CKDFontDialog::OnApply()
{
    LOGFONT lf;
    GetCurrentFont(&lf);
    GiveAnnotation(lf);
    if (m_pTarget)
        m_pTarget->SendMessage(WM_FONT_APPLIED, 0, 0);
}

BOOL CKDFontDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CFontDialog::OnCommand(wParam, lParam))
        return TRUE;
    if (LOWORD(wParam) == IDC_APPLY && HIWORD(wParam) == BN_CLICKED) {
        OnApply();
        return TRUE;
    }
    if (LOWORD(wParam) == IDC_SCRIPTS && HIWORD(wParam) == CBN_SELCHANGE)
        return TRUE;   // handled: nothing to do
    return FALSE;
}

UINT_PTR CKDFontDialog::OnHook(UINT message, WPARAM wParam, LPARAM)
{
    CKDFontDialog* dlg = g_current ? g_current : this;
    if (message == WM_INITDIALOG) {
        auto* faces = dynamic_cast<CComboBox*>(dlg->GetDlgItem(IDC_FACES));
        if (faces && faces->GetCurSel() < 0 && faces->GetCount() > 0) {
            faces->SetCurSel(0);
            dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FACES, CBN_SELCHANGE), LPARAM(faces->GetSafeHwnd()));
        }
        return 0;
    }
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return 0;
    switch (LOWORD(wParam)) {
    case IDOK: {
        dlg->m_charSet = 0;
        dlg->m_pitchAndFamily = 0;
        dlg->m_height = 0;
        auto* faces = dynamic_cast<CComboBox*>(dlg->GetDlgItem(IDC_FACES));
        if (faces && faces->GetCurSel() >= 0) {
            LOGFONT lf;
            lf.lfWeight = FW_NORMAL;
            lf.lfCharSet = DEFAULT_CHARSET;
            lf.SetFaceName(faces->GetLBText(faces->GetCurSel()));
            const TEXTMETRIC tm = oz::gdi::MetricsOf(lf);
            dlg->m_charSet = tm.tmCharSet;
            dlg->m_pitchAndFamily = tm.tmPitchAndFamily;
            dlg->m_height = tm.tmHeight;
        }
        if (dlg->m_pTarget) {
            LOGFONT current;
            dlg->GetCurrentFont(&current);
            dlg->GiveAnnotation(current);
        }
        return 0;
    }
    case IDCANCEL:
        dlg->m_charSet = 0;
        dlg->m_pitchAndFamily = 0;
        dlg->m_height = 0;
        return 0;
    case IDC_DEFAULT_FONT: {
        if (CFont* font = dlg->GetFont()) {
            dlg->m_lf = font->GetLogFont();   // the dialog now stands on the template font
            dlg->GiveAnnotation(font->GetLogFont());
        }
        if (dlg->m_pTarget)
            dlg->m_pTarget->SendMessage(WM_FONT_APPLIED, 0, 0);
        for (int id : {IDC_FACES, IDC_SIZES, IDC_STYLES})
            if (auto* list = dynamic_cast<CComboBox*>(dlg->GetDlgItem(id)))
                list->SetCurSel(-1);
        return 0;
    }
    default: return 0;
    }
}
