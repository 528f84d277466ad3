// The analysis window's side of the molecular-weight lane, band detection
// and marker pages (group 1 actions; codes above 42 only repaint), of the
// side dialogs they open (smiling and migration corrections, detection
// parameters, value editor, lane names, lane frame information), of the band
// detection result dialog and of the band polarity dialog.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MWDetectParamDlg.h"
#include "analysis/mw/MWLaneNameDlg.h"
#include "analysis/mw/MWMigCorrectDlg.h"
#include "analysis/mw/MWSmilingDlg.h"
#include "analysis/mw/MwLaneActions.h"
#include "analysis/mw/ValuEditorDlg.h"
#include "analysis/app/SkinnedDialog.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/tools/AutoPosNegDlg.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/DeferredClose.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "platform/services/Services.h"
#include "analysis/workspace/FunctionDialog.h"
#include "platform/services/CommonDialogs.h"

#include <QDir>

#include <algorithm>

namespace lanix {

namespace {

constexpr UINT kDropQuestion = 305;   // "The change in the lane number, gap or angle setting ..."
constexpr UINT kInformation = 302;

// The lane page as the panel's accessors give it.
class CPanelLanePage : public ILaneDefinitionPage
{
public:
    // Lets the lane actions work on an interface instead of the panel. The panel may be null: the
    // orientation then reads 255, the other values read 0 and the setters do nothing.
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
    // Only a Yes counts as consent; any other answer returns false. The number of the text goes
    // along with the loaded text.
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
    // Not owned. The adapter is built on the stack for a single action and must not outlive the
    // panel.
    CFunctionsFormView* m_panel;
};

} // namespace

// Handles the lane reset, marker and detection actions itself and leaves the other codes to
// RunMwSideAction, whose result decides what is repainted. A return of 0 means the action was not
// handled; 1 means it was, even if nothing needed repainting.
LRESULT CFormImageView::OnMwDefinitionAction(WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    CAnalyse* a = GetAnalyse();
    if (!a || !a->mw || !m_bViewReady || !GetAnalysisFrame())
        return 0;
    CMwAnalyse& mw = *a->mw;
    CFunctionsFormView* panel = GetFunctionsView();
    CPanelLanePage page(panel);
    // The lane actions change this copy by reference, and it is stored back only at the end. The
    // cases that return early do not touch it.
    int32_t modified = m_bLaneModified;
    const int action = int(uint32_t(lParam) >> 16);
    // Tested ahead of the switch, since RunMwSideAction does not know these codes and the answer
    // would be 0 without a repaint.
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
        // The full reset. After the lanes it also drops the smiling and migration corrections, the
        // set-aside detection data and the background. Action 12 passes false and resets the lanes
        // alone, leaving the image and its corrections as they are.
        SLaneActions::ResetLanes(mw, page, modified, true);
        mw.detection.paneHorizontal = mw.frame.horizontal;
        ResetPanelSpins();
        mw.smiling.dialogOpen = 0;
        mw.smiling.FreeBuffers();
        mw.smiling.correctionApplied = 0;
        mw.detection.DropSetAside();
        mw.detection.paneLanes.clear();
        if (CImageDoc* doc = GetDocument()) {
            // The order matters: the source image comes back first, the enhancements are run on it
            // again, and the display images are built last so that they show the result.
            doc->RestoreSourceImage();
            ReplayEnhancements(false, false);
            doc->BuildDisplayImages();
        }
        mw.migration.Clear();
        mw.migration.correctionUndone = 1;
        mw.background.DeleteImageCopy();
        mw.background.subtracted = 0;
        // Comes after the lane reset because the valleys are created for the lane count that the
        // reset leaves.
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
        // The cursor settings are only stored for later editing. Nothing visible changes yet, so
        // these cases return without a repaint.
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
        // Limits the choice to the lanes that exist: with 8 lanes, an entry of 10 becomes 8. The
        // value is then read from the panel again, so the panel and the analysis agree.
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
        // The assignments are checked before the lane profiles are updated, and the pane is
        // refreshed last. The other marker actions keep the same order towards the profiles and
        // the pane.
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
        // Assignments that already exist survive a new detection. With band numbers 0, 0, 0 the
        // check runs; with 0, 2, 0 one value has its band and the check is skipped.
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
    default: {
        // The end tells how much to repaint: None means an unknown code, Quiet nothing, Window the
        // whole window with its children at once. The remaining one, Image, leaves the switch for
        // the image repaint below.
        const SideActionEnd end = RunMwSideAction(action, mw);
        if (end == SideActionEnd::None)
            return 0;
        if (end == SideActionEnd::Quiet)
            return 1;
        if (end == SideActionEnd::Window) {
            RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            return 1;
        }
        // A side action can set the member directly, as action 11 does. Without reading it again,
        // the older local copy would overwrite that change below.
        modified = m_bLaneModified;
        break;
    }
    }
    m_bLaneModified = modified;
    m_image.Invalidate(FALSE);
    return 1;
}

