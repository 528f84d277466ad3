#include "acquisition/protocols/store/DlgPlexaStudio.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/app/CabinetAccess.h"
#include "acquisition/app/Util.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/ui/WindowDC.h"
#include "platform/services/Services.h"

#include <QFileInfo>

#include <algorithm>

namespace {

COLORREF Colour(uint32_t number)
{
    return oz::toolkit::SkinColour(number);
}

void Show(CWnd& wnd, bool show)
{
    if (wnd.GetSafeHwnd())
        ShowWindowIfChanged(&wnd, show ? SW_SHOW : SW_HIDE);
}

} // namespace

CDlgPlexaStudio::CDlgPlexaStudio(CWnd* pParent) : CBDialog(IDD, pParent, 220)
{
    SetBackgroundColors(Colour(449), Colour(449), true);
}

CDlgPlexaStudio::~CDlgPlexaStudio() = default;

void CDlgPlexaStudio::SetImageRect(int left, int top, int right, int bottom)
{
    m_windowRect = CRect(left, top, right, bottom);
}

void CDlgPlexaStudio::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    for (int i = 0; i < kTiles; ++i)
        DDX_Control(pDX, kTileIds[i], m_tiles[size_t(i)]);
    DDX_Control(pDX, IDC_PREVIOUS, m_previous);
    DDX_Control(pDX, IDC_NEXT, m_next);
    DDX_Control(pDX, IDC_MARKER, m_marker);
    DDX_Control(pDX, IDC_PICTURE, m_picture);
    DDX_Control(pDX, IDC_TILES_GROUP, m_tilesGroup);
    DDX_Control(pDX, IDC_SELECTED_GROUP, m_selectedGroup);
    DDX_Control(pDX, IDC_TITLE, m_title);
    DDX_Control(pDX, IDC_DESCRIPTION, m_description);
    DDX_Control(pDX, IDC_HEADLINE, m_headline);
    DDX_Control(pDX, IDC_LOAD, m_load);
    DDX_Control(pDX, IDC_AUTO_EXPOSURE, m_autoButton);
    DDX_Control(pDX, IDOK, m_close);
    DDX_Control(pDX, IDC_INFORMATION, m_information);
}

BOOL CDlgPlexaStudio::OnInitDialog()
{
    CBDialog::OnInitDialog();
    if (!m_windowRect.IsRectEmpty())
        MoveWindow(&m_windowRect);
    CRect window;
    GetWindowRect(&window);

    m_title.SetTextColor(Colour(459));
    m_title.SetFont(18, false);
    m_description.SetTextColor(Colour(459));
    m_description.SetFont(14, false);
    m_headline.SetTextColor(Colour(459));
    m_headline.SetFont(14, true);

    // Icon and title at the top-left corner.
    if (CWnd* icon = GetDlgItem(IDC_ICON)) {
        CRect r;
        icon->GetWindowRect(&r);
        icon->MoveWindow(30, 20, r.Width(), r.Height());
        CRect t;
        m_title.GetWindowRect(&t);
        m_title.MoveWindow(30 + r.Width() + 12, 22, t.Width(), t.Height());
    }

    // Page arrows in the tiles' colours; the marker a bar of the selection colour.
    for (CButtonST* b : {&m_previous, &m_next, &m_marker}) {
        b->SetFlat(TRUE);
        const COLORREF face = b == &m_marker ? Colour(732) : Colour(734);
        for (int i : {CButtonST::BTNST_COLOR_BK_IN, CButtonST::BTNST_COLOR_BK_OUT, CButtonST::BTNST_COLOR_BK_FOCUS})
            b->SetColor(i, face, FALSE);
        for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
            b->SetColor(i, Colour(731), FALSE);
        b->SetOwnFont(16, true);
    }
    for (CButtonST* b : {&m_load, &m_autoButton, &m_close, &m_information}) {
        StyleBitmapButton(*b, 727, Colour(456), Colour(147));
        b->SetFlat(TRUE);
        b->SetOwnFont(13, true);
    }
    for (CWnd* w : {static_cast<CWnd*>(&m_tilesGroup), static_cast<CWnd*>(&m_selectedGroup),
                    static_cast<CWnd*>(&m_picture), GetDlgItem(IDC_ICON)})
        if (w) {
            // Their backings were taken from the window before it had its colours.
            w->SetBackgroundColor(Colour(449));
            CClientDC dc(w);
            CRect r;
            w->GetClientRect(&r);
            dc.FillSolidRect(&r, Colour(449));
            w->Invalidate(FALSE);
        }
    if (window.Height() < 760) {
        const std::pair<CButtonST*, int> moves[] = {{&m_close, 20}, {&m_autoButton, 40}, {&m_load, 60}, {&m_information, 80}};
        for (const auto& [button, y] : moves) {
            CRect r;
            button->GetWindowRect(&r);
            ScreenToClient(&r);
            button->MoveWindow(r.left, y, r.Width(), r.Height());
        }
    }

    // Categories.
    {
        oz::CWaitCursor wait;
        CRect group;
        m_tilesGroup.GetWindowRect(&group);
        ScreenToClient(&group);
        m_strip.SetStoreLook(true);
        m_strip.Attach(this, group.left + 10, group.top + 15);
        for (const oz::store::Category& c : oz::store::ListCategories(m_folder)) {
            m_categoryFolders << c.folder;
            m_strip.AddImageButtons(c.shown, true);
        }
    }

    for (int i = 0; i < kTiles; ++i) {
        CStaticImageCtrl1& tile = m_tiles[size_t(i)];
        tile.SetColors(Colour(730), Colour(731), Colour(732), Colour(734));
        tile.SetFont(12, true);
        CRect r;
        m_tiles[0].GetWindowRect(&r);
        ScreenToClient(&r);
        CRect own;
        tile.GetWindowRect(&own);
        ScreenToClient(&own);
        tile.MoveWindow(r.left + 170 * i, own.top, 160, 135);
    }
    m_selectedGroup.SetLineColorAndText(Colour(733), Colour(732));
    m_selectedGroup.SetFont(12, true);

    m_strip.SetSelection(0);
    if (!m_categoryFolders.isEmpty()) {
        m_category = 0;
        LoadCategory(m_folder + QLatin1Char('/') + m_categoryFolders.front());
        m_selectedIndex = m_firstShown;
        SelectTile();
    }
    return TRUE;
}

