#pragma once
// CDialogFontScaler: makes a dialog's template font anew at a resolution
// factor (96: as at 96 dots an inch) and lays the dialog and its controls out
// again from their template positions, measured with that font. Restore
// gives the dialog and its controls their previous font back (positions stay).
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Wnd.h"

#include <memory>

class CDialogFontScaler
{
public:
    CDialogFontScaler() = default;
    ~CDialogFontScaler() { Release(); }
    CDialogFontScaler(const CDialogFontScaler&) = delete;
    CDialogFontScaler& operator=(const CDialogFontScaler&) = delete;

    // hModule null: the program's own templates. A template that cannot be
    // found leaves the dialog and its font unchanged.
    void Scale(void* hModule, CWnd* pDialog, UINT nTemplate, double factor);
    void Restore();
    void Release() { Restore(); }

    bool IsScaled() const { return m_pDialog != nullptr; }
    CFont* GetNewFont() const { return m_newFont.get(); }

private:
    UINT m_nTemplate = 0;
    void* m_hModule = nullptr;
    CWnd* m_pDialog = nullptr;
    HWND m_hDialog = nullptr;
    std::unique_ptr<CFont> m_newFont;
    CFont* m_pPreviousFont = nullptr;
};
