#include "analysis/shell/DeleteTemplate.h"

#include "analysis/shell/GelmoraApp.h"
#include "analysis/tools/DetectParamType.h"
#include "acquisition/app/Util.h"

#include <QFileInfo>

namespace lanix {

IMPLEMENT_DYNAMIC(CDeleteTemplate, CSingleDialog)

namespace {

constexpr uint32_t kBackground = 550;   // DEF_COLBK_DLG
constexpr uint32_t kText = 545;         // IDR_TEXTSTATIC

constexpr UINT kBoxes[5] = {CDeleteTemplate::IDC_MOLECULAR_WEIGHT, CDeleteTemplate::IDC_OD_RECTANGLES,
                            CDeleteTemplate::IDC_OD_FREE_FORM, CDeleteTemplate::IDC_OD_GRID,
                            CDeleteTemplate::IDC_COLONIES};
constexpr UINT kLabels[5] = {CDeleteTemplate::IDC_MOLECULAR_WEIGHT_LABEL, CDeleteTemplate::IDC_OD_RECTANGLES_LABEL,
                             CDeleteTemplate::IDC_OD_FREE_FORM_LABEL, CDeleteTemplate::IDC_OD_GRID_LABEL,
                             CDeleteTemplate::IDC_COLONIES_LABEL};

} // namespace

CDeleteTemplate::CDeleteTemplate(CWnd* pParent) : CSingleDialog(IDD, pParent) {}

QString CDeleteTemplate::WorkingFolder() const
{
    if (!m_strFolder.isEmpty())
        return m_strFolder;
    const QString probe = QStringLiteral("template");
    const CGelmoraApp* app = GetGelmoraApp();
    return QFileInfo(app ? app->WorkingPath(probe) : ::CUtil::BuildWorkingPath(probe)).path();
}

void CDeleteTemplate::DoDataExchange(CDataExchange* pDX)
{
    CSingleDialog::DoDataExchange(pDX);
    for (size_t i = 0; i < 5; ++i) {
        if (GetDlgItem(int(kBoxes[i])))
            DDX_Control(pDX, int(kBoxes[i]), m_boxes[i]);
        if (GetDlgItem(int(kLabels[i])))
            DDX_Control(pDX, int(kLabels[i]), m_labels[i]);
    }
    if (GetDlgItem(int(IDC_GROUP)))
        DDX_Control(pDX, int(IDC_GROUP), m_group);
    if (GetDlgItem(IDOK))
        DDX_Control(pDX, IDOK, m_ok);
    if (GetDlgItem(IDCANCEL))
        DDX_Control(pDX, IDCANCEL, m_cancel);
}

BOOL CDeleteTemplate::OnInitDialog()
{
    CSingleDialog::OnInitDialog();
    DisableSkin();
    const COLORREF background = ResourceColour(kBackground), text = ResourceColour(kText);
    SetBackgroundColors(background, background, true);
    for (size_t i = 0; i < 5; ++i) {
        if (m_boxes[i].GetSafeHwnd()) {
            m_boxes[i].SetBkColor(background);
            m_boxes[i].SetCheck(BST_UNCHECKED);
        }
        if (m_labels[i].GetSafeHwnd())
            m_labels[i].SetTextColor(text);
    }
    if (m_group.GetSafeHwnd())
        m_group.SetTextColor(text);
    for (CButtonST* button : {&m_ok, &m_cancel})
        if (button->GetSafeHwnd())
            StyleButton(*button);
    return TRUE;
}

BOOL CDeleteTemplate::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // A click on a label ticks or clears its box.
    if (code == BN_CLICKED)
        for (size_t i = 0; i < 5; ++i)
            if (id == kLabels[i]) {
                if (auto* box = dynamic_cast<CButton*>(GetDlgItem(int(kBoxes[i]))))
                    box->SetCheck(box->GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
                return TRUE;
            }
    return CSingleDialog::OnCommand(wParam, lParam);
}

void CDeleteTemplate::OnOK()
{
    bool ticked[5] = {};
    for (size_t i = 0; i < 5; ++i)
        if (auto* box = dynamic_cast<CButton*>(GetDlgItem(int(kBoxes[i]))))
            ticked[i] = box->GetCheck() == BST_CHECKED;
    DeleteTemplates(WorkingFolder(), ticked);
    CSingleDialog::OnOK();
}

} // namespace lanix