void CDlgPlexaStudio::LoadCategory(const QString& folder)
{
    m_defs.RemoveAll();
    m_selectedDef = nullptr;
    m_skipped.clear();
    for (const QString& path : oz::store::ListDefinitionFiles(folder)) {
        auto def = std::make_unique<CPlexaStudioDef>();
        QString note;
        // A file that does not open is listed empty; a damaged one is left out.
        if (def->Load(path, &note) == CPlexaStudioDef::LoadResult::damaged) {
            m_skipped << QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), note);
            continue;
        }
        m_defs.AddSorted(std::move(def));
    }
    m_firstShown = 0;
    m_selectedIndex = -1;
    FillTiles(false);
}

void CDlgPlexaStudio::FillTiles(bool refreshSelection)
{
    for (int i = 0; i < kTiles; ++i) {
        CStaticImageCtrl1& tile = m_tiles[size_t(i)];
        CPlexaStudioDef* def = nullptr;
        if (m_defs.GetAt(m_firstShown + i, def)) {
            tile.SetImage(def->GetName(), &def->GetThumbnail());
            Show(tile, true);
            tile.Invalidate();
            tile.UpdateWindow();
        } else {
            tile.SetImage(QString(), nullptr);
            Show(tile, false);
        }
    }
    Show(m_previous, m_firstShown >= 1);
    Show(m_next, m_firstShown + kTiles < m_defs.GetCount());
    if (refreshSelection)
        SelectTile();
}

