// Menus: items, checks and graying, pop-up tracking with keys, the answer or the command.
#include "platform/testing/WindowDriver.h"
#include "platform/services/Services.h"
#include "platform/gdi/Bitmap.h"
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

// An item's picture stands in its check column: the checked one while the
// item is checked; transparent pixels keep the menu's ground.
TEST(Menu, ItemPicturesFollowTheCheck)
{
    auto solid = [](QRgb colour) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        image.setPixel(0, 0, 0);   // one transparent corner
        return image;
    };
    const CBitmap red(solid(qRgb(230, 0, 0))), green(solid(qRgb(0, 200, 0)));
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 101, QStringLiteral("One"));
    menu.AppendMenu(MF_STRING, 102, QStringLiteral("Two"));
    EXPECT_TRUE(menu.SetMenuItemBitmaps(0, MF_BYPOSITION, &red, &green));
    EXPECT_TRUE(menu.SetMenuItemBitmaps(102, MF_BYCOMMAND, &red, nullptr));
    EXPECT_FALSE(menu.SetMenuItemBitmaps(103, MF_BYCOMMAND, &red, &green));
    menu.CheckMenuItem(101, MF_CHECKED);
    menu.CheckMenuItem(102, MF_CHECKED);

    oz::test::WindowRecorder owner;
    ASSERT_TRUE(owner.CreateEx(0, QStringLiteral("Owner"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, 0));
    CWindowDriver::Prepare(&owner);
    QImage shot;
    QTimer::singleShot(0, [&shot] {
        CWnd* popup = CMenu::ActivePopup();
        ASSERT_TRUE(popup);
        shot = CWindowDriver::Capture(popup);
        popup->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    });
    menu.TrackPopupMenu(TPM_RETURNCMD, 20, 20, &owner);
    ASSERT_FALSE(shot.isNull());
    // Rows of the check column, top to bottom: what colours they hold.
    auto count = [&shot](QRgb colour, int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 20; ++x)
                n += (shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    };
    const int half = shot.height() / 2;
    EXPECT_GT(count(qRgb(0, 200, 0), 0, half), 100) << "checked: the checked picture";
    EXPECT_EQ(count(qRgb(230, 0, 0), 0, half), 0);
    EXPECT_EQ(count(qRgb(0, 200, 0), half, shot.height()), 0) << "no checked picture: nothing";
    EXPECT_EQ(count(qRgb(230, 0, 0), half, shot.height()), 0);
    owner.DestroyWindow();
}
