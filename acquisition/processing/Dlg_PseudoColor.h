#pragma once
// CDlg_PseudoColor: the modal "Color palette selection" dialog in which the
// user edits a pseudo-colour design. This version keeps the caller's state
// (range, working copy, notify window, view name, preset index, swap ends,
// peg level, default shown, load default) and builds the default design; the
// peg editing, presets and design files are not here yet.
#include "acquisition/ui/BaseDialog.h"

#include <array>
#include <cstdint>

class CDlg_PseudoColor : public CBDialog
{
    DECLARE_DYNAMIC(CDlg_PseudoColor)

public:
    static constexpr UINT IDD = 177;
    static constexpr UINT kDesignChanged = WM_USER + 7;

    CDlg_PseudoColor(int minimum, int maximum, bool numberedCopies, CWnd* pParent);
    ~CDlg_PseudoColor() override;

    void SetNotifyWindow(CWnd* wnd) { m_pNotify = wnd; }
    void SetPresetIndex(int index) { m_presetIndex = index; }
    int GetPresetIndex() const { return m_presetIndex; }
    void SetImageKey(const QString& imageName, int n) { m_imageName = imageName, m_copyIndex = n; }
    void SetViewName(const QString& name) { m_viewName = name; }
    void SetSwapEnds(bool on) { m_swapEnds = on; }
    void SetPegLevel(int level) { m_pegLevel = level; }
    void SetDefaultShown(bool on) { m_defaultShown = on; }
    bool IsDefaultShown() const { return m_defaultShown; }
    void SetLoadDefault(bool on) { m_loadDefault = on; }
    // Loads the initial design (the default design here) and notifies.
    void LoadWorkingDesign(bool loadDefault, int pegLevel);
    // 256 triplets (blue, green, red) of the design; with reverse entry i
    // is entry 255 - i.
    void GetColorTable(uint8_t* table, bool reverse) const;
    // Replaces the design's colours (blue, green, red) and notifies, as an
    // edit of the design does.
    void SetDesignColours(const std::array<uint8_t, 768>& colours);

protected:
    BOOL OnInitDialog() override;
    void Notify();

    CWnd* m_pNotify = nullptr;
    int m_minimum, m_maximum;
    bool m_numbered;
    QString m_imageName;
    int m_copyIndex = 0;
    QString m_viewName;
    int m_presetIndex = 0;
    bool m_swapEnds = false;
    int m_pegLevel = -1;
    bool m_defaultShown = false;
    bool m_loadDefault = false;
    std::array<uint8_t, 768> m_colours{};
};