void CDlgPlexaStudio::SelectTile()
{
    if (m_selectedIndex == -1) {
        Show(m_marker, false);
        m_selectedDef = nullptr;
    }
    bool matched = false;
    for (int i = 0; i < kTiles; ++i) {
        CStaticImageCtrl1& tile = m_tiles[size_t(i)];
        if (m_firstShown + i == m_selectedIndex) {
            matched = true;
            CRect t, m;
            tile.GetWindowRect(&t);
            ScreenToClient(&t);
            m_marker.GetWindowRect(&m);
            m_marker.MoveWindow(t.left + (t.Width() - m.Width()) / 2 + 1, t.bottom + 10, m.Width(), m.Height());
            tile.SetSelected(true);
            CPlexaStudioDef* def = nullptr;
            m_selectedDef = m_defs.GetAt(m_selectedIndex, def) ? def : nullptr;
            m_picture.SetImage(m_selectedDef ? &m_selectedDef->GetPreview() : nullptr);
            Show(m_picture, m_selectedDef != nullptr);
            Show(m_selectedGroup, m_selectedDef != nullptr);
            Show(m_marker, m_selectedDef != nullptr);
            if (m_selectedDef) {
                const QStringList& texts = m_selectedDef->GetTexts();
                m_headline.SetWindowText(texts.value(0));
                QString description;
                for (qsizetype k = 1; k < texts.size(); ++k)
                    description += QStringLiteral("%1\r \r").arg(texts[k]);
                m_description.SetWindowText(description);
                m_selectedGroup.SetCaption(QStringLiteral("    %1    ").arg(m_selectedDef->GetName()));
            }
            Show(m_headline, m_selectedDef != nullptr);
            Show(m_description, m_selectedDef != nullptr);
            tile.Invalidate();
            RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        } else if (tile.IsSelected()) {
            tile.SetSelected(false);
            if (tile.IsWindowVisible())
                tile.Invalidate();
        }
    }
    if (!matched) {
        Invalidate();
        Show(m_marker, false);
        Show(m_picture, false);
        if (m_selectedIndex == -1) {
            Show(m_selectedGroup, false);
            Show(m_description, false);
            Show(m_headline, false);
        }
    }
    UpdateButtons();
}

int CDlgPlexaStudio::CurrentCategory() const
{
    return m_category;
}

bool CDlgPlexaStudio::CategoryBlocksActions() const
{
    if (AppCabinet().IsCameraType12())
        return false;
    const int k = CurrentCategory();
    if (k < 0 || k >= m_categoryFolders.size())
        return false;
    const QString shown = m_categoryFolders[k].mid(2);
    return shown == QLatin1String("Chemiluminescence") || shown == QLatin1String("Bioluminescence");
}

void CDlgPlexaStudio::UpdateButtons()
{
    bool actions = m_selectedDef && CheckRequirements(*m_selectedDef, false);
    if (CategoryBlocksActions())
        actions = false;
    Show(m_load, actions);
    Show(m_autoButton, actions);
    const bool information = m_selectedDef && m_selectedDef->HasInformation();
    Show(m_information, information);
    if (!information) {
        m_infoTip.reset();
    } else {
        if (!m_infoTip) {
            m_infoTip = std::make_unique<CInfoTooltip>();
            if (!m_infoTip->Create(this, &m_information))
                m_infoTip.reset();
        }
        if (m_infoTip)
            m_infoTip->SetContent(m_selectedDef->GetName(), m_selectedDef->GetInformation());
    }
}

bool CDlgPlexaStudio::CheckRequirements(const CPlexaStudioDef& def, bool report)
{
    const oz::store::Unmet unmet = oz::store::FirstUnmetRequirement(def, AppCabinet());
    CAppHome* home = oz::protocols::ProtocolHome();
    if (unmet.array >= 0) {
        if (report && unmet.reasonText)
            oz::MessageBoxService().Show(
                {oz::toolkit::LoadText(uint32_t(unmet.reasonText)), home ? home->GetCabinetTitle() : QString(), MB_OK, 0});
        return false;
    }
    if (!home || !home->m_filters.IsIdForm())
        return true;
    int index = 0;
    if (home->m_filters.FindFilterIndex(def.GetProtocol().GetExposureSettings()->filterId, index))
        return true;
    if (report)
        oz::MessageBoxService().Show(
            {oz::toolkit::LoadText(817).replace(QLatin1String("\\n"), QLatin1String("\n")),
             QStringLiteral("Acquisition software"), MB_OK, 0});
    return false;
}

void CDlgPlexaStudio::WriteApplicationFile()
{
    if (!m_selectedDef)
        return;
    CAcqProtocol p = m_selectedDef->GetProtocol();
    const QString path = oz::store::ProtocolFilePath(p.GetName());
    if (QFileInfo::exists(path))
        CUtil::SetReadOnly(path, false);
    p.SetAcquisitionMode(2);
    const auto& light = m_selectedDef->GetLightRequirement();
    if (AppCabinet().GetStoredTableType() == 4 && !light.empty() && light[0] == 6
        && p.GetExposureSettings()->lighting == 8)
        p.GetExposureSettings()->lighting = 7;
    p.SaveToFile(path, true);
    CUtil::SetReadOnly(path, true);
    if (CAppHome* home = oz::protocols::ProtocolHome())
        home->AddUserConfigFile(path, p.GetUserName(), p.GetAvatar());
}

