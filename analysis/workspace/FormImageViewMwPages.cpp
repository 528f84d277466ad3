// The analysis window's side of the molecular-weight lane, band detection
// and marker pages (group 1 actions 0 to 9, 12, 13 and 32; codes above 42
// only repaint) and of the band polarity dialog.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLaneActions.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/tools/AutoPosNegDlg.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "platform/services/Services.h"

#include <algorithm>

namespace lanix {

namespace {

constexpr UINT kDropQuestion = 305;   // "The change in the lane number, gap or angle setting ..."
constexpr UINT kInformation = 302;

// The lane page as the panel's accessors give it.
class CPanelLanePage : public ILaneDefinitionPage
{
public:
    explicit CPanelLanePage(CFunctionsFormView* panel) : m_panel(panel) {}
    uint8_t GetGelOrientation() const override { return m_panel ? m_panel->GetGelOrientation() : 255; }
    uint32_t GetLaneCount() const override { return m_panel ? m_panel->GetLaneCount() : 0; }
    void SetLaneCount(uint32_t count) override
    {
        if (m_panel)
            m_panel->SetLaneCount(count);
    }
    uint32_t GetLaneGap() const override { return m_panel ? m_panel->GetLaneGap() : 0; }
    void SetLaneGap(uint32_t gap) override
    {
        if (m_panel)
            m_panel->SetLaneGap(gap);
    }
    int32_t GetLaneRotation() const override { return m_panel ? m_panel->GetLaneRotation() : 0; }
    void SetLaneRotation(int32_t rotation) override
    {
        if (m_panel)
            m_panel->SetLaneRotation(rotation);
    }
    void SetLaneCountRange(int32_t lower, int32_t upper) override
    {
        if (m_panel)
            m_panel->SetLaneCountRange(lower, upper);
    }
    bool AskDropLaneChanges() override
    {
        CGelmoraApp* app = GetGelmoraApp();
        oz::CMessageBoxRequest box;
        box.text = app ? app->LoadText(kDropQuestion) : QString();
        box.caption = app ? app->LoadText(kInformation) : QString();
        box.type = MB_YESNO | MB_ICONQUESTION;
        box.textId = kDropQuestion;
        return oz::MessageBoxService().Show(box) == IDYES;
    }

private:
    CFunctionsFormView* m_panel;
};

} // namespace

LRESULT CFormImageView::OnMwDefinitionAction(WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    CAnalyse* a = GetAnalyse();
    if (!a || !a->mw || !m_bViewReady || !GetAnalysisFrame())
        return 0;
    CMwAnalyse& mw = *a->mw;
    CFunctionsFormView* panel = GetFunctionsView();
    CPanelLanePage page(panel);
    int32_t modified = m_bLaneModified;
    const int action = int(uint32_t(lParam) >> 16);
    if (action > 42) {
        m_image.Invalidate(FALSE);
        return 1;
    }
    switch (action) {
    case 0: SLaneActions::Orientation(mw, page, modified); break;
    case 1: SLaneActions::LaneCount(mw, page, modified); break;
    case 2: SLaneActions::Gap(mw, page, modified); break;
    case 3: SLaneActions::Rotation(mw, page, modified); break;
    case 4: {
        SLaneActions::ResetLanes(mw, page, modified, true);
        mw.detection.paneHorizontal = mw.frame.horizontal;
        ResetPanelSpins();
        mw.smiling.dialogOpen = 0;
        mw.smiling.FreeBuffers();
        mw.smiling.correctionApplied = 0;
        mw.detection.paneLanes.clear();
        if (CImageDoc* doc = GetDocument()) {
            doc->RestoreSourceImage();
            ReplayEnhancements(false, false);
        }
        mw.migration.Clear();
        mw.migration.correctionUndone = 1;
        mw.background.DeleteImageCopy();
        mw.background.subtracted = 0;
        if (mw.background.method != 1) {
            mw.background.CreateValleys(mw.frame.laneCount);
            mw.background.CreateValleys2(mw.frame.laneCount);
        }
        UpdateAllDocumentViews();
        break;
    }
    case 12:
        SLaneActions::ResetLanes(mw, page, modified, false);
        ResetPanelSpins();
        UpdateAllDocumentViews();
        break;
    case 5:
    case 6:
        if (panel)
            mw.detection.editCursor.cursorType = int16_t(panel->GetCursorType());
        return 1;
    case 7:
        if (panel)
            mw.detection.editCursor.cursorSize = int16_t(panel->GetCursorSize());
        return 1;
    case 8:
        if (mw.step != 3 || !panel)
            return 1;
        if (panel->GetMarkerLane() > int32_t(mw.lanes.size()))
            panel->SetMarkerLane(int32_t(mw.lanes.size()));
        mw.marker.markerLane = panel->GetMarkerLane();
        mw.marker.CheckAssignments(mw, false);
        mw.UpdateLaneProfiles();
        UpdateResultPane(false);
        return 1;
    case 9:
        if (panel)
            mw.marker.assignmentMode = int16_t(panel->GetAssignmentMode());
        mw.marker.CheckAssignments(mw, false);
        mw.UpdateLaneProfiles();
        UpdateResultPane(false);
        return 1;
    case 13: {
        oz::CWaitCursor wait;
        CImageDoc* doc = GetDocument();
        if (doc && doc->GetImage())
            mw.detection.DetectMwLanes(*doc->GetImage(), mw, true);
        // No assignment yet: every value still waits for its band.
        const bool assigned = std::any_of(mw.marker.bandOfValue.begin(), mw.marker.bandOfValue.end(),
                                          [](int32_t band) { return band > 0; });
        if (!assigned)
            mw.marker.CheckAssignments(mw, false);
        mw.detection.bandsDetected = 1;
        UpdateResultPane(false);
        break;
    }
    case 32:
        mw.detection.ClearAllBands(mw);
        mw.detection.bandsDetected = 0;
        UpdateResultPane(false);
        break;
    default: return 0;
    }
    m_bLaneModified = modified;
    m_image.Invalidate(FALSE);
    return 1;
}

void CFormImageView::EditBandPolarity(int rightEdge)
{
    CImageDoc* doc = GetDocument();
    CDib* image = doc ? doc->GetImage() : nullptr;
    CBaseDib* buffer = image ? image->GetImage() : nullptr;
    if (!buffer)
        return;
    CAutoPosNegDlg dialog(this);
    CRect pane;
    GetWindowRect(&pane);
    dialog.SetAnchor(rightEdge + 300, pane.top);
    uint8_t mode = 0;
    float tolerance = 0.1f;
    buffer->GetPolarity(mode, tolerance);
    dialog.SetValues(mode, tolerance);
    dialog.m_bSwapTexts = doc->m_nPaletteCode == 5 ? 1 : 0;
    if (dialog.DoModal() != IDOK)
        return;
    mode = dialog.GetPolarity();
    tolerance = dialog.GetValue();
    buffer->SetPolarity(mode, tolerance);
    if (doc->m_pEnhStartBuffer)
        doc->m_pEnhStartBuffer->SetPolarity(mode, tolerance);
    // Light background for black bands; automatic detection in mode 0.
    const int light = mode == 2 ? 1 : 0;
    const int automatic = mode == 0 ? 1 : 0;
    if (CAnalyse* a = GetAnalyse()) {
        if (a->mw)
            a->mw->SetBackgroundPolarity(light, automatic);
        if (a->od)
            a->od->SetBackgroundPolarity(light, automatic);
    }
    UpdateResultPane(false);
    m_image.Invalidate(FALSE);
}

} // namespace lanix
