#include "acquisition/processing/DlgPP_Multiplex.h"

IMPLEMENT_DYNAMIC(CDlgPP_Multiplex, CBDialog)

CDlgPP_Multiplex::CDlgPP_Multiplex(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CDlgPP_Multiplex::~CDlgPP_Multiplex() = default;

void CDlgPP_Multiplex::SetImageIndex(int slot, int index)
{
    if (slot >= 0 && slot < 3)
        m_sourceIndex[size_t(slot)] = index;
}

int CDlgPP_Multiplex::GetImageIndex(int slot) const
{
    return slot >= 0 && slot < 3 ? m_sourceIndex[size_t(slot)] : -1;
}

// Only the empty slots take the names given.
void CDlgPP_Multiplex::SetImages(const QString& first, const QString& second, const QString& third)
{
    const QString names[3] = {first, second, third};
    for (size_t i = 0; i < 3; ++i)
        if (m_slotNames[i].isEmpty() && !names[i].isEmpty())
            m_slotNames[i] = names[i];
}

void CDlgPP_Multiplex::BuildMultiplexImage(const QString& first, const QString& second, const QString& third)
{
    SetImages(first, second, third);
}

void CDlgPP_Multiplex::FreeImages()
{
    for (auto& name : m_slotNames)
        name.clear();
    m_resultIndex = -1;
    m_selectedSlot = -1;
}

void CDlgPP_Multiplex::RefreshIfChanged(bool force)
{
    if (force && GetSafeHwnd())
        Invalidate();
}

BOOL CDlgPP_Multiplex::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (int(LOWORD(wParam)) == IDC_CLOSE) {
        FreeImages();
        RequestClose();
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
