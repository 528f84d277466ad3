#include "platform/ui/IPAddressCtrl.h"

#include "platform/gdi/Dc.h"
#include "platform/services/Services.h"
#include "platform/ui/WindowDC.h"

#include <QStringList>

#include <algorithm>

IMPLEMENT_DYNAMIC(CIPAddressCtrl, CWnd)

namespace {

constexpr int kFields = 4;
constexpr int kFrame = 2;   // the sunken edge

// Where field i begins inside the frame (i = kFields: where the last one ends).
int FieldStart(const CRect& inner, int i)
{
    return inner.left + std::max(0, inner.Width()) * i / kFields;
}

} // namespace

// One field: a number edit that hands the caret on to its neighbours.
class CIPAddressCtrl::CField final : public CEdit
{
public:
    CField(CIPAddressCtrl& owner, int index) : m_owner(owner), m_index(index) {}

protected:
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override
    {
        if (nChar == '.' || nChar == ' ') {
            if (GetWindowTextLength() > 0 && m_index + 1 < kFields)
                m_owner.MoveToField(m_index + 1, false);
            return;
        }
        if (nChar == VK_BACK) {
            int a = 0, b = 0;
            GetSel(a, b);
            if (a == 0 && b == 0 && m_index > 0) {
                m_owner.MoveToField(m_index - 1, true);
                return;
            }
        }
        if (nChar >= 0x20 && !(nChar >= '0' && nChar <= '9'))
            return;
        CEdit::OnChar(nChar, nRepCnt, nFlags);
        int a = 0, b = 0;
        GetSel(a, b);
        if (nChar >= '0' && nChar <= '9' && GetWindowTextLength() == 3 && a == 3 && m_index + 1 < kFields)
            m_owner.MoveToField(m_index + 1, false);
    }
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override
    {
        int a = 0, b = 0;
        GetSel(a, b);
        if (nChar == VK_LEFT && a == 0 && b == 0 && m_index > 0) {
            m_owner.MoveToField(m_index - 1, true);
            return;
        }
        if (nChar == VK_RIGHT && a == b && b == GetWindowTextLength() && m_index + 1 < kFields) {
            m_owner.MoveToField(m_index + 1, false);
            return;
        }
        CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
    }
    void OnKillFocus(CWnd* pNewWnd) override
    {
        CEdit::OnKillFocus(pNewWnd);
        m_owner.CheckField(m_index);
    }

private:
    CIPAddressCtrl& m_owner;
    int m_index;
};

CIPAddressCtrl::CIPAddressCtrl() = default;
CIPAddressCtrl::~CIPAddressCtrl()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CIPAddressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(QStringLiteral("SysIPAddress32"), QString(), dwStyle, rect, pParentWnd, nID);
}

CEdit* CIPAddressCtrl::Field(int index) const
{
    return index >= 0 && index < kFields ? m_fields[size_t(index)].get() : nullptr;
}

int CIPAddressCtrl::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    const DWORD disabled = (GetStyle() & WS_DISABLED) ? WS_DISABLED : 0;
    for (int i = 0; i < kFields; ++i) {
        m_fields[size_t(i)] = std::make_unique<CField>(*this, i);
        if (!m_fields[size_t(i)]->Create(WS_CHILD | WS_VISIBLE | ES_NUMBER | ES_LEFT | disabled, CRect(0, 0, 10, 10), this,
                                         UINT(i + 1)))
            return -1;
        m_fields[size_t(i)]->SetLimitText(3);
    }
    LayOut();
    // The text given with the window (a template's, or one set before) fills the fields.
    QString initial;
    CWnd::WindowProc(WM_GETTEXT, 0, LPARAM(&initial));
    SetText(m_pendingText.isEmpty() ? initial : m_pendingText, false);
    return 0;
}

void CIPAddressCtrl::LayOut()
{
    if (!m_fields[0])
        return;
    CRect rc;
    GetClientRect(&rc);
    rc.DeflateRect(kFrame, kFrame);
    for (int i = 0; i < kFields; ++i) {
        const int left = FieldStart(rc, i);
        const int right = FieldStart(rc, i + 1);
        // Room for the dot at the right of each field but the last.
        const int dot = i + 1 < kFields ? 4 : 0;
        m_fields[size_t(i)]->MoveWindow(left + 2, rc.top, std::max(0, right - left - 2 - dot), rc.Height());
    }
    Invalidate();
}

void CIPAddressCtrl::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    LayOut();
}

BOOL CIPAddressCtrl::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CIPAddressCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(IsWindowEnabled() ? COLOR_WINDOW : COLOR_BTNFACE));
    CRect edge = rc;
    dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
    rc.DeflateRect(kFrame, kFrame);
    const COLORREF ink = GetSysColor(IsWindowEnabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    for (int i = 1; i < kFields; ++i) {
        const int x = FieldStart(rc, i) - 3;   // the dot in the room left at the previous field's right
        const int y = rc.top + rc.Height() * 2 / 3;
        dc.FillSolidRect(x, y, 2, 2, ink);
    }
}

