#include "acquisition/protocols/editor/DlgProtocol.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/hardware/CabinetAccess.h"
#include "acquisition/protocols/editor/DlgListProtocol.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/FrameWnd.h"

#include <algorithm>
#include <vector>

using oz::protocols::ApplicationPanelEnv;
using oz::protocols::MayChangeApplications;
using oz::protocols::ProtocolCabinet;
using oz::protocols::ProtocolHome;

IMPLEMENT_DYNAMIC(CDlgProtocol, CBDialog)

namespace {

constexpr UINT kEditBitmap = 334, kListBitmap = 588, kIconBitmap = 586, kBackgroundBitmap = 333;
constexpr int kIconColumnWidth = 30;

std::vector<CDlgProtocol*>& Panels()
{
    static std::vector<CDlgProtocol*> panels;
    return panels;
}

// The window's frame: its nearest frame ancestor, else its top-level window.
CWnd* FrameOf(CWnd* pWnd)
{
    for (CWnd* w = pWnd ? pWnd->GetParent() : nullptr; w; w = w->GetParent())
        if (auto* frame = dynamic_cast<CFrameWnd*>(w))
            return frame;
    return pWnd ? pWnd->GetTopLevelParent() : nullptr;
}

COLORREF Offset(COLORREF colour, int offset)
{
    const auto channel = [offset](int value) { return std::clamp(value + offset, 0, 255); };
    return RGB(channel(GetRValue(colour)), channel(GetGValue(colour)), channel(GetBValue(colour)));
}

} // namespace

namespace oz::protocols {

CDlgProtocol* SelectionPanelOf(CWnd* pWnd)
{
    CWnd* frame = FrameOf(pWnd);
    if (!frame)
        return nullptr;
    for (CDlgProtocol* panel : Panels())
        if (panel->GetSafeHwnd() && FrameOf(panel) == frame)
            return panel;
    return nullptr;
}

} // namespace oz::protocols

CDlgProtocol::CDlgProtocol(CWnd* pParent) : CBDialog(IDD, pParent, 220)
{
    SetBackgroundBitmap(kBackgroundBitmap);
}

CDlgProtocol::~CDlgProtocol()
{
    std::erase(Panels(), this);
}

BOOL CDlgProtocol::CreatePanel(CWnd* pParent)
{
    m_pParentWnd = pParent;
    if (!Create(IDD, pParent))
        return FALSE;
    Panels().push_back(this);
    const COLORREF black = oz::protocols::ResourceColour(449), key = oz::protocols::ResourceColour(147),
                   dark = oz::protocols::ResourceColour(226);
    // 1-2. The edit and list buttons.
    StyleButton(m_editButton, black, 0, kEditBitmap, 14);
    m_listButton.SetBitmaps(kListBitmap, key, kListBitmap, key);
    m_listButton.DrawBorder(FALSE, FALSE);
    // 3-4. The header, the list button just right of it.
    FillHeader();
    CRect grid, button;
    m_header.GetWindowRect(&grid);
    ScreenToClient(&grid);
    m_listButton.GetWindowRect(&button);
    m_listButton.MoveWindow(grid.right + 1, grid.top, button.Width(), button.Height());
    // 5. The caption and its icon.
    StyleButton(m_title, dark, 0, 0, 14);
    StyleButton(m_icon, dark, 0, kIconBitmap, 14);
    CRect icon, title;
    m_icon.GetWindowRect(&icon);
    ScreenToClient(&icon);
    m_title.GetWindowRect(&title);
    m_title.MoveWindow(icon.right, icon.top + 2, title.Width(), title.Height());
    m_title.Invalidate();
    // 6. The protocol found at start-up to need its filter chosen again.
    CAppHome* home = ProtocolHome();
    if (home && home->m_bCheckProtocolOnPanel) {
        OnEditButton();
        home->m_bCheckProtocolOnPanel = false;
    }
    return TRUE;
}

BOOL CDlgProtocol::OnInitDialog()
{
    CBDialog::OnInitDialog();
    m_header.CreateInPlaceOf(*this, IDC_HEADER);
    CDataExchange dx(this, FALSE);
    DDX_Control(&dx, IDC_LIST_BUTTON, m_listButton);
    DDX_Control(&dx, IDC_TITLE, m_title);
    DDX_Control(&dx, IDC_EDIT_BUTTON, m_editButton);
    DDX_Control(&dx, IDC_APPLICATION_COMBO, m_combo);
    DDX_Control(&dx, IDC_ICON, m_icon);
    return TRUE;
}

