#pragma once
// The display bar above the image: the display minimum, maximum and gamma of
// the current image and its colour table, with a "More >" button that folds
// the row of edits and colour buttons in and out. The bar changes nothing
// itself: it reports to its parent form, which passes the reports on to the
// active image view.
#include "acquisition/ui/BaseDialog.h"

#include <functional>

class CImagesDoc;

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
    int palette = 1;           // the image's own colour table number (6 is kept as 1)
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

    explicit CDlgImageDisplay(CWnd* pParent = nullptr);
    ~CDlgImageDisplay() override;

    // How the bar reads a document (installed by the document side) and how
    // "More >" asks the image window for its control row's height.
    void SetImageReader(std::function<SDisplayBarImage(CImagesDoc*)> reader) { m_reader = std::move(reader); }
    void SetRowHeightRequest(std::function<void(bool expanded)> request) { m_rowHeight = std::move(request); }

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

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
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
    std::function<SDisplayBarImage(CImagesDoc*)> m_reader;
    std::function<void(bool)> m_rowHeight;
};
