/*
 * Draws avatar pictures into grid cells, answers colour and user-right questions through the
 * application object, and lets a grid report its clicks. SetAvatarCell gets its image from
 * AvatarPicture, which falls back to a drawn figure when the icon cannot be loaded, and hands the
 * grid a function that paints the cell later. Without an application object there are no avatars,
 * colours come from the toolkit's function and changes are allowed. CClickGrid takes over a
 * control's rectangle and id, then sends its parent WM_NOTIFY.
 */
#include "acquisition/protocols/editor/ApplicationCells.h"

#include "acquisition/app/AppHome.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/resources/Resources.h"
#include "platform/ui/DocView.h"
#include "platform/ui/WinMessages.h"

#include <QPainter>

#include <stdexcept>

IMPLEMENT_DYNAMIC(CClickGrid, CKDGrid)

namespace oz::protocols {

namespace {

constexpr int kDrawnAvatarSize = 24;

// A head and shoulders in a colour of the index, for avatars without an icon file.
QImage DrawnAvatar(int32_t avatar)
{
    static constexpr QRgb kColours[] = {0xff3c78b4, 0xff4a9a5c, 0xffb4643c, 0xff8a5cb4, 0xffb4a03c,
                                        0xff3ca0a0, 0xffb43c6e, 0xff6e6e6e, 0xff2f5f8f};
    QImage image(kDrawnAvatarSize, kDrawnAvatarSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The nine colours repeat, so index 9 is drawn like index 0. The index is not negative here,
    // as AvatarPicture has tested it.
    painter.setBrush(QColor::fromRgba(kColours[size_t(avatar) % std::size(kColours)]));
    painter.drawEllipse(QRectF(7, 2, 10, 10));
    // Qt counts angles in sixteenths of a degree, so this is the upper half of the ellipse, from y
    // 13 to 23, inside the 24 pixel image.
    painter.drawChord(QRectF(3, 13, 18, 20), 0, 180 * 16);
    return image;
}

} // namespace

CApplicationPanelEnv& ApplicationPanelEnv()
{
    static CApplicationPanelEnv env;
    return env;
}

void ResetApplicationPanelEnv()
{
    ApplicationPanelEnv() = CApplicationPanelEnv{};
}

QImage AvatarPicture(int32_t avatar)
{
    CAppHome* home = ProtocolHome();
    const size_t count = home ? home->m_avatarIcons.size() : 0;
    // Without an application object the count is 0, so this also throws before home is used below.
    if (avatar < 0 || size_t(avatar) >= count)
        throw std::invalid_argument("avatar index outside the avatar table");
    QImage icon = oz::res::LoadIconResource(unsigned(home->m_avatarIcons[size_t(avatar)]));
    return icon.isNull() ? DrawnAvatar(avatar) : icon.convertToFormat(QImage::Format_ARGB32);
}

void SetAvatarCell(CGridCtrl& grid, int row, int col, int32_t avatar, COLORREF background)
{
    QImage picture;
    try {
        picture = AvatarPicture(avatar);
    } catch (const std::invalid_argument&) {
        // An entry written by a newer program: shown without picture.
        grid.SetItemPicture(row, col, [background](CDC& dc, const CRect& cell) { dc.FillSolidRect(&cell, background); });
        return;
    }
    // A picture of 24 by 24 gives a row 29 high and a column 36 wide.
    grid.SetRowHeight(row, picture.height() + 5);
    grid.SetColumnWidth(col, picture.width() * 3 / 2);
    // Shared with the paint function, which runs after this method has returned and keeps the
    // bitmap alive.
    auto bitmap = std::make_shared<CBitmap>(picture);
    const int width = picture.width(), height = picture.height();
    grid.SetItemPicture(row, col, [bitmap, width, height, background](CDC& dc, const CRect& cell) {
        dc.FillSolidRect(&cell, background);
        CDC source;
        source.CreateCompatibleDC(&dc);
        CBitmap* old = source.SelectObject(bitmap.get());
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        dc.AlphaBlend(cell.left + (cell.Width() - width) / 2, cell.top + (cell.Height() - height) / 2, width, height,
                      &source, 0, 0, width, height, blend);
        // The bitmap has to leave the temporary DC before that is destroyed, as the next paint
        // selects it again.
        source.SelectObject(old);
    });
}

COLORREF ResourceColour(uint32_t number)
{
    CAppHome* home = ProtocolHome();
    return home ? home->GetResourceColour(number) : AfxGetResourceColour(number);
}

bool MayChangeApplications()
{
    CAppHome* home = ProtocolHome();
    return !home || !home->IsActionDenied(0);
}

} // namespace oz::protocols

BOOL CClickGrid::CreateInPlaceOf(CWnd& parent, UINT id)
{
    CRect rc(0, 0, 100, 50);
    if (CWnd* holder = parent.GetDlgItem(int(id))) {
        // The rectangle must be read before the control is destroyed, and the control must go
        // before the grid takes over its id.
        holder->GetWindowRect(&rc);
        parent.ScreenToClient(&rc);
        holder->DestroyWindow();
    }
    return Create(rc, &parent, id, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
}

void CClickGrid::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Looked up before the base handler runs, so that nothing it scrolls or resizes changes which
    // cell is reported.
    const CCellID cell = GetCellFromPt(point);
    CKDGrid::OnLButtonDown(nFlags, point);
    CWnd* parent = GetParent();
    if (!parent || !cell.IsValid())
        return;
    NM_GRIDVIEW nm;
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = UINT_PTR(GetDlgCtrlID());
    nm.hdr.code = NM_CLICK;
    nm.iRow = cell.row;
    nm.iColumn = cell.col;
    // SendMessage returns only after the parent has handled the notice, so the structure may live
    // on the stack.
    parent->SendMessage(WM_NOTIFY, WPARAM(GetDlgCtrlID()), LPARAM(&nm));
}