void CDlgProtocol::OnDestroy()
{
    if (m_pList) {
        if (m_pList->GetSafeHwnd())
            m_pList->DestroyWindow();
        m_pList.reset();
    }
    CBDialog::OnDestroy();
}

void CDlgProtocol::FillHeader()
{
    if (!m_header.GetSafeHwnd())
        return;
    ++m_nHeaderFills;
    // 1-2. One row of two cells; the name in an 11-pixel normal font.
    m_header.SetRowCount(0);
    m_header.SetRowCount(1);
    m_header.SetColumnCount(2);
    m_header.SetFixedRowCount(0);
    m_header.SetEditable(false);
    LOGFONT font = m_header.GetDefaultFont();
    font.lfHeight = -11;
    font.lfWeight = 400;
    font.lfItalic = font.lfUnderline = font.lfStrikeOut = 0;
    m_header.SetItemFont(0, 1, &font);
    // 3. Icon and name.
    UpdateCurrentApplication();
    // 4. No selection, no focus frame.
    m_header.ClearSelection();
    m_header.EnableSelection(false);
    m_header.ClearSelection();
    m_header.SetFocusCell(-1, -1);
    m_header.Invalidate();
}

void CDlgProtocol::UpdateCurrentApplication()
{
    CAppHome* home = ProtocolHome();
    if (!home || !m_header.GetSafeHwnd())
        return;
    // 1. The entry in use; an entry hidden on this cabinet gives way to the first.
    QString name, file, userName;
    int32_t avatar = 0;
    if (home->m_bMetaConfigUsed) {
        home->m_metaConfigs.GetConfig(home->m_nCurrentMetaConfig, name, file, userName, avatar);
    } else {
        const int current = home->m_nCurrentConfig;
        if (current < 0 || current >= home->m_userConfigs.CountVisible(true))
            home->m_nCurrentConfig = 0;
        home->m_userConfigs.GetConfig(home->m_nCurrentConfig, name, file, userName, avatar);
    }
    // 2-3. Title colours (grey while disabled), the avatar, the name with the mark.
    const COLORREF back = m_bEnabled ? oz::protocols::ResourceColour(138) : oz::protocols::ResourceColour(708);
    const COLORREF text = m_bEnabled ? oz::protocols::ResourceColour(449) : oz::protocols::ResourceColour(194);
    oz::protocols::SetAvatarCell(m_header, 0, 0, avatar, back);
    const QString shown = m_bModified ? name + QStringLiteral(" *") : name;
    m_header.SetItemText(0, 1, shown);
    LOGFONT font = *m_header.GetItemFont(0, 1);
    m_header.SetItemPicture(0, 1, [shown, back, text, font](CDC& dc, const CRect& cell) {
        dc.FillSolidRect(&cell, back);
        CFont face;
        face.CreateFontIndirect(&font);
        dc.SelectObject(&face);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(text);
        CRect r = cell;
        r.left += 3;
        dc.DrawText(shown, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        // The grid's own font of the moment may be gone already: a stock one is left selected.
        dc.SelectStockObject(DEFAULT_GUI_FONT);
    });
    // 4. The grid as high as its row; the icon column 30 pixels, the name the rest.
    CRect grid;
    m_header.GetWindowRect(&grid);
    ScreenToClient(&grid);
    m_header.MoveWindow(grid.left, grid.top, grid.Width(), m_header.GetRowHeight(0) + 4);
    CRect client;
    m_header.GetClientRect(&client);
    m_header.SetRowHeight(0, client.Height());
    m_header.SetColumnWidth(0, kIconColumnWidth);
    m_header.SetColumnWidth(1, std::max(0, client.Width() - kIconColumnWidth));
    m_header.Invalidate();
}

void CDlgProtocol::SetModified(int state, bool force)
{
    m_bEnabled = state == 1;
    if (state == 1)
        m_bModified = false;
    if (!force && m_bModified == m_bShownModified)
        return;
    FillHeader();
    ShadeButtons();
    m_bShownModified = m_bModified;
}

void CDlgProtocol::ShadeButtons()
{
    const int offset = m_bEnabled ? 100 : -100;
    const COLORREF base = oz::protocols::ResourceColour(449);
    for (CButtonST* button : {&m_listButton, &m_editButton}) {
        if (!button->GetSafeHwnd())
            continue;
        for (int state : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
            button->SetColor(state, Offset(base, offset), TRUE);
    }
}

void CDlgProtocol::ShowControls(int nCmdShow)
{
    for (CWnd* w : {static_cast<CWnd*>(&m_header), static_cast<CWnd*>(&m_listButton), static_cast<CWnd*>(&m_title),
                    static_cast<CWnd*>(&m_icon)})
        if (w->GetSafeHwnd())
            w->ShowWindow(nCmdShow);
}

bool CDlgProtocol::IsBlocked() const
{
    if (!m_bEnabled || !MayChangeApplications())
        return true;
    auto& running = ApplicationPanelEnv().isAcquisitionRunning;
    return running && running();
}

void CDlgProtocol::OnListButton()
{
    if (IsBlocked())
        return;
    if (m_pList) {
        if (m_pList->GetSafeHwnd())
            m_pList->DestroyWindow();
        m_pList.reset();
        return;
    }
    m_pList = std::make_unique<CDlgListProtocol>(nullptr);
    CRect grid;
    m_header.GetWindowRect(&grid);
    m_pList->CreatePopup(this, grid.left, grid.top);
}

void CDlgProtocol::OnEditButton()
{
    if (IsBlocked())
        return;
    if (m_pList)
        OnListButton();
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_PANEL_FUNCTION, 1, 0);
}

void CDlgProtocol::OnApplicationCombo()
{
    CAppHome* home = ProtocolHome();
    if (!home || !home->m_pProtocol)
        return;
    home->m_nCurrentConfig = m_combo.GetCurSel();
    home->m_pProtocol->LoadFromFile(home->m_userConfigs.GetConfigFile(home->m_nCurrentConfig));
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_PANEL_FUNCTION, 0, 0);
}

