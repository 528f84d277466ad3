#pragma once
// The modal "Aperture for vignetting correction" dialog: one of the first
// three apertures of the installed lens. After OK the caller reads the chosen
// item's index (0, 1 or 2).
#include "platform/ui/Dialog.h"

class CVideoSelFilter : public CDialog
{
    DECLARE_DYNAMIC(CVideoSelFilter)

public:
    enum { IDD = 243 };
    enum : UINT { IDC_APERTURES = 1222 };

    explicit CVideoSelFilter(CWnd* pParent = nullptr);

    // The chosen item (-1 before OK).
    int m_nSelection = -1;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

protected:
    void OnOK() override;
};
