#pragma once
// The plate grid page of the optical-density panel on a plate grid: grid kind, rows and columns, rotations, gaps and circles.
// So far the page carries the standard step-page controls (its action
// buttons, Back and Next); its other operations answer their defaults.
#include "analysis/workspace/FunctionDialog.h"

namespace lanix {

class CAutoODGridDefDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CAutoODGridDefDlg)

public:
    static constexpr UINT IDD = 391;

    CAutoODGridDefDlg(uint8_t page, CWnd* pParent);

    uint8_t GetGridKind() const;
    void SetGridKind(uint8_t kind);
    void ShowGridKindControls();
    void ShowTemplateButton(bool show);
    int32_t GetColumns() const;
    void SetColumns(int32_t value);
    int32_t GetRowRotation() const;
    void SetRowRotation(int32_t value);
    int32_t GetColumnRotation() const;
    void SetColumnRotation(int32_t value);
    int32_t GetRowGap() const;
    void SetRowGap(int32_t value);
    int32_t GetColumnGap() const;
    void SetColumnGap(int32_t value);
    int32_t GetInnerCircle() const;
    void SetInnerCircle(int32_t value);
    int32_t GetOuterCircle() const;
    void SetOuterCircle(int32_t value);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

} // namespace lanix
