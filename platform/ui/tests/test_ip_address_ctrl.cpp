// The address control: four fields typed into as a user types, the caret
// crossing from field to field, values above 255 refused, and the dotted
// text both ways.
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/IPAddressCtrl.h"

#include <QTest>
#include <cstdlib>
#include <QWindow>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {

struct Host
{
    CWnd wnd;
    CIPAddressCtrl ip;
    Host()
    {
        EXPECT_TRUE(wnd.CreateEx(0, QStringLiteral("IpHost"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 220, 40, nullptr, 0));
        EXPECT_TRUE(ip.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 130, 30), &wnd, 1535));
        CWindowDriver::Prepare(&wnd);
    }
    ~Host() { wnd.DestroyWindow(); }
    // Keys as the screen sends them: to the window, which gives them to its focus.
    void Type(const QString& keys)
    {
        for (const QChar c : keys) {
            if (c == u'\b')
                QTest::keyClick(wnd.GetWidget()->windowHandle(), Qt::Key_Backspace);
            else if (c == u'<')
                QTest::keyClick(wnd.GetWidget()->windowHandle(), Qt::Key_Left);
            else
                QTest::keyClick(wnd.GetWidget()->windowHandle(), c.toLatin1());
        }
        CWindowDriver::ProcessEvents();
    }
    int FocusedField() const
    {
        for (int i = 0; i < 4; ++i)
            if (CWnd::GetFocus() == ip.Field(i))
                return i;
        return -1;
    }
};

} // namespace

TEST(IPAddressCtrl, TypingFillsTheFieldsAndTheCaretCrossesBetweenThem)
{
    oz::test::CServiceDoubles doubles;
    struct Case
    {
        const char* keys;
        const char* text;   // the control's text afterwards
        int focused;        // the field with the caret
    };
    const Case cases[] = {
        {"192.168.0.1", "192.168.0.1", 3},
        {"1921680", "192.168.0.", 2},       // three digits move on by themselves
        {"10..5", "10.5..", 1},             // a dot in an empty field stays there
        {"12.\b\b", "1...", 0},             // Backspace in an empty field goes back
        {"7a-x 8", "7.8..", 1},             // only digits; a blank moves on
        {"1.2<<5", "15.2..", 0},            // Left at a field's start crosses back to the end of the one before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Host host;
        CWindowDriver::Click(&host.ip, CPoint(5, 10));   // a click in the first field
        host.ip.Field(0)->SetFocus();
        host.Type(QString::fromLatin1(c.keys));
        EXPECT_EQ(host.ip.GetWindowText(), QString::fromLatin1(c.text));
        EXPECT_EQ(host.FocusedField(), c.focused);
    }
}

TEST(IPAddressCtrl, AFieldAbove255IsRefusedAloudAndTakes255)
{
    oz::test::CServiceDoubles doubles;
    Host host;
    host.ip.SetFocus();
    EXPECT_EQ(host.FocusedField(), 0) << "the control's focus is its first field";
    host.Type(QStringLiteral("300"));   // the third digit moves on: the field is left
    EXPECT_EQ(host.ip.GetWindowText(), QStringLiteral("255..."));
    ASSERT_EQ(doubles.boxes->shown.size(), 1u);
    EXPECT_TRUE(doubles.boxes->shown[0].text.contains(QStringLiteral("300 is not a valid entry")));
    BYTE f[4] = {9, 9, 9, 9};
    EXPECT_EQ(host.ip.GetAddress(f[0], f[1], f[2], f[3]), 1);
    EXPECT_EQ(f[0], 255);
}

TEST(IPAddressCtrl, TheDottedTextBothWays)
{
    Host host;
    EXPECT_TRUE(host.ip.IsBlank());
    host.ip.SetAddress(192, 168, 0, 255);
    EXPECT_EQ(host.ip.GetWindowText(), QStringLiteral("192.168.0.255"));
    EXPECT_EQ(host.ip.Field(2)->GetWindowText(), QStringLiteral("0"));
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        CWindowDriver::SaveCapture(&host.wnd, QString::fromLocal8Bit(out) + QStringLiteral("/ip_address.png"));

    struct Case { const char* text; const char* shown; int filled; BYTE f[4]; };
    const Case cases[] = {{"192.168.0.255", "192.168.0.255", 4, {192, 168, 0, 255}},
                          {"10.1.2", "10.1.2.", 3, {10, 1, 2, 0}},
                          {"300.x.-4.7", "255...7", 2, {255, 0, 0, 7}},
                          {"", "...", 0, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        host.ip.SetWindowText(QString::fromLatin1(c.text));
        EXPECT_EQ(host.ip.GetWindowText(), QString::fromLatin1(c.shown)) << c.text;
        BYTE f[4] = {9, 9, 9, 9};
        EXPECT_EQ(host.ip.GetAddress(f[0], f[1], f[2], f[3]), c.filled) << c.text;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(f[i], c.f[i]) << c.text << " field " << i;
    }
    host.ip.ClearAddress();
    EXPECT_TRUE(host.ip.IsBlank());
    host.ip.EnableWindow(FALSE);
    EXPECT_FALSE(host.ip.Field(3)->IsWindowEnabled()) << "the fields follow the control";
}
