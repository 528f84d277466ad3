// The tree: structure, expanding and selecting by clicks and keys, notifications.
#include "platform/services/Services.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/TreeCtrl.h"

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {
class CParent : public CWnd
{
public:
    std::vector<std::pair<UINT, HTREEITEM>> heard;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_NOTIFY) {
            auto* nm = reinterpret_cast<NMTREEVIEW*>(lParam);
            heard.emplace_back(nm->hdr.code, nm->itemNew);
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};
} // namespace

TEST(TreeCtrl, StructureExpandAndSelect)
{
    CParent parent;
    ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("P"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, 0));
    CWindowDriver::Prepare(&parent);
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(TVS_HASBUTTONS | TVS_LINESATROOT | WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 200), &parent, 4));
    HTREEITEM gels = tree.InsertItem(QStringLiteral("Gels"));
    HTREEITEM blots = tree.InsertItem(QStringLiteral("Blots"));
    HTREEITEM first = tree.InsertItem(QStringLiteral("Gel 1"), gels);
    HTREEITEM second = tree.InsertItem(QStringLiteral("Gel 2"), gels);
    EXPECT_EQ(tree.GetCount(), 4u);
    EXPECT_EQ(tree.GetRootItem(), gels);
    EXPECT_EQ(tree.GetNextSiblingItem(gels), blots);
    EXPECT_EQ(tree.GetChildItem(gels), first);
    EXPECT_EQ(tree.GetParentItem(second), gels);
    EXPECT_EQ(tree.GetParentItem(gels), nullptr);
    const int h = tree.RowHeight();
    // The box of "Gels" expands it; then the third row is "Gel 2".
    CWindowDriver::Click(&tree, CPoint(8, h / 2));
    EXPECT_TRUE(tree.IsExpanded(gels));
    CWindowDriver::Click(&tree, CPoint(60, 2 * h + h / 2));
    EXPECT_EQ(tree.GetSelectedItem(), second);
    CWindowDriver::Key(&tree, Qt::Key_Left);   // to the parent
    EXPECT_EQ(tree.GetSelectedItem(), gels);
    CWindowDriver::Key(&tree, Qt::Key_Left);   // collapses it
    EXPECT_FALSE(tree.IsExpanded(gels));
    CWindowDriver::Key(&tree, Qt::Key_Down);
    EXPECT_EQ(tree.GetSelectedItem(), blots);
    using P = std::pair<UINT, HTREEITEM>;
    EXPECT_EQ(parent.heard, (std::vector<P>{P{TVN_ITEMEXPANDED, gels}, P{TVN_SELCHANGED, second}, P{TVN_SELCHANGED, gels},
                                            P{TVN_ITEMEXPANDED, gels}, P{TVN_SELCHANGED, blots}}));
    // Deleting the selected item's branch clears the selection.
    tree.SelectItem(first);
    EXPECT_TRUE(tree.DeleteItem(gels));
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    EXPECT_EQ(tree.GetCount(), 1u);
    parent.DestroyWindow();
}
