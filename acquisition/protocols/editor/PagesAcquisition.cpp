// The acquisition pages of the protocol editor: the exposure page (editor
// layout), the preview page, the simplified page and the processing page.
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/hardware/CabinetAccess.h"
#include "acquisition/hardware/PanelHost.h"
#include "acquisition/protocols/editor/DlgEditProtocol.h"
#include "acquisition/protocols/editor/DlgProgrammedMode.h"
#include "acquisition/protocols/editor/ExposureTimes.h"
#include "acquisition/protocols/editor/LensAccess.h"
#include "platform/gdi/SystemTables.h"
#include "acquisition/protocols/editor/PageRules.h"
#include "acquisition/protocols/editor/ProtocolCombos.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "acquisition/protocols/editor/ProtocolPages.h"
#include "acquisition/ui/SpinEdits.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/services/Services.h"

#include <algorithm>
#include <cstdio>
#include <tuple>
#include "platform/ui/Controls.h"

#include <QComboBox>

using oz::protocols::ProtocolCabinet;
using oz::protocols::ProtocolHome;

IMPLEMENT_DYNAMIC(CConfig_Exposure, CProtocolPage)
IMPLEMENT_DYNAMIC(CConfigLive, CProtocolPage)
IMPLEMENT_DYNAMIC(CConfig_Simplified, CProtocolPage)
IMPLEMENT_DYNAMIC(CConfig_Process, CProtocolPage)

namespace {

// The preview and simplified pages use these ids too for the controls they share with the exposure
// page, so a changed value has to be changed in their dialog templates as well. Ids are unique per
// page, not across pages: 1057 is the programmed mode button here and the browse button on the
// simplified page.
enum : int {
    IDC_FLUO = 1140, IDC_FLUO_LABEL = 1177, IDC_CHEMI = 1141, IDC_CHEMI_LABEL = 1178, IDC_UPPER_GROUP = 1059,
    IDC_SENS_LABEL = 1145, IDC_SENS = 1149, IDC_APERTURE_LABEL = 1118, IDC_APERTURE = 1150, IDC_FILTER_LABEL = 1144,
    IDC_FILTER = 1148, IDC_LIGHT_LABEL = 1143, IDC_LIGHT = 1146, IDC_EXTRES_LABEL = 1219, IDC_EXTRES = 1159,
    IDC_TEST_LABEL = 1163, IDC_TEST = 1164, IDC_AUTO_LABEL = 1081, IDC_AUTO = 1246, IDC_COEF_LABEL = 1494,
    IDC_COEF = 1495, IDC_RANGE_LABEL = 1249, IDC_RANGE = 1247, IDC_DEFAULT_LABEL = 1267, IDC_SLIDER = 1126,
    IDC_EXPOSURE_TEXT = 1111, IDC_MAN_MIN = 1061, IDC_MAN_MIN_SPIN = 1063, IDC_MAN_SEC = 1062,
    IDC_MAN_SEC_SPIN = 1064, IDC_MAN_TENTH = 1065, IDC_MAN_TENTH_SPIN = 1066, IDC_SERIAL_MODE = 1248,
    IDC_COUNT_LABEL = 1185, IDC_COUNT = 1188, IDC_STOP_LABEL = 1252, IDC_STOP = 1251, IDC_ROW1_LABEL = 1253,
    IDC_ROW1_MIN = 1067, IDC_ROW1_MIN_SPIN = 1068, IDC_ROW1_SEC = 1069, IDC_ROW1_SEC_SPIN = 1070,
    IDC_ROW1_THIRD = 1071, IDC_ROW1_THIRD_SPIN = 1073, IDC_ROW2_LABEL = 1254, IDC_ROW2_MIN = 1072,
    IDC_ROW2_MIN_SPIN = 1074, IDC_ROW2_SEC = 1075, IDC_ROW2_SEC_SPIN = 1076, IDC_ROW2_THIRD = 1077,
    IDC_ROW2_THIRD_SPIN = 1078, IDC_PROGRAMMED = 1057, IDC_SAMPLE_LABEL = 1263, IDC_SAMPLE = 1198,
    IDC_UV_LABEL = 1593, IDC_UV = 1594, IDC_ZOOM_LABEL = 1547, IDC_ZOOM = 1151,
};

bool Type12()
{
    return ProtocolCabinet().IsCameraType12();
}

bool Type13()
{
    return ProtocolCabinet().IsCameraType13();
}

// True when filters are identified by id. The group's filterId then decides the selection;
// otherwise filterPosition does. Without a home object the answer is false.
bool FilterListDefined()
{
    const CAppHome* home = ProtocolHome();
    return home && home->m_filters.IsIdForm();
}

void CabinetBox(uint32_t number)
{
    CAppHome* home = ProtocolHome();
    oz::MessageBoxService().Show(
        {oz::toolkit::LoadText(number), home ? home->GetCabinetName() : QString(), MB_OK, number});
}

void SoftwareBox(uint32_t number, UINT type = MB_OK)
{
    oz::MessageBoxService().Show({oz::toolkit::LoadText(number), QStringLiteral("Acquisition software"), type, number});
}

// The lighting corrections of a cabinet with a lighting board and lighting
// control: a light the cabinet lacks is replaced by no light, with its
// message (boxes captioned with the cabinet name, or "Acquisition software").
bool CorrectLighting(CAcqProtocol& p, bool softwareCaption)
{
    CCabinetAccess& cab = ProtocolCabinet();
    if (!cab.HasLightBoard() || !cab.HasLightingControl())
        return false;
    // A reference into the protocol's exposure settings, so the corrections below change the
    // protocol itself and not a copy. Callers run this before they select the light in their combo
    // box.
    int32_t& code = p.GetExposureSettings()->lighting;
    // Without permission for white light, codes other than 0 and 2 turn into 2. This happens
    // without a message, and since 2 matches none of the checks below, the function then returns
    // false although the code was changed.
    if (!PanelHost().IsWhiteLightAllowed() && code != 0 && code != 2)
        code = 2;
    // Doubles as the flag for "nothing to correct": it stays 0 unless one of the checks finds a
    // light the cabinet lacks. The checks exclude one another by code, so at most one message
    // appears.
    uint32_t text = 0;
    if (code == 1 && cab.GetLightTableType() == 0)
        text = 618;
    else if ((code == 4 || code == 5) && !cab.HasUvEpiLights())
        text = 620;
    else if ((code == 6 || code == 7 || code == 8) && !cab.DetectEpiModule())
        text = 619;
    if (!text)
        return false;
    // The code is cleared before the box is shown, so the protocol already holds the corrected
    // light while the message is open.
    code = 0;
    if (softwareCaption)
        SoftwareBox(text);
    else
        CabinetBox(text);
    return true;
}

// Turns the selected row into a lighting code. The row only has a meaning in the list built by
// FillLightSourceCombo, so the combo box passed in must have been filled from that same function.
void ReadLighting(CComboBox& combo, int32_t& code)
{
    CAppHome* home = ProtocolHome();
    if (!home)
        return;
    // The home object reads the choice from a QComboBox, so a temporary one gets the same list and
    // the same row as the page's control. It is never shown.
    QComboBox mirror;
    home->FillLightSourceCombo(mirror);
    mirror.setCurrentIndex(combo.GetCurSel());
    home->GetSelectedLighting(code, mirror);
}

// Rebuilds the filter list for the given kind. The old rows and the selection are dropped first,
// even without a home object, so a caller has to select the filter again afterwards.
void FillFilters(CComboBox& combo, bool fluorescenceOnly)
{
    const CAppHome* home = ProtocolHome();
    combo.ResetContent();
    if (!home)
        return;
    for (const QString& text : home->m_filters.ComboTexts(fluorescenceOnly))
        combo.AddString(text);
}

// Selects the protocol's filter (rule of the filter list); false when the
// list is defined and does not hold the filter id.
bool SelectFilter(CComboBox& combo, const CExposureSettings& group, bool fluorescenceOnly)
{
    const CAppHome* home = ProtocolHome();
    if (!home)
        return true;
    // In the position form the outcome of the selection is not reported: the function answers
    // true, and callers show no "filter missing" message.
    if (!home->m_filters.IsIdForm()) {
        SelectFilterComboItem(group.filterPosition, combo, fluorescenceOnly);
        return true;
    }
    int index = -1;
    if (home->m_filters.FindFilterIndex(group.filterId, index)) {
        combo.SetCurSel(index);
        return true;
    }
    // The id is not in the list, so the row is cleared instead of leaving the previous filter
    // selected, which would show a filter the protocol does not ask for.
    combo.SetCurSel(-1);
    return false;
}

// The filter chosen in the combo written into the group.
void ReadFilter(CComboBox& combo, CExposureSettings& group, bool fluorescenceOnly)
{
    const CAppHome* home = ProtocolHome();
    if (!home)
        return;
    const int sel = combo.GetCurSel();
    if (home->m_filters.IsIdForm()) {
        int32_t id = -1;
        // With an id found, id and position are written together so that both describe the same
        // row. If the user keeps a row without an id, the position alone changes and the group
        // keeps its earlier filterId. On "no" the group stays as it was.
        if (home->m_filters.GetFilterIdAt(sel, id)) {
            group.filterId = id;
            group.filterPosition = uint8_t(sel);
        } else {
            // The row has no filter of the list: the user may keep the row.
            if (oz::MessageBoxService().Show({oz::toolkit::LoadText(792), QStringLiteral("Acquisition software"),
                                              MB_YESNO, 792}) == IDYES)
                group.filterPosition = uint8_t(sel);
        }
        return;
    }
    // The combo box may hold the fluorescence selection of the filters, so a row number is not a
    // filter position by itself. The flag must be the one the combo box was filled with, or the
    // row is looked up in the wrong list.
    group.filterPosition = uint8_t(home->m_filters.MapListIndex(sel, fluorescenceOnly));
}

} // namespace

int ComboGetCurSel(CComboBox& combo)
{
    return combo.GetCurSel();
}

void GetComboSelection(CComboBox& combo, uint8_t& value)
{
    value = uint8_t(combo.GetCurSel());
}

// Position form only: unlike ReadFilter it neither touches a filter id nor asks the user. Without
// a home object the position is left unchanged.
void GetFilterFromCombo(CComboBox& combo, uint8_t& position, bool fluorescenceOnly)
{
    const CAppHome* home = ProtocolHome();
    if (home)
        position = uint8_t(home->m_filters.MapListIndex(combo.GetCurSel(), fluorescenceOnly));
}

// ================================================================ exposure page

void CConfig_Exposure::FillExtraModeCombo(CComboBox& combo)
{
    // On other cameras the combo box keeps its contents; the pages hide it there and do not select
    // a row in it.
    if (!Type13())
        return;
    // The protocol stores the row number through SetZoomChoice, not the factor. Inserting or
    // reordering texts would therefore change what an already stored choice selects; row 3, for
    // example, is "1.4".
    static const char* const kFactors[] = {"1.0", "1.1", "1.2", "1.4", "1.6", "1.8", "2.0", "2.4", "2.8", "3.3", "4.0"};
    combo.ResetContent();
    for (const char* f : kFactors)
        combo.AddString(QString::fromLatin1(f));
}

