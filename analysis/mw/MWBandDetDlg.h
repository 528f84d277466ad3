#pragma once
// The band detection page of the molecular-weight panel: detect again,
// reset the detection, and the cursor (arrow or square, size 1 to 3) with
// which bands are added and removed in the lane profile pane. Each user
// action goes to the owner as WM_USER + 20.
#include "acquisition/ui/ButtonST.h"
#include "analysis/mw/MwPageControls.h"
#include "analysis/workspace/FunctionDialog.h"

#include <array>

namespace lanix {

class CMWBandDetDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CMWBandDetDlg)

public:
    static constexpr UINT IDD = 219;
    enum : UINT {
        IDC_ARROW = 1102,
        IDC_SQUARE = 1103,
        IDC_ARROW_LABEL = 1077,
        IDC_SQUARE_LABEL = 1083,
        IDC_SIZE1 = 1104,
        IDC_SIZE2 = 1105,
        IDC_SIZE3 = 1107,
        IDC_SIZE1_LABEL = 1124,
        IDC_SIZE2_LABEL = 1153,
        IDC_SIZE3_LABEL = 1080,
        IDC_CURSOR_LABEL = 1076,
        IDC_SIZE_LABEL = 1078,
        IDC_REDETECT = 1100,
        IDC_RESET = 1097,
    };
    enum : int { kCursorType = 6, kCursorSize = 7, kRedetect = 13, kReset = 32 };

    CMWBandDetDlg(uint8_t page, CWnd* pParent);

    // 0 arrow, 1 square cursor, 255 neither.
    uint8_t GetCursorType() const;
    void SetCursorType(uint8_t value);
    // 1, 2 or 3; 255 when no size is checked.
    uint8_t GetCursorSize() const;
    void SetCursorSize(uint8_t value);
    void SetLaneCount(int32_t count);
    void SetPanel(CWnd* panel) { m_pPanel = panel; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Notify(int action, int senderKind);

    CButtonST m_redetect;
    CButtonST m_reset;
    std::array<CClickLabel, 7> m_labels;
    CWnd* m_pPanel = nullptr;
};

} // namespace lanix