namespace {

constexpr UINT kLaneWord = 179;          // "Lane"
constexpr UINT kDistortion = 187;        // "So much distortion that lanes could not be corrected!"
constexpr UINT kMultipleMarkers = 155;   // "Multiple marker lanes"
constexpr UINT kMarkerFilter = 175;      // "Marker files (*.Mk)"
constexpr UINT kDetectFilter = 297;      // "Detection parameters file (*.DTP)"

// Gives an empty string when there is no application object, so callers need no test of their own.
QString Text(UINT number)
{
    CGelmoraApp* app = GetGelmoraApp();
    return app ? app->LoadText(number) : QString();
}

void ShowMessage(UINT text, UINT caption, UINT type)
{
    oz::CMessageBoxRequest box;
    box.text = Text(text);
    box.caption = Text(caption);
    box.type = type;
    box.textId = text;
    oz::MessageBoxService().Show(box);
}

} // namespace

// An open or save file dialog on a filter of the string table; false when cancelled.
bool AskFile(bool open, UINT filter, const QString& folder, QString& path, const QString& suggestedName)
{
    oz::CFileDialogRequest request;
    request.open = open;
    request.filter = Text(filter);
    request.initialFolder = folder;
    // A name is suggested only when saving; when opening, the argument is ignored.
    if (!open)
        request.fileName = suggestedName;
    // Opening accepts only files that exist, while saving asks before it replaces one.
    request.flags = open ? oz::OFN_HIDEREADONLY | oz::OFN_FILEMUSTEXIST : oz::OFN_HIDEREADONLY | oz::OFN_OVERWRITEPROMPT;
    oz::CFileDialogAnswer answer;
    // On cancel, or with an empty answer, the caller's path is left untouched.
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return false;
    path = answer.paths.front();
    return true;
}

namespace {

// A modeless side dialog placed beside an action button of a page (the
// button's hint rectangle) and shown.
void ShowBeside(CSingleDialog& dialog, CFunctionsFormView* panel, uint8_t tab, uint8_t page, int button)
{
    // The place is set before the dialog is shown, so that it does not appear elsewhere first.
    // Without a panel window there is no button to go by and the dialog is shown where it was
    // created.
    if (panel && panel->GetSafeHwnd()) {
        const CRect r = panel->GetHintRect(tab, page, button);
        dialog.SetPlacement(r.left, r.top, r.right, r.bottom, true);
        dialog.ApplyPlacement();
    }
    dialog.ShowWindow(SW_SHOW);
}

} // namespace

