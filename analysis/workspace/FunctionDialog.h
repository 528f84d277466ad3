#pragma once
// The base of every step page of the function panel and of the result pane's
// dialogs: the column of five action buttons, the Back and Next buttons, the
// page and group numbers of the page's notifications and its help base.
// A page reports a user action to its owner with WM_USER + 20: wParam =
// group << 16 | page, lParam = action << 16 | sender kind.
#include "acquisition/ui/BaseDialog.h"

#include <array>
#include <cstdint>
#include <memory>

class CButtonST;

namespace lanix {

class CFunctionDialog : public CBDialog
{
    DECLARE_DYNAMIC(CFunctionDialog)

public:
    static constexpr UINT kNotify = WM_USER + 20;
    static constexpr UINT kNavigate = WM_USER + 10;

    CFunctionDialog(UINT nIDTemplate, uint8_t page, CWnd* pParent);
    CFunctionDialog(UINT nIDTemplate, CWnd* pParent);
    ~CFunctionDialog() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

    void SetNotifyGroup(int32_t group) { m_nGroup = group; }
    void SetHelpId(int32_t helpBase) { m_nHelpBase = helpBase; }
    int32_t GetNotifyGroup() const { return m_nGroup; }
    int32_t GetHelpId() const { return m_nHelpBase; }
    uint8_t GetPageNumber() const { return m_nPage; }
    // The page's help topic: its help base plus its template number; its
    // " Help" action opens it through the application's help.
    int32_t GetHelpTopic() const { return m_nHelpBase + int32_t(GetTemplateId()); }
    bool OpenHelpTopic() const;

    void InitActionButtons(UINT anchor, UINT id1, UINT id2, UINT id3, UINT id4, const uint8_t available[5]);
    void SetActionActive(int n, bool open);
    bool IsActionActive(int n) const;
    bool IsAnyActionActive() const;
    // Marks step button n done when it is not, else clears it; true when it
    // was marked (a page then tells its panel).
    bool ToggleStepDone(int n);
    CRect GetActionButtonRect(int n) const;
    void StyleNavigationButtons(int mask);
    // The look of "<<  Back" and "Next  >>" given to another button of the page.
    void StyleNavigationLook(CButtonST& button);
    void StyleExtraButton(CButtonST& button);
    void ApplyDialogFont();
    void SetPlainBackground(COLORREF colour);
    bool GetSpinRange(UINT nID, int& lower, int& upper) const;

    CButtonST& ActionButton(int n) { return *m_action[size_t(n)]; }
    CButtonST& NavigationButton(int n) { return *m_navigation[size_t(n)]; }

protected:
    uint8_t m_nPage = 0;
    std::array<std::unique_ptr<CButtonST>, 5> m_action;
    std::array<uint8_t, 5> m_actionOpen{};
    std::array<std::unique_ptr<CButtonST>, 2> m_navigation;
    int32_t m_nGroup = 0;
    int32_t m_nHelpBase = 0;
};

} // namespace lanix
