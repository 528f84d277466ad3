#pragma once
// The dendrogram page of the molecular-weight panel: clustering method, tolerance and coefficient.
// So far the page carries the standard step-page controls (its action
// buttons, Back and Next); its other operations answer their defaults.
#include "analysis/workspace/FunctionDialog.h"

namespace lanix {

class CMWDendroDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CMWDendroDlg)

public:
    static constexpr UINT IDD = 222;

    CMWDendroDlg(uint8_t page, CWnd* pParent);

    uint8_t GetMethod() const;
    void SetMethod(uint8_t value);
    void AddMethodName(const QString& name);
    double GetTolerance() const;
    void SetTolerance(double value);
    uint8_t GetToleranceTarget() const;
    void SetToleranceTarget(uint8_t value);
    uint8_t GetCoefficient() const;
    void SetCoefficient(uint8_t value);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

} // namespace lanix
