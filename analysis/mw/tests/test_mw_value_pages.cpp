// The distance and result pages: the hundredths rule of their decimal
// edits, spin steps, their notices and the result page's settle timer.
#include "analysis/mw/MWDistanceDlg.h"
#include "analysis/mw/MWResDlg.h"

#include "MwPageSupport.h"

#include <QElapsedTimer>

using lanix::CMWDistanceDlg;
using lanix::CMWResDlg;

namespace {

TEST(MwHundredths, TypedValuesAndStepsKeepWholeHundredths)
{
    struct Row
    {
        double typed;
        int step, stepSize, limit;
        double expected;
    };
    const Row rows[] = {
        {12.5, 0, 100, 1000, 10.0}, {3.0, 0, 100, 1000, 3.0},   {99.5, 1, 100, 10000, 100.0},
        {100.0, 1, 100, 10000, 100.0}, {0.5, -1, 100, 10000, 0.0}, {0.29, 0, 10, 1000, 0.28},
        {-7.0, 0, 100, 10000, 0.0},
    };
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(lanix::HundredthsFor(r.typed, r.step, r.stepSize, r.limit), r.expected) << r.typed;
}

using DistancePage = mwtest::StepPageTest<CMWDistanceDlg, 4>;
using ResultPage = mwtest::StepPageTest<CMWResDlg, 4>;

TEST_F(DistancePage, EditsAreNormalisedAndEachChangeSendsOneWord)
{
    struct Row
    {
        UINT edit;
        const char* typed;
        const char* shown;
        LPARAM word;
    };
    const Row rows[] = {
        {CMWDistanceDlg::IDC_ORIGIN, "12", "12.00", 0x130001}, {CMWDistanceDlg::IDC_ORIGIN, "0.25", "0.25", 0x130001},
        {CMWDistanceDlg::IDC_FRONT, "250", "100.00", 0x140001}, {CMWDistanceDlg::IDC_FRONT, "x", "0.00", 0x140001},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        Type(r.edit, r.typed);
        EXPECT_EQ(Text(r.edit), QString::fromLatin1(r.shown));
        const auto notices = TakeNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], std::make_pair(WPARAM(0x10005), r.word)) << "the edits send step number + 1";
    }
    page.SetFrontValue(99.5f);
    TakeNotices();
    Spin(CMWDistanceDlg::IDC_FRONT_SPIN).Step(1);
    EXPECT_EQ(Text(CMWDistanceDlg::IDC_FRONT), QStringLiteral("100.00"));
    EXPECT_EQ(TakeNotices().size(), 1u);
    Spin(CMWDistanceDlg::IDC_FRONT_SPIN).Step(1);
    EXPECT_FLOAT_EQ(page.GetFrontValue(), 100.0f);
    EXPECT_TRUE(TakeNotices().empty()) << "nothing changed";
    EXPECT_FLOAT_EQ(page.GetOriginValue(), 0.25f);
}

TEST_F(ResultPage, DisplayControlsStayHiddenAndTheToleranceSettles)
{
    for (UINT id : {1132u, 1134u, 1050u, 1135u, 1043u, 1098u})
        EXPECT_FALSE(page.GetDlgItem(int(id))->IsWindowVisible()) << id;
    EXPECT_EQ(page.GetDisplayOrder(), 0);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(CMWResDlg::IDC_SORTED_LABEL, BN_CLICKED), 0);
    EXPECT_EQ(page.GetDisplayOrder(), 1);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(CMWResDlg::IDC_SEQUENTIAL, BN_CLICKED), 0);
    auto notices = TakeNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], std::make_pair(WPARAM(0x10004), LPARAM(0x2)));

    page.SetDisplayOrder(0);
    Type(CMWResDlg::IDC_TOLERANCE, "12.5");
    EXPECT_EQ(Text(CMWResDlg::IDC_TOLERANCE), QStringLiteral("10.00"));
    EXPECT_TRUE(page.IsSettling());
    EXPECT_TRUE(TakeNotices().empty()) << "sent once the value settles";
    ASSERT_TRUE(owner.WaitFor(WM_USER + 20));
    notices = TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].second, LPARAM(0x10001));
    EXPECT_EQ(page.GetDisplayOrder(), 0) << "a typed tolerance leaves the order";

    // A spin step while the sequential order shows switches to the sorted order.
    page.SetTolerance(3.0f);
    TakeNotices();
    Spin(CMWResDlg::IDC_TOLERANCE_SPIN).Step(-1);
    EXPECT_EQ(Text(CMWResDlg::IDC_TOLERANCE), QStringLiteral("2.00"));
    EXPECT_EQ(page.GetDisplayOrder(), 1);
    notices = TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].second, LPARAM(0x2));
    // Hidden, a settled change sends nothing.
    page.ShowWindow(SW_HIDE);
    QElapsedTimer clock;
    clock.start();
    while (page.IsSettling() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(TakeNotices().empty());
    EXPECT_FALSE(page.IsAnyActionOpen());
    page.SetActionActive(2, true);
    EXPECT_TRUE(page.IsAnyActionOpen());
}

} // namespace

namespace {

TEST_F(ResultPage, TheLaneSelectionFontAndSaveButtonsShowTheirCaptionsAndSendTheirActions)
{
    EXPECT_EQ(Text(1138), QStringLiteral(":: Select the lanes "));
    EXPECT_EQ(Text(1145), QStringLiteral(":: Select the font size"));
    EXPECT_EQ(Text(1141), QStringLiteral(" Save analysis/Template"));
    EXPECT_FALSE(page.GetDlgItem(1139)->IsWindowVisible()) << "no button without a caption";
    const auto sent = [&](UINT id) {
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        const auto notices = TakeNotices();
        return notices.size() == 1 ? notices.front().second : LPARAM(-1);
    };
    EXPECT_EQ(sent(1138), LPARAM(4 << 16));
    EXPECT_TRUE(page.IsActionActive(0)) << "the lane selection shows open";
    EXPECT_EQ(sent(1138), LPARAM(4 << 16));
    EXPECT_FALSE(page.IsActionActive(0));
    EXPECT_EQ(sent(1145), LPARAM(6 << 16));
    EXPECT_FALSE(page.IsActionActive(2));
    EXPECT_EQ(sent(1141), LPARAM(255 << 16));
}

} // namespace
