#include "platform/ui/Dialog.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/SystemTables.h"
#include "platform/resources/ResourceScript.h"
#include "platform/services/Services.h"
#include "platform/ui/WindowDC.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const int64_t p = int64_t(a) * b;
    const int64_t half = std::abs(int64_t(c)) / 2;
    const bool negative = (p < 0) != (c < 0);
    const int64_t q = (std::abs(p) + half) / std::abs(int64_t(c));
    return int(negative ? -q : q);
}

namespace oz::ui {

CSize DialogBaseUnits(const LOGFONT& font)
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    CFont f;
    f.CreateFontIndirect(&font);
    CDC dc;
    int extent = 0;
    if (dc.CreateCompatibleDC(nullptr)) {
        dc.SelectObject(&f);
        extent = dc.GetTextExtent(letters).cx;
    } else {
        extent = QFontMetrics(oz::gdi::QFontOf(font)).horizontalAdvance(letters);
    }
    return CSize((extent / 26 + 1) / 2, oz::gdi::MetricsOf(font).tmHeight);
}

LOGFONT TemplateFont(const oz::res::DialogTemplate& dlg)
{
    LOGFONT lf;
    const bool hasFont = (dlg.style & DS_SETFONT) && !dlg.faceName.isEmpty();
    const int points = hasFont ? std::abs(int(dlg.pointSize)) : 8;
    lf.lfHeight = -MulDiv(points, 96, 72);
    lf.lfWeight = hasFont && dlg.weight ? dlg.weight : 400;
    lf.lfItalic = hasFont && dlg.italic ? 1 : 0;
    lf.lfCharSet = hasFont ? dlg.charSet : uint8_t(DEFAULT_CHARSET);
    lf.SetFaceName(hasFont ? dlg.faceName : QStringLiteral("MS Shell Dlg"));
    return lf;
}

CRect DialogUnitsToPixels(int x, int y, int cx, int cy, CSize base)
{
    const int left = MulDiv(x, base.cx, 4), top = MulDiv(y, base.cy, 8);
    return CRect(left, top, left + MulDiv(cx, base.cx, 4), top + MulDiv(cy, base.cy, 8));
}

} // namespace oz::ui

namespace {

// A static control of a template: text by its SS_ alignment, frames and rectangles.
class CTemplateStatic : public CWnd
{
protected:
    BOOL OnEraseBkgnd(CDC* pDC) override { return CWnd::OnEraseBkgnd(pDC); }
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        const DWORD type = GetStyle() & SS_TYPEMASK;
        switch (type) {
        case SS_BLACKRECT: dc.FillSolidRect(&rc, GetSysColor(COLOR_WINDOWFRAME)); return;
        case SS_GRAYRECT: dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNSHADOW)); return;
        case SS_WHITERECT: dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNHIGHLIGHT)); return;
        case SS_BLACKFRAME: dc.Draw3dRect(&rc, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME)); return;
        case SS_GRAYFRAME: dc.Draw3dRect(&rc, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW)); return;
        case SS_WHITEFRAME: dc.Draw3dRect(&rc, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNHIGHLIGHT)); return;
        case SS_ETCHEDFRAME: dc.DrawEdge(&rc, EDGE_ETCHED, BF_RECT); return;
        case SS_ICON:
        case SS_BITMAP:
        case SS_OWNERDRAW: return;
        default: break;
        }
        if (GetStyle() & SS_SUNKEN) {
            CRect e = rc;
            dc.DrawEdge(&e, BDR_SUNKENOUTER, BF_RECT);
            rc.DeflateRect(1, 1);
        }
        CFont* font = GetFont();
        if (font)
            dc.SelectObject(font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(GetSysColor(IsWindowEnabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
        if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP)
            format |= DT_SINGLELINE;
        else
            format |= DT_WORDBREAK;
        if (GetStyle() & SS_CENTERIMAGE)
            format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
        if (GetStyle() & SS_NOPREFIX)
            format |= DT_NOPREFIX;
        dc.DrawText(GetWindowText(), &rc, format);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        const LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        if (message == WM_SETTEXT)
            Invalidate();
        return r;
    }
    void OnLButtonUp(UINT, CPoint) override
    {
        if (GetStyle() & SS_NOTIFY)
            NotifyParent(this, 0);   // STN_CLICKED
    }
    UINT OnGetDlgCode() override { return DLGC_STATIC; }
};

