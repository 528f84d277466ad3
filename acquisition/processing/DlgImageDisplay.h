#pragma once
// The display bar above the image: the display minimum, maximum and gamma of
// the current image and its colour table, with a "More >" button that folds
// the row of edits and colour buttons in and out. The bar changes nothing
// itself: it reports to its parent form, which passes the reports on to the
// active image view.
#include "acquisition/ui/BaseDialog.h"

#include <QImage>

#include <memory>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class CImagesDoc;
class CKDButton;
class CToolTipCtrl;
class CTransparentStatic;

// What the bar reads of a document's current image.
struct SDisplayBarImage
{
    bool valid = false;        // the document has a current image
    bool adjustable = false;   // its display range may be changed (not a colour image)
    int low = 0, high = 0;     // display range
    int fullScale = 65535;
    float gamma = 1.0f;
    bool inverse = false;
    bool saturation = false;
    bool clarity = false;      // its displayed image is sharpened
    int palette = 1;           // the image's own colour table number (6 is kept as 1)
    int currentPalette = -1;   // the colour table it is shown with (-1: its own)
    bool busy = false;         // image 1 is current while the view's acquisition runs
    bool displayChanged = false;   // its display differs from its stored values
};

class CDlgImageDisplay : public CBDialog
{
    DECLARE_DYNAMIC(CDlgImageDisplay)

public:
    static constexpr UINT IDD = 374;
    enum : UINT {
        IDC_DEFAULT = 1074, IDC_MORE = 1276, IDC_MIN_LABEL = 1058, IDC_MIN = 1061, IDC_MIN_SPIN = 1063,
        IDC_MAX_LABEL = 1060, IDC_MAX = 1062, IDC_MAX_SPIN = 1064, IDC_GAMMA_LABEL = 1065, IDC_GAMMA = 1066,
        IDC_GAMMA_SPIN = 1067, IDC_INVERSE = 1068, IDC_SATURATION = 1069, IDC_COOMASSIE = 1070, IDC_GFP = 1071,
        IDC_MULTICOLOR = 1072, IDC_RED = 1073, IDC_CLARITY = 1075
    };
    static constexpr int kFoldedHeight = 69, kExpandedHeight = 100;
    static constexpr int kColumns = 512, kRows = 26, kHistogramX = 66, kHistogramY = 14, kMarkerY = 53;
    static constexpr int kMarkerGap = 38;
    static constexpr UINT_PTR kApplyMaximumTimer = 1000, kApplyMinimumTimer = 1001, kSpinBurstTimer = 1002,
                              kGammaTimer = 1076;
    static constexpr UINT kApplyMs = 500, kBurstMs = 800, kGammaMs = 1600;

    // One limit marker: its position (0 ... 512) and the range it may take.
    struct SMarker
    {
        int position = 0, lowest = 0, highest = 512;
        bool Set(int p)
        {
            if (p < lowest || p > highest)
                return false;
            position = p;
            return true;
        }
        // The drawn box, extended 40 pixels upward over the histogram.
        CRect HitArea() const;
    };

    explicit CDlgImageDisplay(CWnd* pParent = nullptr);
    ~CDlgImageDisplay() override;

    // How the bar reads a document (installed by the document side) and how
    // "More >" asks the image window for its control row's height.
    void SetImageReader(std::function<SDisplayBarImage(CImagesDoc*)> reader) { m_reader = std::move(reader); }
    void SetRowHeightRequest(std::function<void(bool expanded)> request) { m_rowHeight = std::move(request); }
    // The current image's histogram (one count per grey level), read only when rebuilt.
    void SetHistogramReader(std::function<std::vector<uint32_t>(CImagesDoc*)> reader)
    {
        m_histogramReader = std::move(reader);
    }
    // What else a mouse move over the bar does on the form (recent files, log-in button).
    void SetMouseMoveHook(std::function<void()> hook) { m_mouseMoveHook = std::move(hook); }

    // ---------------------------------------------------------------- histogram rules
    // Column values of the histogram: the largest count of each column's bins
    // (bins >= 512), or the count of bin x / 2 (fewer bins).
    static std::array<uint32_t, kColumns> HistogramColumns(const uint32_t* bins, int count);
    // Paints the 512 x 26 histogram picture: the gradient bars under the
    // profile background; only the background when there is nothing to show.
    static void PaintHistogram(QImage& image, const uint32_t* bins, int count, bool show);
    const QImage& GetHistogramImage() const { return m_histogram; }
    int GetHistogramBuilds() const { return m_histogramBuilds; }

