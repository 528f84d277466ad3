#pragma once
// The detection parameter dialog: the five band-detection values
// (sensitivity, slope, height, width, enhancement filter), loaded from and
// saved to a parameter file through the analysis window (actions 25 and 26
// sent to the owner), restored to their defaults, taken on OK.
#include "analysis/app/SkinnedDialog.h"
#include "analysis/mw/MwPageControls.h"

#include <array>
#include <cstdint>

namespace lanix {

class CMWDetectParamDlg : public CSingleDialog
{
    DECLARE_DYNAMIC(CMWDetectParamDlg)

public:
    static constexpr UINT IDD = 244;
    enum : UINT {
        IDC_SENSITIVITY = 1046,
        IDC_SLOPE = 1047,
        IDC_HEIGHT = 1048,
        IDC_WIDTH = 1049,
        IDC_WIDTH_SPIN = 1185,
        IDC_FILTER = 1186,
        IDC_FILTER_LABEL = 1528,
        IDC_LOAD = 1187,
        IDC_SAVE = 1188,
        IDC_DEFAULT = 1189,
        IDC_HELP_BUTTON = 1191,
    };

    CMWDetectParamDlg(CWnd* pOwner, int32_t sensitivity, int32_t slope, int32_t width, int32_t height, uint8_t filter,
                      uint8_t defaultIs100, CWnd* pParent);

    int32_t GetSensitivity() const { return m_nSensitivity; }
    int32_t GetSlope() const { return m_nSlope; }
    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    uint8_t GetFilter() const { return m_nFilter; }
    void SetValues(int32_t sensitivity, int32_t slope, int32_t width, int32_t height, uint8_t filter);
    void GetValues(int32_t& sensitivity, int32_t& slope, int32_t& width, int32_t& height, uint8_t& filter) const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    uint32_t ReadUnsigned(UINT id) const;

    CWnd* m_pOwner;
    int32_t m_nSensitivity;
    int32_t m_nSlope;
    int32_t m_nWidth;
    int32_t m_nHeight;
    uint8_t m_nFilter;
    uint8_t m_bDefaultIs100;
    std::array<CTransparentStatic, 4> m_labels;
    CClickLabel m_filterLabel;
    std::array<CButtonST, 3> m_fileButtons;
};

} // namespace lanix
