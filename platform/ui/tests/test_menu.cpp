// Menus: items, checks and graying, pop-up tracking with keys, the answer or the command.
#include "platform/testing/WindowDriver.h"
#include "platform/services/Services.h"
#include "platform/ui/Menu.h"

#include <QTimer>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

TEST(Menu, ItemsChecksAndTrackingByKeys)
{
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 101, QStringLiteral("&Copy"));
    menu.AppendMenu(MF_STRING | MF_GRAYED, 102, QStringLiteral("&Paste"));
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, 103, QStringLiteral("&Delete"));
    EXPECT_EQ(menu.GetMenuItemCount(), 4);
    EXPECT_EQ(menu.CheckMenuItem(103, MF_CHECKED), 0u);
    EXPECT_EQ(menu.GetMenuState(103, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(menu.GetMenuString(2, MF_BYPOSITION), QString());
    EXPECT_EQ(menu.GetMenuItemID(3), 103u);
    // A radio check in a range: the other items of the range lose theirs, one outside it is refused.
    EXPECT_TRUE(menu.CheckMenuRadioItem(101, 103, 101, MF_BYCOMMAND));
    EXPECT_EQ(menu.GetMenuState(103, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(menu.GetMenuState(101, MF_BYCOMMAND) & (MF_CHECKED | MFT_RADIOCHECK), MF_CHECKED | MFT_RADIOCHECK);
    EXPECT_FALSE(menu.CheckMenuRadioItem(101, 102, 103, MF_BYCOMMAND));
    EXPECT_FALSE(menu.CheckMenuRadioItem(101, 103, 104, MF_BYCOMMAND));
    EXPECT_EQ(menu.GetMenuState(101, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);

    oz::test::WindowRecorder owner;
    ASSERT_TRUE(owner.CreateEx(0, QStringLiteral("Owner"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, 0));
    CWindowDriver::Prepare(&owner);
    // Down skips the grayed item and the separator: Copy, then Delete.
    QTimer::singleShot(0, [] {
        CWnd* popup = CMenu::ActivePopup();
        ASSERT_TRUE(popup);
        popup->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        popup->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        popup->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 20, 20, &owner), 103);
    // Escape chooses nothing; without TPM_RETURNCMD the choice goes to the owner.
    QTimer::singleShot(0, [] { CMenu::ActivePopup()->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0); });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 20, 20, &owner), 0);
    QTimer::singleShot(0, [] {
        CMenu::ActivePopup()->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        CMenu::ActivePopup()->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    });
    EXPECT_TRUE(menu.TrackPopupMenu(0, 20, 20, &owner));
    ASSERT_TRUE(owner.WaitFor(WM_COMMAND));
    EXPECT_EQ(LOWORD(owner.Only({WM_COMMAND}).back().w), 101);
    owner.DestroyWindow();
}
