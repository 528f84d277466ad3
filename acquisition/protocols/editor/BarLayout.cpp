// The exposure page in the acquisition-time protocol bar: the compact layout
// by columns, the enabling by the running acquisition, the modified mark and
// the bar title; and the hooks that put the page into the image view's bar.
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/hardware/CabinetAccess.h"
#include "acquisition/protocols/bar/BarHooks.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "acquisition/protocols/editor/BarPage.h"
#include "acquisition/protocols/editor/DlgProtocol.h"
#include "acquisition/protocols/editor/PageRules.h"
#include "acquisition/protocols/editor/ProtocolCombos.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "acquisition/protocols/editor/ProtocolPages.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/services/CommonDialogs.h"
#include "platform/resources/Resources.h"
#include "platform/services/Services.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowDC.h"

#include <QComboBox>
#include <QFileInfo>

#include <algorithm>
#include <map>

using oz::protocols::ProtocolCabinet;
using oz::protocols::ProtocolHome;

namespace {
// Every control of the page that the bar places or hides.
constexpr int kAllControls[] = {1140, 1177, 1141, 1178, 1059, 1145, 1149, 1547, 1151, 1118, 1150, 1219, 1159, 1144,
                                1148, 1143, 1146, 1263, 1198, 1593, 1594, 1163, 1164, 1081, 1246, 1494, 1495, 1249,
                                1247, 1267, 1126, 1111, 1061, 1063, 1062, 1064, 1065, 1066, 1255, 1268, 1248, 1185,
                                1188, 1252, 1251, 1253, 1067, 1068, 1069, 1070, 1071, 1073, 1254, 1072, 1074, 1075,
                                1076, 1077, 1078, 1057, 1108, 1109};
// The labels the bar draws in its own colour and font (the zoom row's label
// 1416 with them: left plain it shows a grey box on the dark bar).
constexpr int kStyledLabels[] = {1144, 1118, 1145, 1143, 1268, 1163, 1081, 1185, 1252,
                                 1253, 1254, 1178, 1263, 1414, 1415, 1457, 1417, 1418, 1416};
// The focus and zoom buttons with their pictures (zoom: shown only with a
// fixed lens): double up, up, double down, down.
struct SLensButton
{
    int id;
    UINT icon;
    bool zoom;
};
// The focus buttons come before the zoom buttons; StyleBarControls hands out its plain button
// objects in this order, so leaving out the zoom buttons does not shift those of the focus.
constexpr SLensButton kLensButtons[] = {{1452, 622, false}, {1127, 621, false}, {1453, 624, false}, {1128, 623, false},
                                        {1454, 622, true},  {1129, 621, true},  {1455, 624, true},  {1130, 623, true}};
} // namespace

// Shows a label and, beside it, its control. A width of 0 keeps the present one, a control id of 0
// places the label alone, and a missing label leaves the whole row untouched.
void CConfig_Exposure::PlaceRow(int labelId, int controlId, int x, int y, int labelWidth, int controlWidth)
{
    CWnd* label = GetDlgItem(labelId);
    if (!label)
        return;
    CRect l;
    label->GetWindowRect(&l);
    const int width = labelWidth > 0 ? labelWidth : l.Width();
    label->MoveWindow(x, y, width, l.Height(), TRUE);
    ShowWindowIfChanged(label, SW_SHOW);
    if (CWnd* control = controlId ? GetDlgItem(controlId) : nullptr) {
        CRect c;
        control->GetWindowRect(&c);
        const int cw = controlWidth > 0 ? controlWidth : c.Width();
        // The control starts 4 pixels after the label and is centred on its height: at x 5 with a
        // label width of 95 it starts at 104, and a control 8 pixels higher than the label is
        // moved up by 4.
        control->MoveWindow(x + width + 4, y - (c.Height() - l.Height()) / 2, cw, c.Height(), TRUE);
        ShowWindowIfChanged(control, SW_SHOW);
    }
}

