#pragma once
// CDlg_PseudoColor: the modal "Color palette selection" dialog in which the
// user edits a pseudo-colour design with pegs on a vertical strip, picks a
// preset palette, and saves, loads or restores the default design. Every
// change is announced to a notify window (WM_USER + 7), which redraws with
// the new palette at once. The design is kept between uses as a working copy:
// numbered per image (written by the pseudo-colour bar too), per 3-D view, or
// a single one.
#include "acquisition/processing/Gradient.h"
#include "acquisition/processing/GradientCtrl.h"
#include "acquisition/ui/BaseDialog.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class CColorButton;

class CDlg_PseudoColor : public CBDialog
{
    DECLARE_DYNAMIC(CDlg_PseudoColor)

public:
    static constexpr UINT IDD = 177;
    static constexpr UINT kDesignChanged = WM_USER + 7;
    static constexpr int IDC_GRADIENT = 1104, IDC_ADD_POINT = 1095, IDC_NEW_COLOUR = 1096, IDC_SELECTED_COLOUR = 1097,
                         IDC_REMOVE_POINT = 1098, IDC_PRESETS = 1100, IDC_SAVE = 1101, IDC_LOAD = 1102,
                         IDC_DEFAULT = 1103;

    CDlg_PseudoColor(int minimum, int maximum, bool numberedCopies, CWnd* pParent);
    ~CDlg_PseudoColor() override;

    void SetNotifyWindow(CWnd* wnd) { m_pNotify = wnd; }
    void SetPresetIndex(int index) { m_presetIndex = index; }
    int GetPresetIndex() const { return m_presetIndex; }
    void SetImageKey(const QString& imageName, int n) { m_imageName = imageName, m_copyIndex = n; }
    int GetImageIndex() const { return m_copyIndex; }
    void SetViewName(const QString& name) { m_viewName = name; }
    void SetSwapEnds(bool on) { m_swapEnds = on; }
    void SetPegLevel(int level) { m_pegLevel = level; }
    void SetDefaultShown(bool on) { m_defaultShown = on; }
    bool IsDefaultShown() const { return m_defaultShown; }
    void SetLoadDefault(bool on) { m_loadDefault = on; }
    void SetFlatEnd(bool on) { m_flatEnd = on; }
    // Centre x and top y of the dialog when it opens (-1: where it is made).
    void SetWindowPosition(int centreX, int top) { m_centreX = centreX, m_top = top; }
    // The folder of the working copies; without one the folder set for
    // every dialog (SetDefaultWorkingFolder), else the temporary folder.
    void SetWorkingFolder(const QString& folder) { m_workingFolder = folder; }
    static void SetDefaultWorkingFolder(const QString& folder);

    // Loads the initial design: the working copy of the mode, or the default
    // design (see the .cpp), and notifies.
    void LoadWorkingDesign(bool loadDefault, int pegLevel);
    // 256 triplets (blue, green, red) of the design; with reverse entry i
    // is entry 255 - i.
    void GetColorTable(uint8_t* table, bool reverse) const;
    // Shows these colours (blue, green, red) in place of the design's table
    // and notifies; the next change of the design replaces them.
    void SetDesignColours(const std::array<uint8_t, 768>& colours);
    // Deletes the numbered copies first to last of the image.
    void DeleteWorkingCopies(const QString& imageName, int first, int last);

    const CGradient& GetDesign() const { return m_design; }
    CGradientCtrl& GetGradientCtrl() { return m_gradientCtrl; }
    // The working copy of the mode, the preset backup.
    QString WorkingCopyPath() const;
    QString BackupPath() const;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnOK() override;

protected:
    QString Folder() const;
    void BuildDefaultDesign();
    void ApplyPreset(int index);
    void ShowSelfMade();
    void InsertPeg(COLORREF colour, float position);
    void ShowSelection();
    void LoadDesign();
    void SaveDesign();
    void Redraw();
    void Notify();
    // The design file read into the design (false: missing or refused, the
    // design unchanged); written through a safe save.
    bool ReadDesign(const QString& path);
    void WriteDesign(const QString& path);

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
    bool m_flatEnd = false;
    int m_centreX = -1, m_top = -1;
    QString m_workingFolder;
    CGradient m_design;
    CGradientCtrl m_gradientCtrl;
    std::unique_ptr<CColorButton> m_newColour;
    std::unique_ptr<CColorButton> m_selectedColour;
    std::optional<std::array<uint8_t, 768>> m_shownColours;
};
