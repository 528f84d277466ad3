#include "acquisition/protocols/editor/ProtocolPage.h"

#include "acquisition/app/AppHome.h"
#include "acquisition/protocols/editor/DlgEditProtocol.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/ui/Controls.h"

#include <QComboBox>

IMPLEMENT_DYNAMIC(CProtocolPage, CBDialog)

CProtocolPage::CProtocolPage(UINT nIDTemplate, CWnd* pParent) : CBDialog(nIDTemplate, pParent, 220) {}

BOOL CProtocolPage::CreatePage(int left, int top, int right, int bottom, CAcqProtocol* protocol, CWnd* parent)
{
    m_pProtocol = protocol;
    m_pParentWnd = parent;
    if (!CDialog::Create(GetTemplateId(), parent))
        return FALSE;
    MoveWindow(left, top, right - left, bottom - top, TRUE);
    FillControls();
    RefreshControls();
    return TRUE;
}

void CProtocolPage::OnLButtonDown(UINT nFlags, CPoint point)
{
    CBDialog::OnLButtonDown(nFlags, point);
    if (CWnd* parent = GetParent())
        DragByCaption(*this, *parent, point);
}

void CProtocolPage::Show(int id, bool show)
{
    if (CWnd* w = GetDlgItem(id))
        ShowWindowIfChanged(w, show ? SW_SHOW : SW_HIDE);
}

void CProtocolPage::ShowIds(std::initializer_list<int> ids, bool show)
{
    for (int id : ids)
        Show(id, show);
}

void CProtocolPage::SetCheck(int id, bool on)
{
    if (auto* b = Item<CButton>(id))
        b->SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
}

bool CProtocolPage::IsChecked(int id)
{
    auto* b = Item<CButton>(id);
    return b && b->GetCheck() == BST_CHECKED;
}

void CProtocolPage::SetText(int id, const QString& text)
{
    if (CWnd* w = GetDlgItem(id))
        w->SetWindowText(text);
}

QString CProtocolPage::Text(int id)
{
    CWnd* w = GetDlgItem(id);
    return w ? w->GetWindowText() : QString();
}

CDlgEditProtocol* CProtocolPage::Editor() const
{
    return dynamic_cast<CDlgEditProtocol*>(GetParent());
}

CAppHome* CProtocolPage::Home()
{
    return oz::protocols::ProtocolHome();
}

QString CProtocolPage::T(uint32_t number)
{
    return oz::toolkit::LoadText(number);
}

void FillComboFrom(CComboBox& combo, const std::function<void(QComboBox&)>& filler)
{
    QComboBox source;
    filler(source);
    combo.ResetContent();
    for (int i = 0; i < source.count(); ++i)
        combo.AddString(source.itemText(i));
}
