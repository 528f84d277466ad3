#include "analysis/workspace/FunctionDialog.h"

#include "acquisition/ui/ButtonST.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CFunctionDialog, CBDialog)

namespace {

constexpr UINT kPageBitmap = 360;

} // namespace

CFunctionDialog::CFunctionDialog(UINT nIDTemplate, uint8_t page, CWnd* pParent)
    : CBDialog(nIDTemplate, pParent), m_nPage(page)
{
    for (auto& b : m_action)
        b = std::make_unique<CButtonST>();
    for (auto& b : m_navigation)
        b = std::make_unique<CButtonST>();
    SetBackgroundMode(3);
    SetBackgroundBitmap(kPageBitmap);
}

CFunctionDialog::CFunctionDialog(UINT nIDTemplate, CWnd* pParent) : CFunctionDialog(nIDTemplate, 0, pParent) {}

CFunctionDialog::~CFunctionDialog() = default;

BOOL CFunctionDialog::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE))
        return TRUE;
    return CBDialog::PreTranslateMessage(pMsg);
}

void CFunctionDialog::InitActionButtons(UINT, UINT, UINT, UINT, UINT, const uint8_t*) { m_actionOpen = {}; }

void CFunctionDialog::SetActionActive(int n, bool open)
{
    if (n >= 0 && n < 5)
        m_actionOpen[size_t(n)] = open ? 1 : 0;
}

bool CFunctionDialog::IsActionActive(int n) const { return n >= 0 && n < 5 && m_actionOpen[size_t(n)] != 0; }

bool CFunctionDialog::IsAnyActionActive() const
{
    for (uint8_t f : m_actionOpen)
        if (f)
            return true;
    return false;
}

CRect CFunctionDialog::GetActionButtonRect(int) const { return CRect(); }
void CFunctionDialog::StyleNavigationButtons(int) {}
void CFunctionDialog::StyleExtraButton(CButtonST&) {}
void CFunctionDialog::ApplyDialogFont() {}
void CFunctionDialog::SetPlainBackground(COLORREF colour) { SetBackgroundColors(colour, colour, true); }

bool CFunctionDialog::GetSpinRange(UINT, int& lower, int& upper) const
{
    lower = 100;
    upper = 0;
    return false;
}

} // namespace lanix
