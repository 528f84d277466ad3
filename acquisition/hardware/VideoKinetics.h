#pragma once
// The kinetics chart of an image series: one bar per image, its height the
// image's maximum grey level, along the accumulated exposure time. A bar
// clicked shows its image's path and value and can be opened; the data is
// exported as a picture, a spreadsheet or a text table. The series
// catalogue computes the data and opens and closes the chart.
#include "acquisition/hardware/kinetics/KineticsData.h"
#include "acquisition/hardware/kinetics/KineticsPicture.h"

#include "platform/ui/Dialog.h"

#include <QString>

#include <cstdint>
#include <vector>

class CVideoKinetics : public CDialog
{
    DECLARE_DYNAMIC(CVideoKinetics)

public:
    static constexpr UINT IDD = 819;
    static constexpr int IDC_CHART = 1580, IDC_VALUE_HEADING = 1002, IDC_TIME_HEADING = 1590, IDC_LOAD = 1057,
                         IDC_EXPORT = 1589, IDC_INFO = 1244, IDC_DEFINE_AREA = 1245;
    // Posted to the owner view with 2: the user asks for an analysis area.
    static constexpr UINT WM_KINETICS_AREA = WM_USER + 22;

    explicit CVideoKinetics(CWnd* pOwner = nullptr);
    ~CVideoKinetics() override;

    // Records the owner view and creates the modeless chart window.
    BOOL Create(CWnd* pOwnerView, CWnd* pParent);
    // Replaces the data by copies (the three arrays have one entry per image).
    void SetData(const std::vector<int32_t>& values, const std::vector<int32_t>& times, const QStringList& names);

    const KineticsData& GetData() const { return m_data; }
    int GetSelected() const { return m_nSelected; }
    const std::vector<KineticsBar>& GetBars() const { return m_bars; }
    // The chart area in client coordinates (frame 1580).
    CRect GetChartRect() const;

    void OnLoadImage();
    void OnExport();
    void OnDefineArea();
    // The three exports by the path's extension (".BMP", ".XLS", ".TXT", any
    // case); false for another extension or a file that could not be written.
    bool ExportTo(const QString& path);

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    bool WritePicture(const QString& path);
    QString Heading(int id) const;

    KineticsData m_data;
    std::vector<KineticsBar> m_bars;
    int m_nSelected = -1;
    CWnd* m_pOwnerView = nullptr;
};