// One-time setup after the page's window exists: places the manual edits, fills the lists, hides
// what the cabinet lacks and binds the spins to their edits. It selects no protocol values;
// LoadFromProtocol does that and depends on the lists filled here.
void CConfig_Exposure::FillControls()
{
    // The manual exposure edits sit on the row of "Default exposure time".
    if (CWnd* label = GetDlgItem(IDC_DEFAULT_LABEL)) {
        CRect row;
        label->GetWindowRect(&row);
        ScreenToClient(&row);
        // Edits and spins move together, and only vertically. Each keeps its left edge and size,
        // so the horizontal layout of the template is preserved.
        for (int id : std::initializer_list<int>{IDC_MAN_MIN, IDC_MAN_SEC, IDC_MAN_TENTH, IDC_MAN_MIN_SPIN, IDC_MAN_SEC_SPIN, IDC_MAN_TENTH_SPIN}) {
            if (CWnd* w = GetDlgItem(id)) {
                CRect r;
                w->GetWindowRect(&r);
                ScreenToClient(&r);
                w->MoveWindow(r.left, row.top, r.Width(), r.Height(), TRUE);
            }
        }
    }
    CAppHome* home = Home();
    if (home) {
        if (auto* c = Item<CComboBox>(IDC_SENS))
            FillComboFrom(*c, [home](QComboBox& q) { home->FillSensitivityCombo(q); });
        if (auto* c = Item<CComboBox>(IDC_APERTURE))
            FillComboFrom(*c, [home](QComboBox& q) { home->FillApertureCombo(q); });
        if (auto* c = Item<CComboBox>(IDC_LIGHT))
            FillComboFrom(*c, [home](QComboBox& q) { home->FillLightSourceCombo(q); });
        if (auto* c = Item<CComboBox>(IDC_UV))
            FillComboFrom(*c, [home](QComboBox& q) { home->FillUvActivationCombo(q); });
    }
    FillFilterCombo();
    // Rows are added in the order of the text numbers given, and the row index is what the rest of
    // the page uses as the mode.
    auto fillTexts = [this](int id, std::initializer_list<uint32_t> texts) {
        if (auto* c = Item<CComboBox>(id)) {
            c->ResetContent();
            for (uint32_t t : texts)
                c->AddString(T(t));
        }
    };
    // The order of these rows is the protocol's mode number: LoadFromProtocol and HandleCommand
    // pass row and mode over unchanged. Row 3 of the automatic modes brings up the coefficient,
    // row 3 of the serial modes the programmed mode button.
    fillTexts(IDC_AUTO, {306, 307, 308, 658});
    fillTexts(IDC_RANGE, {309, 310});
    fillTexts(IDC_SERIAL_MODE, {311, 312, 313, 314});
    if (auto* zoom = Item<CComboBox>(IDC_ZOOM))
        FillExtraModeCombo(*zoom);
    if (auto* slider = Item<CSliderCtrl>(IDC_SLIDER))
        slider->SetRange(0, 100);
    ApplyCabinetVisibility();

    // The third field counts in another unit depending on the camera, so its upper limit does too.
    // Both serial rows share it, while the manual exposure's third field counts tenths and stops
    // at 9.
    const int third = Type12() ? 9 : 965;
    // Runs parallel to the list of edits below: entry i of one belongs to entry i of the other.
    // The six serial spins must stay in front, because the loop tells them from the manual ones by
    // i < 6.
    const std::pair<int, int> spins[] = {{IDC_ROW1_MIN_SPIN, 60}, {IDC_ROW1_SEC_SPIN, 59}, {IDC_ROW1_THIRD_SPIN, third},
                                         {IDC_ROW2_MIN_SPIN, 60}, {IDC_ROW2_SEC_SPIN, 59}, {IDC_ROW2_THIRD_SPIN, third},
                                         {IDC_MAN_MIN_SPIN, 120}, {IDC_MAN_SEC_SPIN, 59}, {IDC_MAN_TENTH_SPIN, 9}};
    const int buddies[] = {IDC_ROW1_MIN, IDC_ROW1_SEC, IDC_ROW1_THIRD, IDC_ROW2_MIN, IDC_ROW2_SEC,
                           IDC_ROW2_THIRD, IDC_MAN_MIN, IDC_MAN_SEC, IDC_MAN_TENTH};
    for (size_t i = 0; i < std::size(spins); ++i) {
        if (auto* spin = Item<CSpinButtonCtrl>(spins[i].first)) {
            // A serial row's spin is bound: an arrow steps the number its edit
            // shows and writes it there, and the row commits at once.
            if (i < 6)
                spin->ModifyStyle(0, UDS_SETBUDDYINT);
            spin->SetBuddy(GetDlgItem(buddies[i]));
            spin->SetRange32(0, spins[i].second);
        }
    }
    // Hidden once here and not shown again by ApplyCabinetVisibility, which leaves these four
    // controls alone.
    if (!Type12())
        ShowIds({IDC_FLUO, IDC_FLUO_LABEL, IDC_CHEMI, IDC_CHEMI_LABEL}, false);
}

// The list depends on the acquisition kind, so it has to be rebuilt when the kind changes.
// Rebuilding loses the selected row; SelectProtocolFilter or LoadFromProtocol puts it back.
void CConfig_Exposure::FillFilterCombo()
{
    if (auto* c = Item<CComboBox>(IDC_FILTER); c && m_pProtocol)
        FillFilters(*c, m_pProtocol->GetAcquisitionKind() == 0);
}

// Selects without reporting: the result that tells of a missing filter id is dropped here, whereas
// LoadFromProtocol can turn it into message 817.
void CConfig_Exposure::SelectProtocolFilter()
{
    if (auto* c = Item<CComboBox>(IDC_FILTER); c && m_pProtocol)
        SelectFilter(*c, *m_pProtocol->GetExposureSettings(), m_pProtocol->GetAcquisitionKind() == 0);
}

// The rules run from general to special and a later one overrides an earlier one, so their order
// matters. With kind 0 and a light board, for instance, the filter is shown, and then hidden again
// if the cabinet has fewer than 4 filter slots. Runs after changes of the kind as well as at
// creation.
void CConfig_Exposure::ApplyCabinetVisibility()
{
    if (!m_pProtocol || !GetSafeHwnd())
        return;
    CCabinetAccess& cab = ProtocolCabinet();
    const CAppHome* home = ProtocolHome();
    const int kind = m_pProtocol->GetAcquisitionKind();
    const bool board = cab.HasLightBoard();
    const bool control = cab.HasLightingControl();
    // Without a home object the optics count as level 0, the most restricted case. The cast is
    // needed because the pointer is const while GetOpticsLevel is called on a non-const object.
    const int optics = home ? const_cast<CAppHome*>(home)->GetOpticsLevel() : 0;
    ShowIds({IDC_UV_LABEL, IDC_UV}, kind == 0 && PanelHost().IsWhiteLightAllowed());
    ShowIds({IDC_ZOOM_LABEL, IDC_ZOOM}, Type13());
    if (!board)
        ShowIds({IDC_LIGHT_LABEL, IDC_LIGHT, IDC_FILTER_LABEL, IDC_FILTER}, false);
    // Type 13 keeps its aperture controls even at a low optics level. The sample combo box is
    // hidden here when there is no lighting control, but the rule for kind 1 below may bring it
    // back.
    if (optics < 2) {
        if (!Type13())
            ShowIds({IDC_APERTURE_LABEL, IDC_APERTURE}, false);
        if (!control)
            ShowIds({IDC_SAMPLE_LABEL, IDC_SAMPLE}, false);
    } else if (optics == 2 && !control) {
        ShowIds({IDC_SAMPLE_LABEL, IDC_SAMPLE}, false);
    }
    if (kind == 0) {
        ShowIds({IDC_RANGE_LABEL, IDC_RANGE}, true);
        ShowIds({IDC_FILTER_LABEL, IDC_FILTER, IDC_LIGHT_LABEL, IDC_LIGHT}, board);
    } else if (kind == 1) {
        ShowIds({IDC_RANGE_LABEL, IDC_RANGE, IDC_LIGHT_LABEL, IDC_LIGHT}, false);
        // The filter goes in both branches for kind 1. What differs is the sample combo box:
        // without lighting control it depends on the light board, overriding the hiding done
        // above.
        if (control) {
            ShowIds({IDC_FILTER_LABEL, IDC_FILTER}, false);
        } else {
            Show(IDC_SAMPLE, board);
            Show(IDC_SAMPLE_LABEL, board);
            ShowIds({IDC_FILTER_LABEL, IDC_FILTER}, false);
        }
    }
    // Has to follow the rules by kind, since the one for kind 0 shows the filter again whenever
    // there is a light board.
    if (cab.GetFilterSlotCount() < 4)
        ShowIds({IDC_FILTER_LABEL, IDC_FILTER}, false);
    if (Type13()) {
        ShowIds({IDC_SENS_LABEL, IDC_SENS}, false);
        SetText(IDC_APERTURE_LABEL, T(867));
    }
}

// Without lighting control, kind 1 hides the filter and can show the sample combo box, so the
// sample takes over the filter's rectangle. With lighting control it keeps the place given by the
// template.
void CConfig_Exposure::PlaceSampleCombo()
{
    if (ProtocolCabinet().HasLightingControl())
        return;
    CWnd* filter = GetDlgItem(IDC_FILTER);
    CWnd* sample = GetDlgItem(IDC_SAMPLE);
    if (!filter || !sample)
        return;
    CRect r;
    filter->GetWindowRect(&r);
    ScreenToClient(&r);
    sample->MoveWindow(r.left, r.top, r.Width(), r.Height(), TRUE);
}

// Writes the whole protocol into the controls. showMessages governs the missing filter message
// alone; a light corrected at the start still reports itself. The protocol can change on the way:
// an unsupported light is replaced, and a short-range exposure time above 4000 ms is cut in
// ShowManualExposureControls.
void CConfig_Exposure::LoadFromProtocol(int showMessages)
{
    if (!m_pProtocol || !GetSafeHwnd())
        return;
    CAcqProtocol& p = *m_pProtocol;
    CExposureSettings& g = *p.GetExposureSettings();
    // Comes first so that the light combo box below shows the corrected code, not the one the
    // cabinet lacks.
    CorrectLighting(p, false);
    SetCheck(IDC_FLUO, p.GetAcquisitionKind() == 0);
    SetCheck(IDC_CHEMI, p.GetAcquisitionKind() != 0);
    if (auto* c = Item<CComboBox>(IDC_LIGHT))
        SelectLightingComboItem(g.lighting, *c);
    // SelectFilter stands before the message test on purpose: it does the selecting, and with the
    // operands swapped a silent load would leave the filter row unselected.
    if (auto* c = Item<CComboBox>(IDC_FILTER))
        if (!SelectFilter(*c, g, p.GetAcquisitionKind() == 0) && showMessages)
            SoftwareBox(817);
    if (auto* c = Item<CComboBox>(IDC_SENS))
        SelectSensitivityComboItem(g.sensitivity, *c);
    if (auto* c = Item<CComboBox>(IDC_APERTURE))
        SelectMappedComboItem(g.aperture, *c);
    SetCheck(IDC_EXTRES, g.extendedResolution);
    // A mode other than 0 or 1 has no row, so the range combo box keeps what it shows.
    if (auto* c = Item<CComboBox>(IDC_RANGE); c && (p.GetExposureMode() == 0 || p.GetExposureMode() == 1))
        c->SetCurSel(p.GetExposureMode());
    ShowManualExposureControls();
    SetText(IDC_TEST, oz::protocols::FormatTestTime(p.GetTestTime(), Type12()));
    if (auto* c = Item<CComboBox>(IDC_AUTO)) {
        c->SetCurSel(p.GetAutoExposureMode());
        // The coefficient belongs to mode 3 alone. In the other modes its edit is hidden and its
        // text is left as it was, to be written when mode 3 is chosen.
        ShowIds({IDC_COEF_LABEL, IDC_COEF}, p.GetAutoExposureMode() == 3);
        if (p.GetAutoExposureMode() == 3)
            SetText(IDC_COEF, QString::number(p.GetAutoExposureCoef()));
    }
    ShowSerialMode();
    SetText(IDC_COUNT, QString::number(p.GetSerialImageCount()));
    SetCheck(IDC_STOP, p.GetStopAtSaturation());
    if (m_whiteSlider.GetSafeHwnd())
        m_whiteSlider.Enable(WhiteLightLighting() ? TRUE : FALSE);
    // A stored time that matches none of the four choices shows as row 0.
    if (auto* c = Item<CComboBox>(IDC_UV))
        c->SetCurSel(oz::protocols::UvActivationItemOfTime(p.GetUvActivation()));
    if (auto* c = Item<CComboBox>(IDC_ZOOM); c && Type13())
        c->SetCurSel(p.GetZoomChoice());
    // Last, because the acquisition kind of the loaded protocol decides which of the controls just
    // filled are visible.
    ApplyCabinetVisibility();
}

// Entry point for the simplified page after it has written a new light, filter, sensitivity,
// aperture or zoom into the shared protocol. The filter list is refilled before the load because
// the load only selects a row in it.
void CConfig_Exposure::OnLightingChanged()
{
    if (!GetSafeHwnd())
        return;
    ApplyCabinetVisibility();
    FillFilterCombo();
    LoadFromProtocol(1);
}

