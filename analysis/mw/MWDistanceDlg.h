#pragma once
// The distance page of the molecular-weight panel (the distance variant of
// the marker page): the values of the origin and front lines of the Rf
// calibration, in hundredths from 0.00 to 100.00. Each change goes to the
// owner as WM_USER + 20.
#include "analysis/mw/MwPageControls.h"
#include "analysis/workspace/FunctionDialog.h"

#include <array>

namespace lanix {

class CMWDistanceDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CMWDistanceDlg)

public:
    static constexpr UINT IDD = 224;
    enum : UINT { IDC_ORIGIN = 1052, IDC_ORIGIN_SPIN = 1165, IDC_FRONT = 1159, IDC_FRONT_SPIN = 1166 };

    CMWDistanceDlg(uint8_t page, CWnd* pParent);

    float GetOriginValue() const;
    void SetOriginValue(float value);
    float GetFrontValue() const;
    void SetFrontValue(float value);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void Normalise(UINT edit, int step);

    std::array<CTransparentStatic, 2> m_labels;
    uint8_t m_bSpin = 0;
    int m_nLastStep = 0;
};

} // namespace lanix
