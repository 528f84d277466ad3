#pragma once
// The background subtraction page: the background method (rolling ball,
// valley to valley, linear), the ball size, applying the subtraction and
// restoring the image. The page only shows and reads its controls; every
// action is a request to the function panel (WM_USER + 20, wParam group <<
// 16 | page, lParam action << 16 | detail), which the analysis window
// carries out.
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TransparentControls.h"
#include "analysis/workspace/FunctionDialog.h"

#include <array>
#include <cstdint>

namespace lanix {

class CODNoiseSubtract : public CFunctionDialog
{
    DECLARE_DYNAMIC(CODNoiseSubtract)

public:
    static constexpr UINT IDD = 278;
    enum : UINT {
        IDC_ROLLING_BALL = 1209,
        IDC_VALLEY = 1210,
        IDC_LINEAR = 1211,
        IDC_LABEL_ROLLING_BALL = 1083,
        IDC_LABEL_VALLEY = 1124,
        IDC_LABEL_LINEAR = 1153,
        IDC_LABEL_BALL_SIZE = 1077,
        IDC_BALL_SIZE = 1046,
        IDC_BALL_SIZE_SPIN = 1212,
        IDC_APPLY = 1216,
        IDC_RESTORE = 1215,
        IDC_LABEL_ORIENTATION = 1358,
        IDC_ORIENTATION = 1043,
        IDC_SAVE = 1120,
    };
    // Timers: the typed ball size (750 ms after the last change) and the
    // apply that follows a switch to the rolling ball (25 ms).
    static constexpr UINT_PTR kBallSizeTimer = 1, kApplyTimer = 2;

    // plateGrid: an automatic-grid analysis (its orientation box is filled).
    CODNoiseSubtract(uint8_t page, CWnd* pParent, bool plateGrid);
    ~CODNoiseSubtract() override;

    // 1 rolling ball, 2 valley to valley, 3 linear; other values change nothing.
    void SetMethod(uint8_t value);
    // The checked method; 255 when none is checked.
    uint8_t GetMethod() const;
    void SetBallSize(int32_t value);
    int32_t GetBallSize() const;
    void SetBallSizeRange(int32_t lower, int32_t upper);
    void SetOrientation(bool horizontal);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;

private:
    void Send(uint32_t lParam);
    void MethodClicked(UINT radio);
    void ShowBallSizeControls(bool rollingBall);
    void BallSizeChanged();
    void StopTimers();
    void TakeTypedBallSize();

    CWnd* m_pOwner = nullptr;
    UINT_PTR m_nBallSizeTimer = 0;
    UINT_PTR m_nApplyTimer = 0;
    bool m_bInitialising = true;
    bool m_bPlateGrid = false;
    std::array<::CTransparentButton, 3> m_radios;
    std::array<::CTransparentStatic, 5> m_labels;
    CButtonST m_apply, m_restore;
    int m_nEditRight = -1;   // the ball size edit's right edge as laid out
};

} // namespace lanix