// Switches the acquisition kind for the editor; the simplified page calls it too, so the protocol
// is changed in one place. Kind, sample kind and filter are replaced only when the kind really
// changes, but the lighting is reset and the controls are redone even when the current kind is
// clicked again.
void CConfig_Exposure::OnSampleTypeChanged(bool fluorescence)
{
    if (!m_pProtocol)
        return;
    CAcqProtocol& p = *m_pProtocol;
    CExposureSettings& g = *p.GetExposureSettings();
    // A click on the kind already set skips this, so the sample kind the user chose survives it.
    if (fluorescence && p.GetAcquisitionKind() != 0) {
        p.SetAcquisitionKind(0);
        g.filterPosition = uint8_t(p.GetDefaultFilterPosition());
        p.SetSampleKind(CAcqProtocol::GetSampleKindForAcquisitionKind(0));
    } else if (!fluorescence && p.GetAcquisitionKind() != 1) {
        p.SetAcquisitionKind(1);
        p.SetSampleKind(CAcqProtocol::GetSampleKindForAcquisitionKind(1));
        // Kind 1 starts with the filter position of the preview, while kind 0 starts with the
        // protocol's default position.
        g.filterPosition = p.GetPreviewSettings()->filterPosition;
        // With a defined list the default id goes into the preview settings as well as the
        // exposure settings, so both groups name the same filter.
        if (FilterListDefined()) {
            p.GetPreviewSettings()->filterId = p.GetDefaultFilterId();
            g.filterId = p.GetPreviewSettings()->filterId;
        }
    }
    SetCheck(IDC_FLUO, p.GetAcquisitionKind() == 0);
    SetCheck(IDC_CHEMI, p.GetAcquisitionKind() != 0);
    // A first setting for the place the two combo boxes share. ApplyCabinetVisibility further down
    // has the last word and may swap them back for kind 1.
    if (!ProtocolCabinet().HasLightingControl()) {
        Show(IDC_SAMPLE, false);
        Show(IDC_FILTER, true);
    }
    g.lighting = 0;
    if (auto* c = Item<CComboBox>(IDC_LIGHT))
        SelectLightingComboItem(g.lighting, *c);
    ShowManualExposureControls();
    // The new kind may have a different filter list, so the rows must be rebuilt before a row is
    // selected in it.
    FillFilterCombo();
    if (fluorescence)
        g.filterPosition = uint8_t(p.GetDefaultFilterPosition());
    if (auto* c = Item<CComboBox>(IDC_FILTER))
        if (!SelectFilter(*c, g, fluorescence))
            SoftwareBox(817);
    ApplyCabinetVisibility();
    // The simplified page shows the same protocol and has to follow. UpdateLightingControls does
    // not call back into this page, so the two cannot keep triggering each other.
    if (CDlgEditProtocol* editor = Editor())
        editor->Simplified().UpdateLightingControls();
}

namespace {
// The values are given by position, so their order has to match the members of SExposureContext:
// camera test, acquisition kind, range, sensitivity. It is built anew at each use because any of
// them may just have been changed.
oz::protocols::SExposureContext ContextOf(const CAcqProtocol& p)
{
    return {ProtocolCabinet().IsCameraType12(), p.GetAcquisitionKind(), p.GetExposureMode(),
            p.GetExposureSettings()->sensitivity};
}
} // namespace

// Chooses between the slider and the minute, second and tenth edits, then loads the chosen one
// from the protocol. Call it after a change of kind or range, as the choice follows from both
// through ContextOf.
void CConfig_Exposure::ShowManualExposureControls()
{
    if (!m_pProtocol)
        return;
    const bool slider = oz::protocols::UsesExposureSlider(ContextOf(*m_pProtocol));
    ShowIds({IDC_MAN_MIN, IDC_MAN_SEC, IDC_MAN_TENTH, IDC_MAN_MIN_SPIN, IDC_MAN_SEC_SPIN, IDC_MAN_TENTH_SPIN}, !slider);
    Show(IDC_SLIDER, slider);
    CExposureSettings& g = *m_pProtocol->GetExposureSettings();
    // The slider's remembered step is cleared as well, so that its label is written again when the
    // slider comes back, even at the same step.
    if (!slider) {
        ShowManualEdits(g.exposureTime);
        m_lastSliderStep = 0;
        return;
    }
    auto* s = Item<CSliderCtrl>(IDC_SLIDER);
    if (!s)
        return;
    // One slider step is 40 ms. The long range reaches 6000 steps, which is 240000 ms or four
    // minutes; the short range reaches 100 steps, which is 4000 ms. In the short range a longer
    // stored time is cut to 4000 in the protocol itself, so slider and protocol agree.
    if (m_pProtocol->GetExposureMode() == 1) {
        s->SetRange(0, 6000);
    } else {
        s->SetRange(0, 100);
        if (g.exposureTime > 4000)
            g.exposureTime = 4000;
    }
    // Forces ShowExposureLabel past its "same step" exit. That call then sets the step used for
    // the thumb: 2000 ms, for example, gives step 50.
    m_lastSliderStep = 0;
    ShowExposureLabel(g.exposureTime / 40, true);
    s->SetPos(m_lastSliderStep);
}

// The unit of value depends on the flag: steps of 40 ms when slider is true, milliseconds
// otherwise. In the slider case m_lastSliderStep is left at the step shown, and callers use it
// right afterwards to place the thumb.
void CConfig_Exposure::ShowExposureLabel(int32_t value, bool slider)
{
    if (slider) {
        // At least one step, so position 0 of the slider is shown as step 1, or 40 ms.
        const int32_t steps = std::max<int32_t>(value, 1);
        // During a drag the same step arrives repeatedly; leaving here avoids rewriting an
        // unchanged label.
        if (steps == m_lastSliderStep)
            return;
        m_lastSliderStep = steps;
        SetText(IDC_EXPOSURE_TEXT, oz::protocols::SliderLabelText(steps, T(288), T(286)));
        return;
    }
    SetText(IDC_EXPOSURE_TEXT, oz::protocols::TimeLabelText(value, T(286)));
}

// Brings the exposure time within the limits for the sensitivity just chosen. It uses the protocol
// without a test, so a caller must have made sure there is one.
void CConfig_Exposure::BoundExposureToSensitivity()
{
    const oz::protocols::SExposureContext context = ContextOf(*m_pProtocol);
    CExposureSettings& g = *m_pProtocol->GetExposureSettings();
    // The unit passed to ClampLongExposure changes with the context: milliseconds for camera type
    // 12 in the long range, steps of 40 ms otherwise. Label, control and stored value must all
    // follow the same branch.
    if (context.cameraType12 && context.range == 1) {
        // Milliseconds in the edits.
        const int32_t bounded = oz::protocols::ClampLongExposure(g.exposureTime, context);
        ShowExposureLabel(bounded, false);
        // Stored before the controls are redone, because ShowManualExposureControls reads the time
        // from the protocol.
        g.exposureTime = bounded;
        ShowManualExposureControls();
        return;
    }
    // Steps of 40 ms on the slider.
    const int32_t bounded = oz::protocols::ClampLongExposure(g.exposureTime / 40, context);
    ShowExposureLabel(bounded, true);
    if (auto* slider = Item<CSliderCtrl>(IDC_SLIDER))
        slider->SetPos(m_lastSliderStep);
    // Back from steps to milliseconds. The remainder is lost in the division above: 1030 ms
    // becomes 25 steps and is stored as 1000 ms, if the limits leave it there.
    g.exposureTime = bounded * 40;
}

void CConfig_Exposure::ShowManualEdits(int32_t ms)
{
    const auto f = oz::protocols::SplitManualTime(ms);
    // Writing the three fields one by one can raise change notices while the edits hold a mix of
    // old and new numbers. With the flag down OnManualEditsChanged neither bounds nor rewrites
    // them, so it cannot call back into this method; once the third field is written, their sum is
    // complete again.
    m_bManualActive = false;
    SetText(IDC_MAN_TENTH, QString::number(f.third));
    SetText(IDC_MAN_SEC, QString::number(f.seconds));
    SetText(IDC_MAN_MIN, QString::number(f.minutes));
    m_bManualActive = true;
    ShowExposureLabel(ms, false);
    // These spins do not write into their edits by themselves, so their positions are set here to
    // match the numbers shown.
    const std::pair<int, int> spins[] = {{IDC_MAN_MIN_SPIN, f.minutes}, {IDC_MAN_SEC_SPIN, f.seconds}, {IDC_MAN_TENTH_SPIN, f.third}};
    for (const auto& [id, pos] : spins)
        if (auto* spin = Item<CSpinButtonCtrl>(id))
            spin->SetPos32(pos);
}

// Adds the three edits up to milliseconds and stores the time within its limits: 1 minute, 5
// seconds and 3 tenths make 65300 ms. An empty or unreadable field counts as 0.
void CConfig_Exposure::OnManualEditsChanged()
{
    if (!m_pProtocol)
        return;
    const int minutes = Text(IDC_MAN_MIN).toInt();
    const int seconds = Text(IDC_MAN_SEC).toInt();
    const int tenths = Text(IDC_MAN_TENTH).toInt();
    // Computed in 64 bits because the edits can hold large numbers: 60000 minutes are 3600000000
    // ms, more than an int32_t can carry. The sum is capped at INT32_MAX before it is narrowed.
    const int64_t t = (int64_t(minutes) * 60 + seconds) * 1000 + int64_t(tenths) * 100;
    CExposureSettings& g = *m_pProtocol->GetExposureSettings();
    // The edits are being filled by ShowManualEdits, so the sum is stored as it stands, without
    // limits and without a rewrite.
    if (!m_bManualActive) {
        g.exposureTime = int32_t(std::min<int64_t>(t, INT32_MAX));
        return;
    }
    const int32_t bounded = oz::protocols::BoundManualTime(int32_t(std::min<int64_t>(t, INT32_MAX)), ContextOf(*m_pProtocol));
    g.exposureTime = bounded;
    // The edits are rewritten when the limit changed the time or a field exceeds its unit: 75
    // seconds is shown as 1 minute 15 if the limits allow it. Otherwise only the label changes,
    // which leaves the caret where the user is typing.
    if (bounded != t || seconds > 59 || tenths > 9)
        ShowManualEdits(bounded);
    else
        ShowExposureLabel(bounded, false);
}

// Gives the two time rows the meaning of the current serial mode: increment and first exposure in
// mode 0, exposure and wait in modes 1 and 2. The same pair of rows serves different protocol
// fields, so CommitSerialTime has to branch on the mode in the same way.
void CConfig_Exposure::ShowSerialMode()
{
    if (!m_pProtocol)
        return;
    const int mode = m_pProtocol->GetSerialMode();
    if (auto* c = Item<CComboBox>(IDC_SERIAL_MODE))
        c->SetCurSel(mode);
    if (mode == 0) {
        SetText(IDC_ROW1_LABEL, T(315));
        SetText(IDC_ROW2_LABEL, T(316));
        ShowTimeInEdits(m_pProtocol->GetSerialIncrement(), false);
        ShowTimeInEdits(m_pProtocol->GetFirstExposureTime(), true);
    } else if (mode == 1 || mode == 2) {
        SetText(IDC_ROW1_LABEL, T(317));
        SetText(IDC_ROW2_LABEL, T(318));
        ShowTimeInEdits(m_pProtocol->GetSerialExposureTime(), false);
        ShowTimeInEdits(m_pProtocol->GetSerialWaitTime(), true);
    }
    // Mode 3 takes its times from the programmed mode dialog, so the rows and the image count give
    // way to the button that opens it.
    const bool rows = mode != 3;
    Show(IDC_PROGRAMMED, !rows);
    ShowIds({IDC_ROW1_LABEL, IDC_ROW1_MIN, IDC_ROW1_MIN_SPIN, IDC_ROW1_SEC, IDC_ROW1_SEC_SPIN, IDC_ROW1_THIRD,
             IDC_ROW1_THIRD_SPIN, IDC_ROW2_LABEL, IDC_ROW2_MIN, IDC_ROW2_MIN_SPIN, IDC_ROW2_SEC, IDC_ROW2_SEC_SPIN,
             IDC_ROW2_THIRD, IDC_ROW2_THIRD_SPIN, IDC_COUNT_LABEL, IDC_COUNT},
            rows);
    // Apart from camera type 12, serial times are entered without minutes; those fields stay
    // visible but disabled.
    if (!Type12())
        for (int id : std::initializer_list<int>{IDC_ROW1_MIN, IDC_ROW1_MIN_SPIN, IDC_ROW2_MIN, IDC_ROW2_MIN_SPIN})
            if (CWnd* w = GetDlgItem(id))
                w->EnableWindow(FALSE);
}

