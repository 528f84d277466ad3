#pragma once
// The lane profile dialog: one lane at a time, its strip of the image and its
// profile, on which the user edits the background line of the background
// subtraction, the lane's spot separations or a threshold level. The dialog
// holds no analysis data: the step handlers give it the lane and the line,
// and every user action becomes a request to the hosting window
// (WM_USER + 20 in lane analyses, WM_USER + 30 in optical-density analyses,
// WM_USER + 21 for the profile's own notices).
#include "analysis/mw/ProfilViewer.h"
#include "analysis/shell/StaticImgView.h"
#include "analysis/workspace/FormResViewDialog.h"

#include <QRegion>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CBaseDib;
class CToolTipCtrl;
class QImage;
class CDib;
class CDibOpen;

namespace lanix {

class CImageDoc;

// The lane strip of the dialog: its left clicks go to the dialog's profile.
class CLaneStrip : public CStaticImgView
{
protected:
    void OnLButtonDown(UINT nFlags, CPoint point) override;
};

class CNoiseSubtractDlg : public CFormResViewDialog
{
    DECLARE_DYNAMIC(CNoiseSubtractDlg)

public:
    enum { IDD = 279 };
    enum : UINT {
        IDC_TITLE = 1424,
        IDC_PROFILE = 1216,
        IDC_STRIP = 1280,
        IDC_ZOOM = 1223,
        IDC_PROFILE_FRAME = 1217,
        IDC_GROUP = 1225,
        IDC_LANE_LABEL = 1220,
        IDC_LANE_BOX = 1043,
        IDC_SCALE_LABEL = 1425,
        IDC_SCALE_BOX = 1224,
        IDC_AVERAGE = 1218,
        IDC_AVERAGE_LABEL = 1512,
        IDC_FULL = 1219,
        IDC_FULL_LABEL = 1513,
        IDC_SUBTRACT = 1298,
        IDC_APPLY_ALL = 1222,
        IDC_IGNORE = 1302,
        IDC_ADD_SEPARATION = 1332,
        IDC_DELETE_SEPARATION = 1333,
        IDC_GAP_LABEL = 1359,
        IDC_GAP = 1047,
        IDC_GAP_SPIN = 1226,
    };
    static constexpr UINT kProfileNotice = WM_USER + 21;

    // analysisType 2 (lanes) or 3 (optical density); separationMode: the
    // profile edits separations; valleyMethod 1: a line of points, 0: one
    // level; scaleMode 0 minimum to maximum, 1 zero to maximum, 2 full scale.
    CNoiseSubtractDlg(int16_t analysisType, int separationMode, int valleyMethod, int scaleMode, CWnd* pOwner);
    ~CNoiseSubtractDlg() override;

    // Creates the dialog as a child of the parent.
    BOOL CreatePage(CWnd* pParent);
    // The function panel and the level of the flat line.
    void SetPanel(CWnd* panel, int level);
    // The separation mode the dialog was made for.
    int GetMode() const { return m_nSeparationMode; }
    bool IsSeparationMode() const { return m_nSeparationMode != 0; }
    // Selects lane n (1-based) and asks for it.
    // Without notify the lane is only shown (the window setting up its step
    // knows it already); otherwise the lane-change request follows.
    void SelectLane(int n, bool notify = true);
    // The 1-based lane of the lane box (1 when it is empty).
    int GetSelectedLane() const;
    void SetLaneCount(int n);
    void SetLaneOrientation(int orientation) { m_nOrientation = orientation; }
    int GetLaneOrientation() const { return m_nOrientation; }
    // The image whose lanes the dialog shows, asked each time it reads them
    // (the document's image when it answers none, or when none is given).
    void SetImageSource(std::function<const CDib*()> source) { m_imageSource = std::move(source); }
    // Shows a lane: its rectangle of the dialog's image, its profile, the
    // outline over the strip and the title.
    void ShowLane(CImageDoc* doc, const CBaseDib* image, const RECT& lane, int orientation, uint8_t outline);
    // The lane's outline (image points), drawn over the strip.
    void SetOutline(const std::vector<POINT>& points);
    bool GetProfileSelection(int& start, int& end) const;
    bool GetProfileRange(int& start, int& end) const;
    void SetProfileRange(int start, int end, bool hasImage);

    // ---- background line
    void SetLine(bool editable, int startLevel, int endLevel);
    void AddPoint(int position, int level);
    BOOL GetFirstPoint(int& position, int& level);
    BOOL GetNextPoint(int& position, int& level);
    // The points of the line (position, level), in order.
    std::vector<std::pair<int, int>> Points() const;

