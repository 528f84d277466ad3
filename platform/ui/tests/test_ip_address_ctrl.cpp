// The address control reads its four fields back from its text.
#include "platform/ui/IPAddressCtrl.h"

#include <gtest/gtest.h>

TEST(IPAddressCtrl, FieldsFromTheText)
{
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, QStringLiteral("IpHost"), QString(), WS_POPUP, 0, 0, 200, 40, nullptr, 0));
    CIPAddressCtrl ip;
    ASSERT_TRUE(ip.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 120, 20), &host, 1535));
    EXPECT_TRUE(ip.IsBlank());
    ip.SetAddress(192, 168, 0, 255);
    EXPECT_EQ(ip.GetWindowText(), QStringLiteral("192.168.0.255"));

    struct Case { const char* text; int filled; BYTE f[4]; };
    const Case cases[] = {{"192.168.0.255", 4, {192, 168, 0, 255}},
                          {"10.1.2", 3, {10, 1, 2, 0}},
                          {"300.x.-4.7", 3, {255, 0, 0, 7}},
                          {"", 0, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        ip.SetWindowText(QString::fromLatin1(c.text));
        BYTE f[4] = {9, 9, 9, 9};
        EXPECT_EQ(ip.GetAddress(f[0], f[1], f[2], f[3]), c.filled) << c.text;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(f[i], c.f[i]) << c.text << " field " << i;
    }
    ip.ClearAddress();
    EXPECT_TRUE(ip.IsBlank());
    host.DestroyWindow();
}