// The three edits and spins of a serial row after its label.
void CConfig_Exposure::PlaceTimeRow(int labelId, const int (&ids)[6], int x, int y)
{
    PlaceRow(labelId, 0, x, y, 132, 0);
    int left = x + 136;
    for (int i = 0; i < 3; ++i) {
        CWnd* edit = GetDlgItem(ids[2 * i]);
        CWnd* spin = GetDlgItem(ids[2 * i + 1]);
        // An incomplete pair is skipped without using up its place, so the next pair moves left.
        if (!edit || !spin)
            continue;
        CRect e;
        edit->GetWindowRect(&e);
        edit->MoveWindow(left, y - 3, 26, e.Height(), TRUE);
        spin->MoveWindow(left + 26, y - 3, 12, e.Height(), TRUE);
        ShowWindowIfChanged(edit, SW_SHOW);
        ShowWindowIfChanged(spin, SW_SHOW);
        left += 40;
    }
}

// Run on the first fill of a new page. It attaches label and button objects to the template's
// controls, and the tests for objects already attached keep a control from being subclassed twice.
void CConfig_Exposure::StyleBarControls()
{
    // Bar labels are drawn over the bar's dark background in its own colour.
    const COLORREF text = oz::toolkit::SkinColour(m_bBar ? 451 : 153);
    for (int id : kStyledLabels) {
        auto label = std::make_unique<CTransparentStatic>();
        // A label that is absent, already styled or refused by the subclassing is passed over, and
        // the unused object is freed at the end of the turn.
        if (!GetDlgItem(id) || dynamic_cast<CTransparentStatic*>(GetDlgItem(id)) || !SubclassDlgItem(id, label.get()))
            continue;
        label->SetTextColor(text);
        label->SetFont(12, true);
        if (id == IDC_ZOOM_VALUE) {
            label->m_nLeftOffset = 5;
            label->m_bLineBreak = true;
        }
        // The page owns the label objects, since the subclassed windows go on using them after
        // this method returns.
        m_barLabels.push_back(std::move(label));
    }
    // The focus buttons always, the zoom buttons with a fixed lens; without
    // one the zoom buttons stay hidden.
    const bool fixed = ProtocolCabinet().HasFixedLens();
    auto picture = [](CButtonST& button, UINT icon) {
        button.SetWindowText(QString());
        button.DrawTransparent(FALSE);
        button.SetColor(CButtonST::BTNST_COLOR_BK_IN, oz::toolkit::SkinColour(147), FALSE);
        button.SetColor(CButtonST::BTNST_COLOR_BK_OUT, oz::toolkit::SkinColour(147), FALSE);
        button.SetColor(CButtonST::BTNST_COLOR_BK_FOCUS, oz::toolkit::SkinColour(147), FALSE);
        CRect r;
        button.GetClientRect(&r);
        // The picture fills the button but is asked for at no less than 22 by 20 pixels, so a tiny
        // client area still gets a usable icon size.
        button.SetOverlayIcon(oz::res::LoadIconResource(icon), std::max(r.Width(), 22), std::max(r.Height(), 20));
    };
    CDataExchange dx(this, FALSE);
    size_t own = 0;
    for (const auto& [id, icon, zoom] : kLensButtons) {
        if (zoom && !fixed) {
            Show(id, false);
            continue;
        }
        CButtonST* button = nullptr;
        if (id == IDC_ZOOM_RUN0 || id == IDC_ZOOM_RUN1) {
            // The two arrow buttons have their own class because they send WM_ZOOM_ARROW to the
            // page; the last argument tells one from the other.
            CButtonSTZoom& arrow = m_zoomArrows[id == IDC_ZOOM_RUN1 ? 1 : 0];
            if (!arrow.GetSafeHwnd() && GetDlgItem(id))
                DDX_Control(&dx, id, arrow);
            arrow.SetZoomMessage(true, WM_ZOOM_ARROW, id == IDC_ZOOM_RUN1);
            button = &arrow;
        } else {
            // The index moves on for every plain button, even when its control is missing, so an
            // object keeps to the same button as long as the fixed-lens answer stays the same.
            CButtonST& plain = m_lensButtons[own++];
            if (!plain.GetSafeHwnd() && GetDlgItem(id))
                DDX_Control(&dx, id, plain);
            button = &plain;
        }
        if (button->GetSafeHwnd())
            picture(*button, icon);
    }
}

