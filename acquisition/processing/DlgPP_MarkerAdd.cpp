#include "acquisition/processing/DlgPP_MarkerAdd.h"

IMPLEMENT_DYNAMIC(CDlgPP_MarkerAdd, CBDialog)

CDlgPP_MarkerAdd::CDlgPP_MarkerAdd(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CDlgPP_MarkerAdd::~CDlgPP_MarkerAdd() = default;

void CDlgPP_MarkerAdd::SetImages(CImageDoc* pMarker, CImageDoc* pSignal)
{
    if (pMarker)
        m_pMarker = pMarker;
    if (pSignal)
        m_pSignal = pSignal;
}

void CDlgPP_MarkerAdd::FreeImages()
{
    m_pMarker = nullptr;
    m_pSignal = nullptr;
    m_resultNumber = -1;
    m_reverseMarker = true;
    m_blend = 100;
}

BOOL CDlgPP_MarkerAdd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (int(LOWORD(wParam)) == IDC_CLOSE) {
        FreeImages();
        RequestClose();
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