// Edits p through a modal dialog and returns true only on OK. The caller decides whether a new
// detection follows.
bool CFormImageView::RunDetectParamDialog(CDetectParamType& p, bool molecularWeight)
{
    CMWDetectParamDlg dialog(this, p.sensitivity, p.slope, p.width, p.height, uint8_t(p.filter ? 1 : 0),
                             uint8_t(molecularWeight ? 1 : 0), this);
    // Both pointers are valid only while DoModal runs. In that time actions 25 and 26, which load
    // and save a parameter file, reach the dialog and the record through them.
    m_pDetectParamDlg = &dialog;
    m_pDetectParamValues = &p;
    const INT_PTR answer = dialog.DoModal();
    m_pDetectParamDlg = nullptr;
    m_pDetectParamValues = nullptr;
    // The fields are not taken from the dialog on cancel. Values that action 25 loaded or action
    // 26 stored in the meantime were written to p directly and remain there.
    if (answer != IDOK)
        return false;
    p.sensitivity = dialog.GetSensitivity();
    p.slope = dialog.GetSlope();
    p.height = dialog.GetHeight();
    p.width = dialog.GetWidth();
    p.filter = dialog.GetFilter();
    return true;
}

// Returns true only when the names were stored, which tells action 31 to refill the panel's list
// of marker lanes.
bool CFormImageView::RunLaneNameDialog(CMwAnalyse& record)
{
    CMWLaneNameDlg dialog(this);
    if (const CImageDoc* doc = GetDocument())
        dialog.m_strSuggestedFileTitle = doc->SuggestedFileName(QString());
    // The first lane's label settings stand for all lanes. Without lanes, front() would not be
    // valid and the dialog keeps its own defaults.
    if (!record.lanes.empty()) {
        dialog.SetLabelMode(record.lanes.front()->labelOrientation);
        dialog.SetFontSize(record.lanes.front()->labelFont);
    }
    for (const QString& name : SMwSideActions::LaneNamesToOffer(record))
        dialog.AddLaneName(name);
    m_pLaneNameDlg = &dialog;
    const INT_PTR answer = dialog.DoModal();
    m_pLaneNameDlg = nullptr;
    if (answer != IDOK)
        return false;
    // The names are fetched one at a time through the callback, so the dialog must still exist
    // here, although DoModal has returned.
    SMwSideActions::StoreLaneNames(
        record, [&dialog](int n, QString& text) { return dialog.GetLaneName(n, text); }, dialog.GetLabelMode(),
        dialog.GetFontSize());
    return true;
}

void CFormImageView::ClearParameterActionFlags()
{
    // The lane page's button 2, the band page's buttons 1 and 2 and button 0
    // of the spot separation, optical-density lane and plate grid pages.
    CFunctionsFormView* panel = GetFunctionsView();
    if (!panel)
        return;
    // The tab and step are translated into a slot first. A slot may have no page, so the pointer
    // is tested before the button is released.
    const auto clear = [panel](uint8_t tab, uint8_t step, int button) {
        if (CFunctionDialog* page = panel->GetPage(panel->PageSlotOf(tab, step)))
            page->SetActionActive(button, false);
    };
    clear(1, 0, 2);
    clear(1, 1, 1);
    clear(1, 1, 2);
    for (int slot : {7, 12, 13})
        if (CFunctionDialog* page = panel->GetPage(slot))
            page->SetActionActive(0, false);
}

// Brings the dialog's list in line with the lanes. It can be called again while the dialog is
// open, as action 28 does after the band positions have been restored.
void CFormImageView::FillMigrationLanes(CMwAnalyse& mw)
{
    if (!m_pMigrationDlg || !m_pMigrationDlg->GetSafeHwnd())
        return;
    const QString word = Text(kLaneWord);
    const int count = int(mw.lanes.size());
    // Lanes count from 1 in the text but from 0 in the dialog, the lane vector and the marker
    // test, hence n - 1.
    for (int n = 1; n <= count; ++n) {
        const QString name = SMwSideActions::MigrationLaneText(mw, n, word);
        const int bands = int(mw.lanes[size_t(n - 1)]->bandPositions.size());
        // Lines that exist are updated and missing ones added: with 3 lines and 5 lanes, the first
        // 3 are rewritten and 2 are appended. This keeps repeated calls from doubling the list.
        if (n - 1 < m_pMigrationDlg->GetLaneCount())
            m_pMigrationDlg->UpdateLane(n - 1, name, bands);
        else
            m_pMigrationDlg->AddLane(name, bands);
        m_pMigrationDlg->SelectLane(n - 1, mw.migration.IsMarkerLane(n - 1));
    }
}

