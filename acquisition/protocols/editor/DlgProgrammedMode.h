#pragma once
// The programmed series dialog: the mode, the number of images and, per
// image, an exposure time and a wait time, edited in two time editors under
// a table; the series is saved to and loaded from ".Vpm" files.
#include "acquisition/protocols/editor/ProgrammedSeries.h"
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/KDGrid.h"

#include <functional>
#include <vector>

class CArchive;

class CConfigVideo_ProgrammedMode : public CBDialog
{
    DECLARE_DYNAMIC(CConfigVideo_ProgrammedMode)

public:
    static constexpr UINT IDD = 258;
    static constexpr UINT_PTR kExposureTimer = 1529;
    static constexpr UINT_PTR kWaitTimer = 1530;
    enum : int {
        IDC_MODE = 1256, IDC_COUNT = 1257, IDC_TABLE = 1218, IDC_EXP_MIN = 1061, IDC_EXP_SEC = 1062,
        IDC_EXP_THIRD = 1065, IDC_WAIT_MIN = 1067, IDC_WAIT_SEC = 1069, IDC_WAIT_THIRD = 1071, IDC_LOAD = 1057,
        IDC_SAVE = 1058, IDC_THIRD_LABEL = 1264, IDC_TITLE = 1234,
    };
    // The table's column widths (pixels): number, exposure time, wait time.
    static constexpr int kColumnWidths[3] = {30, 103, 103};

    explicit CConfigVideo_ProgrammedMode(CWnd* pParent = nullptr);

    void Serialize(CArchive& ar) override { m_series.Serialize(ar); }
    BOOL OnInitDialog() override;

    // The number of images typed (1 to 99; the arrays follow).
    void SetImageCount(int32_t n);
    void SelectRow(int row);
    int GetSelectedRow() const { return m_nSelected; }
    // The row's three table cells, joined by tabs.
    QString RowText(int row) const;
    CKDGrid& Table() { return m_table; }
    // The title drawn in the title box (shortened to fit it).
    QString TitleText();
    void OnLoad();
    void OnSave();

    SProgrammedSeries m_series;
    CPoint m_anchor{0, 0};

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnPaint() override;
    void RebuildTable();
    void WriteEditor(bool wait, int32_t ms);
    void ApplyTime(bool wait, bool fromSpin);
    void ShowEditors(bool show);

    QString CellText(int row, int col) const;
    void MarkSelectedRow();

    CKDGrid m_table;
    int m_nSelected = -1;
    // Every row's times as last edited, also those a smaller count leaves out.
    std::vector<int32_t> m_keptExposures, m_keptWaits;
    int32_t m_lastExposure = -1;
    int32_t m_lastWait = -1;
    bool m_bUpdating = false;
    bool m_bImmediate = false;
};

namespace oz::protocols {
// Runs the dialog modally (tests install a runner that scripts it).
using ProgrammedModeRunner = std::function<INT_PTR(CConfigVideo_ProgrammedMode&)>;
void SetProgrammedModeRunner(ProgrammedModeRunner runner);
INT_PTR RunProgrammedModeDialog(CConfigVideo_ProgrammedMode& dialog);
} // namespace oz::protocols
