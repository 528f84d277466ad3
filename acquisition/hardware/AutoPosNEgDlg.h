#pragma once
// The modal "Kind of image definition" dialog: the polarity of the current
// image (0 automatic detection with a tolerance, 1 white bands on a dark
// background, 2 black bands on a light background). The image view sets the
// current kind and tolerance, runs it, and reads them back after OK.
#include "platform/ui/Dialog.h"

#include <cstdint>

class CAutoPosNEgDlg : public CDialog
{
    DECLARE_DYNAMIC(CAutoPosNEgDlg)

public:
    enum { IDD = 626 };
    enum : UINT {
        IDC_AUTOMATIC = 1078, IDC_WHITE_BANDS = 1079, IDC_BLACK_BANDS = 1080,
        IDC_AUTOMATIC_LABEL = 1081, IDC_WHITE_LABEL = 1082, IDC_BLACK_LABEL = 1083,
        IDC_TOLERANCE = 1084, IDC_TOLERANCE_SPIN = 1085
    };

    explicit CAutoPosNEgDlg(CWnd* pParent = nullptr);

    void SetResult(uint8_t kind, float tolerance);
    uint8_t GetKind() const { return m_nKind; }
    float GetValue() const { return m_fTolerance; }

    // Set by the caller before the run when the current image's kind code is
    // 6: the labels of kinds 1 and 2 change places (the kinds keep their meaning).
    bool m_bSwapLabels = false;

    // Runs the tolerance entry with a spin step (0 typing, +1 / -1 a spin click).
    void ApplyTolerance(int step);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void ShowKind();

    uint8_t m_nKind = 0;
    float m_fTolerance = 0.1f;
    bool m_bSpinInProgress = false;
};
