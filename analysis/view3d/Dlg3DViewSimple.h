#pragma once
// CDlg3DViewSimple: the modeless window that shows an analysis in three
// dimensions with the program's 3-D view: mode 0 bar charts (with the
// display-type list), mode 1 the lane relief (palette and zoom list), mode 2
// the lane profiles (Save also offers a spreadsheet). It arranges the view
// and its buttons and runs the print, clipboard and file exports; the view
// draws the document it is given.
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/DialogFontScaler.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <array>
#include <functional>

class CDib;

namespace lanix {

class CAnalyse;
class CKDOpenGlView;

// A drop-down list whose chosen entry's full text is its tool tip, so that an
// entry cut off by a narrow list can still be read.
class CTipComboBox : public CComboBox
{
public:
    // Shows the current entry's text as the tip (none without a selection).
    void RefreshTip();
};

class CDlg3DViewSimple : public CDialog
{
    DECLARE_DYNAMIC(CDlg3DViewSimple)

public:
    static constexpr UINT IDD = 287;
    enum : int { IDC_SAVE = 1136, IDC_COPY = 1171, IDC_PRINT = 1169, IDC_TYPE = 1276, IDC_PALETTE = 1273,
                 IDC_ZOOM = 1043 };

    // analysisType: 2 molecular weight, 3 optical density.
    CDlg3DViewSimple(int analysisType, CWnd* owner);
    ~CDlg3DViewSimple() override;

    // The window placement of a mode on the main frame (l, t, r, b) with
    // the caption height.
    static CRect Placement(int mode, const RECT& frame, int caption);
    // The zoom list's entry of a zoom in percent (-1: none).
    static int ZoomIndex(int percent);
    // The Save filter of a mode.
    static QString SaveFilter(int mode);
    // The notify message and its parameters for the owner when the window closes.
    UINT NotifyMessage() const { return m_analysisType == 3 ? WM_USER + 30 : WM_USER + 20; }
    WPARAM CloseWParam() const { return (WPARAM(m_analysisType == 3 ? 2 : 3) << 16) + 255; }
    LPARAM CloseLParam() const { return LPARAM(0x350000 + 0x10000 * m_mode); }

    BOOL Create(CWnd* ownerView);
    // Title, the document (its analysis and image), the placement on the
    // main frame (null: only a repaint).
    void Setup(int mode, const QString& title, CAnalyse* analyse, CDib* image, const RECT* mainFrame);
    void SetDisplayType(int type);
    void RedrawView();
    // Printing through the owner: the window is laid out with its buttons
    // hidden and hidden itself; the view's captured picture goes onto the page.
    void PrintView(CDC* pDC, void* pPrintInfo);
    void DrawView(CDC* pDC);
    void EndPrinting();
    // The owner's answers: its lane selection and its display maximum.
    std::function<bool(int)> isLaneSelected;
    std::function<int()> ownerDisplayHigh;
    bool IsLaneSelected(int lane) const { return !isLaneSelected || isLaneSelected(lane); }
    int GetOwnerDisplayHigh() const { return ownerDisplayHigh ? ownerDisplayHigh() : -1; }

    CKDOpenGlView* GetView() const { return m_pView; }
    CTipComboBox& TypeList() { return m_type; }
    // Save, Copy to clipboard, Print and Palette: the skinned push buttons.
    CButtonST& PushButton(int index) { return m_buttons[size_t(index)]; }
    CComboBox& ZoomList() { return m_zoom; }
    int GetMode() const { return m_mode; }
    bool IsClosed() const { return m_closed; }
    bool AreButtonsHidden() const { return m_hideButtons; }

    // Save: the file dialog, then the BMP capture or the spreadsheet.
    void OnSave();
    void OnCopy();
    void OnPrint();
    void OnPalette();
    void OnZoomChosen(int index);
    void OnTypeChosen(int index);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnClose() override;
    // The view is a child window that deletes itself with its window.
    void OnDestroy() override;
    void OnCancel() override { OnClose(); }   // Escape closes the window the same way
    void OnTimer(UINT_PTR nIDEvent) override;
    void Layout();
    void StartCapture(int action);

    int m_analysisType;
    CWnd* m_pOwner;
    CKDOpenGlView* m_pView = nullptr;
    int m_mode = 0;
    bool m_closed = false;
    bool m_hideButtons = false;
    int m_pendingAction = -1;
    QString m_bmpPath;
    CTipComboBox m_type;
    CComboBox m_zoom;
    std::array<CButtonST, 4> m_buttons;   // Save, Copy, Print, Palette
    // The "96 dpi dialog" setting's scaling of the template's font and layout.
    CDialogFontScaler m_scaler;
    UINT_PTR m_captureTimer = 0;
};

} // namespace lanix