// Splits a time over the three edits of one row. secondRow is also passed to SplitSerialTime, so
// both the controls and the way of splitting depend on it.
void CConfig_Exposure::ShowTimeInEdits(int32_t ms, bool secondRow)
{
    const auto f = oz::protocols::SplitSerialTime(ms, secondRow, Type12());
    const int ids[3] = {secondRow ? IDC_ROW2_MIN : IDC_ROW1_MIN, secondRow ? IDC_ROW2_SEC : IDC_ROW1_SEC,
                        secondRow ? IDC_ROW2_THIRD : IDC_ROW1_THIRD};
    const int spins[3] = {secondRow ? IDC_ROW2_MIN_SPIN : IDC_ROW1_MIN_SPIN, secondRow ? IDC_ROW2_SEC_SPIN : IDC_ROW1_SEC_SPIN,
                          secondRow ? IDC_ROW2_THIRD_SPIN : IDC_ROW1_THIRD_SPIN};
    // While this is set, change notices from the edits start no commit timer and CommitSerialTime
    // returns at once. Without it, showing a time would be taken for typing and committed again
    // half a second later.
    m_bSuppress = true;
    SetText(ids[2], QString::number(f.third));
    SetText(ids[1], QString::number(f.seconds));
    SetText(ids[0], QString::number(f.minutes));
    // Brings the spins to the numbers shown, so that the next arrow press steps from the visible
    // value.
    if (!Type12()) {
        const int values[3] = {f.minutes, f.seconds, f.third};
        for (int i = 0; i < 3; ++i)
            if (auto* spin = Item<CSpinButtonCtrl>(spins[i]))
                spin->SetPos32(values[i]);
    }
    m_bSuppress = false;
}

// Stores one serial row and writes the accepted time back into its edits. Typing reaches it
// through a half-second timer with snap false, an arrow of a spin directly with snap true. Which
// protocol field is meant depends on the row and on the serial mode, as in ShowSerialMode.
void CConfig_Exposure::CommitSerialTime(bool secondRow, bool snap)
{
    if (m_bSuppress || !m_pProtocol)
        return;
    CAcqProtocol& p = *m_pProtocol;
    const bool type12 = Type12();
    oz::protocols::STimeFields f;
    f.minutes = Text(secondRow ? IDC_ROW2_MIN : IDC_ROW1_MIN).toInt();
    f.seconds = Text(secondRow ? IDC_ROW2_SEC : IDC_ROW1_SEC).toInt();
    f.third = Text(secondRow ? IDC_ROW2_THIRD : IDC_ROW1_THIRD).toInt();
    int32_t t = oz::protocols::ReadSerialTime(f, type12, snap);
    // The last committed reading of this row, kept apart for the two rows. It is a reference, so
    // the assignments below, including the one inside show, update the member.
    int32_t& last = secondRow ? m_lastSecond : m_lastSerial;
    // An unchanged reading needs no work. The exception is a time above the maximum where that
    // applies: it goes on even when repeated, so the edits are brought back to the maximum.
    if (t == last && (type12 || t <= oz::protocols::kMaxSerialMs))
        return;
    last = t;
    if (!type12 && t > oz::protocols::kMaxSerialMs)
        t = oz::protocols::kMaxSerialMs;
    // Lower limit in milliseconds for the increment and both exposure times. The wait time of the
    // second row is not raised to it, so 0 is possible there.
    const int32_t minimum = type12 ? 100 : 40;
    // The row as rewritten is what was committed: a value raised to the
    // minimum and read again (a spin pressed down at the bottom) is raised
    // again, so the row never shows less than the protocol holds.
    auto show = [&](int32_t ms, bool row) {
        ShowTimeInEdits(ms, row);
        oz::protocols::STimeFields shown;
        shown.minutes = Text(row ? IDC_ROW2_MIN : IDC_ROW1_MIN).toInt();
        shown.seconds = Text(row ? IDC_ROW2_SEC : IDC_ROW1_SEC).toInt();
        shown.third = Text(row ? IDC_ROW2_THIRD : IDC_ROW1_THIRD).toInt();
        last = oz::protocols::ReadSerialTime(shown, type12, false);
    };
    const int mode = p.GetSerialMode();
    if (!secondRow) {
        if (mode == 0) {
            // Rounds down to a multiple of 40 ms, so 1030 becomes 1000. A time below 40 would
            // become 0, which the minimum in the next step raises to 40 again.
            if (!type12)
                t = t / 40 * 40;
            p.SetSerialIncrement(std::max(t, minimum));
            show(p.GetSerialIncrement(), false);
        } else {
            t = std::max(t, minimum);
            // The comparison uses the time before rounding to 40 ms. The row is then shown from
            // the protocol, so the edits display the rounded time.
            if (t != p.GetSerialExposureTime())
                p.SetSerialExposureTime(type12 ? t : t / 40 * 40);
            show(p.GetSerialExposureTime(), false);
        }
    } else if (mode == 0) {
        // The first exposure time is raised to the minimum but, unlike the increment, not rounded
        // to a multiple of 40 here.
        t = std::max(t, minimum);
        if (t != p.GetFirstExposureTime())
            p.SetFirstExposureTime(t);
        show(p.GetFirstExposureTime(), true);
    } else {
        if (t != p.GetSerialWaitTime())
            p.SetSerialWaitTime(t);
        show(p.GetSerialWaitTime(), true);
    }
    // The per-image times follow from the values just stored, so they are derived again. In mode 3
    // they were set in the programmed mode dialog, and filling them here would overwrite the
    // user's list.
    if (mode != 3)
        p.FillSerialArrays();
}

// Runs one second after the last change of the test time edit. Text that cannot be read is
// replaced by the stored time; a readable time goes through the protocol's limits, and the edit is
// then brought into line with the result.
void CConfig_Exposure::OnTestTime()
{
    if (!m_pProtocol || !GetSafeHwnd())
        return;
    CWnd* edit = GetDlgItem(IDC_TEST);
    // A hidden edit was not typed into by the user, so its text must not reach the protocol.
    if (!edit || !edit->IsWindowVisible())
        return;
    const QString text = Text(IDC_TEST);
    int32_t t = 0;
    const bool type12 = Type12();
    if (!oz::protocols::ParseTestTime(text, Type13(), t)) {
        SetText(IDC_TEST, oz::protocols::FormatTestTime(m_pProtocol->GetTestTime(), type12));
        return;
    }
    if (t == m_pProtocol->GetTestTime()) {
        const int dot = int(text.indexOf(QLatin1Char('.')));
        // The time is unchanged, so the text is rewritten only for surplus decimals: more than
        // three on camera type 13, more than one otherwise. "1.25" has its dot at 1 and a length
        // of 4; 1 < 4 - 2 holds, so it is rewritten, while "1.2" stays.
        if (dot >= 0 && dot < int(text.size()) - (Type13() ? 4 : 2))
            SetText(IDC_TEST, oz::protocols::FormatTestTime(t, type12));
        return;
    }
    bool notRaised = true;
    // The time is read back from the protocol below, not from t, so the edit shows what was kept
    // after the limits.
    const bool exact = m_pProtocol->ClampTestTime(t, notRaised);
    char stored[32];
    // The format pads to eight characters: 1500 ms gives 1.500 behind three blanks. A text such as
    // "1.5" differs from that and is replaced by the form FormatTestTime gives.
    std::snprintf(stored, sizeof stored, "%8.3f", double(m_pProtocol->GetTestTime()) / 1000.0);
    if (!exact || !notRaised || text.startsWith(QLatin1Char('.')) || text != QString::fromLatin1(stored))
        SetText(IDC_TEST, oz::protocols::FormatTestTime(m_pProtocol->GetTestTime(), type12));
}

// Wraps HandleCommand so that the bar layout can mark the protocol as modified. The marking
// follows the handler, when the new value is already stored, and it goes by the kind of notice,
// not by whether a value really changed.
BOOL CConfig_Exposure::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const BOOL handled = HandleCommand(wParam, lParam);
    const UINT code = HIWORD(wParam);
    if (m_bBar && (code == BN_CLICKED || code == CBN_SELCHANGE || code == EN_CHANGE))
        MarkModified();
    return handled;
}

