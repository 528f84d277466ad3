#include "acquisition/app/DlgSelectImageMultiSplitter.h"

#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/ui/Controls.h"

IMPLEMENT_DYNAMIC(CDlgSelectImageMultiSplitter, CBDialog)

namespace {

// The title of each mode (0: the template's own).
constexpr UINT kTitles[8] = {0, 612, 613, 615, 616, 633, 552, 845};

std::array<bool, 12>* Flags()
{
    CTessaroApp* app = GetTessaroApp();
    return app ? &app->m_abCompareSelected : nullptr;
}

} // namespace

CDlgSelectImageMultiSplitter::CDlgSelectImageMultiSplitter(uint8_t mode, CWnd* pParent)
    : CBDialog(IDD, pParent, 220), m_nMode(mode)
{
    SetAlphaTarget(250);
}

BOOL CDlgSelectImageMultiSplitter::OnInitDialog()
{
    CBDialog::OnInitDialog();
    FillList();
    if (m_nMode < 8 && kTitles[m_nMode] != 0)
        SetWindowText(oz::toolkit::LoadText(kTitles[m_nMode]));
    for (UINT id : {IDC_LABEL1, IDC_LABEL2, IDC_LABEL3, IDC_LABEL4})
        if (CWnd* label = GetDlgItem(int(id)))
            label->ShowWindow(SW_HIDE);
    if (m_nMode == 7) {
        for (UINT id : {IDC_FROM_DISK, IDC_PROMPT})
            if (CWnd* item = GetDlgItem(int(id)))
                item->ShowWindow(SW_HIDE);
    }
    UpdateOkButton();
    return TRUE;
}

void CDlgSelectImageMultiSplitter::FillList()
{
    auto* list = dynamic_cast<CListBox*>(GetDlgItem(int(IDC_IMAGES)));
    if (!list)
        return;
    const int top = list->GetTopIndex();
    list->ResetContent();
    CTessaroApp* app = GetTessaroApp();
    CImagesDoc* doc = app ? app->GetActiveImageDocument() : nullptr;
    const auto* flags = Flags();
    const int count = doc ? std::min(doc->GetImageCount(), kMaxRows) : 0;
    for (int row = 0; row < count; ++row) {
        const CImageDoc* image = doc->GetImage(row + 1);
        const QString name = image ? image->GetName() : QString();
        const bool chosen = flags && (*flags)[size_t(row)];
        list->AddString((chosen ? QStringLiteral("\u2022 ") : QStringLiteral("   ")) + name);
    }
    list->SetTopIndex(top);
}

void CDlgSelectImageMultiSplitter::ToggleRow(int row)
{
    auto* flags = Flags();
    auto* list = dynamic_cast<CListBox*>(GetDlgItem(int(IDC_IMAGES)));
    if (!flags || !list || row < 0 || row >= kMaxRows)
        return;
    if (row < list->GetCount()) {
        const bool chosen = !(*flags)[size_t(row)];
        // Modes 3, 4 and 7 take one image: the others are let go.
        if (m_nMode == 3 || m_nMode == 4 || m_nMode == 7)
            flags->fill(false);
        (*flags)[size_t(row)] = chosen;
        if (chosen && (m_nMode == 3 || m_nMode == 4 || m_nMode == 7)) {
            m_slots[0] = uint8_t(row);
            QString text;
            list->GetText(row, text);
            if (m_nMode == 7)
                m_strChosenName = text.mid(2).trimmed();
        }
    }
    FillList();
    UpdateOkButton();
}

int CDlgSelectImageMultiSplitter::ChosenCount() const
{
    const auto* flags = Flags();
    if (!flags)
        return 0;
    return int(std::count(flags->begin(), flags->end(), true));
}

bool CDlgSelectImageMultiSplitter::IsOkAllowed() const
{
    const int n = ChosenCount();
    switch (m_nMode) {
    case 3:
    case 4:
    case 7: return n == 1;
    case 5: return n >= 2 && m_slots[2] != kNoSlot;
    default: return n > 1;
    }
}

void CDlgSelectImageMultiSplitter::UpdateOkButton()
{
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(IsOkAllowed() ? TRUE : FALSE);
}

void CDlgSelectImageMultiSplitter::OnOK()
{
    if (!IsOkAllowed())
        return;
    CBDialog::OnOK();
}

BOOL CDlgSelectImageMultiSplitter::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_IMAGES && HIWORD(wParam) == LBN_SELCHANGE) {
        if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(int(IDC_IMAGES))))
            ToggleRow(list->GetCurSel());
        return TRUE;
    }
    if (LOWORD(wParam) == IDC_FROM_DISK && HIWORD(wParam) == BN_CLICKED) {
        if (CTessaroApp* app = GetTessaroApp()) {
            app->m_bOpenFromCompareDialog = true;
            app->OnFileOpen();
        }
        FillList();
        UpdateOkButton();
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
