#pragma once
// The modal "Auto exposure information" dialog of the automatic exposure:
// the estimated exposure time, which the user accepts or edits (minutes,
// seconds, tenths), the test image as a thumbnail with its measurement area,
// and a gauge of the test image's maximum grey level. It ends with IDOK (the
// time chosen), IDCANCEL, or 3: the user wants to define a specific area.
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TransparentControls.h"
#include "platform/gdi/GdiObjects.h"

#include <QString>

#include <array>
#include <cstdint>

class CImagesDoc;

namespace oz::document {
struct SAutoExpoInfo;
struct SAutoExpoAnswer;
}

class CDlgAutoExpoInfo : public CBDialog
{
    DECLARE_DYNAMIC(CDlgAutoExpoInfo)

public:
    enum { IDD = 248 };
    enum : UINT {
        IDC_GAUGE = 1057, IDC_MINUTES = 1061, IDC_SECONDS = 1062, IDC_MINUTES_SPIN = 1063,
        IDC_SECONDS_SPIN = 1064, IDC_TENTHS_SPIN = 1065, IDC_TENTHS = 1066, IDC_LEVEL_TEXT = 1230,
        IDC_FIRST_STATIC = 1551, IDC_THUMBNAIL = 1559, IDC_DEFINE_AREA = 1560
    };
    // The result of "Define a specific Area".
    static constexpr int kDefineArea = 3;

    explicit CDlgAutoExpoInfo(CWnd* pParent = nullptr);
    ~CDlgAutoExpoInfo() override;

    // Runs the dialog over the view of the test image's document with what
    // the automatic exposure found; the answer and the chosen time.
    static oz::document::SAutoExpoAnswer Ask(const oz::document::SAutoExpoInfo& info, CImagesDoc* doc, CWnd* parent);

    // The test image's maximum grey level and its text (the name is not kept).
    void SetImageInfo(const QString& name, const QString& levelText, int level);

    // Set before the run: the estimate (the choice after OK), the document
    // whose current image is the test image, the full scale of the gauge.
    int32_t m_nExposureMs = 0;
    CImagesDoc* m_pDocument = nullptr;
    int m_nFullScale = 4096;
    int m_nMaxLevel = 0;
    QString m_strMaxLevel;

    // The parts of a time as the dialog shows them.
    static void SplitTime(int32_t ms, int& minutes, int& seconds, int& tenths);
    // The gauge's share of its width: level x 100 / full scale, 10 .. 100.
    static int GaugePercent(int level, int fullScale);
    // The thumbnail's rectangle and the gauge's (client coordinates).
    CRect GetThumbnailRect() const { return m_thumbnailRect; }
    CRect GetGaugeRect() const { return m_gaugeRect; }
    // The measurement area as drawn over the thumbnail.
    CRect AreaOnThumbnail() const;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

protected:
    void OnPaint() override;

    CPen m_areaPen;
    CRect m_thumbnailRect;
    CRect m_gaugeRect;
    CButtonST m_bar;
    std::array<CTransparentStatic, 9> m_statics;
    bool m_bStaticsOnBackground = false;
};