// Routes the notices of the page's controls. A handled one returns TRUE, the rest go to the base
// class. In the bar layout (m_bBar) some changes also act on the hardware side through the OnBar
// methods; in the editor layout the simplified page is refreshed instead of a device.
BOOL CConfig_Exposure::HandleCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (!m_pProtocol)
        return CProtocolPage::OnCommand(wParam, lParam);
    CAcqProtocol& p = *m_pProtocol;
    CExposureSettings& g = *p.GetExposureSettings();
    // Needed after changes to fields both pages show. Editor() may give null, in which case there
    // is no simplified page to refresh.
    auto updateSimplified = [this] {
        if (CDlgEditProtocol* editor = Editor())
            editor->Simplified().UpdateLightingControls();
    };
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_FLUO:
        case IDC_FLUO_LABEL: OnSampleTypeChanged(true); return TRUE;
        case IDC_CHEMI:
        case IDC_CHEMI_LABEL: OnSampleTypeChanged(false); return TRUE;
        case IDC_EXTRES:
        case IDC_EXTRES_LABEL:
            if (auto* box = Item<CButton>(IDC_EXTRES))
                ToggleExtendedResolution(g, *box);
            return TRUE;
        case IDC_STOP:
        case IDC_STOP_LABEL:
            // The label can still be clicked while its box is disabled, so the box is asked before
            // the flag is toggled.
            if (CWnd* box = GetDlgItem(IDC_STOP); box && box->IsWindowEnabled()) {
                p.SetStopAtSaturation(!p.GetStopAtSaturation());
                SetCheck(IDC_STOP, p.GetStopAtSaturation());
            }
            return TRUE;
        case 1109:
            // "Close": the image view closes the bar and puts back its protocol.
            if (CWnd* bar = GetParent(); bar && bar->GetParent())
                bar->GetParent()->SendMessage(WM_USER + 23, 6, 0);
            return TRUE;
        case 1108:
            // The reference copy is renewed only when saving reports success; after a failed save
            // the earlier reference remains. With no save function set, the click does nothing.
            if (m_saveApplication && m_saveApplication())
                m_reference = std::make_unique<CAcqProtocol>(p);
            return TRUE;
        case IDC_FOCUS_UP80:
        case IDC_FOCUS_UP10:
        case IDC_FOCUS_DOWN10:
        case IDC_FOCUS_DOWN80:
        case IDC_FOCUS_RESET: OnFocusButton(id); return TRUE;
        case IDC_ZOOM_STEP0:
        case IDC_ZOOM_STEP1: OnZoomStep(id == IDC_ZOOM_STEP1); return TRUE;
        case IDC_ZOOM_RUN0:
        case IDC_ZOOM_RUN1: return TRUE;   // held, not clicked
        case IDC_WHITE_RESET: OnWhiteLightReset(); return TRUE;
        // The dialog works on its own copy of the series. The protocol is written only after IDOK,
        // so cancelling leaves the times, the image count and the kind as they were.
        case IDC_PROGRAMMED: {
            CConfigVideo_ProgrammedMode dialog(nullptr);
            CRect anchor;
            if (CWnd* group = GetDlgItem(1255)) {
                group->GetWindowRect(&anchor);
            }
            // The bottom right corner of the group box, in screen coordinates, is where the dialog
            // is anchored.
            dialog.m_anchor = CPoint(anchor.right, anchor.bottom);
            dialog.m_series.imageCount = p.GetSerialImageCount();
            dialog.m_series.exposureTimes = *p.GetSerialExposureTimes();
            dialog.m_series.waitTimes = *p.GetSerialWaitTimes();
            dialog.m_series.mode = p.GetProgrammedKind();
            if (oz::protocols::RunProgrammedModeDialog(dialog) == IDOK) {
                p.SetImageCount(dialog.m_series.imageCount);
                *p.GetSerialExposureTimes() = dialog.m_series.exposureTimes;
                *p.GetSerialWaitTimes() = dialog.m_series.waitTimes;
                p.SetProgrammedKind(dialog.m_series.mode);
            }
            return TRUE;
        }
        default: break;
        }
    }
    if (code == CBN_SELCHANGE) {
        auto* combo = Item<CComboBox>(id);
        // -1 stands for "no row" or "no such combo box"; the range, automatic and serial cases
        // test for it before storing.
        const int sel = combo ? combo->GetCurSel() : -1;
        switch (id) {
        case IDC_SENS:
            GetSensitivityFromCombo(g.sensitivity, *combo);
            // In the bar the capture panel's exposure dialog follows the new
            // binning: set up again, showing the stored exposure time.
            if (m_bBar && p.GetAcquisitionKind() == 0) {
                auto* slider = Item<CSliderCtrl>(IDC_SLIDER);
                // The function is optional and is tested before use. It is told whether the slider
                // is the visible control, so the panel shows the matching kind of exposure entry.
                if (const auto& show = oz::protocols::LensAccess().showCapturePanelExposure)
                    show(slider && (slider->GetStyle() & WS_VISIBLE) != 0, g.exposureTime);
            } else if (!m_bBar && p.GetAcquisitionKind() == 0) {
                // In the editor the stored time itself is brought within the limits of the new
                // sensitivity; this applies to kind 0 alone.
                BoundExposureToSensitivity();
            }
            updateSimplified();
            return TRUE;
        case IDC_APERTURE: {
            // Kept because the bar's handler receives the earlier aperture after the new one has
            // been stored.
            const int previous = g.aperture;
            g.aperture = uint8_t(sel);
            if (Type13())
                p.SetType13Aperture(sel);
            if (m_bBar)
                OnBarApertureChanged(previous);
            updateSimplified();
            return TRUE;
        }
        case IDC_LIGHT:
            ReadLighting(*combo, g.lighting);
            if (m_bBar)
                OnBarLightingChanged();
            updateSimplified();
            return TRUE;
        case IDC_FILTER:
            ReadFilter(*combo, g, p.GetAcquisitionKind() == 0);
            if (m_bBar)
                OnBarFilterChanged();
            updateSimplified();
            return TRUE;
        // Row 0 is stored as -1, the value UvActivationTimeOfItem gives outside its four times.
        case IDC_UV: p.SetUvActivation(oz::protocols::UvActivationTimeOfItem(sel)); return TRUE;
        case IDC_ZOOM:
            if (Type13()) {
                p.SetZoomChoice(sel);
                updateSimplified();
            }
            return TRUE;
        case IDC_RANGE:
            if (sel == 0 || sel == 1) {
                p.SetExposureMode(sel);
                // The range decides both the slider's length and whether the slider or the edits
                // are used, so the controls are set up again. Going to the short range can also
                // cut the stored time to 4000 ms.
                ShowManualExposureControls();
            }
            return TRUE;
        case IDC_AUTO:
            if (sel >= 0 && sel <= 3) {
                p.SetAutoExposureMode(sel);
                // The coefficient stays hidden while the combo box is hidden, even in mode 3, so
                // it does not appear without the control it belongs to.
                const bool coef = sel == 3 && combo->IsWindowVisible();
                ShowIds({IDC_COEF_LABEL, IDC_COEF}, coef);
                if (coef)
                    SetText(IDC_COEF, QString::number(p.GetAutoExposureCoef()));
            }
            return TRUE;
        case IDC_SERIAL_MODE:
            if (sel >= 0 && sel <= 3) {
                p.SetSerialMode(sel);
                ShowSerialMode();
                Invalidate();
            }
            return TRUE;
        case IDC_SAMPLE:
            p.SetSampleKind(oz::protocols::SampleKindOfItem(p.GetAcquisitionKind(), sel));
            // Without lighting control the sample combo box stands in the filter's place, so the
            // exposure takes its filter position from the preview settings.
            if (!ProtocolCabinet().HasLightingControl())
                g.filterPosition = p.GetPreviewSettings()->filterPosition;
            return TRUE;
        default: break;
        }
    }
    if (code == EN_CHANGE) {
        switch (id) {
        case IDC_TEST:
            // Restarting the timer at each change means the text is judged one second after the
            // last keystroke, not while a number is half typed.
            KillTimer(kTestTimeTimer);
            SetTimer(kTestTimeTimer, 1000);
            return TRUE;
        case IDC_COEF: p.SetAutoExposureCoef(Text(IDC_COEF).toInt()); return TRUE;
        case IDC_COUNT: {
            const int n = Text(IDC_COUNT).toInt();
            // A count outside 1 to 99 is not stored here; the edit is rewritten with a bounded
            // number instead. An emptied edit reads as 0 and takes that path too.
            if (n >= 1 && n <= 99)
                p.SetImageCount(n);
            else
                SetText(IDC_COUNT, QString::number(oz::protocols::BoundImageCount(n)));
            return TRUE;
        }
        case IDC_MAN_MIN:
        case IDC_MAN_SEC:
        case IDC_MAN_TENTH: OnManualEditsChanged(); return TRUE;
        case IDC_ROW1_MIN:
        case IDC_ROW1_SEC:
        case IDC_ROW1_THIRD:
            // Changes made by ShowTimeInEdits itself are ignored. For typing, the timer restarts
            // so that the row is committed half a second after the last keystroke.
            if (!m_bSuppress) {
                KillTimer(kSerialTimer);
                SetTimer(kSerialTimer, 500);
            }
            return TRUE;
        case IDC_ROW2_MIN:
        case IDC_ROW2_SEC:
        case IDC_ROW2_THIRD:
            if (!m_bSuppress) {
                KillTimer(kSecondRowTimer);
                SetTimer(kSecondRowTimer, 500);
            }
            return TRUE;
        default: break;
        }
    }
    return CProtocolPage::OnCommand(wParam, lParam);
}

// Carries out what was delayed. The timers for the lens move, the white light, the test time and
// the serial rows are stopped before their work, so each runs once per start; the filter wait and
// lens refresh timers are left running here for their own methods to manage.
void CConfig_Exposure::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kFocusMoveTimer) {
        KillTimer(nIDEvent);
        m_focusTimer = false;
        // In acquisition mode 5 the lens is not moved; the timer has been stopped by then, so this
        // move is dropped and not retried.
        if (AcquisitionMode() != 5) {
            oz::CWaitCursor wait;
            MoveLensToFocusPreset();
        }
    } else if (nIDEvent == kWhiteLightTimer) {
        KillTimer(nIDEvent);
        m_whiteTimer = false;
        // The stored intensity runs opposite to the value passed on: an intensity of 50 is applied
        // as 150.
        if (m_pProtocol)
            ApplyWhiteLight(200 - m_pProtocol->GetWhiteLightIntensity(WhiteLightIndex()), true);
    } else if (nIDEvent == kFilterWaitTimer) {
        OnFilterWait();
    } else if (nIDEvent == kLensRefreshTimer) {
        OnLensRefresh();
    } else if (nIDEvent == kTestTimeTimer) {
        KillTimer(nIDEvent);
        OnTestTime();
    } else if (nIDEvent == kSerialTimer || nIDEvent == kSecondRowTimer) {
        KillTimer(nIDEvent);
        // snap is false because the value was typed; the arrows of the spins commit with true from
        // WindowProc.
        CommitSerialTime(nIDEvent == kSecondRowTimer, false);
    }
    CProtocolPage::OnTimer(nIDEvent);
}

// The timers are stopped while the window still exists, so none can fire into a page whose
// controls are being destroyed.
void CConfig_Exposure::OnDestroy()
{
    for (UINT_PTR id : std::initializer_list<UINT_PTR>{kTestTimeTimer, kSerialTimer, kSecondRowTimer, kFocusMoveTimer,
                                                       kWhiteLightTimer, kFilterWaitTimer, kLensRefreshTimer})
        KillTimer(id);
    CProtocolPage::OnDestroy();
}

// Handles the messages that are not command notices: spins, painting, zoom arrows and sliders. The
// manual spins are served first, so their scroll messages do not reach the WM_VSCROLL part below,
// which is meant for the serial rows.
LRESULT CConfig_Exposure::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The manual exposure's spins write no number of their own into their edits.
    if (oz::toolkit::StepSpinEdit(*this, message, wParam, lParam,
                                  {{IDC_MAN_MIN_SPIN, IDC_MAN_MIN}, {IDC_MAN_SEC_SPIN, IDC_MAN_SEC},
                                   {IDC_MAN_TENTH_SPIN, IDC_MAN_TENTH}}))
        return 0;
    if (message == WM_PAINT) {
        // The base class paints first; the filter warning is drawn afterwards so that the page
        // does not cover it.
        const LRESULT result = CProtocolPage::WindowProc(message, wParam, lParam);
        DrawFilterWarning();
        return result;
    }
    if (message == WM_ZOOM_ARROW) {
        OnZoomArrow(wParam);
        return 0;
    }
    if ((message == CBitmapSlider::WM_BITMAPSLIDER_MOVING || message == CBitmapSlider::WM_BITMAPSLIDER_MOVED) &&
        int(wParam) == IDC_WHITE_SLIDER) {
        // The second argument tells a finished move from one still in progress.
        OnWhiteLightSlider(int(lParam), message == CBitmapSlider::WM_BITMAPSLIDER_MOVED);
        return 0;
    }
    if (message == WM_VSCROLL && m_pProtocol) {
        // An arrow of a serial row's spin commits that row at once.
        CWnd* from = CWnd::FromHandle(HWND(lParam));
        for (int id : {IDC_ROW1_MIN_SPIN, IDC_ROW1_SEC_SPIN, IDC_ROW1_THIRD_SPIN, IDC_ROW2_MIN_SPIN, IDC_ROW2_SEC_SPIN,
                       IDC_ROW2_THIRD_SPIN}) {
            if (from && from == GetDlgItem(id)) {
                const bool second = id == IDC_ROW2_MIN_SPIN || id == IDC_ROW2_SEC_SPIN || id == IDC_ROW2_THIRD_SPIN;
                // Stops a commit still pending from typing in the same row, since the reading that
                // follows takes in whatever the edits hold now.
                KillTimer(second ? kSecondRowTimer : kSerialTimer);
                CommitSerialTime(second, true);
                return 0;
            }
        }
    }
    if (message == WM_HSCROLL && m_pProtocol) {
        auto* slider = Item<CSliderCtrl>(IDC_SLIDER);
        if (slider && CWnd::FromHandle(HWND(lParam)) == slider) {
            const int pos = slider->GetPos();
            // While the thumb is dragged only the label follows. The protocol is written by the
            // other scroll codes, such as the release of the thumb or a key.
            if (LOWORD(wParam) == SB_THUMBTRACK) {
                ShowExposureLabel(pos, true);
            } else {
                // The lowest step is 4 in the long range, 160 ms, and 1 in the short range, 40 ms.
                const int minimum = m_pProtocol->GetExposureMode() == 1 ? 4 : 1;
                const int32_t value = std::max(oz::protocols::ClampLongExposure(pos, ContextOf(*m_pProtocol)), minimum);
                ShowExposureLabel(value, true);
                // The thumb is moved to the accepted step, so a position outside the limits jumps
                // back to the nearest allowed one.
                slider->SetPos(m_lastSliderStep);
                m_pProtocol->GetExposureSettings()->exposureTime = value * 40;
            }
            return 0;
        }
    }
    return CProtocolPage::WindowProc(message, wParam, lParam);
}

// ================================================================ preview page

namespace {
enum : int { IDC_LIVE_GRID = 1147, IDC_LIVE_GRID_LABEL = 1179, IDC_ZOOM_PRESET_LABEL = 1533, IDC_FOCUS_PRESET_LABEL = 1534 };
} // namespace

