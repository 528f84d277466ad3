#pragma once
// The panel from which the user chooses what to do with the image: image
// enhancement, molecular weight, the three optical-density kinds, colony
// counting, loading an analysis template or resetting the templates. It does
// no analysis itself: each choice asks the main frame for the mode (posted
// WM_ANALYSIS_MODE), after the main frame's rights test.
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"

#include <array>
#include <cstdint>

namespace lanix {

class CSelectFunction : public CBDialog
{
    DECLARE_DYNAMIC(CSelectFunction)

public:
    enum { IDD = 103 };
    enum : UINT {
        IDC_ENHANCEMENT = 1039,
        IDC_MOLECULAR_WEIGHT = 1040,
        IDC_OD_LANES = 1041,
        IDC_COLONIES = 1042,
        IDC_OD_FREE_FORM = 1043,
        IDC_OD_GRID = 1044,
        IDC_HELP_BUTTON = 1277,
        IDC_LOAD_TEMPLATE = 1325,
        IDC_RESET_TEMPLATES = 1326,
        ID_REFRESH_FONT = 1035,
    };
    // The current function, set by the owner: 0 none, 1 molecular weight,
    // 2 optical density on lanes, 3 image enhancement, 4 optical density free
    // form, 5 optical density grid, 6 colony counting.
    enum Function : uint8_t { None = 0, MolecularWeight, OdLanes, Enhancement, OdFreeForm, OdGrid, Colonies };

    explicit CSelectFunction(CWnd* pParent = nullptr);
    ~CSelectFunction() override;

    BOOL Create(CWnd* pParent);
    void ShowDialog(int nCmdShow);
    void SetCurrentFunction(uint8_t code) { m_nCurrent = code; }
    uint8_t GetCurrentFunction() const { return m_nCurrent; }
    bool IsHovered() const { return m_bHover; }
    // The owner's window is the active one (the small buttons then show).
    void SetOwnerActive(bool active);

    // What a button asks of the main frame: the mode and its lParam, the
    // right it needs; false for a button that posts nothing (help, reset).
    struct SAction
    {
        WPARAM mode = 0;
        LPARAM lParam = 0;
        int right = 0;
    };
    bool ActionOf(UINT id, SAction& action) const;
    // The message that closes the panel (0 and lParam 0, 1 or 2).
    SAction CloseAction() const;

    // Places the buttons: the two rows of functions under the top band, the
    // small buttons in the bottom band; those are shown only while the
    // panel's window is active or the mouse has been over it.
    void LayoutButtons();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;

private:
    void Close();
    void StyleButtons();

    std::array<CButtonST, 6> m_functions;
    CButtonST m_close, m_help, m_loadTemplate, m_resetTemplates;
    bool m_bHover = false;
    bool m_bOwnerActive = false;
    uint8_t m_nCurrent = None;
};

} // namespace lanix