// A generic window for a class this layer does not make.
class CTemplateWindow : public CWnd
{
};

QString ClassKey(const QString& name)
{
    return name.toLower();
}

bool IsChildOf(const CWnd* parent, const CWnd* wnd)
{
    for (const CWnd* w = wnd; w; w = w->GetParent())
        if (w == parent)
            return true;
    return false;
}

// The direct child of the dialog that holds a window (the window itself for a control).
CWnd* ControlOf(const CWnd* dlg, CWnd* wnd)
{
    while (wnd && wnd->GetParent() != dlg)
        wnd = wnd->GetParent();
    return wnd;
}

UINT DlgCode(CWnd* wnd, MSG* msg)
{
    return wnd ? UINT(wnd->SendMessage(WM_GETDLGCODE, msg ? msg->wParam : 0, LPARAM(msg))) : 0;
}

void FailWith(CDataExchange* pDX, const QString& text)
{
    oz::ShowMessageBox({text, QString(), MB_OK | MB_ICONEXCLAMATION, 0});
    pDX->Fail();
}

} // namespace

// ================================================================ CDataExchange

CWnd* CDataExchange::PrepareCtrl(int nIDC)
{
    CWnd* ctrl = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
    if (!ctrl)
        throw CUserException();
    m_idLastControl = nIDC;
    return ctrl;
}

void CDataExchange::Fail()
{
    if (m_bSaveAndValidate && m_pDlgWnd) {
        if (CWnd* ctrl = m_pDlgWnd->GetDlgItem(m_idLastControl)) {
            ctrl->SetFocus();
            if (dynamic_cast<CEdit*>(ctrl))
                static_cast<CEdit*>(ctrl)->SetSel(0, -1);
        }
    }
    throw CUserException();
}

// ================================================================ CDialog

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_pParentWnd(pParentWnd), m_nIDTemplate(nIDTemplate) {}

CDialog::~CDialog()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CDialog::InitModalIndirect(const oz::res::DialogTemplate& dlg, CWnd* pParentWnd)
{
    m_template = std::make_unique<oz::res::DialogTemplate>(dlg);
    m_nIDTemplate = dlg.id;
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    return TRUE;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    oz::res::DialogTemplate dlg;
    if (!oz::res::LoadDialogTemplate(nIDTemplate, dlg))
        return FALSE;
    m_nIDTemplate = nIDTemplate;
    return CreateIndirect(dlg, pParentWnd);
}

BOOL CDialog::CreateIndirect(const oz::res::DialogTemplate& dlg, CWnd* pParentWnd)
{
    m_template = std::make_unique<oz::res::DialogTemplate>(dlg);
    if (!m_nIDTemplate)
        m_nIDTemplate = dlg.id;
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    m_bModal = false;
    return CreateFromTemplate(m_pParentWnd);
}

INT_PTR CDialog::DoModal()
{
    if (GetSafeHwnd())
        return -1;
    if (!m_template) {
        auto dlg = std::make_unique<oz::res::DialogTemplate>();
        if (!oz::res::LoadDialogTemplate(m_nIDTemplate, *dlg))
            return -1;
        m_template = std::move(dlg);
    }
    // The owner is the parent's top-level window (without a parent the main
    // window), or the modal window up over it; it is disabled while the
    // dialog runs, and the dialog is modal to it on the screen and stays
    // above it.
    QWidget* ownerWidget = oz::ModalOwner(m_pParentWnd ? m_pParentWnd->GetWidget() : nullptr);
    m_modalOwner = ownerWidget;
    CWnd* owner = CWnd::FromWidget(ownerWidget);
    const bool disableOwner = owner && owner->IsWindowEnabled();
    // The owner may be destroyed while the dialog runs: it is found again by
    // its handle afterwards, never through the old pointer.
    const HWND ownerHandle = owner ? owner->GetSafeHwnd() : nullptr;
    const auto ownerAlive = [&] { return ownerHandle && CWnd::FromHandle(ownerHandle) == owner; };
    m_bModal = true;
    m_bEnded = false;
    m_nResult = -1;
    if (disableOwner)
        owner->EnableWindow(FALSE);
    int result = -1;
    if (CreateFromTemplate(m_pParentWnd)) {
        if (m_bEnded)
            result = m_nResult;   // ended during OnInitDialog
        else
            result = RunModalLoop();
    }
    if (disableOwner && ownerAlive())
        owner->EnableWindow(TRUE);
    if (GetSafeHwnd())
        DestroyWindow();
    m_bModal = false;
    m_modalOwner = nullptr;
    if (ownerAlive())
        owner->SetForegroundWindow();
    return result;
}