// Sets up the preview page: creates the two preset grids, fills the lists and hides what the
// cabinet lacks. The protocol's values are written later by RefreshControls, which needs the
// limits read here to show the focus presets.
void CConfigLive::FillControls()
{
    // The grids take the place of controls in the dialog template, so they must be created before
    // anything addresses them by their ids.
    m_focusGrid.CreateInPlaceOf(*this, IDC_FOCUS_GRID);
    m_zoomGrid.CreateInPlaceOf(*this, IDC_ZOOM_GRID);
    for (CGridCtrl* grid : {static_cast<CGridCtrl*>(&m_focusGrid), static_cast<CGridCtrl*>(&m_zoomGrid)})
        grid->SetEditable(true);
    // The access function is optional. Without limits a focus preset cannot be turned into a
    // position, so the focus grid is hidden.
    const auto& lensLimits = oz::protocols::LensAccess().lensLimits;
    if (!lensLimits || !lensLimits(m_limits))
        ShowWindowIfChanged(&m_focusGrid, SW_HIDE);
    if (!ProtocolCabinet().HasFixedLens()) {
        ShowWindowIfChanged(&m_zoomGrid, SW_HIDE);
        ShowIds({IDC_ZOOM_PRESET_LABEL, IDC_FOCUS_PRESET_LABEL}, false);
    }
    // -1 means that no preset row is selected; OnPresetEdited and OnResetPreset then do nothing.
    m_focusRow = m_zoomRow = -1;
    ApplyCabinetVisibility();
    CAppHome* home = Home();
    if (home && m_pProtocol) {
        if (auto* c = Item<CComboBox>(IDC_APERTURE))
            FillComboFrom(*c, [home](QComboBox& q) { home->FillApertureCombo(q); });
        if (auto* c = Item<CComboBox>(IDC_FILTER))
            FillFilters(*c, m_pProtocol->GetAcquisitionKind() == 0);
        if (auto* c = Item<CComboBox>(IDC_SENS))
            FillComboFrom(*c, [home](QComboBox& q) { home->FillSensitivityCombo(q); });
        if (auto* c = Item<CComboBox>(IDC_LIGHT))
            FillComboFrom(*c, [home](QComboBox& q) { home->FillLightSourceCombo(q); });
    }
    ShowIds({IDC_SAMPLE, IDC_SAMPLE_LABEL}, false);
    if (ProtocolCabinet().IsCameraType13())
        ShowIds({IDC_SENS, IDC_SENS_LABEL}, false);
}

// Uses its own thresholds: the filter needs 3 slots here, whereas the exposure and simplified
// pages ask for 4. At a low optics level the aperture remains if the optics report ready.
void CConfigLive::ApplyCabinetVisibility()
{
    CCabinetAccess& cab = ProtocolCabinet();
    CAppHome* home = Home();
    if ((home ? home->GetOpticsLevel() : 0) < 2) {
        ShowIds({IDC_LIGHT_LABEL, IDC_LIGHT, IDC_SAMPLE_LABEL, IDC_SAMPLE}, false);
        uint8_t kind = 0;
        if (!cab.IsOpticsReady(kind))
            ShowIds({IDC_APERTURE_LABEL, IDC_APERTURE}, false);
    }
    if (cab.GetFilterSlotCount() < 3)
        ShowIds({IDC_FILTER_LABEL, IDC_FILTER}, false);
    if (!cab.HasLightBoard())
        ShowIds({IDC_LIGHT_LABEL, IDC_LIGHT}, false);
}

// Loads the page from the preview settings, not from the exposure settings the other pages edit.
// Both preset grids are rebuilt, so an edit in progress in a cell would be lost.
void CConfigLive::RefreshControls()
{
    if (!m_pProtocol || !GetSafeHwnd())
        return;
    CExposureSettings& g = *m_pProtocol->GetPreviewSettings();
    if (auto* c = Item<CComboBox>(IDC_SENS))
        SelectSensitivityComboItem(g.sensitivity, *c);
    SetCheck(IDC_LIVE_GRID, m_pProtocol->GetDisplayGrid());
    SetCheck(IDC_EXTRES, g.extendedResolution);
    RefreshSelections();
    FillPresetGrid(true);
    FillPresetGrid(false);
}

// ---- focus and zoom presets

namespace {

// Grid row r (1 to 6) shows the preset of index r - 1 under its label.
constexpr uint32_t kPresetRowTexts[CConfigLive::kPresetRows] = {503, 504, 505, 506, 508, 507};

// The rows of trays 2 to 4, which the fixed-lens optics do not let change.
bool IsFixedLensRow(int row)
{
    return row >= 2 && row <= 4;
}

} // namespace

CGridCtrl* CConfigLive::PresetGrid(bool focus)
{
    return focus ? static_cast<CGridCtrl*>(&m_focusGrid) : static_cast<CGridCtrl*>(&m_zoomGrid);
}

// Rebuilds one grid: a header row, then one row per preset with its label in column 0 and its
// value in column 1. Grid row r belongs to preset index r - 1 throughout this class.
void CConfigLive::FillPresetGrid(bool focus)
{
    CGridCtrl& grid = *PresetGrid(focus);
    if (!grid.GetSafeHwnd() || !m_pProtocol)
        return;
    // Going down to zero rows first discards the old cells together with their texts and states.
    grid.SetRowCount(0);
    grid.SetColumnCount(0);
    grid.SetRowCount(kPresetRows + 1);
    grid.SetColumnCount(2);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    CRect client;
    grid.GetWindowRect(&client);
    // Half of the grid's width without its two edges for each column: a width of 204 with edges of
    // 2 gives (204 - 4) * 50 / 100 = 100.
    const int width = (client.Width() - 2 * GetSystemMetrics(SM_CXEDGE)) * 50 / 100;
    grid.SetColumnWidth(0, width);
    grid.SetColumnWidth(1, width);
    for (int r = 0; r <= kPresetRows; ++r)
        grid.SetRowHeight(r, 25);
    grid.SetItemText(0, 1, T(303));
    const bool fixedLens = ProtocolCabinet().HasFixedLens();
    for (int r = 1; r <= kPresetRows; ++r) {
        const int index = r - 1;
        grid.SetItemText(r, 0, T(kPresetRowTexts[index]));
        // A focus preset is stored as a distance from the limit of its row and shown as a
        // position: limit 1000 and preset 360 appear as 640. OnPresetEdited does the reverse. Zoom
        // presets are shown directly, held within 0 to 100.
        const int value = focus ? m_limits[index] - m_pProtocol->GetFocusPreset(index)
                                : std::clamp(m_pProtocol->GetZoomPreset(index), 0, 100);
        grid.SetItemText(r, 1, QString::asprintf("%d", value));
        grid.SetItemState(r, 1, fixedLens && IsFixedLensRow(r) ? GVIS_READONLY : 0);
        grid.SetItemFormat(r, 1, DT_RIGHT);
    }
    grid.Invalidate();
}

// Remembers the selected preset and moves the reset button next to its row. The header row or no
// row at all clears the selection and hides the button.
void CConfigLive::OnPresetRowChanged(bool focus, int row)
{
    CWnd* reset = GetDlgItem(focus ? IDC_FOCUS_RESET : IDC_ZOOM_RESET);
    int& selected = focus ? m_focusRow : m_zoomRow;
    if (row <= 0) {
        if (reset)
            ShowWindowIfChanged(reset, SW_HIDE);
        selected = -1;
        return;
    }
    // Rows locked by the fixed lens are passed over before the selection is touched, so the preset
    // selected before stays current.
    if (ProtocolCabinet().HasFixedLens() && IsFixedLensRow(row))
        return;
    selected = row - 1;
    CGridCtrl& grid = *PresetGrid(focus);
    CRect cell;
    const int col = std::max(grid.GetFocusCell().col, 0);
    if (!reset)
        return;
    // The grid may have no rectangle for the cell, and then the button has no place to go. The row
    // nevertheless stays selected.
    if (!grid.GetCellRect(row, col, &cell)) {
        ShowWindowIfChanged(reset, SW_HIDE);
        return;
    }
    CRect gridRect, own;
    grid.GetWindowRect(&gridRect);
    ScreenToClient(&gridRect);
    reset->GetWindowRect(&own);
    ScreenToClient(&own);
    // The cell's top is relative to the grid, so the grid's own top in the page is added: a cell
    // at 50 in a grid at 120 puts the button at 170. Its left edge and size stay.
    reset->MoveWindow(own.left, cell.top + gridRect.top, own.Width(), own.Height());
    ShowWindowIfChanged(reset, SW_SHOW);
}

// Stores the text typed for the selected preset and writes the kept value into the cell. True
// means the cell has been rewritten, which OnNotify uses to refuse the typed text. Text that is no
// number counts as 0.
bool CConfigLive::OnPresetEdited(bool focus, const QString& text)
{
    const int index = focus ? m_focusRow : m_zoomRow;
    if (index < 0 || index >= kPresetRows || !m_pProtocol)
        return false;
    const int value = text.trimmed().toInt();
    if (focus) {
        int low = 0, high = 0;
        const auto& calibration = oz::protocols::LensAccess().focusCalibration;
        if (!calibration || !calibration(low, high))
            return false;   // neither checked nor stored
        // With limit 1000, typing 637 gives 363, cut to 360, and the cell then shows 640. A
        // position outside the calibration range is not stored, and the cell goes back to the kept
        // preset.
        if (value >= low && value <= high)
            m_pProtocol->SetFocusPreset(index, (m_limits[index] - value) / 10 * 10);
        m_focusGrid.SetItemText(index + 1, 1, QString::asprintf("%d", m_limits[index] - m_pProtocol->GetFocusPreset(index)));
        m_focusGrid.Invalidate();
        return true;
    }
    m_pProtocol->SetZoomPreset(index, std::clamp(value, 0, 100));
    m_zoomGrid.SetItemText(index + 1, 1, QString::asprintf("%d", m_pProtocol->GetZoomPreset(index)));
    m_zoomGrid.Invalidate();
    return true;
}

// Presets of 0 look different in the two grids: zoom shows 0, while focus shows the limit of its
// row, since the distance from that limit is then 0.
void CConfigLive::OnResetPreset(bool focus)
{
    const int index = focus ? m_focusRow : m_zoomRow;
    if (index < 0 || index >= kPresetRows || !m_pProtocol)
        return;
    if (focus)
        m_pProtocol->SetFocusPreset(index, 0);
    else
        m_pProtocol->SetZoomPreset(index, 0);
    PresetGrid(focus)->SetItemText(index + 1, 1, QString::asprintf("%d", focus ? m_limits[index] : 0));
    PresetGrid(focus)->Invalidate();
}

BOOL CConfigLive::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Both grids arrive here and are told apart by the id in the header; notices of other controls
    // go to the base class.
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    const bool focus = hdr && int(hdr->idFrom) == IDC_FOCUS_GRID;
    if (!hdr || (!focus && int(hdr->idFrom) != IDC_ZOOM_GRID))
        return CProtocolPage::OnNotify(wParam, lParam, pResult);
    if (hdr->code == GVN_SELCHANGED) {
        OnPresetRowChanged(focus, PresetGrid(focus)->GetFocusCell().row);
        return TRUE;
    }
    if (hdr->code == GVN_ENDLABELEDIT) {
        const auto* info = reinterpret_cast<const GV_DISPINFO*>(lParam);
        // The cell shows what was stored, not what was typed; without a
        // selected row or a calibration it keeps the typed text.
        if (OnPresetEdited(focus, info->text) && pResult)
            *pResult = -1;
        return TRUE;
    }
    return CProtocolPage::OnNotify(wParam, lParam, pResult);
}

// Brings light, filter and aperture in line with the preview settings. The filter list is rebuilt
// each time because it depends on the acquisition kind, which other pages can change. A filter
// missing from the list is left unselected without a message.
void CConfigLive::RefreshSelections()
{
    if (!m_pProtocol || !GetSafeHwnd())
        return;
    CExposureSettings& g = *m_pProtocol->GetPreviewSettings();
    if (auto* c = Item<CComboBox>(IDC_LIGHT))
        SelectLightingComboItem(g.lighting, *c);
    if (auto* c = Item<CComboBox>(IDC_FILTER)) {
        FillFilters(*c, m_pProtocol->GetAcquisitionKind() == 0);
        SelectFilter(*c, g, m_pProtocol->GetAcquisitionKind() == 0);
    }
    if (auto* c = Item<CComboBox>(IDC_APERTURE))
        SelectMappedComboItem(g.aperture, *c);
    if (auto* c = Item<CComboBox>(IDC_LIGHT))
        SelectLightingComboItem(g.lighting, *c);
}