    BOOL CreateBar(CWnd* pForm);
    void SetImage(CImagesDoc* pDoc, bool rebuildHistogram, bool redraw, bool placeMarkers);
    void SetDisplayMode(int palette, bool clarity, bool saturation, bool inverse);
    void ResetFromImage();
    void GetRange(int& minimum, int& maximum, float& gamma) const;
    void Close();

    CImagesDoc* GetDocument() const { return m_pDoc; }
    int GetPalette() const { return m_palette; }
    bool GetClarity() const { return m_clarity; }
    bool GetSaturation() const { return m_saturation; }
    bool GetInverse() const { return m_inverse; }
    int GetFullScale() const { return m_fullScale; }
    double GetLevelsPerPixel() const { return m_levelsPerPixel; }
    const SMarker& GetLowMarker() const { return m_low; }
    const SMarker& GetHighMarker() const { return m_high; }
    int LevelOf(int position) const;
    int PositionOf(int level) const;
    float GetGamma() const { return m_gamma; }
    // The value the value tip shows; empty while it is hidden.
    QString GetValueTip() const { return m_tipText; }
    CToolTipCtrl* GetValueTipWindow() const { return m_tip.get(); }
    // Timers 1000, 1001, 1002 and 1076 as running.
    bool IsTimerRunning(UINT_PTR id) const;
    void ApplyMinimum();
    void ApplyMaximum();

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;
    void BuildHistogram();
    void PlaceMarkers(int low, int high);
    void SetDragRanges();
    void LimitsFromMarkers();
    void WriteLimit(int id, int value);
    void WriteGamma();
    // The gamma written as the bar's own value (no edit handling).
    void ShowGamma();
    void OnLimitChanged(int id);
    void ApplyLimit(bool minimum);
    void OnGammaChanged();
    void OnButton(int id);
    void Recolour();
    void RestyleOnErase();
    void RedrawMarkers();
    void StartTimer(UINT_PTR id, UINT ms);
    void StopTimer(UINT_PTR id);
    void Send(UINT message, WPARAM wParam, LPARAM lParam);
    void Post(UINT message, WPARAM wParam, LPARAM lParam);
    int OwnPalette() const;
    // Shows the value at the mouse's x (screen place as the bar's rules say), or hides it.
    void ShowValueTip(int mouseX, int value, bool minimum);
    void HideValueTip();
    // "More >" checked or not: the bar's height and the image window's row.
    void ApplyMore(bool expanded);
    void WriteValues();

    CImagesDoc* m_pDoc = nullptr;
    int m_fullScale = 65535;
    int m_minimum = 0;
    int m_maximum = 0;
    float m_gamma = 1.0f;
    uint8_t m_palette = 1;
    bool m_clarity = false;
    bool m_saturation = false;
    bool m_inverse = false;
    bool m_adjustable = false;
    bool m_busy = false;
    bool m_displayChanged = false;
    int m_ownPalette = 1;
    double m_levelsPerPixel = 1.0;
    SMarker m_low{0, 0, 218};
    SMarker m_high{256, 256, 512};
    bool m_dragLow = false, m_dragHigh = false;
    bool m_setByProgram = false;
    bool m_writingGamma = false;
    bool m_lowSpin = false, m_highSpin = false;
    std::array<bool, 4> m_timers{};   // 1000, 1001, 1002, 1076
    QString m_tipText;
    std::unique_ptr<CToolTipCtrl> m_tip;
    QImage m_histogram;
    int m_histogramBuilds = 0;
    std::array<std::unique_ptr<CKDButton>, 9> m_buttons;
    std::array<std::unique_ptr<CTransparentStatic>, 3> m_labels;
    std::function<SDisplayBarImage(CImagesDoc*)> m_reader;
    std::function<std::vector<uint32_t>(CImagesDoc*)> m_histogramReader;
    std::function<void(bool)> m_rowHeight;
    std::function<void()> m_mouseMoveHook;
};