BOOL CDialog::CreateFromTemplate(CWnd* pParentWnd)
{
    const oz::res::DialogTemplate& dlg = *m_template;
    const LOGFONT lf = oz::ui::TemplateFont(dlg);
    m_font.CreateFontIndirect(&lf);
    m_baseUnits = oz::ui::DialogBaseUnits(lf);
    const CRect size = oz::ui::DialogUnitsToPixels(dlg.x, dlg.y, dlg.cx, dlg.cy, m_baseUnits);
    const bool child = (dlg.style & WS_CHILD) != 0;
    CRect place(size.left, size.top, size.left + size.Width(), size.top + size.Height());
    if (!child) {
        // Top-level: centred on the owner (or the work area) unless the template places it.
        RECT area{};
        CWnd* owner = pParentWnd ? pParentWnd->GetTopLevelParent() : nullptr;
        if (owner)
            owner->GetWindowRect(&area);
        else
            oz::ScreenService().WorkArea(area);
        if ((dlg.style & DS_CENTER) || (dlg.x == 0 && dlg.y == 0) || !owner) {
            const int x = area.left + ((area.right - area.left) - size.Width()) / 2;
            const int y = area.top + ((area.bottom - area.top) - size.Height()) / 2;
            place = CRect(x, y, x + size.Width(), y + size.Height());
        } else {
            CPoint origin(0, 0);
            owner->ClientToScreen(&origin);
            place.OffsetRect(origin.x, origin.y);
        }
    }
    DWORD style = dlg.style & ~(WS_VISIBLE | DS_SETFONT);
    if (!child && !(style & WS_CHILD))
        style |= WS_POPUP;
    if (!CreateEx(dlg.exStyle, dlg.className.isEmpty() ? QStringLiteral("#32770") : dlg.className, dlg.caption,
                  style, place, pParentWnd, 0))
        return FALSE;
    // A child dialog opens over the windows already in its parent (a panel
    // over the view it belongs to); the controls of its own template still
    // come in template order below.
    if (child)
        BringWindowToTop();
    SetBackgroundColor(GetSysColor(COLOR_BTNFACE));
    SendMessage(WM_SETFONT, WPARAM(&m_font), 0);
    m_ownedControls.clear();
    for (const auto& item : dlg.controls) {
        CWnd* ctrl = MakeControl(item);
        if (!ctrl)
            continue;
        const CRect rc = oz::ui::DialogUnitsToPixels(item.x, item.y, item.cx, item.cy, m_baseUnits);
        const DWORD ctrlStyle = (item.style | WS_CHILD) & ~WS_VISIBLE;
        if (!ctrl->CreateEx(item.exStyle, item.className, item.text, ctrlStyle, rc, this, UINT(uint16_t(item.id)))) {
            m_ownedControls.pop_back();
            continue;
        }
        ctrl->SetFont(&m_font, FALSE);
        if ((item.className.compare(QStringLiteral("Button"), Qt::CaseInsensitive) == 0) &&
            (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && m_defId == 0)
            m_defId = UINT(uint16_t(item.id));
        if (item.style & WS_VISIBLE)
            ctrl->ShowWindow(SW_SHOWNA);
    }
    const BOOL focusDefault = BOOL(SendMessage(WM_INITDIALOG, 0, 0));
    if (!GetSafeHwnd())
        return FALSE;
    // As the platform's dialog manager does, a top-level dialog that would
    // stand partly off the work area (centred on a small owner, placed by its
    // initialisation) is moved inside it; one larger than the area keeps its
    // top left corner on the screen.
    if (!child) {
        RECT area{};
        oz::ScreenService().WorkArea(area);
        CRect rc;
        GetWindowRect(&rc);
        CPoint to = rc.TopLeft();
        to.x = std::max(LONG(area.left), std::min(to.x, LONG(area.right - rc.Width())));
        to.y = std::max(LONG(area.top), std::min(to.y, LONG(area.bottom - rc.Height())));
        if (to != rc.TopLeft())
            SetWindowPos(nullptr, to.x, to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!m_bEnded && (m_bModal || (dlg.style & WS_VISIBLE))) {
        if (m_bModal && !child) {
            // Modal to the owner before it shows: the owner's dialog window,
            // above it and the only one of the family that takes input.
            const QRect at = GetWidget()->geometry();
            oz::MakeModalTo(*GetWidget(), m_modalOwner);
            GetWidget()->setGeometry(at);
        }
        ShowWindow(child ? SW_SHOWNA : SW_SHOW);
        if (m_bModal && !child && GetWidget())
            oz::RaiseWindow(*GetWidget());
    }
    if (focusDefault && !m_bEnded) {
        if (CWnd* first = GetNextDlgTabItem(nullptr))
            GotoDlgCtrl(first);
    }
    return TRUE;
}

CWnd* CDialog::MakeControl(const oz::res::DialogControl& item)
{
    const QString key = ClassKey(item.className);
    std::unique_ptr<CWnd> wnd;
    if (key == QLatin1String("button"))
        wnd = std::make_unique<CButton>();
    else if (key == QLatin1String("static"))
        wnd = std::make_unique<CTemplateStatic>();
    else if (key == QLatin1String("edit"))
        wnd = std::make_unique<CEdit>();
    else if (key == QLatin1String("combobox"))
        wnd = std::make_unique<CComboBox>();
    else if (key == QLatin1String("listbox"))
        wnd = std::make_unique<CListBox>();
    else if (key == QLatin1String("scrollbar"))
        wnd = std::make_unique<CScrollBar>();
    else if (key == QLatin1String("msctls_progress32"))
        wnd = std::make_unique<CProgressCtrl>();
    else if (key == QLatin1String("msctls_trackbar32"))
        wnd = std::make_unique<CSliderCtrl>();
    else if (key == QLatin1String("msctls_updown32"))
        wnd = std::make_unique<CSpinButtonCtrl>();
    else
        wnd = std::make_unique<CTemplateWindow>();
    m_ownedControls.push_back(std::move(wnd));
    return m_ownedControls.back().get();
}

BOOL CDialog::SubclassDlgItem(UINT nID, CWnd* pMember)
{
    CWnd* placeholder = GetDlgItem(int(nID));
    if (!placeholder || !pMember || pMember->GetSafeHwnd())
        return FALSE;
    CRect rc;
    placeholder->GetWindowRect(&rc);
    ScreenToClient(&rc);
    const DWORD style = placeholder->GetStyle();
    const bool visible = placeholder->IsWindowVisible() || (style & WS_VISIBLE);
    const bool hadFocus = GetFocus() == placeholder;
    const QString text = placeholder->GetWindowText();
    CFont* font = placeholder->GetFont();
    int check = -1;
    if (auto* button = dynamic_cast<CButton*>(placeholder))
        check = button->GetCheck();
    const bool wasDefault = m_defId == nID;
    if (!pMember->CreateEx(placeholder->GetExStyle(), placeholder->GetClassName(), text, style & ~WS_VISIBLE, rc, this,
                           nID))
        return FALSE;
    pMember->SetWindowPos(placeholder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    pMember->SetFont(font, FALSE);
    if (!placeholder->IsWindowEnabled())
        pMember->EnableWindow(FALSE);
    if (auto* button = dynamic_cast<CButton*>(pMember); button && check > 0)
        button->SetCheck(check);
    placeholder->DestroyWindow();
    const auto owned = std::find_if(m_ownedControls.begin(), m_ownedControls.end(),
                                    [&](const std::unique_ptr<CWnd>& w) { return w.get() == placeholder; });
    if (owned != m_ownedControls.end())
        m_ownedControls.erase(owned);
    if (wasDefault)
        m_defId = nID;
    if (auto* hook = dynamic_cast<CSubclassable*>(pMember))
        hook->PreSubclassWindow();
    if (visible)
        pMember->ShowWindow(SW_SHOWNA);
    if (hadFocus)
        pMember->SetFocus();
    return TRUE;
}

void CDialog::EndDialog(int nResult)
{
    m_nResult = nResult;
    m_bEnded = true;
    if (m_bModal) {
        if (IsInModalLoop())
            EndModalLoop(nResult);
        if (GetSafeHwnd())
            ShowWindow(SW_HIDE);
    } else if (GetSafeHwnd()) {
        ShowWindow(SW_HIDE);
    }
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

void CDialog::OnClose()
{
    // The close box acts as the Cancel button.
    CWnd* cancel = GetDlgItem(IDCANCEL);
    if (cancel && !cancel->IsWindowEnabled())
        return;
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(cancel ? cancel->GetSafeHwnd() : nullptr));
}

void CDialog::OnNcDestroy()
{
    CWnd::OnNcDestroy();
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        LRESULT r = 0;
        if (const CMessageMap* map = GetMessageMap(); map && map->Dispatch(this, message, wParam, lParam, r))
            return r;
        return OnInitDialog();
    }
    case DM_GETDEFID:
    case DM_SETDEFID: {
        // WM_USER and WM_USER + 1: the dialog's own table comes first, as a
        // program may use these numbers for messages of its own.
        LRESULT r = 0;
        if (const CMessageMap* map = GetMessageMap(); map && map->Dispatch(this, message, wParam, lParam, r))
            return r;
        if (message == DM_GETDEFID)
            return GetDefID();
        SetDefID(UINT(wParam));
        return TRUE;
    }
    case WM_DRAWITEM: {
        // Reflected to an owner-drawn control that draws itself; else the dialog's own handlers.
        LRESULT r = 0;
        if (const CMessageMap* map = GetMessageMap(); map && map->Dispatch(this, message, wParam, lParam, r))
            return r;
        return FALSE;
    }
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    if (HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK: OnOK(); return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    default: return FALSE;
    }
}

DWORD CDialog::GetDefID() const
{
    return m_defId ? MAKELONG(int(m_defId), DC_HASDEFID) : 0;
}

void CDialog::SetDefID(UINT nID)
{
    // The default look moves from the old default push button to the new one.
    if (auto* old = dynamic_cast<CButton*>(GetDlgItem(int(m_defId))); old && (old->GetButtonStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
        old->SetButtonStyle((old->GetButtonStyle() & ~BS_TYPEMASK) | BS_PUSHBUTTON);
    m_defId = nID;
    if (auto* now = dynamic_cast<CButton*>(GetDlgItem(int(nID))); now && (now->GetButtonStyle() & BS_TYPEMASK) == BS_PUSHBUTTON)
        now->SetButtonStyle((now->GetButtonStyle() & ~BS_TYPEMASK) | BS_DEFPUSHBUTTON);
}

CWnd* CDialog::GetNextDlgTabItem(CWnd* pCtrl, BOOL bPrevious) const
{
    const auto& children = Children();
    const int n = int(children.size());
    if (n == 0)
        return nullptr;
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (children[size_t(i)] == pCtrl)
            start = i;
    for (int k = 1; k <= n; ++k) {
        int i = 0;
        if (start < 0)
            i = bPrevious ? n - k : k - 1;
        else
            i = bPrevious ? (start - k + n) % n : (start + k) % n;
        CWnd* c = children[size_t(i)];
        if ((c->GetStyle() & WS_TABSTOP) && c->IsWindowVisible() && c->IsWindowEnabled())
            return c;
    }
    return nullptr;
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    if (!pWndCtrl)
        return;
    pWndCtrl->SetFocus();
    if (auto* edit = dynamic_cast<CEdit*>(pWndCtrl))
        edit->SetSel(0, -1);
}

void CDialog::NextDlgCtrl()
{
    GotoDlgCtrl(GetNextDlgTabItem(ControlOf(this, GetFocus()), FALSE));
}

void CDialog::PrevDlgCtrl()
{
    GotoDlgCtrl(GetNextDlgTabItem(ControlOf(this, GetFocus()), TRUE));
}

void CDialog::MapDialogRect(RECT* rect) const
{
    rect->left = MulDiv(rect->left, m_baseUnits.cx, 4);
    rect->right = MulDiv(rect->right, m_baseUnits.cx, 4);
    rect->top = MulDiv(rect->top, m_baseUnits.cy, 8);
    rect->bottom = MulDiv(rect->bottom, m_baseUnits.cy, 8);
}

void CDialog::SetDlgItemText(int nID, const QString& text)
{
    if (CWnd* c = GetDlgItem(nID))
        c->SetWindowText(text);
}

QString CDialog::GetDlgItemText(int nID) const
{
    CWnd* c = GetDlgItem(nID);
    return c ? c->GetWindowText() : QString();
}

void CDialog::SetDlgItemInt(int nID, UINT value, BOOL bSigned)
{
    SetDlgItemText(nID, bSigned ? QString::number(int(value)) : QString::number(value));
}

UINT CDialog::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const
{
    bool ok = false;
    const QString text = GetDlgItemText(nID).trimmed();
    UINT value = 0;
    if (bSigned)
        value = UINT(text.toInt(&ok));
    else
        value = text.toUInt(&ok);
    if (lpTrans)
        *lpTrans = ok;
    return ok ? value : 0;
}

void CDialog::CheckDlgButton(int nIDButton, UINT nCheck)
{
    if (CWnd* c = GetDlgItem(nIDButton))
        c->SendMessage(BM_SETCHECK, nCheck, 0);
}

UINT CDialog::IsDlgButtonChecked(int nIDButton) const
{
    CWnd* c = GetDlgItem(nIDButton);
    return c ? UINT(c->SendMessage(BM_GETCHECK, 0, 0)) : 0;
}

void CDialog::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        CheckDlgButton(id, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED);
}

int CDialog::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const
{
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        if (IsDlgButtonChecked(id) == BST_CHECKED)
            return id;
    return 0;
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    return IsDialogMessage(pMsg);
}

BOOL CDialog::IsDialogMessage(MSG* pMsg)
{
    if (!pMsg || pMsg->message != WM_KEYDOWN)
        return FALSE;
    CWnd* target = CWnd::FromHandle(pMsg->hwnd);
    if (!target || !IsChildOf(this, target))
        return FALSE;
    // A child dialog inside another dialog leaves the keys to the outer one.
    if ((GetStyle() & WS_CHILD) && dynamic_cast<CDialog*>(GetParent() ? GetParent()->GetTopLevelParent() : nullptr))
        return FALSE;
    CWnd* focus = target == this ? nullptr : target;
    const UINT code = focus ? DlgCode(focus, pMsg) : 0;
    if (code & DLGC_WANTALLKEYS)
        return FALSE;
    switch (pMsg->wParam) {
    case VK_ESCAPE: {
        CWnd* cancel = GetDlgItem(IDCANCEL);
        if (cancel && !cancel->IsWindowEnabled())
            return TRUE;
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(cancel ? cancel->GetSafeHwnd() : nullptr));
        return TRUE;
    }
    case VK_RETURN: {
        // Enter ends the typing in an edit before its command is carried out.
        if (auto* edit = dynamic_cast<CEdit*>(focus))
            edit->FinishTyping();
        int id = IDOK;
        if (focus && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && IsChildOf(this, focus))
            id = focus->GetDlgCtrlID();
        else if (const DWORD def = GetDefID(); HIWORD(def) == DC_HASDEFID)
            id = LOWORD(def);
        CWnd* button = GetDlgItem(id);
        if (button && (!button->IsWindowEnabled() || !button->IsWindowVisible()))
            return TRUE;
        SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(button ? button->GetSafeHwnd() : nullptr));
        return TRUE;
    }
    case VK_TAB: {
        if (code & DLGC_WANTTAB)
            return FALSE;
        const bool back = (oz::KeyStateService().GetKeyState(VK_SHIFT) & 0x8000) != 0;
        if (back)
            PrevDlgCtrl();
        else
            NextDlgCtrl();
        return TRUE;
    }
    default: return FALSE;
    }
}

// ================================================================ data exchange

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    if (rControl.GetSafeHwnd())
        return;
    auto* dlg = dynamic_cast<CDialog*>(pDX->m_pDlgWnd);
    pDX->PrepareCtrl(nIDC);
    if (!dlg || !dlg->SubclassDlgItem(UINT(nIDC), &rControl))
        throw CUserException();
}