// Changes go to the preview settings, so choosing a sensitivity or extended resolution here does
// not touch the exposure. A click on a label counts like one on its box.
BOOL CConfigLive::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (m_pProtocol) {
        CExposureSettings& g = *m_pProtocol->GetPreviewSettings();
        if (code == CBN_SELCHANGE && id == IDC_SENS) {
            if (auto* c = Item<CComboBox>(IDC_SENS))
                GetSensitivityFromCombo(g.sensitivity, *c);
            return TRUE;
        }
        if (code == BN_CLICKED && (id == IDC_LIVE_GRID || id == IDC_LIVE_GRID_LABEL)) {
            m_pProtocol->SetDisplayGrid(!m_pProtocol->GetDisplayGrid());
            SetCheck(IDC_LIVE_GRID, m_pProtocol->GetDisplayGrid());
            return TRUE;
        }
        if (code == BN_CLICKED && (id == IDC_EXTRES || id == IDC_EXTRES_LABEL)) {
            if (auto* box = Item<CButton>(IDC_EXTRES))
                ToggleExtendedResolution(g, *box);
            return TRUE;
        }
        if (code == BN_CLICKED && (id == IDC_FOCUS_RESET || id == IDC_ZOOM_RESET)) {
            OnResetPreset(id == IDC_FOCUS_RESET);
            return TRUE;
        }
    }
    return CProtocolPage::OnCommand(wParam, lParam);
}

// ================================================================ simplified page

namespace {
enum : int {
    IDC_S_USER = 1189, IDC_S_AVATAR = 1203, IDC_S_INVERSE = 1172, IDC_S_INVERSE_LABEL = 1180, IDC_S_SATURATION = 1174,
    IDC_S_SATURATION_LABEL = 1182, IDC_S_FOLDER = 1205, IDC_S_BROWSE = 1057, IDC_S_OPEN_LAST = 1451,
    IDC_S_ADVANCED = 1244,
};
} // namespace

BOOL CConfig_Simplified::CreateInParent(int left, int top, int right, int bottom, CAcqProtocol* protocol, CWnd* parent)
{
    if (!CreatePage(left, top, right, bottom, protocol, parent))
        return FALSE;
    // The kind buttons are hidden on creation but keep their check state, which
    // UpdateLightingControls uses to learn which kind the page showed last.
    ShowIds({IDC_FLUO, IDC_FLUO_LABEL, IDC_CHEMI, IDC_CHEMI_LABEL}, false);
    return TRUE;
}

void CConfig_Simplified::FillControls()
{
    CAppHome* home = Home();
    if (home && m_pProtocol) {
        if (auto* c = Item<CComboBox>(IDC_SENS))
            FillComboFrom(*c, [home](QComboBox& q) { home->FillSensitivityCombo(q); });
        if (auto* c = Item<CComboBox>(IDC_APERTURE))
            FillComboFrom(*c, [home](QComboBox& q) { home->FillApertureCombo(q); });
        // Filled by kind and left without a selected row; RefreshFromProtocol selects the
        // protocol's filter.
        RefillFilters();
        if (auto* c = Item<CComboBox>(IDC_LIGHT))
            FillComboFrom(*c, [home](QComboBox& q) { home->FillLightSourceCombo(q); });
    }
    if (auto* c = Item<CComboBox>(IDC_S_AVATAR))
        CConfig_General::FillAvatarCombo(*c);
    if (auto* c = Item<CComboBox>(IDC_ZOOM))
        CConfig_Exposure::FillExtraModeCombo(*c);
    UpdateVisibility();
}

// Drops the selected row along with the old list, so a call is followed by SelectFilter where the
// page is already showing a protocol.
void CConfig_Simplified::RefillFilters()
{
    if (auto* c = Item<CComboBox>(IDC_FILTER); c && m_pProtocol)
        FillFilters(*c, m_pProtocol->GetAcquisitionKind() == 0);
}

// Simpler counterpart of the exposure page's visibility rules, with the same principle: later
// rules override earlier ones. The slot count has to come after the rule for kind 0, which shows
// the filter whenever there is a light board.
void CConfig_Simplified::UpdateVisibility()
{
    if (!m_pProtocol || !GetSafeHwnd())
        return;
    CCabinetAccess& cab = ProtocolCabinet();
    const bool board = cab.HasLightBoard();
    // Either test is enough: the camera type number or the cabinet's own answer. The other methods
    // of this page go by the cabinet's answer alone.
    const bool type13 = cab.GetCameraType() == 13 || cab.IsCameraType13();
    CAppHome* home = Home();
    if (!board)
        ShowIds({IDC_LIGHT_LABEL, IDC_LIGHT, IDC_FILTER_LABEL, IDC_FILTER}, false);
    ShowIds({IDC_ZOOM_LABEL, IDC_ZOOM}, type13);
    if ((home ? home->GetOpticsLevel() : 0) <= 1 && !type13)
        ShowIds({IDC_APERTURE_LABEL, IDC_APERTURE}, false);
    const int kind = m_pProtocol->GetAcquisitionKind();
    if (kind == 0) {
        ShowIds({IDC_FILTER_LABEL, IDC_FILTER, IDC_LIGHT_LABEL, IDC_LIGHT}, board);
    } else if (kind == 1) {
        if (cab.HasLightingControl())
            ShowIds({IDC_FILTER_LABEL, IDC_FILTER}, false);
        ShowIds({IDC_LIGHT_LABEL, IDC_LIGHT}, false);
    }
    if (cab.GetFilterSlotCount() < 4)
        ShowIds({IDC_FILTER_LABEL, IDC_FILTER}, false);
    if (type13) {
        ShowIds({IDC_SENS_LABEL, IDC_SENS}, false);
        SetText(IDC_APERTURE_LABEL, T(867));
    }
}

// The global scope prefix is required: a plain SelectFilter would find this method instead of the
// helper above. The row is selected before quiet is looked at, so a quiet call still updates the
// combo box.
void CConfig_Simplified::SelectFilter(bool quiet)
{
    if (auto* c = Item<CComboBox>(IDC_FILTER); c && m_pProtocol)
        if (!::SelectFilter(*c, *m_pProtocol->GetExposureSettings(), m_pProtocol->GetAcquisitionKind() == 0) && !quiet)
            SoftwareBox(817);
}

// Writes the protocol into the page's controls. quiet suppresses the missing filter message, but
// not the one CorrectLighting shows when it replaces a light.
void CConfig_Simplified::RefreshFromProtocol(bool quiet)
{
    if (!m_pProtocol || !GetSafeHwnd())
        return;
    CAcqProtocol& p = *m_pProtocol;
    CExposureSettings& g = *p.GetExposureSettings();
    CorrectLighting(p, true);
    SetCheck(IDC_FLUO, p.GetAcquisitionKind() == 0);
    SetCheck(IDC_CHEMI, p.GetAcquisitionKind() != 0);
    if (auto* c = Item<CComboBox>(IDC_LIGHT))
        SelectLightingComboItem(g.lighting, *c);
    SelectFilter(quiet);
    if (auto* c = Item<CComboBox>(IDC_SENS))
        SelectSensitivityComboItem(g.sensitivity, *c);
    if (auto* c = Item<CComboBox>(IDC_APERTURE))
        SelectMappedComboItem(g.aperture, *c);
    // Equal text is not written again. While the user types the name, a rewrite would move the
    // caret and raise another change notice.
    if (Text(IDC_S_USER) != p.GetUserName())
        SetText(IDC_S_USER, p.GetUserName());
    if (auto* c = Item<CComboBox>(IDC_S_AVATAR))
        c->SetCurSel(p.GetAvatar());
    SetCheck(IDC_S_INVERSE, p.GetInverse());
    SetText(IDC_S_FOLDER, oz::protocols::ShownFolder(p.GetImageFolder()));
    SetCheck(IDC_S_OPEN_LAST, p.GetOpenLastFolder());
    SetCheck(IDC_S_SATURATION, p.GetShowSaturation());
    if (auto* c = Item<CComboBox>(IDC_ZOOM); c && Type13())
        c->SetCurSel(p.GetZoomChoice());
    UpdateVisibility();
}

// Called by the exposure page after it has changed the shared protocol. It only updates this page
// and does not notify the exposure page in turn.
void CConfig_Simplified::UpdateLightingControls()
{
    if (!m_pProtocol || !GetSafeHwnd())
        return;
    UpdateVisibility();
    const bool fluo = m_pProtocol->GetAcquisitionKind() == 0;
    // The hidden check box still holds the kind shown before the change. If it differs from the
    // protocol's kind, the filter list belongs to the wrong kind and is rebuilt; for kind 0 the
    // default filter position is also written into the protocol.
    if (IsChecked(IDC_FLUO) != fluo) {
        if (auto* c = Item<CComboBox>(IDC_LIGHT))
            SelectLightingComboItem(m_pProtocol->GetExposureSettings()->lighting, *c);
        RefillFilters();
        if (fluo)
            m_pProtocol->GetExposureSettings()->filterPosition = uint8_t(m_pProtocol->GetDefaultFilterPosition());
        // Quiet, because the full refresh that follows selects the filter once more and reports a
        // missing one then.
        SelectFilter(true);
    }
    RefreshFromProtocol(false);
}

// Leaves the rows of the list as they are and selects the protocol's filter in it, then sets the
// two kind buttons. Rebuilding the rows is the work of RefillFilters.
void CConfig_Simplified::FillFilterCombo()
{
    if (!m_pProtocol || !GetSafeHwnd())
        return;
    SelectFilter(true);
    SetCheck(IDC_FLUO, m_pProtocol->GetAcquisitionKind() == 0);
    SetCheck(IDC_CHEMI, m_pProtocol->GetAcquisitionKind() != 0);
}

// Passes a change made here on to the exposure page, which reloads itself from the shared
// protocol. The new value must be stored before this call, or that page would show the old one.
void CConfig_Simplified::AfterAcquisitionChange()
{
    if (CDlgEditProtocol* editor = Editor())
        editor->Exposure().OnLightingChanged();
}

