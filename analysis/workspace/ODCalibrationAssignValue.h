#pragma once
// "Calibration band assignment": each known calibration value paired with
// the spot (band) of a lane that carries it. The known values stand on the
// left, the lanes' spot volumes (or the image, whose spots are clicked) on
// the right; the pairs become the assignment table of the analysis's
// calibration block, which sees them while the dialog is open. Cancel gives
// the caller the pairs as they were.
#include "acquisition/ui/TransparentControls.h"
#include "analysis/app/SkinnedDialog.h"
#include "analysis/od_colony/CalibCurveElement.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CGridCtrl;

namespace lanix {

class CImageDoc;
class CAnalyse;
class CMwAnalyse;
struct COdCalibParam;
class CStaticImgView;

// The pairing rules of the dialog, without its windows.
class CCalibAssignmentPairs
{
public:
    enum class Outcome { Added, Moved, Undone, Refused, Removed, Nothing };

    // Choosing the band (lane, spot) with value `value` selected (0: none).
    Outcome Choose(int value, int lane, int spot);
    // The element of a value, or -1.
    int ElementOfValue(int value) const;
    // The value a band is paired with, or 0.
    int ValueOfBand(int lane, int spot) const;
    void RemoveValue(int value);

    std::vector<CCalibCurveElement> edited;
};

class CODCalibrationAssignValue : public CSingleDialog
{
    DECLARE_DYNAMIC(CODCalibrationAssignValue)

public:
    static constexpr UINT IDD = 537;
    enum : UINT {
        IDC_VALUE_HINT = 1046,
        IDC_BAND_HINT = 1047,
        IDC_VALUES = 1031,
        IDC_BANDS = 1474,
        IDC_PRINT_TABLE = 1032,
        IDC_IMAGE = 1057,
        IDC_NEW = 1470,
        IDC_LOAD = 1471,
        IDC_SAVE = 1472,
        IDC_CREATE_CALIBRATION = 1565,
        IDC_LOAD_CALIBRATION = 1566,
        IDC_VOLUMES = 1476,
        IDC_SHOW_IMAGE = 1479,
        IDC_AUTOFIT = 1481,
        IDC_ZOOM_IN = 1053,
        IDC_ZOOM_OUT = 1055,
        IDC_ZOOM_TEXT = 1091,
        IDC_PRINT = 1169,
        IDC_EXPORT = 1170,
        IDC_CLIPBOARD = 1171,
        IDC_HELP_BUTTON = 1191,
    };
    static constexpr int kMinimumRows = 25;
    static constexpr int kHeadingRows = 2;

    explicit CODCalibrationAssignValue(CWnd* pParent);
    ~CODCalibrationAssignValue() override;

    // Stores the document and its analysis, turns spot picking on, takes the
    // target's lanes and a copy of its known values (target 1: the
    // molecular-weight calibration block, 0: the optical-density one).
    void Init(int target, CImageDoc* doc);
    // The same on an analysis without a document (no image area).
    void InitAnalysis(int target, CAnalyse* analysis);
    void AddElement(int value, int lane, int spot);
    bool FirstEdited(int& value, int& lane, int& spot);
    bool NextEdited(int& value, int& lane, int& spot);
    bool FirstInitial(int& value, int& lane, int& spot);
    bool NextInitial(int& value, int& lane, int& spot);
    // Rewrites the target block's assignment table from the edited pairs.
    void ApplyAssignment();

    // The grid rows without headings: 25, or the longest lane's spot count,
    // or the number of known values, whichever is largest.
    int TableRows() const;
    int SelectedRow() const { return m_nSelectedRow; }
    int ViewMode() const { return m_nViewMode; }
    int Zoom() const { return m_nZoom; }
    const std::vector<CCalibCurveElement>& Edited() const { return m_pairs.edited; }
    CGridCtrl* ValueGrid() const { return m_pValues.get(); }
    CGridCtrl* BandGrid() const { return m_pBands.get(); }
    CGridCtrl* PrintGrid() const { return m_pPrint.get(); }

    // The clicks of the two grids and of the image area (also reached by tests).
    void OnValueCell(int row, int column, bool doubleClick);
    void OnBandCell(int row, int column);
    void OnImageClick(int lane, int spot);
    // The ".Cld" files of the assignment.
    bool LoadAssignment(const QString& path);
    bool SaveAssignment(const QString& path) const;
    // Known values replaced (as after the value editor or a ".Gam" file):
    // the calibration block is recomputed and the tables filled again.
    void TakeKnownValues(const std::vector<double>& values, bool clearPairs);
    void FillPrintTable();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

private:
    CMwAnalyse* Target() const;
    COdCalibParam* Block() const;
    QString BandText(int lane, int spot) const;
    void FillTables();
    void ColourBands();
    void SetViewMode(int mode);
    void SetAutofit(bool on);
    void ChangeZoom(int delta);
    void PlaceImageArea();
    void AskAssignmentFile(bool save);
    void CreateCalibration();
    void LoadCalibration();
    void EndPicking();

    CImageDoc* m_pDoc = nullptr;
    CAnalyse* m_pAnalyse = nullptr;
    CCalibAssignmentPairs m_pairs;
    std::vector<CCalibCurveElement> m_initial;
    size_t m_nEditedAt = 0, m_nInitialAt = 0;
    std::vector<double> m_values;
    int m_nLaneCount = 0;
    int m_nSelectedRow = -1;
    int m_nViewMode = 0;   // 1 volumes, 0 image
    bool m_bAutofit = true;
    int m_nZoom = 100;
    int m_nTarget = 0;
    POINT m_savedScroll{0, 0};
    std::unique_ptr<CGridCtrl> m_pValues, m_pBands, m_pPrint;
    std::unique_ptr<CStaticImgView> m_pImage;
    RECT m_bandArea{0, 0, 0, 0};
    std::array<CButtonST, 11> m_buttons;
    std::array<CTransparentStatic, 3> m_texts;     // the two hints and the zoom
    std::array<CTransparentButton, 3> m_options;   // "Volumes", "Image", "Autofit"
};

} // namespace lanix
