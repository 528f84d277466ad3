#pragma once
// CKDFontDialog: the font chooser of the text annotation bar, on the
// program's template 412 with a hook. Apply and "Default font" give the
// current text annotation the font while the dialog is open and tell the
// target window (WM_USER + 12); OK keeps the choice; the caller gives the
// annotation its saved font back when the dialog is cancelled.
#include "platform/ui/FontDialog.h"

#include <cstdint>

class CKDFontDialog : public CFontDialog
{
    DECLARE_DYNAMIC(CKDFontDialog)

public:
    static constexpr UINT IDD = 412;
    static constexpr UINT WM_FONT_APPLIED = WM_USER + 12;   // 1036
    static constexpr int IDC_APPLY = 1026, IDC_DEFAULT_FONT = 1027;

    explicit CKDFontDialog(const LOGFONT* lplfInitial = nullptr, DWORD dwFlags = CF_SCREENFONTS, CDC* pdcPrinter = nullptr,
                           CWnd* pParentWnd = nullptr);
    ~CKDFontDialog() override;
    INT_PTR DoModal() override;

    CWnd* m_pTarget = nullptr;
    uint8_t m_charSet = 0;
    uint8_t m_pitchAndFamily = 0;
    int m_height = 0;

    // The dialog the hook works on (the most recently constructed one).
    static CKDFontDialog* Current();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    UINT_PTR OnHook(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnApply();
    void GiveAnnotation(const LOGFONT& font);
};