// Writes changes straight into the protocol shared by the editor's pages and then refreshes the
// page that shows the same field: exposure, general or display. Without an editor the protocol is
// still changed and the refresh is left out.
BOOL CConfig_Simplified::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (!m_pProtocol)
        return CProtocolPage::OnCommand(wParam, lParam);
    CAcqProtocol& p = *m_pProtocol;
    CExposureSettings& g = *p.GetExposureSettings();
    CDlgEditProtocol* editor = Editor();
    if (code == CBN_SELCHANGE) {
        auto* combo = Item<CComboBox>(id);
        const int sel = combo ? combo->GetCurSel() : -1;
        switch (id) {
        case IDC_LIGHT: ReadLighting(*combo, g.lighting); AfterAcquisitionChange(); return TRUE;
        case IDC_FILTER: ReadFilter(*combo, g, p.GetAcquisitionKind() == 0); AfterAcquisitionChange(); return TRUE;
        case IDC_SENS: GetSensitivityFromCombo(g.sensitivity, *combo); AfterAcquisitionChange(); return TRUE;
        case IDC_APERTURE:
            GetComboSelection(*combo, g.aperture);
            if (Type13())
                p.SetType13Aperture(sel);
            AfterAcquisitionChange();
            return TRUE;
        case IDC_ZOOM:
            if (Type13())
                p.SetZoomChoice(sel);
            AfterAcquisitionChange();
            return TRUE;
        case IDC_S_AVATAR:
            p.SetAvatar(sel);
            if (editor)
                editor->General().Refresh();
            return TRUE;
        default: break;
        }
    }
    if (code == EN_CHANGE && id == IDC_S_USER) {
        const QString text = Text(IDC_S_USER);
        // Setting the edit from the protocol raises this notice too; comparing first keeps such an
        // echo from refreshing the general page for nothing.
        if (text != p.GetUserName()) {
            p.SetUserName(text);
            if (editor)
                editor->General().Refresh();
        }
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_FLUO:
        case IDC_FLUO_LABEL:
        case IDC_CHEMI:
        case IDC_CHEMI_LABEL: {
            const bool fluo = id == IDC_FLUO || id == IDC_FLUO_LABEL;
            // The exposure page performs the change of kind on the protocol, including the reset
            // of the lighting, and so must run before the combo boxes here are updated from it.
            if (editor)
                editor->Exposure().OnSampleTypeChanged(fluo);
            if (auto* c = Item<CComboBox>(IDC_LIGHT))
                SelectLightingComboItem(g.lighting, *c);
            RefillFilters();
            if (fluo)
                g.filterPosition = uint8_t(p.GetDefaultFilterPosition());
            // With a defined list the id decides which row is selected, so it is set to the
            // default for either kind before SelectFilter runs.
            if (FilterListDefined())
                g.filterId = p.GetDefaultFilterId();
            SelectFilter(true);
            return TRUE;
        }
        case IDC_S_INVERSE:
        case IDC_S_INVERSE_LABEL:
            p.SetInverse(!p.GetInverse());
            SetCheck(IDC_S_INVERSE, p.GetInverse());
            if (editor)
                editor->Display().Refresh();
            return TRUE;
        case IDC_S_SATURATION:
        case IDC_S_SATURATION_LABEL:
            p.SetShowSaturation(!p.GetShowSaturation());
            SetCheck(IDC_S_SATURATION, p.GetShowSaturation());
            if (editor)
                editor->Display().Refresh();
            return TRUE;
        case IDC_S_BROWSE:
            // The general page owns the folder dialog and stores the choice. The folder is read
            // back afterwards, whether or not the user picked a new one.
            if (editor)
                editor->General().OnBrowseFolder();
            SetText(IDC_S_FOLDER, oz::protocols::ShownFolder(p.GetImageFolder()));
            return TRUE;
        case IDC_S_OPEN_LAST:
            // Takes the state from the box itself, whereas the inverse and saturation boxes are
            // set from the protocol after its flag has been toggled.
            p.SetOpenLastFolder(IsChecked(IDC_S_OPEN_LAST));
            if (editor)
                editor->General().Refresh();
            return TRUE;
        case IDC_S_ADVANCED:
            if (editor)
                editor->ShowAdvancedExposure(true);
            return TRUE;
        default: break;
        }
    }
    return CProtocolPage::OnCommand(wParam, lParam);
}

// ================================================================ processing page

namespace {
enum : int {
    IDC_P_BACKGROUND = 1481, IDC_P_BACKGROUND_LABEL = 1482, IDC_P_BACKGROUND_SLIDER = 1413, IDC_P_BACKGROUND_VALUE = 1415,
    IDC_P_WHITE = 1079, IDC_P_WHITE_LABEL = 1448, IDC_P_BLACK = 1080, IDC_P_BLACK_LABEL = 1449, IDC_P_FLAT = 1483,
    IDC_P_FLAT_LABEL = 1484, IDC_P_FLAT_KIND = 1490, IDC_P_FLAT_SLIDER = 1414, IDC_P_FLAT_MAX = 1439,
    IDC_P_FLAT_VALUE = 1417, IDC_P_ARTIFACT = 1485, IDC_P_ARTIFACT_LABEL = 1486, IDC_P_ARTIFACT_SLIDER = 1475,
    IDC_P_ARTIFACT_MAX = 1476, IDC_P_ARTIFACT_VALUE = 1416, IDC_P_THRESHOLD = 1478, IDC_P_ARTIFACT_KIND = 1480,
};
} // namespace

// Sets the slider ranges and the two lists. The maxima of the artifact and flat field sliders are
// also written next to them as text, so a changed range needs its text changed too.
void CConfig_Process::FillControls()
{
    if (auto* s = Item<CSliderCtrl>(IDC_P_BACKGROUND_SLIDER))
        s->SetRange(0, 100);
    if (auto* s = Item<CSliderCtrl>(IDC_P_ARTIFACT_SLIDER))
        s->SetRange(0, 10);
    if (auto* s = Item<CSliderCtrl>(IDC_P_FLAT_SLIDER))
        s->SetRange(0, 350);
    SetText(IDC_P_ARTIFACT_MAX, QStringLiteral("10"));
    SetText(IDC_P_FLAT_MAX, QStringLiteral("350"));
    // Row 0 of this list and of the next one stands for true in the protocol's flag, row 1 for
    // false; RefreshControls and OnCommand rely on that order.
    if (auto* c = Item<CComboBox>(IDC_P_ARTIFACT_KIND)) {
        c->ResetContent();
        c->AddString(T(639));
        c->AddString(T(640));
    }
    if (auto* c = Item<CComboBox>(IDC_P_FLAT_KIND)) {
        c->ResetContent();
        c->AddString(T(356));
        c->AddString(T(357));
    }
}

// Loads sliders, boxes, lists and threshold from the protocol. It sets the limits used by
// OnThresholdChanged as well, so it has to run before the user can type a threshold.
void CConfig_Process::RefreshControls()
{
    if (!m_pProtocol || !GetSafeHwnd())
        return;
    CAcqProtocol& p = *m_pProtocol;
    const std::tuple<int, int, int32_t> sliders[] = {{IDC_P_BACKGROUND_SLIDER, IDC_P_BACKGROUND_VALUE, p.GetBackgroundLevel()},
                                                     {IDC_P_FLAT_SLIDER, IDC_P_FLAT_VALUE, p.GetFlatFieldLevel()},
                                                     {IDC_P_ARTIFACT_SLIDER, IDC_P_ARTIFACT_VALUE, p.GetArtifactRadius()}};
    for (const auto& [slider, value, v] : sliders) {
        if (auto* s = Item<CSliderCtrl>(slider))
            s->SetPos(v);
        SetText(value, QString::number(v));
    }
    SetCheck(IDC_P_BACKGROUND, p.GetSubtractBackground());
    SetCheck(IDC_P_FLAT, p.GetFlatField());
    SetCheck(IDC_P_ARTIFACT, p.GetRemoveArtifact());
    // White and black show one flag from two sides, so exactly one of the pair is checked.
    SetCheck(IDC_P_WHITE, p.GetWhiteSpots());
    SetCheck(IDC_P_BLACK, !p.GetWhiteSpots());
    if (auto* c = Item<CComboBox>(IDC_P_FLAT_KIND))
        c->SetCurSel(p.GetFlatFieldImageKind() ? 0 : 1);
    if (auto* c = Item<CComboBox>(IDC_P_ARTIFACT_KIND))
        c->SetCurSel(p.GetArtifactKind() ? 0 : 1);
    m_thresholdMin = 0;
    m_thresholdMax = 65535;
    // Keeps OnThresholdChanged from treating this write as typing.
    m_bWriting = true;
    SetText(IDC_P_THRESHOLD, QString::number(p.GetArtifactThreshold()));
    m_bWriting = false;
}

// Checks the threshold at each change and puts the stored number back if the text is not
// acceptable. Digits within the limits are stored at once; "70000" exceeds 65535, so the earlier
// threshold reappears.
void CConfig_Process::OnThresholdChanged()
{
    auto* edit = Item<CEdit>(IDC_P_THRESHOLD);
    if (m_bWriting || !edit || !m_pProtocol)
        return;
    const QString stored = QString::number(m_pProtocol->GetArtifactThreshold());
    const QString text = edit->GetWindowText();
    // Nothing to store or rewrite, and leaving here keeps the caret undisturbed.
    if (text == stored)
        return;
    // An empty edit counts as invalid, so deleting the last digit brings the stored number back.
    bool digits = !text.isEmpty();
    for (const QChar ch : text)
        digits = digits && ch.isDigit();
    int start = 0, end = 0;
    // The caret is read before the text is replaced, since replacing it resets the caret. It is
    // restored for digits alone.
    edit->GetSel(start, end);
    if (digits) {
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok);
        // ok is false for a number too long for 64 bits, so such a text is refused like one
        // outside the limits.
        if (ok && v >= m_thresholdMin && v <= m_thresholdMax)
            m_pProtocol->SetArtifactThreshold(int32_t(v));
    }
    m_bWriting = true;
    // Written from the protocol, so a typed "0050" becomes "50" once it is stored.
    edit->SetWindowText(QString::number(m_pProtocol->GetArtifactThreshold()));
    m_bWriting = false;
    if (digits)
        edit->SetSel(start, end);
}

// Boxes toggle the protocol's flag and are then set from it, so the flag decides what is shown.
// Clicks on a label act like clicks on its box.
BOOL CConfig_Process::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (!m_pProtocol)
        return CProtocolPage::OnCommand(wParam, lParam);
    CAcqProtocol& p = *m_pProtocol;
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_P_BACKGROUND:
        case IDC_P_BACKGROUND_LABEL:
            p.SetSubtractBackground(!p.GetSubtractBackground());
            SetCheck(IDC_P_BACKGROUND, p.GetSubtractBackground());
            return TRUE;
        case IDC_P_FLAT:
        case IDC_P_FLAT_LABEL:
            p.SetFlatField(!p.GetFlatField());
            SetCheck(IDC_P_FLAT, p.GetFlatField());
            return TRUE;
        case IDC_P_ARTIFACT:
        case IDC_P_ARTIFACT_LABEL:
            p.SetRemoveArtifact(!p.GetRemoveArtifact());
            SetCheck(IDC_P_ARTIFACT, p.GetRemoveArtifact());
            return TRUE;
        case IDC_P_WHITE:
        case IDC_P_WHITE_LABEL:
        case IDC_P_BLACK:
        case IDC_P_BLACK_LABEL:
            // The two boxes behave like radio buttons: the one clicked decides the flag, and
            // clicking the checked one again changes nothing.
            p.SetWhiteSpots(id == IDC_P_WHITE || id == IDC_P_WHITE_LABEL);
            SetCheck(IDC_P_WHITE, p.GetWhiteSpots());
            SetCheck(IDC_P_BLACK, !p.GetWhiteSpots());
            return TRUE;
        default: break;
        }
    }
    if (code == CBN_SELCHANGE) {
        if (auto* c = Item<CComboBox>(id)) {
            if (id == IDC_P_FLAT_KIND) {
                p.SetFlatFieldImageKind(c->GetCurSel() == 0);
                return TRUE;
            }
            if (id == IDC_P_ARTIFACT_KIND) {
                p.SetArtifactKind(c->GetCurSel() == 0);
                return TRUE;
            }
        }
    }
    if (code == EN_CHANGE && id == IDC_P_THRESHOLD) {
        OnThresholdChanged();
        return TRUE;
    }
    return CProtocolPage::OnCommand(wParam, lParam);
}

// Stores the position of the three level sliders as they move. Unlike the exposure slider there is
// no separate step for the drag: each scroll message writes both the protocol and the number
// beside the slider.
LRESULT CConfig_Process::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HSCROLL && m_pProtocol) {
        CWnd* from = CWnd::FromHandle(HWND(lParam));
        const int sliders[3][2] = {{IDC_P_BACKGROUND_SLIDER, IDC_P_BACKGROUND_VALUE},
                                   {IDC_P_FLAT_SLIDER, IDC_P_FLAT_VALUE},
                                   {IDC_P_ARTIFACT_SLIDER, IDC_P_ARTIFACT_VALUE}};
        for (int i = 0; i < 3; ++i) {
            auto* s = Item<CSliderCtrl>(sliders[i][0]);
            if (!s || from != s)
                continue;
            const int pos = s->GetPos();
            // The index follows the order of the table above: background, flat field, artifact
            // radius. Reordering the table without these branches would store a level in the wrong
            // field.
            if (i == 0)
                m_pProtocol->SetBackgroundLevel(pos);
            else if (i == 1)
                m_pProtocol->SetFlatFieldLevel(pos);
            else
                m_pProtocol->SetArtifactRadius(pos);
            SetText(sliders[i][1], QString::number(pos));
            return 0;
        }
    }
    return CProtocolPage::WindowProc(message, wParam, lParam);
}
