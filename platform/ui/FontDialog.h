#pragma once
// CFontDialog: the font chooser. With CF_ENABLETEMPLATE it is a dialog on
// the program's own template (the face list 1136, style list 1137, size list
// 1138, script list 1140, sample 1092, Apply 1026) whose hook (OnHook) sees
// WM_INITDIALOG and WM_COMMAND before the standard handling; without a
// template it asks the common dialog service.
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Dialog.h"

class CDC;

constexpr uint32_t CF_SCREENFONTS = 0x1, CF_PRINTERFONTS = 0x2, CF_SHOWHELP = 0x4, CF_ENABLEHOOK = 0x8,
                   CF_ENABLETEMPLATE = 0x10, CF_INITTOLOGFONTSTRUCT = 0x40, CF_EFFECTS = 0x100, CF_APPLY = 0x200,
                   CF_NOVERTFONTS = 0x01000000;

class CFontDialog : public CDialog
{
    DECLARE_DYNAMIC(CFontDialog)

public:
    static constexpr int IDC_FACES = 1136, IDC_STYLES = 1137, IDC_SIZES = 1138, IDC_SCRIPTS = 1140, IDC_SAMPLE = 1092;

    explicit CFontDialog(const LOGFONT* lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
                         CDC* pdcPrinter = nullptr, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    // The font the lists show now.
    void GetCurrentFont(LOGFONT* lplf) const;
    QString GetFaceName() const { return m_lf.FaceName(); }
    int GetSize() const;   // tenths of a point

    struct { DWORD Flags = 0; UINT nTemplate = 0; } m_cf;
    LOGFONT m_lf;   // the result

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    // The hook: answers 0 to let the standard handling go on.
    virtual UINT_PTR OnHook(UINT message, WPARAM wParam, LPARAM lParam);
    void FillStyles();
};