namespace {

// A value written into a control only when it shows something else, so that
// a value read and written back leaves the typing, caret and selection alone.
void WriteText(CWnd* ctrl, const QString& text)
{
    if (ctrl->GetWindowText() != text)
        ctrl->SetWindowText(text);
}

} // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, QString& value)
{
    CWnd* ctrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = ctrl->GetWindowText();
    else
        WriteText(ctrl, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    CWnd* ctrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        bool ok = false;
        const int v = ctrl->GetWindowText().trimmed().toInt(&ok);
        if (!ok)
            FailWith(pDX, QStringLiteral("Please enter an integer."));
        value = v;
    } else {
        WriteText(ctrl, QString::number(value));
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value)
{
    CWnd* ctrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        bool ok = false;
        const UINT v = ctrl->GetWindowText().trimmed().toUInt(&ok);
        if (!ok)
            FailWith(pDX, QStringLiteral("Please enter a positive integer."));
        value = v;
    } else {
        WriteText(ctrl, QString::number(value));
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    CWnd* ctrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        bool ok = false;
        const double v = ctrl->GetWindowText().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            FailWith(pDX, QStringLiteral("Please enter a number."));
        value = v;
    } else {
        WriteText(ctrl, QString::number(value, 'g', 15));
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, float& value)
{
    double v = value;
    CWnd* ctrl = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        WriteText(ctrl, QString::number(double(value), 'g', 6));
        return;
    }
    DDX_Text(pDX, nIDC, v);
    value = float(v);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    CWnd* ctrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = int(ctrl->SendMessage(BM_GETCHECK, 0, 0));
    else
        ctrl->SendMessage(BM_SETCHECK, WPARAM(std::clamp(value, 0, 2)), 0);
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    CWnd* first = pDX->PrepareCtrl(nIDC);
    CWnd* parent = first->GetParent();
    if (!parent)
        return;
    const auto& siblings = parent->Children();
    auto it = std::find(siblings.begin(), siblings.end(), first);
    if (pDX->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    for (; it != siblings.end(); ++it) {
        CWnd* w = *it;
        if (w != first && (w->GetStyle() & WS_GROUP))
            break;
        auto* button = dynamic_cast<CButton*>(w);
        if (!button)
            continue;
        const UINT kind = button->GetButtonStyle() & BS_TYPEMASK;
        if (kind != BS_RADIOBUTTON && kind != BS_AUTORADIOBUTTON)
            continue;
        if (pDX->m_bSaveAndValidate) {
            if (button->GetCheck() == BST_CHECKED && value < 0)
                value = index;
        } else {
            button->SetCheck(index == value ? BST_CHECKED : BST_UNCHECKED);
        }
        ++index;
    }
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    CWnd* ctrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = int(ctrl->SendMessage(CB_GETCURSEL, 0, 0));
    else
        ctrl->SendMessage(CB_SETCURSEL, WPARAM(index), 0);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, QString& value)
{
    CWnd* ctrl = pDX->PrepareCtrl(nIDC);
    auto* combo = dynamic_cast<CComboBox*>(ctrl);
    if (pDX->m_bSaveAndValidate) {
        value = combo && combo->GetCurSel() >= 0 ? combo->GetLBText(combo->GetCurSel()) : ctrl->GetWindowText();
    } else if (combo) {
        if (combo->SelectString(-1, value) == CB_ERR)
            combo->SetWindowText(value);
    } else {
        ctrl->SetWindowText(value);
    }
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    CWnd* ctrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = int(ctrl->SendMessage(LB_GETCURSEL, 0, 0));
    else
        ctrl->SendMessage(LB_SETCURSEL, WPARAM(index), 0);
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
        FailWith(pDX, QStringLiteral("Please enter an integer between %1 and %2.").arg(minVal).arg(maxVal));
}

void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minVal, double maxVal)
{
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
        FailWith(pDX, QStringLiteral("Please enter a number between %1 and %2.").arg(minVal).arg(maxVal));
}

void DDV_MaxChars(CDataExchange* pDX, const QString& value, int nChars)
{
    if (pDX->m_bSaveAndValidate && value.size() > nChars)
        FailWith(pDX, QStringLiteral("Please enter no more than %1 characters.").arg(nChars));
    if (!pDX->m_bSaveAndValidate)
        if (auto* edit = dynamic_cast<CEdit*>(pDX->m_pDlgWnd->GetDlgItem(pDX->m_idLastControl)))
            edit->SetLimitText(UINT(nChars));
}