void CIPAddressCtrl::OnSetFocus(CWnd*)
{
    // The control's focus goes to its first field, all of it selected.
    if (m_fields[0]) {
        m_fields[0]->SetFocus();
        m_fields[0]->SetSel(0, -1);
    }
}

void CIPAddressCtrl::OnEnable(BOOL bEnable)
{
    for (const auto& field : m_fields)
        if (field)
            field->EnableWindow(bEnable);
    Invalidate();
}

BOOL CIPAddressCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id >= 1 && id <= UINT(kFields)) {
        if (HIWORD(wParam) == EN_CHANGE && !m_filling)
            NotifyParent(this, EN_CHANGE);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CIPAddressCtrl::MoveToField(int index, bool atEnd)
{
    CEdit* field = Field(index);
    if (!field)
        return;
    field->SetFocus();
    const int length = field->GetWindowTextLength();
    if (atEnd)
        field->SetSel(length, length);
    else
        field->SetSel(0, -1);
}

void CIPAddressCtrl::CheckField(int index)
{
    CEdit* field = Field(index);
    if (!field)
        return;
    bool ok = false;
    const int value = field->GetWindowText().toInt(&ok);
    if (!ok || value <= 255)
        return;
    field->SetWindowText(QStringLiteral("255"));
    oz::ShowMessageBox({QStringLiteral("%1 is not a valid entry. Please specify a value between 0 and 255.").arg(value),
                        QString(), MB_OK | MB_ICONEXCLAMATION, 0});
}

QString CIPAddressCtrl::Text() const
{
    QStringList parts;
    for (const auto& field : m_fields)
        parts << (field ? field->GetWindowText() : QString());
    return parts.join(QLatin1Char('.'));
}

void CIPAddressCtrl::SetText(const QString& text, bool notify)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    m_filling = true;
    for (int i = 0; i < kFields; ++i) {
        // A field of anything but up to three digits stays blank.
        QString digits = i < parts.size() ? parts[i].trimmed() : QString();
        const bool number = !digits.isEmpty() && digits.size() <= 3 &&
                            std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (!number)
            digits.clear();
        else if (digits.toInt() > 255)
            digits = QStringLiteral("255");
        m_fields[size_t(i)]->SetWindowText(digits);
    }
    m_filling = false;
    if (notify)
        NotifyParent(this, EN_CHANGE);
}

LRESULT CIPAddressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETTEXT: {
        const QString text = lParam ? *reinterpret_cast<const QString*>(lParam) : QString();
        if (!m_fields[0]) {
            m_pendingText = text;
            return CWnd::WindowProc(message, wParam, lParam);
        }
        SetText(text, true);
        return TRUE;
    }
    case WM_GETTEXT: {
        if (!m_fields[0])
            return CWnd::WindowProc(message, wParam, lParam);
        const QString text = Text();
        if (lParam)
            *reinterpret_cast<QString*>(lParam) = text;
        return text.size();
    }
    case WM_SETFONT:
        for (const auto& field : m_fields)
            if (field)
                field->SendMessage(WM_SETFONT, wParam, lParam);
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_GETTEXTLENGTH:
        if (!m_fields[0])
            return CWnd::WindowProc(message, wParam, lParam);
        return Text().size();
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CIPAddressCtrl::SetAddress(BYTE nField0, BYTE nField1, BYTE nField2, BYTE nField3)
{
    SetWindowText(QStringLiteral("%1.%2.%3.%4").arg(nField0).arg(nField1).arg(nField2).arg(nField3));
}

int CIPAddressCtrl::GetAddress(BYTE& nField0, BYTE& nField1, BYTE& nField2, BYTE& nField3) const
{
    const QStringList parts = GetWindowText().split(QLatin1Char('.'));
    BYTE* fields[kFields] = {&nField0, &nField1, &nField2, &nField3};
    int filled = 0;
    for (int i = 0; i < kFields; ++i) {
        *fields[i] = 0;
        if (i >= parts.size())
            continue;
        bool ok = false;
        const int value = parts[i].trimmed().toInt(&ok);
        if (ok && value >= 0) {
            *fields[i] = BYTE(std::min(value, 255));
            ++filled;
        }
    }
    return filled;
}

void CIPAddressCtrl::ClearAddress()
{
    SetWindowText(QString());
}

BOOL CIPAddressCtrl::IsBlank() const
{
    BYTE a = 0, b = 0, c = 0, d = 0;
    return GetAddress(a, b, c, d) == 0;
}
