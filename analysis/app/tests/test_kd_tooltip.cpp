// The parameter tooltip sizes itself to its text in its own font.
#include "analysis/app/KDToolTip.h"
#include "platform/gdi/SystemTables.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/WindowDC.h"

#include <gtest/gtest.h>

TEST(ParameterTooltip, SizedToItsTextAndMovedToThePoint)
{
    oz::test::CServiceDoubles doubles;
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, QString(), QStringLiteral("owner"), WS_POPUP, CRect(100, 100, 500, 400), nullptr, 0));
    lanix::CKDToolTip tip(GetSysColor(COLOR_INFOBK), GetSysColor(COLOR_INFOTEXT));
    ASSERT_TRUE(tip.Create(&owner));
    EXPECT_EQ(tip.GetWindowText(), "ParamTooltip");
    EXPECT_FALSE(tip.GetStyle() & WS_VISIBLE);

    for (const char* text : {" 12 ", " 12345 "}) {
        tip.SetText(QString::fromLatin1(text));
        tip.ShowAt({10, 20});
        // The extent of the text in "Arial" of height -12, plus 3 and 2.
        LOGFONT lf;
        lf.lfHeight = -12;
        lf.lfWeight = 400;
        lf.lfPitchAndFamily = 0x20;
        lf.SetFaceName(QStringLiteral("Arial"));
        CFont font;
        font.CreateFontIndirect(&lf);
        CClientDC dc(&owner);
        CFont* old = dc.SelectObject(&font);
        CSize expected = dc.GetTextExtent(QString::fromLatin1(text));
        dc.SelectObject(old);
        expected.cx += 3;
        expected.cy += 2;
        CRect r;
        tip.GetWindowRect(&r);
        EXPECT_EQ(r.Width(), expected.cx) << text;
        EXPECT_EQ(r.Height(), expected.cy) << text;
        CPoint origin(10, 20);
        owner.ClientToScreen(&origin);
        EXPECT_EQ(r.left, origin.x);
        EXPECT_EQ(r.top, origin.y);
        EXPECT_FALSE(tip.GetStyle() & WS_VISIBLE) << "showing is the caller's";
    }
    CRect narrow;
    tip.SetText(QStringLiteral(" 1 "));
    tip.ShowAt({0, 0});
    tip.GetWindowRect(&narrow);
    tip.SetText(QStringLiteral(" 1000000 "));
    tip.ShowAt({0, 0});
    CRect wide;
    tip.GetWindowRect(&wide);
    EXPECT_GT(wide.Width(), narrow.Width()) << "a longer text widens the window";

    tip.ShowWindow(SW_SHOWNA);
    const QImage shot = oz::test::CWindowDriver::Capture(&tip);
    EXPECT_EQ(QColor(shot.pixel(shot.width() - 1, shot.height() - 1)).rgb() & 0xFFFFFF,
              QColor(GetRValue(GetSysColor(COLOR_INFOBK)), GetGValue(GetSysColor(COLOR_INFOBK)),
                     GetBValue(GetSysColor(COLOR_INFOBK))).rgb() & 0xFFFFFF);
    tip.Hide();
    EXPECT_FALSE(tip.GetStyle() & WS_VISIBLE);
    tip.DestroyWindow();
    owner.DestroyWindow();
}
