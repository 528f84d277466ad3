#pragma once
// The lane definition page of the optical-density panels with rectangle or free-form lanes: the list of lanes.
// So far the page carries the standard step-page controls (its action
// buttons, Back and Next); its other operations answer their defaults.
#include "analysis/workspace/FunctionDialog.h"

namespace lanix {

class CODLaneDefDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CODLaneDefDlg)

public:
    static constexpr UINT IDD = 388;

    CODLaneDefDlg(uint8_t page, bool freeForm, CWnd* pParent);

    void AddLaneEntry(const QString& text);
    int32_t GetSelectedEntries(int32_t capacity, int32_t* indexes) const;
    int32_t GetEntryCount() const;
    void SelectEntry(int32_t index, bool selected);
    void ClearEntries();
    void ShowTemplateButton(bool show);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    bool m_bFreeForm = false;
};

} // namespace lanix
