#include "acquisition/workflow/DlgTextEditor.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "platform/ui/DialogDefs.h"
#include "acquisition/workflow/Commentaire.h"

namespace {
constexpr UINT kImageProcessCommand = WM_USER + 5;
constexpr WPARAM kTextRequest = 18;
constexpr LPARAM kTextChanged = 27;
constexpr int kSelectObjects = 32791;
} // namespace

IMPLEMENT_DYNAMIC(CDlgTextEditor, CBDialog)

CDlgTextEditor::CDlgTextEditor(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

BOOL CDlgTextEditor::CreateBar(CWnd* pView)
{
    m_pParentWnd = pView;
    return CDialog::Create(IDD, pView);
}

BOOL CDlgTextEditor::OnInitDialog()
{
    CBDialog::OnInitDialog();
    // The text edit lives out of sight; the typing goes into it.
    if (CWnd* edit = GetDlgItem(IDC_TEXT)) {
        edit->MoveWindow(1280, 1000, 200, 10);
        m_settingText = true;
        edit->SetWindowText(m_text);
        m_settingText = false;
    }
    ShowFontDescription();
    return TRUE;
}

void CDlgTextEditor::PlaceInView(CWnd* pView)
{
    DockToBottom(pView);
}

QString CDlgTextEditor::GetText() const
{
    if (GetSafeHwnd())
        if (CWnd* edit = GetDlgItem(IDC_TEXT))
            return edit->GetWindowText();
    return m_text;
}

void CDlgTextEditor::SetText(const QString& text)
{
    m_text = text;
    if (GetSafeHwnd())
        if (CWnd* edit = GetDlgItem(IDC_TEXT)) {
            m_settingText = true;
            edit->SetWindowText(text);
            m_settingText = false;
        }
}

void CDlgTextEditor::FocusTextEnd()
{
    if (!GetSafeHwnd())
        return;
    if (CWnd* edit = GetDlgItem(IDC_TEXT)) {
        const int end = edit->GetWindowTextLength();
        edit->SendMessage(EM_SETSEL, WPARAM(end), LPARAM(end));
        edit->SetFocus();
    }
}

void CDlgTextEditor::ShowAnnotation(const CCommentaire* pAnnotation)
{
    if (!pAnnotation)
        return;
    SetText(pAnnotation->GetText());
    SetBarFont(&pAnnotation->GetLogFont());
    ShowFontDescription(&pAnnotation->GetLogFont());
    FocusTextEnd();
}

void CDlgTextEditor::ShowFontDescription(const LOGFONT* pFont)
{
    const LOGFONT& font = pFont ? *pFont : m_barFont;
    if (!GetSafeHwnd())
        return;
    if (CWnd* field = GetDlgItem(IDC_FONT_DESCRIPTION)) {
        const int points = font.lfHeight == 0 ? 0 : -MulDiv(72, font.lfHeight, 96);
        field->SetWindowText(QStringLiteral("%1 %2 %3")
                                 .arg(font.FaceName(), oz::toolkit::LoadText(369))
                                 .arg(points));
    }
}

void CDlgTextEditor::SetBarFont(const LOGFONT* pFont)
{
    if (pFont) {
        m_barFont = *pFont;
        m_fontFromDialog = 0;
    }
    if (GetSafeHwnd())
        Invalidate();
}

BOOL CDlgTextEditor::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = int(LOWORD(wParam));
    const int code = int(HIWORD(wParam));
    if (id == IDC_TEXT && code == EN_CHANGE) {
        if (!m_settingText && GetParent())
            GetParent()->SendMessage(kImageProcessCommand, kTextRequest, kTextChanged);
        return TRUE;
    }
    if (id == kSelectObjects) {
        m_selectMode = m_selectMode ? 0 : 1;
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
