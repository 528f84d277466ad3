#pragma once
// The similarity matrix page of the molecular-weight panel: clustering method, tolerance, coefficient and the lane compared with the master.
// So far the page carries the standard step-page controls (its action
// buttons, Back and Next); its other operations answer their defaults.
#include "analysis/workspace/FunctionDialog.h"

namespace lanix {

class CMWMatrixDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CMWMatrixDlg)

public:
    static constexpr UINT IDD = 223;

    CMWMatrixDlg(uint8_t page, CWnd* pParent);

    uint8_t GetMethod() const;
    void SetMethod(uint8_t value);
    void AddMethodName(const QString& name);
    double GetTolerance() const;
    void SetTolerance(double value);
    uint8_t GetToleranceTarget() const;
    void SetToleranceTarget(uint8_t value);
    uint8_t GetCoefficient() const;
    void SetCoefficient(uint8_t value);
    void AddCompareLane(const QString& text);
    void ClearCompareLanes();
    void SetCompareLane(int32_t index);
    int32_t GetCompareLane() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

} // namespace lanix