    // ---- separations and threshold
    void AddSeparation(int first, int last, int gap, bool hatched);
    void DeleteAllSeparations();
    int GetSeparationGap() const;
    // Accepted only inside the up-down range.
    bool SetSeparationGap(int n);
    void SetSeparationGapRange(int low, int high);
    void SetThresholdMode(bool on) { m_bThreshold = on ? 1 : 0; }
    // The background method of the analysis (1 rolling ball, 2 valley to
    // valley, 3 linear; 0 the dialog's own), which the background title names.
    void SetBackgroundMethod(int method);
    bool IsThresholdMode() const { return m_bThreshold != 0; }
    void SetThresholdLevel(int level);
    void SetThresholdValue(int value);
    void SetLocked(bool locked);
    void SetClosing(bool closing) { m_bClosing = closing ? 1 : 0; }

    int GetComboSelection() const;
    bool IsAverageProfile() const { return m_bAverage != 0; }
    int GetScaleMode() const { return m_nScaleMode; }
    int GetStateFlag() const { return m_nState; }
    void SetRedrawFlag(bool on) { m_bRedraw = on; }
    bool HasProfileImage() const { return m_bHasLane != 0; }
    QString GetTitle() const { return m_strTitle; }
    // The hint of the separation action that is on (empty when none).
    QString GetActionTip() const { return m_strTip; }
    void UpdateProfile();
    void RefreshImage();
    // The profile drawn into an image buffer.
    bool RenderProfile(CBaseDib& image);
    void CopyProfileToClipboard();
    // The profile as a recorded picture on the clipboard.
    void CopyProfileMetafile();
    // A left click on the lane strip (strip client point): a click on the
    // profile at the same horizontal place.
    void StripClicked(UINT nFlags, CPoint point);
    void PrintProfile(CDC* dc, const RECT& page);
    CProfilViewer& Viewer() { return *m_pViewer; }
    CStaticImgView& Strip() { return m_strip; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // A request to the analysis window: wParam = group << 16 (| page).
    void Request(int action, int detail, bool withPage);
    void ProfileNotice(WPARAM wParam, LPARAM lParam);
    void ShowButtons();
    void Layout(int cx, int cy);
    void UpdateTitle();
    // A fresh copy of the dialog's image with its reader, handed to the
    // profile viewer; false (nothing changed) without a readable image.
    bool TakeImage();
    QString LaneName(int n) const;
    void ChooseProfileKind(bool average);
    void ToggleSeparationAction(int action);
    void ToggleIgnore();
    void ZoomTo(int step);
    void GapTyped();
    void DrawStrip();
    int StripX(int position) const;
    POINT StripPoint(POINT image, int width, int height) const;
    QImage StripImage(int width, int height) const;
    void ColourButton(CButtonST& button, bool on);
    // The hint of the separation action, beside its button (hidden when empty).
    void ShowActionTip(UINT buttonId);
    // A mouse message of the dialog handed to the profile at the same place.
    void ForwardToProfile(UINT message, UINT nFlags, CPoint point);

    int16_t m_nType;
    int m_nSeparationMode;
    int m_nValleyMethod;
    int m_nBackgroundMethod = 0;
    int m_nScaleMode;
    UINT m_nRequest;
    int m_nRequestGroup;
    CWnd* m_pPanel = nullptr;
    int m_nLevel = 0;
    int m_nLaneCount = 0;
    int m_nSelected = 1;
    int m_nOrientation = 0;
    int m_nRangeStart = -1, m_nRangeEnd = -1;
    uint8_t m_bAverage = 0;
    int m_nGapAreaHeight = 50;
    uint8_t m_bLocked = 0;
    uint8_t m_bThreshold = 0;
    uint8_t m_bThresholdShown = 0;
    int m_nThresholdValue = 0;
    uint8_t m_bClosing = 0;
    uint8_t m_bHasLane = 0;
    uint8_t m_bInitialising = 1;
    int m_nState = 0;
    bool m_bRedraw = true;
    int m_nGapLow = 0, m_nGapHigh = 50;
    QString m_strTitle;
    QString m_strTip;
    std::vector<POINT> m_outline;
    RECT m_lane{0, 0, 0, 0};
    CImageDoc* m_pDoc = nullptr;
    std::function<const CDib*()> m_imageSource;
    // The dialog reads its own copy of the document's image: the document
    // replaces its image buffer on subtraction and enhancement, and a reader
    // left on the old buffer would read freed memory.
    std::unique_ptr<CDib> m_pCopy;
    std::unique_ptr<CDibOpen> m_pReader;
    std::unique_ptr<CProfilViewer> m_pViewer;
    CLaneStrip m_strip;
    std::unique_ptr<CToolTipCtrl> m_pTip;
    CButtonST m_buttons[5];
    std::vector<SControlPercent> m_places;
    int m_nInitWidth = 0;
    // Height of the band of controls under the profile, as the page opened.
    int m_nBandHeight = 0;
};

} // namespace lanix
