#pragma once
// The pseudo-colour bar along the bottom of the image view: colours the
// current image with a design (a preset, a wavelength or the user's own)
// and hands the view its 256-colour table and colour code.
#include "acquisition/processing/PanelRequest.h"
#include "acquisition/processing/Gradient.h"
#include "acquisition/processing/GradientCtrl.h"
#include "acquisition/ui/BaseDialog.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CButtonST;
class CColorButton;

class CDlgPseudoColor : public CBDialog, public CPanelRequest
{
    DECLARE_DYNAMIC(CDlgPseudoColor)

public:
    static constexpr UINT IDD = 378;
    static constexpr int IDC_WAVELENGTH = 1347, IDC_CLOSE = 1109, IDC_DEFAULT_DESIGN = 1244;
    static constexpr int IDC_GRADIENT = 1104, IDC_ADD_POINT = 1095, IDC_POINT_COLOUR = 1349, IDC_REMOVE_POINT = 1098,
                         IDC_LOAD = 1110, IDC_SAVE = 1111;
    // The preset buttons and their preset kinds.
    static constexpr int kPresetButtons[6][2] = {{1073, 2}, {1058, 3}, {1059, 4}, {1074, 1}, {1060, 6}, {1061, 7}};
    // Colour table: 256 triplets in the order blue, green, red.
    using ColourTable = std::array<uint8_t, 768>;

    explicit CDlgPseudoColor(CWnd* pParent = nullptr);
    ~CDlgPseudoColor() override;

    BOOL CreateBar(CWnd* pView);
    // bottom: where its bottom edge goes (-1: the view's bottom; see DockToBottom).
    void PlaceInView(CWnd* pView, int bottom = -1);
    void SetImageKey(const QString& imageName, int index);
    // Applies a colour code: 1 to 7 presets (-1 as 1), 400 + 10k wavelength
    // entry k, 0 the user's own design; unless quiet, the view is told
    // (WM_USER+5, 3).
    void SelectColourCode(int code, bool quiet);
    // A non-zero code is applied; code 0 loads the design of the path (the
    // default design for an empty path or a file that cannot be read).
    void SetImageAndCode(int code, const QString& path);
    void GetColorTable(uint8_t* pTable) const;
    int GetColourCode() const;
    int GetImageIndex() const { return m_imageIndex; }
    QString GetImageName() const { return m_imageName; }
    QString GetDesignPath() const { return m_designPath; }
    const CGradient& GetDesign() const { return m_design; }
    CGradientCtrl& GetGradientCtrl() { return m_gradientCtrl; }
    // The colour of a new point (red until the user picks another).
    COLORREF GetNewPointColour() const;
    int GetWavelengthEntry() const { return m_wavelengthEntry; }
    // The bar's default design: black, two pegs, a red end.
    void BuildDefaultDesign();
    // The folder of the working copies (the temporary folder until set).
    void SetWorkingFolder(const QString& folder) { m_workingFolder = folder; }
    // Deletes the numbered working copies first to last of the image.
    void DeleteWorkingCopies(const QString& imageName, int first, int last);
    // The file name of an image's numbered working copy n in the working
    // folder: "PseudoColor_<image>_<n>.tmp", the image's name reduced to a
    // plain file name (separators, drive colons and the other characters a
    // file name cannot hold become '_'), so that no name leads out of the folder.
    static QString WorkingCopyName(const QString& imageName, int n);
    // A name reduced to a plain file name in the same way.
    static QString PlainFileName(const QString& name);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    void PlaceButtons();
    void AddPoint();
    void RemovePoint();
    void PointColourChosen(COLORREF colour);
    void LoadDesign();
    void SaveDesign();
    void ShowSelection();
    void Redraw();
    void ApplyColourCode(int code, bool fromView, bool quiet);
    void ChooseWavelength(int entry);
    void ChoosePreset(int kind);
    void SetPresetColours(int kind);
    void DeleteAllPegs();
    // Working copies: the numbered copy n of the image and the backup.
    QString NumberedCopyPath(int n) const;
    QString BackupPath() const;
    void WriteDesign(const QString& path);
    bool ReadDesign(const QString& path);
    void WriteNextNumberedCopy();
    // Reads the backup back and deletes it; false when it could not be read.
    bool ReadBackBackup();
    void Notify(LPARAM request);

    CWnd* m_pView = nullptr;
    QString m_imageName;
    int m_imageIndex = 0;
    QString m_designPath;
    QString m_workingFolder;
    bool m_notifyOnWavelength = true;
    int m_wavelengthEntry = -1;     // -1: no wavelength chosen
    CGradient m_design;
    CGradientCtrl m_gradientCtrl;
    std::unique_ptr<CColorButton> m_pointColour;
    std::vector<std::unique_ptr<CButtonST>> m_pictureButtons;
};