// The common end of applying and undoing both corrections. The display of the image is rebuilt
// first, then the background gets the image in its new state as its original, and only then are
// the display images built and the views told.
void CFormImageView::RebuildAfterCorrection(CMwAnalyse& mw)
{
    if (CImageDoc* doc = GetDocument()) {
        if (CDib* image = doc->GetImage()) {
            image->RebuildDisplay(false, false);
            mw.background.KeepOriginalImage(*image);
        }
        doc->BuildDisplayImages();
    }
    UpdateAllDocumentViews();
}

// Carries out one action and returns what the caller must repaint. The panel, document, image and
// result pane may each be null and are tested where they are used.
CFormImageView::SideActionEnd CFormImageView::RunMwSideAction(int action, CMwAnalyse& mw)
{
    CFunctionsFormView* panel = GetFunctionsView();
    CImageDoc* doc = GetDocument();
    CDib* image = doc ? doc->GetImage() : nullptr;
    CGelmoraApp* app = GetGelmoraApp();
    // The band detection result dialog, through the result pane.
    CFormResView* pane = GetResultView();
    const auto refreshDetection = [pane] {
        if (pane)
            pane->RedrawDetection();
    };
    const auto selection = [pane] {
        std::vector<bool> on;
        // The test for the pane is part of the loop condition, so without a pane the selection is
        // simply empty.
        for (int i = 0; pane && i < pane->GetDetectionLaneCount(); ++i)
            on.push_back(pane->IsDetectionLaneSelected(i));
        return on;
    };

    switch (action) {
    case 10:
        // The pointer tells whether the dialog is open, so the same action opens and closes it.
        // The smiling data are told in both directions to keep their state in step with the
        // dialog.
        if (m_pSmilingDlg) {
            CloseDialogLater(m_pSmilingDlg);
            if (panel)
                panel->SetSmilingActionActive(false);
            SMwSideActions::CloseSmiling(mw);
        } else {
            m_pSmilingDlg = new CMWSmilingDlg(this);
            m_pSmilingDlg->Create(this, this);
            ShowBeside(*m_pSmilingDlg, panel, 1, 0, 0);
            SMwSideActions::OpenSmiling(mw);
        }
        return SideActionEnd::Window;
    case 11:
        if (m_pInfoDlg) {
            CloseDialogLater(m_pInfoDlg);
            if (panel)
                panel->SetLaneFrameActionActive(false);
        } else {
            // The lane modification's information: what to do, "Close" to
            // keep the lanes, "Cancel" to undo the changes.
            m_pInfoDlg = new CInfoDialog(2, this);
            m_pInfoDlg->m_mode = 1;
            m_pInfoDlg->Create(this, this);
            ShowBeside(*m_pInfoDlg, panel, 1, 0, 1);
        }
        // Flips on opening and on closing, so the free form of the frame goes with the information
        // dialog.
        mw.frame.freeForm = mw.frame.freeForm ? 0 : 1;
        // Set on the member, not on the caller's copy; the caller reads it again after this method
        // returns.
        m_bLaneModified = 1;
        return SideActionEnd::Window;
    case 14:
        if (m_pMigrationDlg) {
            CloseDialogLater(m_pMigrationDlg);
            if (panel)
                panel->SetMarkerLanesActionActive(false);
            SMwSideActions::CloseMigration(mw);
        } else {
            m_pMigrationDlg = new CMWMigCorrectDlg(this);
            m_pMigrationDlg->Create(this, this);
            ShowBeside(*m_pMigrationDlg, panel, 1, 1, 0);
            // Needs the created window, since FillMigrationLanes returns at once without one.
            FillMigrationLanes(mw);
            SMwSideActions::OpenMigration(mw, image);
        }
        return SideActionEnd::Window;
    case 15: {
        // The dialog is modal but its message loop still delivers actions, so a second request
        // while it is open is ignored.
        if (m_pDetectParamDlg)
            return SideActionEnd::Quiet;
        // The dialog works on the stored parameters themselves, and the bands are detected again
        // only after OK.
        if (RunDetectParamDialog(mw.detection.mwParams, true)) {
            oz::CWaitCursor wait;
            if (image)
                mw.detection.DetectMwLanes(*image, mw, false);
        }
        // Runs after OK and after cancel alike, because the button that opened the dialog has to
        // be released either way.
        ClearParameterActionFlags();
        return SideActionEnd::Quiet;
    }
    case 16: {
        QString path;
        const bool chosen = AskFile(true, kMarkerFilter, app ? app->GetImageFolder() : QString(), path);
        // The next list is looked for where this one was chosen.
        if (chosen && app)
            app->RememberFolderOf(path);
        // The folder is remembered even if the file cannot be loaded, but the assignments and
        // profiles are updated only for values that were read.
        if (chosen && mw.marker.LoadValuesOrTell(path)) {
            mw.marker.CheckAssignments(mw, false);
            mw.UpdateLaneProfiles();
        }
        UpdateResultPane(false);
        return SideActionEnd::Quiet;
    }
    case 17:
    case 18: {
        if (m_pValueEditorDlg) {
            UpdateResultPane(false);
            m_image.Invalidate(FALSE);
            return SideActionEnd::Quiet;
        }
        // Action 17 starts a new list, so the editor opens empty; 18 opens on the current marker
        // values. As with the master list, the address is published only while the editor runs,
        // here for action 30.
        CValuEditorDlg editor(2, action == 18 ? mw.marker.values : std::vector<double>(), CValuEditorDlg::kMarker,
                              this, 0, this);
        m_pValueEditorDlg = &editor;
        const INT_PTR answer = editor.DoModal();
        m_pValueEditorDlg = nullptr;
        if (answer == IDOK) {
            mw.marker.SetValues(editor.GetValues());
            mw.marker.typedValues = 1;
            mw.marker.CheckAssignments(mw, false);
            mw.UpdateLaneProfiles();
        }
        if (action == 18 && panel)
            panel->SetMarkerValuesActionActive(false);
        UpdateResultPane(false);
        return SideActionEnd::Quiet;
    }
    case 19:
    case 20:
        // The distance page has its own step number (4); its values are kept too.
        if ((mw.step == 3 || mw.step == 4) && panel) {
            // The value returned by TakeOrigin or TakeFront is put back into the panel, so the
            // field shows the outcome and not just what was typed.
            if (action == 19)
                panel->SetReferenceValue(float(SMwSideActions::TakeOrigin(mw, panel->GetReferenceValue())));
            else
                panel->SetFrontValue(float(SMwSideActions::TakeFront(mw, panel->GetFrontValue())));
        }
        UpdateResultPane(false);
        return SideActionEnd::Quiet;
    case 21:
    // Only switches the mode for the smiling lines. The image is not changed until action 23.
    case 22: mw.smiling.definingOrigin = action == 21 ? 1 : 0; return SideActionEnd::Image;
    case 23:
        if (image) {
            mw.smiling.Apply(mw, *image);
            mw.smiling.correctionApplied = 1;
        }
        RebuildAfterCorrection(mw);
        return SideActionEnd::Image;
    case 24:
        // The correction is not calculated backwards: the source image is restored and the
        // enhancements are replayed on it, since restoring alone would lose them.
        mw.smiling.correctionApplied = 0;
        if (doc) {
            doc->RestoreSourceImage();
            ReplayEnhancements(false, false);
        }
        RebuildAfterCorrection(mw);
        return SideActionEnd::Image;
    case 25: {
        QString path;
        // Works only while RunDetectParamDialog is on the stack, because the record it loads into
        // belongs to that call.
        if (!m_pDetectParamDlg || !m_pDetectParamValues ||
            !AskFile(true, kDetectFilter, QDir::currentPath(), path))
            return SideActionEnd::Quiet;
        CDetectParamType& p = *m_pDetectParamValues;
        // The dialog's fields are refreshed only after a successful load, so a failed one leaves
        // the entries on screen.
        if (p.LoadFile(path))
            m_pDetectParamDlg->SetValues(p.sensitivity, p.slope, p.width, p.height, uint8_t(p.filter ? 1 : 0));
        return SideActionEnd::Quiet;
    }
    case 26: {
        if (!m_pDetectParamDlg || !m_pDetectParamValues)
            return SideActionEnd::Quiet;
        int32_t sensitivity = 0, slope = 0, width = 0, height = 0;
        uint8_t filter = 0;
        // The entries are read from the dialog into locals first and reach the record only once a
        // file name has been chosen. Cancelling the file dialog therefore leaves the record
        // unchanged.
        m_pDetectParamDlg->GetValues(sensitivity, slope, width, height, filter);
        QString path;
        if (!AskFile(false, kDetectFilter, QDir::currentPath(), path,
                     doc ? doc->SuggestedFileName(QStringLiteral("Dtp")) : QString()))
            return SideActionEnd::Quiet;
        CDetectParamType& p = *m_pDetectParamValues;
        p.sensitivity = sensitivity;
        p.slope = slope;
        p.width = width;
        p.height = height;
        p.filter = filter;
        p.SaveFile(SMwSideActions::DetectParamPath(path));
        return SideActionEnd::Quiet;
    }
    case 27:
        // The check returns 0 when the marker lanes can be used. Any other value is the string
        // number of the reason, which is shown as it is, and nothing is corrected.
        if (const int refusal = mw.migration.CheckMarkerLanes(mw)) {
            ShowMessage(UINT(refusal), kMultipleMarkers, MB_OK | MB_ICONEXCLAMATION);
            return SideActionEnd::Image;
        }
        if (image) {
            oz::CWaitCursor wait;
            if (!mw.migration.Apply(mw, *image)) {
                // The image stays as it was before the attempt.
                if (const CDib* kept = mw.migration.KeptImage(); kept && doc)
                    doc->SetImage(*kept);
                ShowMessage(kDistortion, kMultipleMarkers, MB_OK | MB_ICONEXCLAMATION);
            }
        }
        mw.migration.correctionUndone = 0;
        RebuildAfterCorrection(mw);
        return SideActionEnd::Image;
    case 28: {
        oz::CWaitCursor wait;
        if (const CDib* kept = mw.migration.KeptImage(); kept && doc)
            doc->SetImage(*kept);
        // The band positions go back together with the image. Both must be restored before the
        // list is filled, because its lines show the number of bands per lane.
        mw.RestoreBandPositions();
        mw.migration.correctionUndone = 1;
        FillMigrationLanes(mw);
        RebuildAfterCorrection(mw);
        return SideActionEnd::Image;
    }
    case 29:
        // The selection is read from the dialog, so without one the marker lanes stay as they are.
        if (m_pMigrationDlg) {
            std::vector<bool> on;
            for (int i = 0; i < m_pMigrationDlg->GetLaneCount(); ++i)
                on.push_back(m_pMigrationDlg->IsLaneSelected(i) != FALSE);
            SMwSideActions::SetMigrationLanes(mw, on);
        }
        return SideActionEnd::Image;
    case 30:
        // Saves from the marker editor while it is still open, as the values and the path come
        // from the editor itself.
        if (!m_pValueEditorDlg)
            return SideActionEnd::Quiet;
        SMwSideActions::SaveEditedMarkerList(mw, m_pValueEditorDlg->GetValues(), m_pValueEditorDlg->GetSavedPath());
        mw.UpdateLaneProfiles();
        UpdateResultPane(false);
        return SideActionEnd::Quiet;
    case 31: {
        // The tests are made in order: a dialog that is already open blocks a second one, and the
        // marker lane list is refilled only if names were stored.
        if (!m_pLaneNameDlg && RunLaneNameDialog(mw) && panel)
            panel->RefillMarkerLanes();
        ClearParameterActionFlags();
        return SideActionEnd::Window;
    }
    case 33:
        // While the list is locked, changes in it are not carried over to the lanes.
        if (m_bListLocked)
            return SideActionEnd::Quiet;
        SMwSideActions::SelectPaneLanes(mw, selection());
        refreshDetection();
        return SideActionEnd::Image;
    case 34:
    case 37:
        // Action 34 selects all and 37 none. The list in the pane and the lanes of the analysis
        // are set separately, both from the same test, so that they agree.
        if (pane)
            pane->SelectAllDetectionLanes(action == 34);
        SMwSideActions::SelectPaneLanes(mw, std::vector<bool>(pane ? size_t(pane->GetDetectionLaneCount()) : 0,
                                                              action == 34));
        refreshDetection();
        return SideActionEnd::Image;
    case 35: {
        if (image)
            mw.RunTemplate(*image);
        // The panel is moved to the group and step that the analysis holds after the template has
        // run.
        if (panel) {
            panel->SelectTab(mw.group);
            panel->SelectStepNumber(mw.step);
            // Posted rather than sent, so it is handled after this action has finished. The
            // message counts steps from 0, hence the - 1: step 1 is sent as 0.
            PostMessage(WM_USER + 10, WPARAM(panel->m_nTab), LPARAM(panel->GetMwStepNumber() - 1));
        }
        if (doc)
            doc->LogAuditAction(doc->GetPathName(), QString(), 110);
        return SideActionEnd::Image;
    }
    case 36: {
        if (!image)
            return SideActionEnd::Image;
        oz::CWaitCursor wait;
        // The search receives the panel through the same adapter as the lane actions. The result
        // pane is updated only when the search reports success.
        CPanelLanePage page(panel);
        if (SMwSideActions::SearchLanes(mw, *image, page))
            UpdateResultPane(false);
        return SideActionEnd::Image;
    }
    case 38:
    case 39: mw.detection.paneHorizontal = action == 39 ? 1 : 0; refreshDetection(); return SideActionEnd::Image;
    case 40:
    case 41:
    case 42: {
        // Each code reads its own switch from the pane, and without a pane the option is turned
        // off. The conditional in the assignment below yields the field itself, not its value, so
        // the three fields must keep one common type.
        const bool on = pane && (action == 40   ? pane->IsDetectionProfile()
                                 : action == 41 ? pane->IsDetectionImage()
                                                : pane->IsDetectionStacked());
        (action == 40 ? mw.detection.showProfile : action == 41 ? mw.detection.showLaneImage : mw.detection.overlayLanes) =
            on ? 1 : 0;
        refreshDetection();
        return SideActionEnd::Image;
    }
    default: return SideActionEnd::None;
    }
}

// Shows the polarity dialog on the values of the image buffer. After OK the choice goes to the
// document and to the analyses; on cancel nothing is changed.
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
    // The dialog is anchored 300 pixels to the right of the given edge, level with the top of this
    // window.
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
    doc->SetPolarity(mode, tolerance);
    // Light background for black bands; automatic detection in mode 0.
    const int light = mode == 2 ? 1 : 0;
    // The mode becomes two flags: 0 gives light 0 and automatic 1, 2 gives light 1 and automatic
    // 0, and 1 leaves both at 0.
    const int automatic = mode == 0 ? 1 : 0;
    if (CAnalyse* a = GetAnalyse()) {
        if (a->mw)
            a->mw->SetBackgroundPolarity(light, automatic);
        if (a->od)
            a->od->SetBackgroundPolarity(light, automatic);
    }
    // Comes after the document and both analyses have the new polarity, so the pane and the image
    // are redrawn with it.
    UpdateResultPane(false);
    m_image.Invalidate(FALSE);
}

} // namespace lanix
