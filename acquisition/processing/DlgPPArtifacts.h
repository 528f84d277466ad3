#pragma once
// The artefact correction bar of the image view (mode 0) and the dynamic
// flat-field bar (mode 1): a radius and a threshold sent to the view, which
// runs the correction.
#include "acquisition/processing/BarLabels.h"
#include "acquisition/processing/PanelRequest.h"
#include "acquisition/ui/BaseDialog.h"

#include <cstdint>

class CDlgPPArtifacts : public CBDialog, public CPanelRequest
{
    DECLARE_DYNAMIC(CDlgPPArtifacts)

public:
    static constexpr UINT IDD = 629;
    static constexpr int IDC_SLIDER = 1475, IDC_VALUE = 1415, IDC_THRESHOLD = 1478, IDC_WHICH = 1480,
                         IDC_PROGRESS = 1466, IDC_APPLY = 1057, IDC_UNDO = 1058, IDC_OK_BUTTON = 1109,
                         IDC_CANCEL_BUTTON = 1110;
    static constexpr int kOpUndoArtifacts = 35, kOpUndoFlatField = 37;

    explicit CDlgPPArtifacts(CWnd* pParent = nullptr);

    BOOL CreateBar(CWnd* pView);
    // bottom: where its bottom edge goes (-1: the view's bottom; see DockToBottom).
    void PlaceInView(CWnd* pView, int bottom = -1);

    // Artefact correction: radius, threshold and polarity (choice 0).
    void GetParameters(int& radius, int& threshold, bool& polarity) const;
    // Flat field: the value and the polarity.
    void GetParameters2(int& value, bool& polarity) const;

    // The artefact threshold proposed for an image of that many grey levels.
    static int DefaultThreshold(int greyLevels);
    // The share of the work a radius stands for, as the progress bar's end.
    static int StrengthPercent(int radius);

    uint8_t m_mode = 0;
    uint8_t m_swapTexts = 0;
    // Set by the view before it opens the bar: the current image's number of grey levels.
    int m_greyLevels = 256;
    int m_imageNumber = -1;
    int m_radius = 1;
    int m_threshold = 0;
    int m_thresholdMin = 0, m_thresholdMax = 0;
    int m_choice = 0;
    bool m_applied = false;
    bool m_programmaticChange = false;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void ShowRadius(int radius);
    void OnThresholdEdited();
    void WriteThreshold();

private:
    CBarLabels m_titles;   // the title and labels in the bars' text look
};
