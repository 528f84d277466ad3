#pragma once
// The marker merge and image subtraction bar of the image view: a marker
// image and a signal image of the document, weighted by a blend position and
// added (or subtracted) into one new image of the document, which the bar
// replaces after every later change while it stays open.
#include "acquisition/image/BaseDib.h"
#include "acquisition/processing/PanelRequest.h"
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/BitmapSlider.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// A sunken frame of the bar that shows an image's display inside it, its
// aspect kept.
class CMergePreview : public CStatic
{
public:
    void SetImage(const CBaseDib* image);
    // The picture's place in the frame's client area (empty without image).
    CRect GetPictureRect() const;

protected:
    void OnPaint() override;

private:
    CBaseDib m_display;
    int m_width = 0, m_height = 0;
};

class CDlgPP_MarkerAdd : public CBDialog, public CPanelRequest
{
    DECLARE_DYNAMIC(CDlgPP_MarkerAdd)

public:
    static constexpr UINT IDD = 441;
    static constexpr int IDC_MARKER_OPEN = 1057, IDC_SIGNAL_OPEN = 1058, IDC_REVERSE = 1419, IDC_REVERSE_LABEL = 1421,
                         IDC_MARKER_PREVIEW = 1424, IDC_INVERSE = 1423, IDC_INVERSE_LABEL = 1422,
                         IDC_SIGNAL_PREVIEW = 1425, IDC_SLIDER = 1427, IDC_BLEND = 1478, IDC_CLOSE = 1109;
    static constexpr UINT_PTR kBlendTimer = 1412;
    static constexpr UINT kBlendTimerMs = 500;
    // Texts of the refusals: a 24-bit image, images of other depths.
    static constexpr int kTextColourImage = 571, kTextOtherDepth = 565;

    // What a result carries into the document's records: the treatment (1
    // add, 5 subtract) with its two texts, and the audit action (10 add, 132
    // subtract) with its two texts.
    struct SResultRecord
    {
        int treatment = 1;
        QString treatmentMarker, treatmentSignal;
        bool reverseMarker = true;
        int auditAction = 10;
        QString auditMarker, auditSignal;
        bool inverted = false;   // the result is shown as a negative
    };
    // What the bar asks of the view's document.
    struct SDocumentHooks
    {
        // The image selection dialog (mode 3: marker, 4: signal); false when cancelled.
        std::function<bool(int mode, CBaseDib& image, QString& name)> chooseImage;
        // Adds the result as a new image; its number, or -1 when the document refuses it.
        std::function<int(const CBaseDib& result, const SResultRecord& record)> addResult;
        // Puts the result into the document image of that number.
        std::function<void(int number, const CBaseDib& result, const SResultRecord& record)> replaceResult;
        // A message box of a text number.
        std::function<void(int text)> showMessage;
    };

    explicit CDlgPP_MarkerAdd(CWnd* pParent = nullptr);
    ~CDlgPP_MarkerAdd() override;

    void SetHooks(SDocumentHooks hooks) { m_hooks = std::move(hooks); }
    // true: merge (tool 12); false: subtraction (tool 16).
    void SetAdd(bool add) { m_add = add; }
    bool IsAdd() const { return m_add; }
    // Takes copies of the images given (either may be null), then rebuilds
    // the result (twice when both are given).
    void SetImages(const CBaseDib* pMarker, const QString& markerName, const CBaseDib* pSignal,
                   const QString& signalName);
    // Drops the copies; the result number becomes -1, the marker reversed
    // and the blend position 100.
    void FreeImages();

    int GetResultNumber() const { return m_resultNumber; }
    int GetBlendPosition() const { return m_blend; }
    bool GetReverseMarker() const { return m_reverseMarker; }
    bool GetInverseSignal() const { return m_inverseSignal; }
    const CBaseDib* GetMarker() const { return m_pMarker.get(); }
    const CBaseDib* GetSignal() const { return m_pSignal.get(); }
    const CBaseDib* GetResult() const { return m_pResult.get(); }
    // Where the copies are previewed, in the bar's client area: inside the
    // frames, their aspect kept.
    CRect GetPreviewRect(bool marker) const;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;

protected:
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;

    // Merges the copies and adds (first time) or replaces the result.
    void RebuildResult();
    void ChooseImage(bool marker);
    void ToggleNegative(bool marker);
    void SetBlendText(int value);
    void OnBlendEdited();
    void OnBlendTimer();
    void ComputePreview(bool marker);

    bool m_add = true;
    std::unique_ptr<CBaseDib> m_pMarker, m_pSignal, m_pResult;
    QString m_markerName, m_signalName;
    bool m_markerInverted = false, m_signalInverted = false;
    bool m_reverseMarker = true;
    bool m_inverseSignal = false;
    int m_blend = 100;
    int m_resultNumber = -1;
    QString m_lastBlendText = QStringLiteral("0");
    bool m_sliderMoving = false;
    bool m_writingBlend = false;
    CMergePreview m_markerPreview, m_signalPreview;
    CBitmapSlider m_slider;
    SDocumentHooks m_hooks;
};
