#pragma once
// The result pane's small modeless dialogs. CFormResViewDialog is their base:
// a step page that may confine its controls to a display rectangle and paint a
// rounded frame around it; its messages go to an owner window (the result
// pane, which relays them to the analysis window).
//
// CFormResViewDialogDendro chooses the dendrogram or similarity-matrix display
// of band matching; CFormResViewDialogResults chooses the lanes (and the
// values) the result views show.
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TransparentControls.h"
#include "analysis/workspace/FunctionDialog.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Controls.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lanix {

// The horizontal places of a dialog's controls as whole percentages of the
// dialog's width at initialisation.
struct SControlPercent
{
    UINT id = 0;
    int left = 0;
    int right = 0;   // -1: the control keeps its width
};

class CFormResViewDialog : public CFunctionDialog
{
    DECLARE_DYNAMIC(CFormResViewDialog)

public:
    CFormResViewDialog(UINT nIDTemplate, CWnd* pOwner);
    ~CFormResViewDialog() override;

    void SetDisplayRect(int left, int top, int right, int bottom);
    RECT GetDisplayRect() const { return m_displayRect; }
    void SetFrameOptions(uint8_t drawFrame, uint8_t fillBand);
    // Moves the dialog to the rectangle of its parent, above its siblings
    // (the owner keeps its place), shown or hidden.
    void PlaceWindow(int left, int top, int right, int bottom, bool show);
    // A skinned push button of the result dialogs: bitmap 319, magenta
    // transparent, flat, text colour 477 in every state.
    void StyleButton(CButtonST& button);

    CWnd* GetOwnerWindow() const { return m_pOwnerWnd; }
    uint8_t IsFrameDrawn() const { return m_bDrawFrame; }
    uint8_t IsBandFilled() const { return m_bFillBand; }
    void SetOwnBackground(uint8_t on) { m_bOwnBackground = on; }

    BOOL OnEraseBkgnd(CDC* pDC) override;

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    void DoDataExchange(CDataExchange*) override {}
    // Sends a notice to the owner (nothing without one).
    void Notify(UINT message, WPARAM wParam, LPARAM lParam);
    // A control's rectangle in the dialog's client coordinates.
    RECT ControlRect(CWnd& control);
    // Moves each recorded control's left edge to its percentage of the width
    // cx, keeping its top and size.
    void MoveToPlaces(const std::vector<SControlPercent>& places, int cx);

    CPen m_framePen;
    CBrush m_frameBrush;
    RECT m_displayRect{0, 0, 0, 0};
    CWnd* m_pOwnerWnd = nullptr;
    uint8_t m_bDrawFrame = 0;
    uint8_t m_bFillBand = 1;
    uint8_t m_bOwnBackground = 0;
};

// The toolkit's transparent group box that shows its dialog's background
// inside its frame (it is created before the dialog has painted).
class CResultGroupBox : public ::CTransparentGroupBox
{
protected:
    BOOL OnEraseBkgnd(CDC* pDC) override;
};

class CFormResViewDialogDendro : public CFormResViewDialog
{
    DECLARE_DYNAMIC(CFormResViewDialogDendro)

public:
    enum { IDD = 233 };
    enum : UINT {
        IDC_DENDRO = 1150,
        IDC_DENDRO_LANE = 1151,
        IDC_MATRIX = 1152,
        IDC_HOMOLOGY = 1154,
        IDC_DISTANCE = 1155,
        IDC_ROW1 = 1124,
        IDC_ROW2 = 1153,
        IDC_LABEL_DENDRO = 1525,
        IDC_LABEL_DENDRO_LANE = 1530,
        IDC_LABEL_MATRIX = 1531,
        IDC_LABEL_HOMOLOGY = 1532,
        IDC_LABEL_DISTANCE = 1533,
    };

    explicit CFormResViewDialogDendro(CWnd* pOwner);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool IsLayoutSuspended() const { return m_bLayoutSuspended; }

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void Choose(UINT radio);

    std::array<::CTransparentButton, 5> m_radios;
    std::array<::CTransparentStatic, 7> m_labels;
    int m_nInitWidth = 0;
    std::vector<SControlPercent> m_places;
    bool m_bLayoutSuspended = true;
};

class CFormResViewDialogResults : public CFormResViewDialog
{
    DECLARE_DYNAMIC(CFormResViewDialogResults)

public:
    enum { IDD = 286 };
    enum : UINT {
        IDC_VALUE_GROUP = 1256,
        IDC_CONCENTRATION = 1257,
        IDC_VOLUME = 1258,
        IDC_HEIGHT = 1260,
        IDC_AREA = 1261,
        IDC_MW = 1259,
        IDC_LABEL_CONCENTRATION = 1516,
        IDC_LABEL_VOLUME = 1517,
        IDC_LABEL_HEIGHT = 1518,
        IDC_LABEL_AREA = 1519,
        IDC_LABEL_MW = 1520,
        IDC_LANE_GROUP = 1271,
        IDC_LANES = 1262,
        IDC_SELECT_ALL = 1264,
        IDC_UNSELECT_ALL = 1265,
        IDC_VIEW_GROUP = 1078,
        IDC_PROFILE_1D = 1267,
        IDC_PROFILE_3D = 1268,
        IDC_HISTOGRAM_3D = 1269,
        IDC_SHOW_IMAGE = 1272,
    };

    explicit CFormResViewDialogResults(CWnd* pOwner);

    void SetValueChecks(bool concentration, bool volume, bool height, bool area, bool mw);
    void GetValueChecks(bool& concentration, bool& volume, bool& height, bool& area, bool& mw) const;
    void AddLaneToList(const QString& name);
    void SetShowImage(bool on);
    void HideMolecularWeightValue();
    // Whether "Show Image" may be shown, and showing or hiding it.
    void AllowShowImage(bool allowed);
    bool IsShowImageAllowed() const { return m_bShowImageAllowed != 0; }
    // The notice of an action code (low word 3), by the document's analysis.
    void SendAction(int action, int page);

    CListBox& LaneList() { return m_lanes; }
    CButtonST& ShowImageButton() { return m_showImage; }
    bool IsLayoutSuspended() const { return m_bLayoutSuspended; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void LayoutValueRow();
    CButton* ValueCheck(int n);

    std::array<CResultGroupBox, 3> m_groups;
    std::array<::CTransparentButton, 5> m_checks;
    std::array<::CTransparentStatic, 5> m_checkLabels;
    CButtonST m_selectAll, m_unselectAll, m_profile1d, m_profile3d, m_histogram3d, m_showImage;
    CListBox m_lanes;
    uint8_t m_bShowImageAllowed = 1;
    bool m_bLayoutSuspended = true;
    bool m_bMwHidden = false;
    int m_nInitWidth = 0;
    std::vector<SControlPercent> m_places;
};

} // namespace lanix
