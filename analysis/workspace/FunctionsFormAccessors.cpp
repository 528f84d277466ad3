// The function panel's accessors to its pages' controls: each looks up one
// page slot and answers its default when the slot is empty or the page lacks
// the control.
#include "analysis/mw/MWBandDetDlg.h"
#include "analysis/mw/MWDendroDlg.h"
#include "analysis/mw/MWDistanceDlg.h"
#include "analysis/mw/MWLaneDefDlg.h"
#include "analysis/mw/MWMatrixDlg.h"
#include "analysis/mw/MWMkValDlg.h"
#include "analysis/mw/MWResDlg.h"
#include "analysis/od_colony/AutoCCDetectDlg.h"
#include "analysis/od_colony/AutoCCFilterDlg.h"
#include "analysis/od_colony/ManualCCDlg.h"
#include "analysis/od_colony/ODLaneDefDlg.h"
#include "analysis/od_colony/ODNoiseSubtract.h"
#include "analysis/od_colony/ODSpotSeparation.h"
#include "analysis/od_colony/ODVolumeReference.h"
#include "analysis/tools/AutoODGridDefDlg.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "analysis/workspace/StepPageControls.h"

namespace lanix {

namespace {

// Slots of the pages.
enum : int {
    // These numbers index the panel's page slots, so they must agree with the order in which the
    // panel stores its pages. The sequence has a gap at 16, so a loop over these names is no
    // substitute for a loop over the slots.
    kLaneDef = 0, kBandDet = 1, kMarkers = 2, kResults = 3, kDendro = 4, kMatrix = 5, kDistance = 6,
    kNoise = 7, kSpots = 8, kReference = 9, kCalibration = 10, kResultUnit = 11, kOdLanes = 12, kGrid = 13,
    kColonyDetect = 14, kColonyFilter = 15, kManual = 17
};

// Control numbers read here.
constexpr UINT kLaneCountEdit = 1047, kMarkerCombo = 1043, kUnitCombo = 1043, kReferenceEdit = 1052,
               kFrontEdit = 1159, kOrientationCombo = 1043, kReferenceLanes = 1428, kQuantityEdit = 1235,
               kUnitEdit = 1237, kRowsEdit = 1046, kRedEdit = 1047;

// Gives null for a missing page, a page whose window does not exist yet, a missing control and a
// control of another class, so callers need one test only. Control numbers repeat between pages
// (1043 is a combo box on several), so it is the page, not the number, that tells them apart.
CComboBox* ComboOf(const CWnd* page, UINT id)
{
    return page && page->GetSafeHwnd() ? dynamic_cast<CComboBox*>(page->GetDlgItem(int(id))) : nullptr;
}

CListBox* ListOf(const CWnd* page, UINT id)
{
    return page && page->GetSafeHwnd() ? dynamic_cast<CListBox*>(page->GetDlgItem(int(id))) : nullptr;
}

// Reads through 64 bits so that a caller can see a negative entry before it narrows the value. On
// text that is not a whole number the result is false and value becomes 0, which overwrites
// whatever the caller had put there; use value only after true.
bool ReadInt(const CWnd* page, UINT id, long long& value)
{
    bool ok = false;
    value = PageControlText(page, id, QString()).trimmed().toLongLong(&ok);
    return ok;
}

// Either pointer may be null; the two public callers each fill one page. Sharing one routine keeps
// the same names in the same order on both pages, so a method's place in the list means the same
// on each.
void AddMethodNames(CMWDendroDlg* dendro, CMWMatrixDlg* matrix)
{
    // The texts stand at even numbers only: 176, 178 and so on to 190, which makes eight names
    // added in ascending order. Nothing here empties a list first.
    for (uint32_t n = 176; n <= 190; n += 2) {
        const QString name = oz::toolkit::LoadText(n);
        if (dendro)
            dendro->AddMethodName(name);
        if (matrix)
            matrix->AddMethodName(name);
    }
}

} // namespace

// Works on any slot because the action buttons belong to the base class. An action outside 0 to 4
// is ignored there. Either value of open also makes the button pressable again, even one that
// InitActionButtons had set up as unavailable.
void CFunctionsFormView::SetActionOf(int slot, int action, bool open)
{
    if (CFunctionDialog* page = GetPage(slot))
        page->SetActionActive(action, open);
}

// ---------------------------------------------------------------- lane definition page

uint8_t CFunctionsFormView::GetGelOrientation() const
{
    // Here 255 means that there is no page, so a caller must test for it before using the answer
    // as an orientation.
    const auto* p = PageAt<CMWLaneDefDlg>(kLaneDef);
    return p ? p->GetGelOrientation() : 255;
}
void CFunctionsFormView::SetGelOrientation(uint8_t orientation)
{
    if (auto* p = PageAt<CMWLaneDefDlg>(kLaneDef))
        p->SetGelOrientation(orientation);
}
uint32_t CFunctionsFormView::GetLaneCount() const
{
    long long v = 0;
    // Read from the text of the edit, so this is what the user sees, typed or set. ReadInt must
    // stand first, since it fills v for the test after it. "12" gives 12; "-3", letters or a
    // missing page give 0.
    return ReadInt(GetPage(kLaneDef), kLaneCountEdit, v) && v >= 0 ? uint32_t(v) : 0;
}
uint32_t CFunctionsFormView::GetLaneGap() const
{
    const auto* p = PageAt<CMWLaneDefDlg>(kLaneDef);
    // Without a page the gap is 0, which a caller cannot tell from a real gap of 0.
    return p ? p->GetLaneGap() : 0;
}
void CFunctionsFormView::SetLaneGap(uint32_t gap)
{
    if (auto* p = PageAt<CMWLaneDefDlg>(kLaneDef))
        p->SetLaneGap(gap);
}
int32_t CFunctionsFormView::GetLaneRotation() const
{
    const auto* p = PageAt<CMWLaneDefDlg>(kLaneDef);
    return p ? p->GetLaneRotation() : 0;
}
void CFunctionsFormView::SetLaneRotation(int32_t rotation)
{
    if (auto* p = PageAt<CMWLaneDefDlg>(kLaneDef))
        p->SetLaneRotation(rotation);
}
void CFunctionsFormView::SetLaneCountRange(int32_t lower, int32_t upper)
{
    // The limits go to the page as they are; nothing here checks that lower is below upper.
    // GetLaneCount does not consult them either.
    if (auto* p = PageAt<CMWLaneDefDlg>(kLaneDef))
        p->SetLaneCountRange(lower, upper);
}
void CFunctionsFormView::SetLaneGapRange(int32_t lower, int32_t upper)
{
    if (auto* p = PageAt<CMWLaneDefDlg>(kLaneDef))
        p->SetLaneGapRange(lower, upper);
}
void CFunctionsFormView::SetLaneRotationRange(int32_t lower, int32_t upper)
{
    if (auto* p = PageAt<CMWLaneDefDlg>(kLaneDef))
        p->SetLaneRotationRange(lower, upper);
}
// Actions 0 and 1 of this page have setters of their own; its action 2 is switched together with
// those of other pages in SetParameterActionsActive.
void CFunctionsFormView::SetSmilingActionActive(bool open) { SetActionOf(kLaneDef, 0, open); }
void CFunctionsFormView::SetLaneFrameActionActive(bool open) { SetActionOf(kLaneDef, 1, open); }

// ---------------------------------------------------------------- band detection page

uint8_t CFunctionsFormView::GetCursorType() const
{
    const auto* p = PageAt<CMWBandDetDlg>(kBandDet);
    return p ? p->GetCursorType() : 0;
}
void CFunctionsFormView::SetCursorType(uint8_t type)
{
    if (auto* p = PageAt<CMWBandDetDlg>(kBandDet))
        p->SetCursorType(type);
}
uint8_t CFunctionsFormView::GetCursorSize() const
{
    const auto* p = PageAt<CMWBandDetDlg>(kBandDet);
    // The fallback size is 1, not 0, so a caller that draws with it still gets a cursor of some
    // extent.
    return p ? p->GetCursorSize() : 1;
}
void CFunctionsFormView::SetCursorSize(uint8_t size)
{
    if (auto* p = PageAt<CMWBandDetDlg>(kBandDet))
        p->SetCursorSize(size);
}
void CFunctionsFormView::SetMarkerLanesActionActive(bool open) { SetActionOf(kBandDet, 0, open); }

// ---------------------------------------------------------------- marker values page

int32_t CFunctionsFormView::GetMarkerLane() const
{
    // Lanes count from 1 and list entries from 0, so entry 2 is lane 3. A missing or empty list
    // answers lane 1. A filled list with nothing chosen has the selection -1 and therefore gives
    // 0, which is no lane number.
    const CComboBox* combo = ComboOf(GetPage(kMarkers), kMarkerCombo);
    if (!combo || combo->GetCount() == 0)
        return 1;
    return 1 + combo->GetCurSel();
}
void CFunctionsFormView::SetMarkerLane(int32_t lane)
{
    // The reverse of GetMarkerLane: lane 3 selects entry 2, and lane 0 becomes -1, which clears
    // the selection.
    if (CComboBox* combo = ComboOf(GetPage(kMarkers), kMarkerCombo))
        combo->SetCurSel(lane - 1);
}
uint8_t CFunctionsFormView::GetAssignmentMode() const
{
    const auto* p = PageAt<CMWMkValDlg>(kMarkers);
    return p ? p->GetAssignmentMode() : 255;
}
void CFunctionsFormView::SetAssignmentMode(uint8_t mode)
{
    if (auto* p = PageAt<CMWMkValDlg>(kMarkers))
        p->SetAssignmentMode(mode);
}
// Rebuilds the list as "1" up to the lane count. The count comes from the edit of the lane
// definition page, so that edit must hold the new number before this is called. With no such page
// or no readable number the list stays empty.
void CFunctionsFormView::RefillMarkerLanes()
{
    CComboBox* combo = ComboOf(GetPage(kMarkers), kMarkerCombo);
    if (!combo)
        return;
    // Emptying the list drops the selection too, and nothing here restores it. A caller that wants
    // to keep the lane must read it before and set it again with SetMarkerLane afterwards.
    combo->ResetContent();
    const uint32_t lanes = GetLaneCount();
    for (uint32_t i = 1; i <= lanes; ++i)
        combo->AddString(QString::number(i));
}
void CFunctionsFormView::ShowMarkerLanes(int32_t count, int32_t lane)
{
    // Hands both numbers to the page object instead of writing the combo box as SetMarkerLane and
    // RefillMarkerLanes do. The page learns the lane before the count, so a change to either of
    // its methods has to allow for that order.
    if (auto* p = PageAt<CMWMkValDlg>(kMarkers)) {
        p->SetMarkerLane(lane);
        p->SetLaneCount(count);
    }
}
void CFunctionsFormView::SetMarkerValuesActionActive(bool open) { SetActionOf(kMarkers, 0, open); }

// ---------------------------------------------------------------- results page

uint8_t CFunctionsFormView::GetDisplayOrder() const
{
    const auto* p = PageAt<CMWResDlg>(kResults);
    return p ? p->GetDisplayOrder() : 255;
}
void CFunctionsFormView::SetDisplayOrder(uint8_t order)
{
    if (auto* p = PageAt<CMWResDlg>(kResults))
        p->SetDisplayOrder(order);
}
float CFunctionsFormView::GetResultTolerance() const
{
    const auto* p = PageAt<CMWResDlg>(kResults);
    // A missing page gives 255, not 0 as the tolerances of the dendrogram and matrix pages do. It
    // is a marker and must not enter a calculation.
    return p ? p->GetTolerance() : 255.0f;
}
void CFunctionsFormView::SetResultTolerance(float tolerance)
{
    if (auto* p = PageAt<CMWResDlg>(kResults))
        p->SetTolerance(tolerance);
}
uint8_t CFunctionsFormView::GetUnitIndex() const
{
    // The cast turns the selection -1 of a list with nothing chosen into 255, while a missing
    // combo box gives 0, the same as its first entry.
    const CComboBox* combo = ComboOf(GetPage(kResults), kUnitCombo);
    return combo ? uint8_t(combo->GetCurSel()) : 0;
}
void CFunctionsFormView::SetUnitIndex(uint8_t index)
{
    if (CComboBox* combo = ComboOf(GetPage(kResults), kUnitCombo))
        combo->SetCurSel(index);
}
void CFunctionsFormView::SetSelectLanesActionActive(bool open) { SetActionOf(kResults, 0, open); }
void CFunctionsFormView::SetFontSizeActionActive(bool open) { SetActionOf(kResults, 2, open); }

// ---------------------------------------------------------------- dendrogram and matrix pages

uint8_t CFunctionsFormView::GetDendroMethod() const
{
    const auto* p = PageAt<CMWDendroDlg>(kDendro);
    // The method falls back to 0, an ordinary list position, whereas the tolerance target and
    // coefficient below fall back to 255. Only those two can tell a caller that the page is
    // missing.
    return p ? p->GetMethod() : 0;
}
void CFunctionsFormView::SetDendroMethod(uint8_t method)
{
    if (auto* p = PageAt<CMWDendroDlg>(kDendro))
        p->SetMethod(method);
}
// Adds to the list without clearing it, so it is meant for a list that has not been filled yet.
void CFunctionsFormView::FillDendroMethods() { AddMethodNames(PageAt<CMWDendroDlg>(kDendro), nullptr); }
double CFunctionsFormView::GetDendroTolerance() const
{
    const auto* p = PageAt<CMWDendroDlg>(kDendro);
    return p ? p->GetTolerance() : 0.0;
}
void CFunctionsFormView::SetDendroTolerance(double tolerance)
{
    if (auto* p = PageAt<CMWDendroDlg>(kDendro))
        p->SetTolerance(tolerance);
}
uint8_t CFunctionsFormView::GetDendroToleranceTarget() const
{
    const auto* p = PageAt<CMWDendroDlg>(kDendro);
    return p ? p->GetToleranceTarget() : 255;
}
void CFunctionsFormView::SetDendroToleranceTarget(uint8_t target)
{
    if (auto* p = PageAt<CMWDendroDlg>(kDendro))
        p->SetToleranceTarget(target);
}
uint8_t CFunctionsFormView::GetDendroCoefficient() const
{
    const auto* p = PageAt<CMWDendroDlg>(kDendro);
    return p ? p->GetCoefficient() : 255;
}
void CFunctionsFormView::SetDendroCoefficient(uint8_t coefficient)
{
    if (auto* p = PageAt<CMWDendroDlg>(kDendro))
        p->SetCoefficient(coefficient);
}
void CFunctionsFormView::SetDendroLanesActionActive(bool open) { SetActionOf(kDendro, 0, open); }

uint8_t CFunctionsFormView::GetMatrixMethod() const
{
    const auto* p = PageAt<CMWMatrixDlg>(kMatrix);
    return p ? p->GetMethod() : 0;
}
void CFunctionsFormView::SetMatrixMethod(uint8_t method)
{
    if (auto* p = PageAt<CMWMatrixDlg>(kMatrix))
        p->SetMethod(method);
}
void CFunctionsFormView::FillMatrixMethods() { AddMethodNames(nullptr, PageAt<CMWMatrixDlg>(kMatrix)); }
double CFunctionsFormView::GetMatrixTolerance() const
{
    const auto* p = PageAt<CMWMatrixDlg>(kMatrix);
    return p ? p->GetTolerance() : 0.0;
}
void CFunctionsFormView::SetMatrixTolerance(double tolerance)
{
    if (auto* p = PageAt<CMWMatrixDlg>(kMatrix))
        p->SetTolerance(tolerance);
}
uint8_t CFunctionsFormView::GetMatrixToleranceTarget() const
{
    const auto* p = PageAt<CMWMatrixDlg>(kMatrix);
    return p ? p->GetToleranceTarget() : 255;
}
void CFunctionsFormView::SetMatrixToleranceTarget(uint8_t target)
{
    if (auto* p = PageAt<CMWMatrixDlg>(kMatrix))
        p->SetToleranceTarget(target);
}
uint8_t CFunctionsFormView::GetMatrixCoefficient() const
{
    const auto* p = PageAt<CMWMatrixDlg>(kMatrix);
    return p ? p->GetCoefficient() : 255;
}
void CFunctionsFormView::SetMatrixCoefficient(uint8_t coefficient)
{
    if (auto* p = PageAt<CMWMatrixDlg>(kMatrix))
        p->SetCoefficient(coefficient);
}
void CFunctionsFormView::SetMatrixLanesActionActive(bool open) { SetActionOf(kMatrix, 0, open); }
// The master action is number 1 on this page; number 0 chooses the lanes, as it does on the
// dendrogram page.
void CFunctionsFormView::SetEditMasterActionActive(bool open) { SetActionOf(kMatrix, 1, open); }
void CFunctionsFormView::AddCompareLane(const QString& text)
{
    if (auto* p = PageAt<CMWMatrixDlg>(kMatrix))
        p->AddCompareLane(text);
}
void CFunctionsFormView::ClearCompareLanes()
{
    if (auto* p = PageAt<CMWMatrixDlg>(kMatrix))
        p->ClearCompareLanes();
}
void CFunctionsFormView::SetCompareLane(int32_t index)
{
    if (auto* p = PageAt<CMWMatrixDlg>(kMatrix))
        p->SetCompareLane(index);
}
// Ask this before GetCompareLane, whose 0 for a missing page cannot be told from a real answer of
// 0.
bool CFunctionsFormView::HasCompareLane() const
{
    const auto* p = PageAt<CMWMatrixDlg>(kMatrix);
    return p && p->HasCompareLane();
}
int32_t CFunctionsFormView::GetCompareLane() const
{
    const auto* p = PageAt<CMWMatrixDlg>(kMatrix);
    return p ? p->GetCompareLane() : 0;
}

// ---------------------------------------------------------------- distance page

namespace {

// Answers -1 when the text is not a number, so a typed -1 looks the same as a failure. The
// conversion expects a decimal point whatever the system's locale: "2.5" gives 2.5, but "2,5"
// gives -1.
float ReadDecimal(const CWnd* page, UINT id)
{
    bool ok = false;
    const float v = PageControlText(page, id, QString()).trimmed().toFloat(&ok);
    return ok ? v : -1.0f;
}

} // namespace

float CFunctionsFormView::GetReferenceValue() const { return ReadDecimal(GetPage(kDistance), kReferenceEdit); }
void CFunctionsFormView::SetReferenceValue(float value)
{
    SetPageControlText(GetPage(kDistance), kReferenceEdit, QString::asprintf("%4.2f", double(value)));
}
float CFunctionsFormView::GetFrontValue() const { return ReadDecimal(GetPage(kDistance), kFrontEdit); }
void CFunctionsFormView::SetFrontValue(float value)
{
    SetPageControlText(GetPage(kDistance), kFrontEdit, QString::asprintf("%4.2f", double(value)));
}

// ---------------------------------------------------------------- background subtraction page

void CFunctionsFormView::SetBallSizeRange(int32_t upper)
{
    // The lower limit is fixed at 1, the same size that GetBallSize answers without a page.
    if (auto* p = PageAt<CODNoiseSubtract>(kNoise))
        p->SetBallSizeRange(1, upper);
}
uint8_t CFunctionsFormView::GetNoiseMethod() const
{
    const auto* p = PageAt<CODNoiseSubtract>(kNoise);
    return p ? p->GetMethod() : 255;
}
void CFunctionsFormView::SetNoiseMethod(uint8_t method)
{
    if (auto* p = PageAt<CODNoiseSubtract>(kNoise))
        p->SetMethod(method);
}
int32_t CFunctionsFormView::GetBallSize() const
{
    const auto* p = PageAt<CODNoiseSubtract>(kNoise);
    return p ? p->GetBallSize() : 1;
}
void CFunctionsFormView::SetBallSize(int32_t size)
{
    if (auto* p = PageAt<CODNoiseSubtract>(kNoise))
        p->SetBallSize(size);
}
bool CFunctionsFormView::IsFirstOrientation() const
{
    // A missing combo box counts as the first orientation. A list with nothing chosen does not,
    // because its selection is -1, so it reads like the second entry.
    const CComboBox* combo = ComboOf(GetPage(kNoise), kOrientationCombo);
    return !combo || combo->GetCurSel() == 0;
}
void CFunctionsFormView::SetOrientation(bool first)
{
    if (CComboBox* combo = ComboOf(GetPage(kNoise), kOrientationCombo))
        combo->SetCurSel(first ? 0 : 1);
}

// ---------------------------------------------------------------- spot separation page

void CFunctionsFormView::SetSpotThreshold(int32_t threshold)
{
    if (auto* p = PageAt<CODSpotSeparation>(kSpots))
        p->SetThreshold(threshold);
}
int32_t CFunctionsFormView::GetSpotThreshold() const
{
    const auto* p = PageAt<CODSpotSeparation>(kSpots);
    // A threshold of 0 is also the answer without a page, so it does not prove that the user chose
    // 0.
    return p ? p->GetThreshold() : 0;
}
void CFunctionsFormView::ResetSpotMode()
{
    if (auto* p = PageAt<CODSpotSeparation>(kSpots))
        p->ResetMode();
}
bool CFunctionsFormView::IsSpotModifyMode() const
{
    // This and the two queries below each answer false without a page, so a caller must not
    // conclude from one false that another mode is on.
    const auto* p = PageAt<CODSpotSeparation>(kSpots);
    return p && p->IsModifyMode();
}
bool CFunctionsFormView::IsSpotThresholdMode() const
{
    const auto* p = PageAt<CODSpotSeparation>(kSpots);
    return p && p->IsThresholdMode();
}
bool CFunctionsFormView::IsSpotExtendedThresholdMode() const
{
    const auto* p = PageAt<CODSpotSeparation>(kSpots);
    return p && p->IsExtendedThresholdMode();
}

// ---------------------------------------------------------------- quantity of reference page

void CFunctionsFormView::FillReferenceLanes(const std::vector<QString>& names)
{
    if (auto* p = PageAt<CODVolumeReference>(kReference))
        p->FillLanes(names);
}
int32_t CFunctionsFormView::GetReferenceLane() const
{
    const auto* p = PageAt<CODVolumeReference>(kReference);
    return p ? p->GetCurrentLane() : 0;
}
void CFunctionsFormView::SetReferenceLane(int32_t lane)
{
    if (auto* p = PageAt<CODVolumeReference>(kReference))
        p->SetCurrentLane(lane);
}
void CFunctionsFormView::FillReferenceSpots(int32_t count)
{
    if (auto* p = PageAt<CODVolumeReference>(kReference))
        p->FillSpots(count);
}
int32_t CFunctionsFormView::GetSelectedReferenceSpots(int32_t capacity, int32_t* indexes) const
{
    // The result is the number to rely on: without a page it is 0 and the indexes array is left as
    // it was. The caller owns the array and must provide room for capacity entries.
    const auto* p = PageAt<CODVolumeReference>(kReference);
    return p ? p->GetSelectedSpots(capacity, indexes) : 0;
}
int32_t CFunctionsFormView::GetReferenceSpotCount() const
{
    const auto* p = PageAt<CODVolumeReference>(kReference);
    return p ? p->GetSpotCount() : 0;
}
void CFunctionsFormView::SetReferenceSpotSelection(int32_t index, bool selected)
{
    if (auto* p = PageAt<CODVolumeReference>(kReference))
        p->SetSpotSelection(index, selected);
}
// The index -1 stands for the whole list and is passed on unchanged, so the page's
// SetSpotSelection has to keep that meaning.
void CFunctionsFormView::SelectAllReferenceSpots(bool selected) { SetReferenceSpotSelection(-1, selected); }
uint32_t CFunctionsFormView::GetReferenceQuantity() const
{
    // Read from the edit's text, while the setter goes through the page. Missing, unreadable and
    // negative text all give 0, so 0 does not mean that the user typed it.
    long long v = 0;
    return ReadInt(GetPage(kReference), kQuantityEdit, v) && v >= 0 ? uint32_t(v) : 0;
}
// Shown by the page itself: what it shows is no request of the user's.
void CFunctionsFormView::SetReferenceQuantity(uint32_t quantity)
{
    if (auto* p = PageAt<CODVolumeReference>(kReference))
        p->SetQuantity(quantity);
}
// The text is returned as typed. Unlike the number readers, this does not trim spaces at its ends.
QString CFunctionsFormView::GetReferenceUnit() const { return PageControlText(GetPage(kReference), kUnitEdit, QString()); }
void CFunctionsFormView::SetReferenceUnit(const QString& unit)
{
    if (auto* p = PageAt<CODVolumeReference>(kReference))
        p->SetReferenceText(unit);
}
uint8_t CFunctionsFormView::GetAllLanesReference() const
{
    const auto* p = PageAt<CODVolumeReference>(kReference);
    // Without a page the answer is 1, the state in which SetAllLanesReference leaves the lane list
    // alone.
    return p ? p->GetAllLanes() : 1;
}
void CFunctionsFormView::SetAllLanesReference(uint8_t flag)
{
    auto* p = PageAt<CODVolumeReference>(kReference);
    if (!p)
        return;
    p->SetAllLanes(flag);
    // With the flag at 0 a single lane is needed, so the first entry is chosen, which replaces any
    // earlier choice in the list. A caller that wants another lane must call SetReferenceLane
    // after this, not before. Any other flag leaves the list's selection as it is.
    if (flag == 0)
        if (CListBox* list = ListOf(p, kReferenceLanes))
            list->SetCurSel(0);
}

// ---------------------------------------------------------------- the two steps that no panel creates

void CFunctionsFormView::SetCalibrationValue(double value)
{
    // The default number format keeps six significant digits, so 0.12345678 is shown as "0.123457"
    // and 1234567 as "1.23457e+06". The exact value cannot be read back from the control.
    SetPageControlText(GetPage(kCalibration), 1046, QString::number(value));
}
void CFunctionsFormView::SetCalibrationEntry(int32_t index)
{
    if (CComboBox* combo = ComboOf(GetPage(kCalibration), 1043))
        combo->SetCurSel(index);
}
int32_t CFunctionsFormView::GetCalibrationEntry() const
{
    // A missing combo box gives 0, but a present one with nothing chosen gives -1, so a caller
    // that uses this as an index must check for a negative value.
    const CComboBox* combo = ComboOf(GetPage(kCalibration), 1043);
    return combo ? combo->GetCurSel() : 0;
}
void CFunctionsFormView::SetCalibrationLanesActionActive(bool open) { SetActionOf(kCalibration, 0, open); }
void CFunctionsFormView::SetCalibrationValuesActionActive(bool open) { SetActionOf(kCalibration, 1, open); }
void CFunctionsFormView::SetCalibrationUnit(const QString& unit)
{
    // The reference page has a unit edit with the same number; the slot decides which one is
    // written. This writes the control directly, where SetReferenceUnit leaves that to its page.
    SetPageControlText(GetPage(kCalibration), kUnitEdit, unit);
}
QString CFunctionsFormView::GetCalibrationUnit() const
{
    return PageControlText(GetPage(kCalibration), kUnitEdit, QString());
}
void CFunctionsFormView::SetResultUnit(const QString& unit)
{
    SetPageControlText(GetPage(kResultUnit), kUnitEdit, unit);
}
QString CFunctionsFormView::GetResultUnit() const
{
    return PageControlText(GetPage(kResultUnit), kUnitEdit, QString());
}
void CFunctionsFormView::SetResultQuantity(uint32_t quantity)
{
    SetPageControlText(GetPage(kResultUnit), kQuantityEdit, QString::number(quantity));
}
uint32_t CFunctionsFormView::GetResultQuantity() const
{
    // The same reading rule as GetReferenceQuantity, applied to the edit of the same number on
    // another page.
    long long v = 0;
    return ReadInt(GetPage(kResultUnit), kQuantityEdit, v) && v >= 0 ? uint32_t(v) : 0;
}

// ---------------------------------------------------------------- optical-density lane definition page

void CFunctionsFormView::AddLaneEntry(const QString& text)
{
    if (auto* p = PageAt<CODLaneDefDlg>(kOdLanes))
        p->AddLaneEntry(text);
}
int32_t CFunctionsFormView::GetSelectedLaneEntries(int32_t capacity, int32_t* indexes) const
{
    // Follows the contract of GetSelectedReferenceSpots: only as many entries of indexes are
    // meaningful as the result says, and none is written when the page is missing.
    const auto* p = PageAt<CODLaneDefDlg>(kOdLanes);
    return p ? p->GetSelectedEntries(capacity, indexes) : 0;
}
int32_t CFunctionsFormView::GetLaneEntryCount() const
{
    const auto* p = PageAt<CODLaneDefDlg>(kOdLanes);
    return p ? p->GetEntryCount() : 0;
}
void CFunctionsFormView::SelectLaneEntry(int32_t index, bool selected)
{
    if (auto* p = PageAt<CODLaneDefDlg>(kOdLanes))
        p->SelectEntry(index, selected);
}
void CFunctionsFormView::ClearLaneEntries()
{
    if (auto* p = PageAt<CODLaneDefDlg>(kOdLanes))
        p->ClearEntries();
}

// ---------------------------------------------------------------- plate grid page

uint8_t CFunctionsFormView::GetGridKind() const
{
    const auto* p = PageAt<CAutoODGridDefDlg>(kGrid);
    return p ? p->GetGridKind() : 0;
}
void CFunctionsFormView::SetGridKind(uint8_t kind)
{
    if (auto* p = PageAt<CAutoODGridDefDlg>(kGrid)) {
        // The kind has to be set first, since the second call then shows the controls that belong
        // to it. Setting the kind alone would leave the page showing the controls of the former
        // one.
        p->SetGridKind(kind);
        p->ShowGridKindControls();
    }
}
int32_t CFunctionsFormView::GetGridRows() const
{
    // The fallback of 1 covers only text that cannot be read. Unlike the lane count, a readable 0
    // or a negative number is returned as it stands, so the caller has to check the range.
    long long v = 0;
    return ReadInt(GetPage(kGrid), kRowsEdit, v) ? int32_t(v) : 1;
}
void CFunctionsFormView::SetGridRows(int32_t rows) { SetPageControlText(GetPage(kGrid), kRowsEdit, QString::number(rows)); }

// Makes one getter and one setter from a name: RowGap gives GetRowGap and SetRowGap, which forward
// to the page's methods of the same names. A new entry therefore needs both methods in the page
// class and both declarations in the panel class. The getters all answer 1 without a page, the
// rotations included, whereas GetLaneRotation answers 0.
#define LANIX_GRID_ACCESSORS(Name)                                                                                     \
    int32_t CFunctionsFormView::Get##Name() const                                                                      \
    {                                                                                                                  \
        const auto* p = PageAt<CAutoODGridDefDlg>(kGrid);                                                              \
        return p ? p->Get##Name() : 1;                                                                                 \
    }                                                                                                                  \
    void CFunctionsFormView::Set##Name(int32_t value)                                                                  \
    {                                                                                                                  \
        if (auto* p = PageAt<CAutoODGridDefDlg>(kGrid))                                                                \
            p->Set##Name(value);                                                                                       \
    }
LANIX_GRID_ACCESSORS(RowRotation)
LANIX_GRID_ACCESSORS(ColumnRotation)
LANIX_GRID_ACCESSORS(RowGap)
LANIX_GRID_ACCESSORS(ColumnGap)
LANIX_GRID_ACCESSORS(InnerCircle)
LANIX_GRID_ACCESSORS(OuterCircle)
#undef LANIX_GRID_ACCESSORS

int32_t CFunctionsFormView::GetGridColumns() const
{
    // Columns are read through the page, while GetGridRows reads the edit's text itself, so a
    // change to the page's handling of columns does not carry over to rows.
    const auto* p = PageAt<CAutoODGridDefDlg>(kGrid);
    return p ? p->GetColumns() : 1;
}
void CFunctionsFormView::SetGridColumns(int32_t columns)
{
    if (auto* p = PageAt<CAutoODGridDefDlg>(kGrid))
        p->SetColumns(columns);
}

// ---------------------------------------------------------------- colony pages

void CFunctionsFormView::SetAreaShape(uint8_t shape, bool square)
{
    if (auto* p = PageAt<CAutoCCDetectDlg>(kColonyDetect))
        p->SetAreaShape(shape, square);
}
uint8_t CFunctionsFormView::GetAreaShape(bool& square) const
{
    // Without a page square is not written, so the caller must give it a value before the call.
    // The result 3 then stands in for the shape.
    if (const auto* p = PageAt<CAutoCCDetectDlg>(kColonyDetect))
        return p->GetAreaShape(square);
    return 3;
}
void CFunctionsFormView::SetThresholds(int32_t greenLow, int32_t greenHigh, int32_t redLow, int32_t redHigh)
{
    if (auto* p = PageAt<CAutoCCDetectDlg>(kColonyDetect))
        p->SetThresholds(greenLow, greenHigh, redLow, redHigh);
}
void CFunctionsFormView::GetThresholds(int32_t& greenLow, int32_t& greenHigh, int32_t& redLow, int32_t& redHigh) const
{
    // Without a page the four values keep what the caller put in them, and nothing reports it.
    // Initialise them before the call.
    if (const auto* p = PageAt<CAutoCCDetectDlg>(kColonyDetect))
        p->GetThresholds(greenLow, greenHigh, redLow, redHigh);
}
void CFunctionsFormView::SetIntensityRange(bool on, int32_t lower, int32_t upper)
{
    if (auto* p = PageAt<CAutoCCDetectDlg>(kColonyDetect))
        p->SetIntensityRange(on, lower, upper);
}
// Ranges and values travel in the same structure type, so the compiler will not notice if one is
// passed to this method in place of the other.
void CFunctionsFormView::SetFilterRanges(const SColonyFilterValues& ranges)
{
    if (auto* p = PageAt<CAutoCCFilterDlg>(kColonyFilter))
        p->SetFilterRanges(ranges);
}
void CFunctionsFormView::SetFilterValues(const SColonyFilterValues& values)
{
    if (auto* p = PageAt<CAutoCCFilterDlg>(kColonyFilter))
        p->SetFilterValues(values);
}
void CFunctionsFormView::GetFilters(SColonyFilterValues& values) const
{
    // Leaves the caller's structure untouched when the page is missing, so it must hold sensible
    // values beforehand.
    if (const auto* p = PageAt<CAutoCCFilterDlg>(kColonyFilter))
        p->GetFilters(values);
}
bool CFunctionsFormView::IsFilterActionOpen(int n) const
{
    const auto* p = PageAt<CAutoCCFilterDlg>(kColonyFilter);
    if (!p)
        return false;
    // A negative n asks whether any action is open. The two branches differ in one more way: the
    // query for a single action also checks the user's right through the main frame and answers
    // false when it is refused, while the query for any action looks at the open flags alone. An n
    // of 5 or more gives false.
    return n < 0 ? p->IsAnyActionActive() : p->IsActionActive(n);
}
void CFunctionsFormView::SetGreenCount(int32_t count)
{
    if (auto* p = PageAt<CManualCCDlg>(kManual))
        p->SetCount(count);
}
void CFunctionsFormView::SetRedCount(int32_t count)
{
    // The red count is written straight to its edit, while the green one goes through the page's
    // SetCount. The lane definition page uses the same control number for its lane count, so the
    // slot matters here.
    SetPageControlText(GetPage(kManual), kRedEdit, QString::number(count));
}

// ---------------------------------------------------------------- several pages

void CFunctionsFormView::SetSaveActionActive(bool open)
{
    // Action 4 is the save action on each page, which is why one loop can serve all slots; empty
    // slots are skipped. Each call also puts the save icon on the button again, whichever state is
    // set.
    for (auto& page : m_pages)
        if (page)
            page->SetActionActive(4, open);
}

// The actions concerned stand at different places in each page's column, so they are listed one by
// one: number 2 for lane definition, 1 and 2 for band detection, 0 for the others. If a page's
// buttons are reordered, its entry here has to follow.
void CFunctionsFormView::SetParameterActionsActive(bool open)
{
    SetActionOf(kLaneDef, 2, open);
    SetActionOf(kBandDet, 1, open);
    SetActionOf(kBandDet, 2, open);
    SetActionOf(kSpots, 0, open);
    SetActionOf(kOdLanes, 0, open);
    SetActionOf(kGrid, 0, open);
}

// Only these three pages have a template button. Each is tested by itself, so a panel that holds
// just one of them is still updated.
void CFunctionsFormView::ShowRunTemplateButtons(bool show)
{
    if (auto* p = PageAt<CMWLaneDefDlg>(kLaneDef))
        p->ShowRunTemplateButton(show);
    if (auto* p = PageAt<CODLaneDefDlg>(kOdLanes))
        p->ShowTemplateButton(show);
    if (auto* p = PageAt<CAutoODGridDefDlg>(kGrid))
        p->ShowTemplateButton(show);
}

// Brings the three pages that show the lane count to the same number. The edit of the lane
// definition page is written last, and GetLaneCount reads that edit, so until this returns it can
// still answer the old count. RefillMarkerLanes depends on it and belongs after this call.
void CFunctionsFormView::SetLaneCount(uint32_t count)
{
    if (auto* p = PageAt<CMWBandDetDlg>(kBandDet))
        p->SetLaneCount(int32_t(count));
    if (auto* p = PageAt<CMWMkValDlg>(kMarkers))
        p->SetLaneCount(int32_t(count));
    SetPageControlText(GetPage(kLaneDef), kLaneCountEdit, QString::number(count));
}

} // namespace lanix
