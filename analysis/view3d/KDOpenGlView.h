#pragma once
// The analysis program's 3-D view: the results of a document's
// molecular-weight or optical-density analysis in three display families:
// bar charts of a band quantity per lane, the image inside each lane as a
// coloured relief, or each lane's intensity profile as a ribbon. It shares
// the trackball, the scene set-up, the render target and the colour table
// rules with the acquisition program's relief view.
#include "acquisition/view3d/ReliefView.h"

#include <functional>
#include <vector>

class CDib;
namespace miniexcel {
class excelSheet;
}

namespace lanix {

class CAnalyse;

class CKDOpenGlView : public CReliefView
{
    DECLARE_DYNCREATE(CKDOpenGlView)

public:
    enum Family : uint8_t { kBarCharts = 0, kLaneRelief = 1, kLaneProfiles = 2 };

    CKDOpenGlView();
    ~CKDOpenGlView() override;

    // The document's analysis and its image (not owned).
    void SetDocument(CAnalyse* analyse, CDib* image);
    void GetGreyRange(int& low, int& high) const;
    void SetChartQuantity(uint8_t quantity);
    uint8_t GetChartQuantity() const { return m_quantity; }
    void SetFamily(uint8_t family);
    uint8_t GetFamily() const { return m_family; }
    bool IsLightBackground() const { return m_light != 0; }
    // Which lanes (from 0) are drawn: the dialog's lane selection.
    void SetLaneSelection(std::function<bool(int)> selected) { m_selected = std::move(selected); }
    // The owner image view's display maximum (the colour scale's range).
    void SetDisplayHigh(std::function<int()> high) { m_displayHigh = std::move(high); }

    // The drawn lanes' profiles as a worksheet, one column per lane: the
    // label, then one number per lane pixel. FALSE when nothing was written.
    BOOL ExportValues(const QString& path);
    // The worksheet itself.
    bool FillWorksheet(miniexcel::excelSheet& sheet);
    // Indexes of the drawn lanes.
    std::vector<int> DrawnLanes() const;

protected:
    void BuildScene(CGLDisplayList& scene) override;
    RECT CaptureRect() const override;
    int64_t PrintPixelLimit() const override { return 20000000; }

private:
    bool Drawable(bool needsPixels) const;
    bool LaneFlag() const;
    QRect LaneRect(int lane) const;
    std::vector<int32_t> LaneProfile(int lane) const;
    std::string LaneLabel(int lane) const;
    int FullScale() const;

    uint8_t m_quantity = 0;
    uint8_t m_family = kBarCharts;
    uint8_t m_light = 0;
    CAnalyse* m_pAnalyse = nullptr;
    CDib* m_pImage = nullptr;
    std::function<bool(int)> m_selected;
    std::function<int()> m_displayHigh;
};

} // namespace lanix
