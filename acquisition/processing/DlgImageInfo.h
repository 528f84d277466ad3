#pragma once
// The small information bar above the image: the current image's lowest and
// highest intensity, its bit depth and full scale, and a gauge of 20 cells
// (5 % each) showing how much of the full scale its intensities span.
#include "acquisition/ui/BaseDialog.h"

#include <QImage>

#include <array>
#include <memory>

class CTransparentStatic;

class CDlgImageInfo : public CBDialog
{
    DECLARE_DYNAMIC(CDlgImageInfo)

public:
    static constexpr UINT IDD = 373;
    enum : UINT { IDC_TITLE = 1274, IDC_MINIMUM = 1262, IDC_MAXIMUM = 1263, IDC_GAUGE_TITLE = 1227, IDC_DEPTH = 1442 };
    // What a gauge cell shows.
    enum class Cell : uint8_t { Unlit, Lit, FirstLit, HalfStep, Saturated };
    static constexpr int kGaugeX = 159, kGaugeY = 9, kCellHeight = 29;
    // The room a title keeps from what stands right of it (pixels).
    static constexpr int kTitleGap = 4;

    explicit CDlgImageInfo(CWnd* pParent = nullptr);
    ~CDlgImageInfo() override;

    // Creates the bar as a child of the form, with its labels styled.
    BOOL CreateBar(CWnd* pForm);
    void SetValues(int imageMinimum, int imageMaximum, int fullScale);

    int GetImageMinimum() const { return m_imageMinimum; }
    int GetImageMaximum() const { return m_imageMaximum; }
    int GetFullScale() const { return m_fullScale; }
    int GetMaximumPercent() const { return m_maxPercent; }
    int GetMinimumPercent() const { return m_minPercent; }

    // The 20 gauge cells for the two percentages, left to right.
    static std::array<Cell, 20> GaugeCells(int minimumPercent, int maximumPercent);
    // The bit depth a full scale stands for (8, 12, 14, 16); 0 for any other.
    static int BitDepth(int fullScale);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    // Lowers the two titles' fonts where their texts would run into the
    // gauge title and the gauge.
    void FitTitles();
    void OnPaint() override;
    void DrawGauge(CDC& dc) const;

    int m_imageMinimum = -1;
    int m_imageMaximum = -1;
    int m_fullScale = 1;
    int m_maxPercent = 0;
    int m_minPercent = 0;
    std::array<std::unique_ptr<CTransparentStatic>, 5> m_labels;
    // The segment pictures by cell kind (unlit, lit, first lit, half step, saturated).
    std::array<QImage, 5> m_segments;
};