// Lays the page out for the current protocol and capture mode. It runs on every fill, so it first
// hides all placed controls and then shows just the rows that apply; what an earlier mode had
// shown does not remain. The styling is left to the first run, as it attaches objects that stay.
void CConfig_Exposure::FillFromProtocol(int captureMode, bool firstTime)
{
    if (!m_pProtocol || !GetSafeHwnd())
        return;
    m_bBar = true;
    // A full copy, not a pointer: later edits change the protocol itself, and IsModified compares
    // it with this copy. Filling the page again therefore starts with an unmodified state.
    m_reference = std::make_unique<CAcqProtocol>(*m_pProtocol);
    CAcqProtocol& p = *m_pProtocol;
    CAppHome* home = Home();
    if (auto* sample = Item<CComboBox>(1198); sample && home) {
        FillComboFrom(*sample, [home, &p](QComboBox& c) { home->FillSampleSizeCombo(c, p.GetAcquisitionKind() == 0); });
        // A negative item means that the sample kind has no entry in this list; the selection is
        // then left alone.
        if (const int item = oz::protocols::SampleKindItem(p.GetAcquisitionKind(), p.GetSampleKind()); item >= 0)
            sample->SetCurSel(item);
    }
    // Must come before the rows are placed, since PlaceRow makes its controls visible again.
    for (int id : kAllControls)
        Show(id, false);
    if (firstTime)
        StyleBarControls();
    CCabinetAccess& cab = ProtocolCabinet();
    const bool chemi = p.GetAcquisitionKind() == 1;
    const bool control = cab.HasLightingControl();
    ShowBarTitle(false);
    PlaceRow(1178, 0, 5, 10, 255, 0);
    // Both pairs use the same place, so only the one for the connected camera type may be shown.
    if (!cab.IsCameraType13())
        PlaceRow(1145, 1149, 5, 40, 95, 150);
    else
        PlaceRow(1547, 1151, 5, 40, 95, 150);
    PlaceRow(1118, 1150, 5, 70, 95, 150);
    if (!chemi && cab.HasLightBoard() && cab.GetFilterSlotCount() >= 4)
        PlaceRow(1144, 1148, 5, 100, 95, 150);
    if (!chemi && cab.HasLightBoard())
        PlaceRow(1143, 1146, 270, 10, 95, 170);
    if (!control)
        PlaceRow(1263, 1198, 270, 40, 95, 170);
    // Modes 3 and 2 share the row at 270, 100 and the column at 550; any other mode leaves them
    // empty.
    if (captureMode == 3) {
        PlaceRow(1081, 1246, 270, 100, 95, 170);
        if (p.GetAutoExposureMode() == 3)
            PlaceRow(1494, 1495, 550, 100, 132, 50);
    } else if (captureMode == 2) {
        PlaceRow(1268, 1248, 270, 100, 95, 170);
        PlaceRow(1185, 1188, 550, 10, 132, 40);
        PlaceRow(1252, 1251, 550, 40, 180, 13);
        // Serial mode 3 has a single label where the two time rows would stand.
        if (p.GetSerialMode() == 3) {
            PlaceRow(1057, 0, 550, 70, 0, 0);
        } else {
            PlaceTimeRow(1253, {1067, 1068, 1069, 1070, 1071, 1073}, 550, 70);
            PlaceTimeRow(1254, {1072, 1074, 1075, 1076, 1077, 1078}, 550, 100);
        }
    }
    PlaceLensRows(captureMode);
    PlaceRow(1108, 0, 810, 25, 0, 0);
    PlaceRow(1109, 0, 810, captureMode == 3 && cab.HasLightingControl() && cab.HasFixedLens() ? 95 : 85, 0, 0);
    // Mode 5 is set only after the bitmap call returns 0, so once it has succeeded later fills do
    // not load the picture again.
    if (GetBackgroundMode() != 5 && SetBackgroundBitmap(452) == 0)
        SetBackgroundMode(5);
    Invalidate();
}

