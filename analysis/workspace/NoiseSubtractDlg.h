#pragma once
// The lane profile dialog of background subtraction: one lane at a time, its
// strip of the image and its profile with the background line, over the
// image or in the result pane. This is the dialog's least form: it keeps the
// lane choice, the profile range and the background points, and draws the
// profile; the profile viewer and the separations come with the background
// subtraction pages.
#include "analysis/workspace/FormResViewDialog.h"
#include "analysis/shell/StaticImgView.h"

#include <cstdint>
#include <utility>
#include <vector>

class CBaseDib;

namespace lanix {

class CImageDoc;

class CNoiseSubtractDlg : public CFormResViewDialog
{
    DECLARE_DYNAMIC(CNoiseSubtractDlg)

public:
    enum { IDD = 279 };
    enum : UINT { IDC_LANE_BOX = 1255, IDC_STRIP = 1216, IDC_PROFILE = 1217 };

    CNoiseSubtractDlg(int16_t analysisType, int mode, int fullProfile, int kind, CWnd* pOwner);
    ~CNoiseSubtractDlg() override;

    // Creates the dialog as a child of the parent.
    BOOL CreatePage(CWnd* pParent);
    void SetPanel(CWnd* panel, int level);
    // The separation mode the dialog was made for.
    int GetMode() const { return m_nMode; }
    void SelectLane(int n);
    int GetSelectedLane() const;
    void SetLaneCount(int n);
    void SetLaneOrientation(int orientation) { m_nOrientation = orientation; }
    int GetLaneOrientation() const { return m_nOrientation; }
    // Shows a lane: its rectangle of the document's image.
    void ShowLane(CImageDoc* doc, const CBaseDib* image, const RECT& lane, int orientation, uint8_t outline);
    bool GetProfileSelection(int& start, int& end) const;
    bool GetProfileRange(int& start, int& end) const;
    void SetProfileRange(int start, int end, bool hasImage);
    void AddPoint(int position, int level);
    const std::vector<std::pair<int, int>>& Points() const { return m_points; }
    int GetComboSelection() const;
    bool IsAverageProfile() const { return m_bAverage; }
    int GetStateFlag() const { return m_nState; }
    void SetRedrawFlag(bool on) { m_bRedraw = on; }
    bool HasProfileImage() const { return m_profile.GetCanvas() != nullptr; }
    void RefreshImage();
    // The profile drawn into an image buffer of the profile's size.
    bool RenderProfile(CBaseDib& image);
    void CopyProfileToClipboard();
    void PrintProfile(CDC* dc, const RECT& page);

    BOOL OnInitDialog() override;

protected:
    void OnSize(UINT nType, int cx, int cy) override;

private:
    void DrawProfile();

    int16_t m_nType;
    int m_nMode, m_nFull, m_nKind;
    CWnd* m_pPanel = nullptr;
    int m_nLevel = 0;
    int m_nLaneCount = 0;
    int m_nSelected = 1;
    int m_nOrientation = 0;
    int m_nRangeStart = -1, m_nRangeEnd = -1;
    bool m_bAverage = true;
    int m_nState = 0;
    bool m_bRedraw = true;
    std::vector<double> m_values;
    std::vector<std::pair<int, int>> m_points;
    CStaticImgView m_profile;
};

} // namespace lanix
