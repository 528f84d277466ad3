#pragma once
// The detection page of the colony panel: the area of analysis (circular,
// rectangular or any shape, square or not) and the two intensity windows of
// the colonies (green low..high, red low..high) on a grey gradient with four
// draggable markers. The page holds no analysis data: each change goes to
// the function panel as a step action of group 1 (WM_USER + 20), the
// thresholds 750 ms after the last change.
#include "acquisition/ui/TransparentControls.h"
#include "analysis/workspace/FunctionDialog.h"
#include "platform/ui/Wnd.h"

#include <array>
#include <cstdint>

namespace lanix {

// A grey gradient over an intensity range with four coloured markers the
// user drags. The parent hears of a marker being dragged and of its release
// through WM_COMMAND with kMoving or kMoved.
class CThresholdGradient : public CWnd
{
public:
    static constexpr UINT kMoving = 1, kMoved = 2;

    // blackToWhite: 0 at the black end (else the image is shown inverted).
    void SetRange(bool blackToWhite, int32_t maximum);
    void SetMarker(int n, int32_t value);
    int32_t GetMarker(int n) const { return m_values[size_t(n)]; }
    void SetMarkerColours(COLORREF low, COLORREF high);
    // The marker's position along the strip (0 to 1): value / maximum, a
    // value of 0 at 1e-6.
    double Position(int n) const;
    int MarkerX(int n) const;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;

private:
    CRect StripRect() const;
    void Tell(UINT code);

    std::array<int32_t, 4> m_values{10, 95, 140, 225};
    int32_t m_maximum = 255;
    bool m_blackToWhite = true;
    COLORREF m_low = RGB(0, 210, 16), m_high = RGB(165, 16, 41);
    int m_dragged = -1;
};

class CAutoCCDetectDlg : public CFunctionDialog
{
    DECLARE_DYNAMIC(CAutoCCDetectDlg)

public:
    static constexpr UINT IDD = 392;
    enum : UINT {
        IDC_CIRCULAR = 1361,
        IDC_RECTANGULAR = 1362,
        IDC_ANY = 1363,
        IDC_LABEL_CIRCULAR = 1498,
        IDC_LABEL_RECTANGULAR = 1499,
        IDC_LABEL_ANY = 1500,
        IDC_SQUARE = 1364,
        IDC_LABEL_SQUARE = 1501,
        IDC_GRADIENT = 1374,
        IDC_GREEN_LOW = 1365,
        IDC_GREEN_HIGH = 1367,
        IDC_RED_LOW = 1369,
        IDC_RED_HIGH = 1371,
        IDC_SAVE = 1113,
        IDC_NEXT = 1098,
    };
    static constexpr UINT_PTR kThresholdTimer = 1;

    CAutoCCDetectDlg(uint8_t page, CWnd* pParent);
    ~CAutoCCDetectDlg() override;

    // Checks the shape's radio button (0 circular, 1 rectangular, 2 any) and
    // the square box.
    void SetAreaShape(uint8_t shape, bool square);
    // 0, 1 or 2 by the checked radio button (3 when none is), and the box.
    uint8_t GetAreaShape(bool& square) const;
    void SetThresholds(int32_t greenLow, int32_t greenHigh, int32_t redLow, int32_t redHigh);
    void GetThresholds(int32_t& greenLow, int32_t& greenHigh, int32_t& redLow, int32_t& redHigh) const;
    // blackToWhite: the gradient runs from black at the minimum to white at
    // the maximum (clear for an image shown inverted).
    void SetIntensityRange(bool blackToWhite, int32_t lower, int32_t upper);
    CThresholdGradient& Gradient() { return m_gradient; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;

private:
    void Send(uint32_t lParam);
    void ChooseShape(UINT radio);
    void ThresholdChanged(int n);
    int32_t Corrected(int n, int32_t value) const;
    int32_t ReadThreshold(int n) const;

    CThresholdGradient m_gradient;
    int32_t m_nMinimum = 0, m_nMaximum = 255;
    bool m_bBlackToWhite = true;
    std::array<int32_t, 4> m_thresholds{10, 95, 140, 225};
    bool m_bCorrecting = false;   // set while a corrected value is written back
    bool m_bSetting = false;      // set while the step handler writes the thresholds
    UINT_PTR m_nTimer = 0;
    CWnd* m_pOwner = nullptr;
    std::array<::CTransparentButton, 4> m_choices;   // the three shapes and the square box
    std::array<::CTransparentStatic, 8> m_labels;
};

} // namespace lanix