// The warning needs filters in id form and a visible filter row. It is then given when the combo
// is missing or has no selection, or when the protocol's version is below 10. The label's own
// WS_VISIBLE bit is tested, so a hidden parent does not matter.
bool CConfig_Exposure::ShowsFilterWarning()
{
    const CAppHome* home = Home();
    CWnd* label = GetDlgItem(1144);
    if (!m_pProtocol || !home || !home->m_filters.IsIdForm() || !label || !(label->GetStyle() & WS_VISIBLE))
        return false;
    const auto* combo = Item<CComboBox>(1148);
    return !combo || combo->GetCurSel() < 0 || m_pProtocol->GetVersion() < 10;
}

void CConfig_Exposure::DrawFilterWarning()
{
    if (!ShowsFilterWarning())
        return;
    CRect frame;
    // The label exists here, because ShowsFilterWarning has already returned false for a missing
    // one.
    GetDlgItem(1144)->GetWindowRect(&frame);
    ScreenToClient(&frame);
    frame.InflateRect(2, 2);
    CClientDC dc(this);
    CPen pen;
    pen.CreatePen(PS_SOLID, 2, oz::toolkit::SkinColour(446));
    CPen* oldPen = dc.SelectObject(&pen);
    // The empty brush keeps the rectangle from painting over the label; only the 2 pixel outline
    // is drawn.
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(&frame);
    // Brush and pen are put back while the DC still exists; the pen is declared after the DC and
    // so is destroyed before it, and must no longer be selected then.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

// Compares the protocol with the copy from the last fill or save, so a value changed and set back
// counts as unmodified. Outside the bar, or without a copy, the answer is false.
bool CConfig_Exposure::IsModified() const
{
    if (!m_bBar || !m_reference || !m_pProtocol)
        return false;
    return !m_reference->IsEqual(*m_pProtocol);
}

// Sets the page's own title first and then tells the owner through m_onModified. For the bar that
// leads to SetProtocolModified, which reaches the selection panel through the hooks.
void CConfig_Exposure::MarkModified()
{
    if (!m_bBar)
        return;
    const bool modified = IsModified();
    ShowBarTitle(modified);
    if (m_onModified)
        m_onModified(modified);
}

// Makes the present state the one that IsModified compares with; the bar's save function calls it
// after a successful save.
void CConfig_Exposure::ResetReference()
{
    if (m_pProtocol)
        m_reference = std::make_unique<CAcqProtocol>(*m_pProtocol);
}

void CConfig_Exposure::ShowBarTitle(bool modified)
{
    if (!m_pProtocol)
        return;
    const QString kind = T(m_pProtocol->GetAcquisitionKind() == 1 ? 331 : 332);
    // An unmodified title reads "name - kind"; a modified one is built anew with " *" at its end,
    // so marks never pile up.
    QString title = QStringLiteral("%1 - %2").arg(oz::protocols::BarTitleName(m_pProtocol->GetName()), kind);
    if (modified)
        title += QStringLiteral(" *");
    SetText(1178, title);
    Invalidate();
}

// The three flags arrive from the bar as enable, preview and lock. Most controls follow the first
// alone, while aperture, lighting and filter can stay usable during a running acquisition.
void CConfig_Exposure::EnableControls(bool stopped, bool livePreview, bool autofocus)
{
    if (!m_bBar || !m_pProtocol)
        return;
    auto enable = [this](int id, bool on) {
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(on ? TRUE : FALSE);
    };
    for (int id : {1149, 1198, 1246, 1494, 1495, 1248, 1188, 1251, 1057})
        enable(id, stopped);
    for (int id : {1069, 1070, 1071, 1073, 1075, 1076, 1077, 1078})
        enable(id, stopped);
    const bool type12 = ProtocolCabinet().IsCameraType12();
    // These four fields need both a stopped acquisition and a camera of type 12; the other time
    // fields need only the first.
    for (int id : {1067, 1068, 1072, 1074})
        enable(id, stopped && type12);
    // For kind 1 the aperture is locked while an acquisition runs; for other kinds only autofocus
    // locks it.
    enable(1150, m_pProtocol->GetAcquisitionKind() == 1 ? stopped : !autofocus);
    // The preview has its own settings, so aperture and lighting are selected again below from the
    // set now in use.
    const CExposureSettings& shown = livePreview ? *m_pProtocol->GetPreviewSettings() : *m_pProtocol->GetExposureSettings();
    if (livePreview) {
        enable(1146, stopped);
        enable(1148, stopped);
    } else {
        enable(1146, !autofocus);
        enable(1148, !autofocus);
    }
    if (auto* c = Item<CComboBox>(1150))
        SelectMappedComboItem(shown.aperture, *c);
    if (auto* c = Item<CComboBox>(1146))
        SelectLightingComboItem(shown.lighting, *c);
    Invalidate();
}

void CConfig_Exposure::RefreshFromProtocol()
{
    m_bSuppress = false;
    CommitSerialTime(false, false);
    m_bSuppress = false;
    CommitSerialTime(true, false);
}

void CConfig_Exposure::RefillSensitivityCombo()
{
    CAppHome* home = Home();
    if (auto* c = Item<CComboBox>(1149); c && home && m_pProtocol) {
        FillComboFrom(*c, [home](QComboBox& q) { home->FillSensitivityCombo(q); });
        // Refilling replaces the combo's entries, so the protocol's value has to be selected again
        // afterwards.
        SelectSensitivityComboItem(m_pProtocol->GetExposureSettings()->sensitivity, *c);
    }
}

BOOL CConfig_Exposure::PreTranslateMessage(MSG* pMsg)
{
    if (m_bBar && pMsg->message == WM_CHAR) {
        const auto ch = pMsg->wParam;
        // In the bar only digits, the point and backspace (8) get through. TRUE swallows the
        // character before the focused control sees it, which holds for the whole page and not
        // just for one edit.
        if (ch != 8 && ch != '.' && !(ch >= '0' && ch <= '9'))
            return TRUE;
    }
    return CProtocolPage::PreTranslateMessage(pMsg);
}

// ---------------------------------------------------------------- the bar's hooks

namespace oz::protocols {

namespace {
// Owns the page of each bar, keyed by the bar's address. An entry stays when its window is gone,
// which is why users of the map also test the window handle.
std::map<CWnd*, std::unique_ptr<CConfig_Exposure>>& BarPages()
{
    static std::map<CWnd*, std::unique_ptr<CConfig_Exposure>> pages;
    return pages;
}
} // namespace

// An optional listener for changes made on the page; it is called after the bar itself has taken
// the mark.
std::function<void(CWnd* bar, bool modified)>& BarModifiedNotice()
{
    static std::function<void(CWnd*, bool)> notice;
    return notice;
}

// Null when the bar has no page or the page's window no longer exists, so the installed functions
// simply do nothing then.
CConfig_Exposure* BarExposurePage(CWnd* bar)
{
    auto it = BarPages().find(bar);
    return (it != BarPages().end() && it->second->GetSafeHwnd()) ? it->second.get() : nullptr;
}

// Returns true only once the file is written. A missing protocol, a denied right 0, a cancelled
// dialog and a failed write all give false, and the bar then keeps its snapshot and its mark.
bool SaveCurrentProtocolAs()
{
    CAppHome* home = ProtocolHome();
    if (!home || !home->m_pProtocol || home->IsActionDenied(0))
        return false;
    oz::CFileDialogRequest request;
    request.open = false;
    request.filter = oz::toolkit::LoadText(264);
    request.filterIndex = 0;
    PlaceProtocolFileDialog(request, home->m_pProtocol->GetSettingsFolder(), home->m_pProtocol->GetFileName());
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return false;
    const QString path = WithProtocolExtension(answer.paths.front(), QStringLiteral(".prt"));
    // The name is set before writing, so the file carries it. Only the last extension is dropped:
    // "Gel.v2.prt" gives "Gel.v2".
    home->m_pProtocol->SetName(QFileInfo(path).completeBaseName());
    if (!home->m_pProtocol->SaveToFile(path, false)) {
        oz::MessageBoxService().Show({oz::toolkit::LoadText(266), QStringLiteral("Acquisition software"), MB_OK, 266});
        return false;
    }
    home->AddUserConfigFile(path, home->m_pProtocol->GetUserName(), home->m_pProtocol->GetAvatar());
    return true;
}

// Connects the bar, which knows no page class, with this page. The installed functions look the
// page up by bar at each call, so one installation serves all bars; the call has to come before a
// bar is filled.
void InstallProtocolBarPage()
{
    auto& env = oz::protocolbar::Env();
    env.fillExposurePage = [](CWnd* bar, int mode) {
        CAppHome* home = ProtocolHome();
        auto* owner = dynamic_cast<CDlgModifProtocol*>(bar);
        if (!home || !home->m_pProtocol || !owner)
            return;
        auto& page = BarPages()[bar];
        bool first = false;
        // A page whose window was destroyed is built anew, and the first-time styling runs again
        // for its new controls.
        if (!page || !page->GetSafeHwnd()) {
            page = std::make_unique<CConfig_Exposure>(bar);
            const CRect r = owner->GetPageRect();
            if (!page->CreatePage(r.left, r.top, r.right, r.bottom, home->m_pProtocol.get(), bar))
                return;
            // Holds the bar as a plain pointer, so it may run only while that bar exists.
            page->m_onModified = [owner](bool modified) {
                owner->SetProtocolModified(modified ? TRUE : FALSE);
                if (auto& notify = BarModifiedNotice())
                    notify(owner, modified);
            };
            CConfig_Exposure* created = page.get();
            page->m_saveApplication = [owner, created] {
                if (!owner->SaveApplication())
                    return false;
                // Saving renews the bar's snapshot, but the page compares with its own copy;
                // without this step the next edit check would still measure against the state
                // before the save.
                created->ResetReference();
                return true;
            };
            first = true;
        }
        page->LoadFromProtocol(0);
        // Comes after the loading, so the reference copy is taken from the protocol as the page
        // has loaded it.
        page->FillFromProtocol(mode, first);
        page->ShowWindow(SW_SHOW);
    };
    env.enableExposureControls = [](CWnd* bar, bool enable, bool preview, bool lock) {
        if (CConfig_Exposure* page = BarExposurePage(bar))
            page->EnableControls(enable, preview, lock);
    };
    env.refreshExposurePage = [](CWnd* bar) {
        if (CConfig_Exposure* page = BarExposurePage(bar)) {
            page->FillFilterCombo();
            // The selection follows the refill, as it needs the new entries.
            page->SelectProtocolFilter();
        }
    };
    env.refreshBoardControls = [](CWnd* bar) {
        if (CConfig_Exposure* page = BarExposurePage(bar)) {
            page->RefillSensitivityCombo();
            if (ProtocolCabinet().HasLightBoard() && ProtocolCabinet().HasLightingControl())
                page->RefreshFocusDisplay();
        }
    };
    auto& hooks = oz::protocolbar::Hooks();
    // Changes the title only and does not call MarkModified, which would lead back to the bar and
    // from there to this hook again.
    hooks.showModified = [](CWnd* bar, bool modified) {
        if (CConfig_Exposure* page = BarExposurePage(bar))
            page->ShowBarTitle(modified);
    };
    hooks.saveApplication = [](CWnd*) { return SaveCurrentProtocolAs(); };
    // Finds the selection panel belonging to the bar and does nothing when there is none.
    hooks.panelModified = [](CWnd* bar, bool modified) {
        CDlgProtocol* panel = SelectionPanelOf(bar);
        CAppHome* home = ProtocolHome();
        if (!panel || !home)
            return;
        panel->m_bModified = modified;
        if (ProtocolCabinet().IsCameraType13() && home->m_pProtocol)
            home->m_nSavedZoomChoice = home->m_pProtocol->GetZoomChoice();
        panel->SetModified(0, false);
    };
}

} // namespace oz::protocols