LRESULT CDlgProtocol::OnSelectApplication(WPARAM wParam, LPARAM lParam)
{
    if (wParam != 0)
        return 0;
    CWnd* parent = GetParent();
    if (lParam == 1) {
        FillHeader();
        if (parent)
            parent->SendMessage(WM_PANEL_FUNCTION, 0, 0);
    }
    CAppHome* home = ProtocolHome();
    if (m_pList && home) {
        // a-c. The pop-up's choice becomes the application's and is loaded.
        home->m_nCurrentConfig = m_pList->GetSelection();
        home->m_nCurrentMetaConfig = m_pList->GetMetaSelection();
        if (home->m_bMetaConfigUsed) {
            const QString file = home->m_metaConfigs.GetConfigFile(home->m_nCurrentMetaConfig);
            if (!home->m_pMetaProtocol || !home->m_pMetaProtocol->LoadFromFile(file))
                home->RemoveCurrentMetaConfig();
        } else if (home->m_pProtocol) {
            const QString file = home->m_userConfigs.GetConfigFile(home->m_nCurrentConfig);
            if (!home->m_pProtocol->LoadFromFile(file))
                home->RemoveCurrentUserConfig();
        }
        // d-e. The pane and the view follow; the header names the choice.
        if (parent)
            if (auto& after = ApplicationPanelEnv().afterSelection)
                after(parent);
        FillHeader();
        // f. The lens zoom of a type-13 camera follows the protocol.
        if (ProtocolCabinet().IsCameraType13() && home->m_pProtocol) {
            home->m_nSavedZoomChoice = home->m_pProtocol->GetZoomChoice();
            if (auto& zoom = ApplicationPanelEnv().refreshZoomControl)
                zoom(parent);
            m_bModified = home->m_pProtocol->GetZoomChoice() != home->m_nSavedZoomChoice;
        }
    }
    OnListButton();
    return 0;
}

BOOL CDlgProtocol::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        if (id == IDC_LIST_BUTTON) {
            OnListButton();
            return TRUE;
        }
        if (id == IDC_EDIT_BUTTON) {
            OnEditButton();
            return TRUE;
        }
        if (id == IDC_TITLE)
            return TRUE;
    }
    if (HIWORD(wParam) == CBN_SELCHANGE && id == IDC_APPLICATION_COMBO) {
        OnApplicationCombo();
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}

BOOL CDlgProtocol::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == IDC_HEADER && hdr->code == NM_CLICK) {
        OnListButton();
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CBDialog::OnNotify(wParam, lParam, pResult);
}

LRESULT CDlgProtocol::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SELECT_APPLICATION)
        return OnSelectApplication(wParam, lParam);
    return CBDialog::WindowProc(message, wParam, lParam);
}

BOOL CDlgProtocol::OnEraseBkgnd(CDC* pDC)
{
    const BOOL painted = CBDialog::OnEraseBkgnd(pDC);
    if (painted) {
        m_title.Invalidate();
        m_icon.Invalidate();
    }
    return painted;
}