void CDlgPlexaStudio::OnCategory(int k)
{
    if (k < 0 || k >= m_categoryFolders.size())
        return;
    m_strip.SetSelection(k);
    m_category = k;
    LoadCategory(m_folder + QLatin1Char('/') + m_categoryFolders[k]);
    PostMessage(WM_COMMAND, WPARAM(kTileIds[0]), 0);
}

void CDlgPlexaStudio::OnPreviousPage()
{
    if (m_firstShown > 0)
        m_firstShown = std::max(m_firstShown - kTiles, 0);
    FillTiles(true);
}

void CDlgPlexaStudio::OnNextPage()
{
    if (m_firstShown + kTiles < m_defs.GetCount())
        m_firstShown += kTiles;
    FillTiles(true);
}

void CDlgPlexaStudio::OnTile(int k)
{
    m_selectedIndex = m_firstShown + k;
    SelectTile();
}

void CDlgPlexaStudio::OnLoadApplication()
{
    if (m_selectedDef && !CategoryBlocksActions() && CheckRequirements(*m_selectedDef, true))
        WriteApplicationFile();
}

void CDlgPlexaStudio::OnAutoExposure()
{
    if (m_selectedDef && !CategoryBlocksActions() && CheckRequirements(*m_selectedDef, true)) {
        WriteApplicationFile();
        m_autoExposure = 1;
        EndDialog(IDOK);
    }
}

void CDlgPlexaStudio::OnViewInformation()
{
    if (m_selectedDef && m_infoTip)
        m_infoTip->ShowTip();
}

BOOL CDlgPlexaStudio::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = int(LOWORD(wParam));
    switch (id) {
    case CImageButtonStrip::kImageCommand: {
        const int pointed = m_strip.GetPointedButton();
        OnCategory(pointed >= 6 ? (pointed - 6) / 2 : 0);
        return TRUE;
    }
    case 1040: m_strip.ScrollBack(false); return TRUE;
    case 1042: m_strip.ScrollBack(true); return TRUE;
    case 1041: m_strip.ScrollAndHighlight(false); return TRUE;
    case 1043: m_strip.ScrollAndHighlight(true); return TRUE;
    case IDC_PREVIOUS: OnPreviousPage(); return TRUE;
    case IDC_NEXT: OnNextPage(); return TRUE;
    case IDC_LOAD: OnLoadApplication(); return TRUE;
    case IDC_AUTO_EXPOSURE: OnAutoExposure(); return TRUE;
    case IDC_INFORMATION: OnViewInformation(); return TRUE;
    case IDC_MARKER: return TRUE;
    default: break;
    }
    for (int i = 0; i < kTiles; ++i)
        if (id == kTileIds[i]) {
            OnTile(i);
            return TRUE;
        }
    return CBDialog::OnCommand(wParam, lParam);
}

BOOL CDlgPlexaStudio::PreTranslateMessage(MSG* pMsg)
{
    if (m_infoTip && m_infoTip->RelayEvent(pMsg))
        return TRUE;
    // A press on a tile selects its definition.
    if (pMsg->message == WM_LBUTTONDOWN)
        for (int i = 0; i < kTiles; ++i)
            if (m_tiles[size_t(i)].GetSafeHwnd() && pMsg->hwnd == m_tiles[size_t(i)].GetSafeHwnd()) {
                OnTile(i);
                return TRUE;
            }
    return CBDialog::PreTranslateMessage(pMsg);
}

void CStorePreviewArea::SetImage(const CBaseDib* image)
{
    m_image = image;
    if (GetSafeHwnd())
        Invalidate();
}

void CStorePreviewArea::OnPaint()
{
    CPaintDC dc(this);
    CRect area;
    GetClientRect(&area);
    dc.FillSolidRect(&area, GetBackgroundColor());
    if (!m_image || m_image->IsEmpty())
        return;
    QRect size;
    m_image->GetRect(size);
    const_cast<CBaseDib*>(m_image)->Paint(&dc, QRect(0, 0, size.width(), size.height()), true);
}
