#pragma once
// The grey-level selection control that lives inside the grey-level pop-up:
// a legend of the image's intensities, the display range as a grey ramp with
// two draggable limit lines and the gamma curve, the minimum, maximum and
// gamma edits, "Default", "Clarity" and the option buttons. It changes
// nothing itself: every change goes to its owner as WM_USER+4 or WM_USER+5,
// and the owner pushes the image's values back with SetValues.
#include "acquisition/ui/BaseDialog.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class CKDButton;
class CTransparentStatic;

class CSelectGreyLevelDlg : public CBDialog
{
    DECLARE_DYNAMIC(CSelectGreyLevelDlg)

public:
    static constexpr UINT IDD = 151;
    enum : int {
        IDC_MIN_LABEL = 1058, IDC_GRAPH = 1059, IDC_MAX_LABEL = 1060, IDC_MIN = 1061, IDC_MAX = 1062,
        IDC_MIN_SPIN = 1063, IDC_MAX_SPIN = 1064, IDC_GAMMA_LABEL = 1065, IDC_GAMMA = 1066, IDC_GAMMA_SPIN = 1067,
        IDC_INVERSE = 1068, IDC_SATURATION = 1069, IDC_COOMASSIE = 1070, IDC_GFP = 1071, IDC_MULTICOLOR = 1072,
        IDC_RED = 1073, IDC_DEFAULT = 1074, IDC_CLARITY = 1577
    };
    static constexpr UINT_PTR kApplyTimer = 1075, kCheckTimer = 1076;
    static constexpr UINT kApplyMs = 800, kCheckMs = 1600;
    static constexpr float kGammaMin = 0.05f, kGammaMax = 5.0f;

    explicit CSelectGreyLevelDlg(int fullScale);
    ~CSelectGreyLevelDlg() override;

    // 8, 10, 12, 14 or 16 bits; any other value keeps the full scale. The
    // limits go back to the full range; the minimum gap stays.
    void SetDepth(int bits);
    // Shows values pushed by the owner. Unless keepApplyTimer, a pending
    // apply is dropped so that the values are not sent back.
    void SetValues(int minimum, int maximum, bool keepApplyTimer, int imageMinimum, int imageMaximum, float gamma);
    void SetDisplayOptions(int palette, bool saturation, bool inverse, bool clarity);
    // The limits as the edits hold them (their decimal digits).
    void GetRange(int& minimum, int& maximum) const;
    void SetBackgroundColour(COLORREF colour);
    void ShowInverseButton(bool show);
    static constexpr int GetPreferredWidth() { return 640; }
    // Asked when painting whether the image's display differs from its stored values.
    void SetDisplayChangedQuery(std::function<bool()> query) { m_displayChanged = std::move(query); }

    // ---------------------------------------------------------------- rules
    // Smallest distance of the limits while dragging, for a full scale.
    static int MinimumGap(int fullScale);
    // The graph's horizontal correction and its width in pixels.
    static double HorizontalScale(bool fontScaling, int baseUnitX, int averageCharWidth);
    static int GraphWidth(double horizontalScale);
    // The value of the decimal digits of a text (0 when it has none).
    static int DigitValue(const QString& text);
    // Grey level of ramp column k of a span (0 for column 0).
    static int RampLevel(int column, int span);
    // Height of the gamma curve over step i of a span drawn H pixels high.
    static int CurveHeight(int step, int span, float gamma, int height);

    // ---------------------------------------------------------------- state
    int GetFullScale() const { return m_fullScale; }
    int GetMinimumGap() const { return m_minimumGap; }
    int GetGraphWidth() const { return m_graphWidth; }
    CRect GetGraphRect() const { return CRect(m_graphLeft, m_graphTop, m_graphLeft + m_graphWidth, m_graphBottom); }
    // Client x of a grey level on the graph.
    int LevelX(int level) const;
    int GetPalette() const { return m_palette; }
    bool GetSaturation() const { return m_saturation != 0; }
    bool GetInverse() const { return m_inverse != 0; }
    bool GetClarity() const { return m_clarity != 0; }
    int GetImageMinimum() const { return m_imageMinimum; }
    int GetImageMaximum() const { return m_imageMaximum; }
    bool IsApplyPending() const { return m_applyTimer != 0; }
    bool IsCheckPending() const { return m_checkTimer != 0; }
    COLORREF GetBackgroundColour() const { return m_backgroundColour; }

    // Written by the owner.
    float m_gamma = 1.0f;
    uint8_t m_defaultPalette = 1;
    uint8_t m_optionMode = 0;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnCancel() override {}
    void OnOK() override {}

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;

    void KeepPictureOn(COLORREF colour);
    void Notify(UINT message, WPARAM wParam, LPARAM lParam);
    void StartTimer(UINT_PTR id);
    void StopTimer(UINT_PTR id);
    void ComputeGraph();
    void ComputeRegions();
    void RedrawGraph();
    void WriteLimit(int id, int value);
    void WriteGamma();
    void OnLimitChanged(int id);
    void CheckMaximum();
    void OnGammaChanged();
    void CheckGamma();
    void OnButton(int id);
    void Recolour();
    void DrawGraph(CDC& dc);
    void DrawLegend(CDC& dc);
    int ReadEdit(int id) const;

    int m_fullScale;
    int m_minimum = 0;
    int m_maximum;
    int m_minimumGap;
    int m_imageMinimum = -1;
    int m_imageMaximum = -1;
    uint8_t m_palette = 1;
    uint8_t m_saturation = 0;
    uint8_t m_inverse = 0;
    uint8_t m_clarity = 0;
    bool m_dragMinimum = false;
    bool m_dragMaximum = false;
    bool m_checkMaximumPending = false;
    bool m_showInverse = true;
    bool m_writing = false;   // the control writes its own edits
    double m_horizontalScale = 1.0;
    CRect m_lowRegion, m_highRegion;
    COLORREF m_backgroundColour = RGB(4, 4, 4);
    COLORREF m_textColour = RGB(15, 89, 180);
    UINT_PTR m_applyTimer = 0;
    UINT_PTR m_checkTimer = 0;
    int m_graphLeft = 0, m_graphTop = 0, m_graphBottom = 0, m_graphWidth = 256, m_frameBottom = 0;
    std::array<std::unique_ptr<CKDButton>, 8> m_buttons;
    std::array<std::unique_ptr<CTransparentStatic>, 3> m_labels;
    std::function<bool()> m_displayChanged;
};
