// The report list and image lists: columns and sub-items, selection with its
// notifications, pictures with the key colour left out.
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/services/Services.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/ListCtrl.h"

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {

class CParent : public CWnd
{
public:
    std::vector<std::tuple<UINT, int, UINT, UINT>> heard;   // code, item, old, new
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_NOTIFY) {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
            heard.emplace_back(nm->hdr.code, nm->iItem, nm->uOldState, nm->uNewState);
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

} // namespace

TEST(ListCtrl, ReportColumnsSelectionAndNotifications)
{
    CParent parent;
    ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("P"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0));
    CWindowDriver::Prepare(&parent);
    CListCtrl list;
    ASSERT_TRUE(list.Create(LVS_REPORT | LVS_SINGLESEL | WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &parent, 9));
    list.InsertColumn(0, QStringLiteral("Name"), 0, 100);
    list.InsertColumn(1, QStringLiteral("Value"), 1, 80);
    for (int i = 0; i < 3; ++i) {
        list.InsertItem(i, QStringLiteral("Lane %1").arg(i + 1));
        list.SetItemText(i, 1, QString::number(10 * (i + 1)));
        list.SetItemData(i, uintptr_t(100 + i));
    }
    EXPECT_EQ(list.GetItemText(2, 1), QStringLiteral("30"));
    EXPECT_EQ(list.GetItemText(2, 5), QString());
    const int row = list.RowHeight();
    CWindowDriver::Click(&list, CPoint(20, list.HeaderHeight() + row + 2));   // the second item
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    CWindowDriver::Click(&list, CPoint(20, list.HeaderHeight() + 2 * row + 2));
    EXPECT_EQ(list.GetSelectedCount(), 1);   // single selection
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    using T = std::tuple<UINT, int, UINT, UINT>;
    const std::vector<T> expected = {T{LVN_ITEMCHANGED, 1, 0, LVIS_SELECTED | LVIS_FOCUSED}, T{NM_CLICK, 1, 0, 0},
                                     T{LVN_ITEMCHANGED, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_FOCUSED},
                                     T{LVN_ITEMCHANGED, 2, 0, LVIS_SELECTED | LVIS_FOCUSED}, T{NM_CLICK, 2, 0, 0}};
    EXPECT_EQ(parent.heard, expected);
    CWindowDriver::Key(&list, Qt::Key_Up);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetItemData(0), uintptr_t(101));
    parent.DestroyWindow();
}

TEST(ImageList, PicturesFromAStripWithTheKeyColourLeftOut)
{
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(qRgb(255, 0, 255));
    for (int y = 4; y < 8; ++y)
        for (int x = 20; x < 24; ++x)
            strip.setPixel(x, y, qRgb(0, 128, 0));
    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, 0, 2, 2));
    EXPECT_EQ(images.Add(strip, RGB(255, 0, 255)), 0);
    EXPECT_EQ(images.GetImageCount(), 2);
    CPainterDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC());
    CBitmap bitmap;
    bitmap.CreateBitmap(20, 20, 1, 32, nullptr);
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 20, 20, RGB(1, 2, 3));
    EXPECT_TRUE(images.Draw(&dc, 1, CPoint(2, 2), ILD_TRANSPARENT));
    EXPECT_EQ(dc.GetPixel(2 + 4, 2 + 4), RGB(0, 128, 0));
    EXPECT_EQ(dc.GetPixel(2, 2), RGB(1, 2, 3));   // the key colour shows what was there
    EXPECT_FALSE(images.Draw(&dc, 2, CPoint(0, 0), 0));
}
