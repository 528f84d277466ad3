#include "acquisition/ui/DialogFontScaler.h"

#include "platform/gdi/Dc.h"
#include "platform/resources/ResourceScript.h"
#include "platform/ui/DialogDefs.h"

#include <cstdlib>
#include <functional>

namespace {

// Walks the template's items over the dialog's children: each item's control
// is looked for after the control of the item before (controls between that
// match no item are passed over); the walk stops at the first item whose
// control is not found.
void WalkItems(CWnd* dlg, const oz::res::DialogTemplate& t,
               const std::function<void(CWnd*, const oz::res::DialogControl&)>& visit)
{
    const auto& children = dlg->Children();
    size_t next = 0;
    for (const auto& item : t.controls) {
        size_t i = next;
        while (i < children.size() && children[i]->GetDlgCtrlID() != int(uint16_t(item.id)))
            ++i;
        if (i >= children.size())
            return;
        visit(children[i], item);
        next = i + 1;
    }
}

int Scaled(int v, int base, int div)
{
    return int(double(v) * base / div + 0.5);
}

} // namespace

void CDialogFontScaler::Scale(void* hModule, CWnd* pDialog, UINT nTemplate, double factor)
{
    if (m_pDialog)
        Restore();
    if (!pDialog || !pDialog->GetSafeHwnd())
        return;
    oz::res::DialogTemplate t;
    if (!oz::res::LoadDialogTemplate(nTemplate, t))
        return;
    m_hModule = hModule;
    m_nTemplate = nTemplate;
    m_pDialog = pDialog;
    m_hDialog = pDialog->GetSafeHwnd();

    int points = 8, weight = 400;
    bool italic = false;
    QString face = QStringLiteral("Tahoma");
    if (t.style & DS_SETFONT) {
        points = std::abs(int(t.pointSize));
        weight = t.weight;
        italic = t.italic;
        face = t.faceName;
    }
    m_newFont = std::make_unique<CFont>();
    m_newFont->CreateFont(-int(points * factor / 72 + 0.5), 0, 0, 0, weight, italic ? 1 : 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0,
                          0, face);
    m_pPreviousFont = pDialog->GetFont();
    pDialog->SetFont(m_newFont.get(), TRUE);

    // The base units with the new font.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(m_newFont.get());
    const int cx = dc.GetTextExtent(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")).cx;
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    const int bx = (cx / 26 + 1) / 2, by = tm.tmHeight;

    // The client area keeps its place and gets the template's size.
    CRect rc;
    pDialog->GetWindowRect(&rc);
    if ((pDialog->GetStyle() & WS_CHILD) && pDialog->GetParent())
        pDialog->GetParent()->ScreenToClient(&rc);
    pDialog->MoveWindow(rc.left, rc.top, Scaled(t.cx, bx, 4), Scaled(t.cy, by, 8), TRUE);

    CFont* font = m_newFont.get();
    WalkItems(pDialog, t, [&](CWnd* ctrl, const oz::res::DialogControl& item) {
        ctrl->MoveWindow(Scaled(item.x, bx, 4), Scaled(item.y, by, 8), Scaled(item.cx, bx, 4), Scaled(item.cy, by, 8), TRUE);
        ctrl->SetFont(font, TRUE);
    });
}

void CDialogFontScaler::Restore()
{
    if (!m_pDialog)
        return;
    // Only while the dialog's window still exists.
    if (CWnd::FromHandle(m_hDialog) == m_pDialog) {
        m_pDialog->SetFont(m_pPreviousFont, TRUE);
        oz::res::DialogTemplate t;
        if (oz::res::LoadDialogTemplate(m_nTemplate, t)) {
            CFont* previous = m_pPreviousFont;
            WalkItems(m_pDialog, t, [&](CWnd* ctrl, const oz::res::DialogControl&) { ctrl->SetFont(previous, TRUE); });
        }
    }
    m_newFont.reset();
    m_pDialog = nullptr;
    m_hDialog = nullptr;
    m_pPreviousFont = nullptr;
}
