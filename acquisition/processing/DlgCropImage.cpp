/*
 * Runs the crop bar by turning its buttons into kImageProcessCommand messages for the view, which
 * does the cropping. CreateBar makes the window, PlaceInView docks it, and m_applied records
 * whether a crop was last requested or undone.
 */
#include "acquisition/processing/DlgCropImage.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TrackerKeys.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/services/Services.h"
#include "platform/ui/WinMessages.h"
#include "platform/ui/WindowDC.h"

namespace {
constexpr UINT kImageProcessCommand = WM_USER + 5;
constexpr WPARAM kOpCrop = 13, kOpUndoCrop = 31;
} // namespace

IMPLEMENT_DYNAMIC(CDlgCropImage, CBDialog)

CDlgCropImage::CDlgCropImage(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

BOOL CDlgCropImage::CreateBar(CWnd* pView)
{
    m_pView = pView;
    m_pParentWnd = pView;
    m_applied = false;
    return CDialog::Create(IDD, pView);
}

BOOL CDlgCropImage::OnInitDialog()
{
    CBDialog::OnInitDialog();
    SetBarBackground();
    m_applied = false;
    // The bar can be created again on the same object, so labels bound to the earlier window go
    // first.
    m_titles.Clear();
    m_titles.Take(*this, IDC_TITLE, 16);
    return TRUE;
}

void CDlgCropImage::PlaceInView(CWnd* pView, int bottom)
{
    DockToBottom(pView, bottom);
}

void CDlgCropImage::OnPaint()
{
    CPaintDC dc(this);
    CWnd* title = GetDlgItem(IDC_TITLE);
    if (!title)
        return;
    CRect client, titleRect;
    GetClientRect(&client);
    title->GetWindowRect(&titleRect);
    // The title's rectangle arrives in screen coordinates, while the line is drawn in client
    // coordinates.
    ScreenToClient(&titleRect);
    CPen pen(PS_SOLID, 2, oz::toolkit::SkinColour(153));
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(client.left + 10, titleRect.bottom);
    // A bar 800 pixels wide gets a line from x 10 to x 650.
    dc.LineTo(client.right - 150, titleRect.bottom);
    // The old pen goes back before the local pen is destroyed, as a pen must not be deleted while
    // selected.
    if (old)
        dc.SelectObject(old);
}

BOOL CDlgCropImage::PreTranslateMessage(MSG* pMsg)
{
    oz::toolkit::PostTrackerMoveForKey(*pMsg, GetParent(), kImageProcessCommand);
    return CBDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgCropImage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    CWnd* view = GetParent();
    switch (int(LOWORD(wParam))) {
    case IDC_APPLY:
        if (view)
            view->PostMessage(kImageProcessCommand, kOpCrop, 0);
        // The crop request is only posted, so this is set before the view has handled it.
        m_applied = true;
        return TRUE;
    case IDC_UNDO:
        if (view)
            view->SendMessage(kImageProcessCommand, kOpUndoCrop, 0);
        m_applied = false;
        return TRUE;
    case IDC_CANCEL_BUTTON:
        // Sent rather than posted, so the undo is done before the close request that follows. Ok
        // enters below and keeps the crop.
        if (view)
            view->SendMessage(kImageProcessCommand, kOpUndoCrop, 0);
        m_applied = false;
        [[fallthrough]];
    case IDC_OK_BUTTON:
        // The view ends the crop (its ApplyCropRectangle).
        RequestClose();
        return TRUE;
    default: break;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
