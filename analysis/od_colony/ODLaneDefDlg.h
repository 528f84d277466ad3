#pragma once
// The first page of the optical-density panels with rectangle or free-form
// lanes: the lane commands (new lane or free form, delete, copy, reset, run
// template), the list of lanes with several selected at once, and the
// panel's step buttons. The page owns no analysis data: each command goes to
// the function panel (WM_USER + 20, wParam group << 16 | page), which carries
// it out and fills and reads the list through the accessors.
#include "acquisition/ui/ButtonST.h"
#include "analysis/app/PagePicture.h"
#include "analysis/workspace/FunctionDialog.h"
#include "platform/ui/Controls.h"

#include <cstdint>

namespace lanix {

class CODLaneDefDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CODLaneDefDlg)

public:
    static constexpr UINT IDD = 388;
    enum : UINT {
        IDC_NEW_LANE = 1328,
        IDC_DELETE = 1298,
        IDC_COPY = 1299,
        IDC_LANES = 1193,
        IDC_SELECT_ALL = 1100,
        IDC_PICTURE = 1429,
        IDC_RESET = 1097,
        IDC_RUN_TEMPLATE = 1099,
        IDC_NEXT = 1098,
        IDC_SAVE = 1113,
    };

    // freeForm: the kind of free-form lanes (else rectangles).
    CODLaneDefDlg(uint8_t page, bool freeForm, CWnd* pParent);

    uint8_t GetKind() const { return m_nKind; }
    void AddLaneEntry(const QString& text);
    // The indexes of the selected entries, at most capacity of them; their
    // number (0 without the list).
    int32_t GetSelectedEntries(int32_t capacity, int32_t* indexes) const;
    int32_t GetEntryCount() const;
    void SelectEntry(int32_t index, bool selected);
    void ClearEntries();
    void ShowRunTemplate(bool show);
    void ShowTemplateButton(bool show) { ShowRunTemplate(show); }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Send(uint32_t lParam);
    CListBox* Lanes() const;

    uint8_t m_nKind = 0;          // 0 rectangles, 1 free-form lanes
    uint8_t m_bSelectAll = 0;     // the "Select all /None" toggle
    CButtonST m_runTemplate, m_newLane, m_delete, m_copy, m_reset, m_selectAll;
    CPagePicture m_picture;
};

} // namespace lanix
