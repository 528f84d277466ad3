// The colony counting pages: the detection page's shapes and its thresholds
// kept in order (one request 750 ms after the last change, markers dragged
// into the edits), and the exclusion page's buttons and template step.
#include "analysis/od_colony/AutoCCDetectDlg.h"
#include "analysis/od_colony/AutoCCExcluDlg.h"
#include "analysis/od_colony/AutoCCFilterDlg.h"
#include "analysis/od_colony/ManualCCDlg.h"
#include "platform/ui/Controls.h"
#include "platform/testing/SourceResources.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

using lanix::CAutoCCDetectDlg;
using lanix::CAutoCCExcluDlg;
using lanix::CAutoCCFilterDlg;
using lanix::SColonyFilterValues;
using lanix::CThresholdGradient;
using oz::test::CWindowDriver;

namespace {

class ColonyWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(panel.CreateEx(0, QStringLiteral("Panel"), QString(), WS_POPUP, 0, 0, 900, 200, nullptr, 0));
    }
    void TearDown() override
    {
        detect.reset();
        exclude.reset();
        filter.reset();
    }
    CAutoCCDetectDlg& MakeDetect()
    {
        detect = std::make_unique<CAutoCCDetectDlg>(1, &panel);
        detect->SetNotifyGroup(1);
        EXPECT_TRUE(detect->Create(CAutoCCDetectDlg::IDD, &panel));
        panel.received.clear();
        return *detect;
    }
    // The requests of group 1 since the last call: (page, lParam).
    std::vector<std::pair<int, LPARAM>> Requests()
    {
        std::vector<std::pair<int, LPARAM>> out;
        for (const auto& r : panel.received)
            if (r.msg == WM_USER + 20) {
                EXPECT_EQ(HIWORD(r.w), 1);
                out.emplace_back(int(LOWORD(r.w)), r.l);
            }
        panel.received.clear();
        return out;
    }
    static void Click(CWnd& page, UINT id)
    {
        CWnd* c = page.GetDlgItem(int(id));
        ASSERT_NE(c, nullptr) << id;
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(c->GetSafeHwnd()));
    }
    void Type(UINT id, const char* text) { detect->GetDlgItem(int(id))->SetWindowText(QString::fromLatin1(text)); }
    std::array<int32_t, 4> Thresholds() const
    {
        std::array<int32_t, 4> t{};
        detect->GetThresholds(t[0], t[1], t[2], t[3]);
        return t;
    }

    oz::test::CSourceResources resources{QStringLiteral("lanix")};
    oz::test::CServiceDoubles doubles;
    oz::test::WindowRecorder panel;
    std::unique_ptr<CAutoCCDetectDlg> detect;
    std::unique_ptr<CAutoCCExcluDlg> exclude;
    std::unique_ptr<CAutoCCFilterDlg> filter;
};

using D = CAutoCCDetectDlg;
using Request = std::pair<int, LPARAM>;

} // namespace

TEST_F(ColonyWizardTest, ThresholdsStayInOrderWithTheSmallestGap)
{
    CAutoCCDetectDlg& p = MakeDetect();
    p.SetIntensityRange(true, 0, 255);   // an 8-bit image: a gap of 4
    struct Case
    {
        std::array<int32_t, 4> before;
        UINT edit;
        const char* typed;
        int32_t kept;
    };
    const Case cases[] = {
        {{100, 119, 120, 200}, D::IDC_GREEN_LOW, "118", 116},   // too near red low
        {{100, 119, 130, 200}, D::IDC_GREEN_LOW, "1a2", 12},    // letters left out
        {{100, 119, 130, 200}, D::IDC_GREEN_HIGH, "90", 101},   // above green low
        {{100, 119, 130, 200}, D::IDC_GREEN_HIGH, "199", 129},  // below red low
        {{100, 119, 130, 200}, D::IDC_RED_LOW, "102", 120},     // above green high
        {{100, 119, 130, 200}, D::IDC_RED_HIGH, "300", 255},    // the range's maximum
        {{100, 119, 130, 200}, D::IDC_RED_HIGH, "121", 131},    // above red low
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        p.SetThresholds(c.before[0], c.before[1], c.before[2], c.before[3]);
        EXPECT_TRUE(Requests().empty()) << "the step handler's values are not reported back";
        Type(c.edit, c.typed);
        // A corrected value is written back; "1a2" reads 12 as typed and stays.
        if (QString::number(c.kept) != QString::fromLatin1(c.typed) && c.kept != 12) {
            EXPECT_EQ(p.GetDlgItem(int(c.edit))->GetWindowText(), QString::number(c.kept));
        }
        std::array<int32_t, 4> expected = c.before;
        const int n = c.edit == D::IDC_GREEN_LOW ? 0 : c.edit == D::IDC_GREEN_HIGH ? 1 : c.edit == D::IDC_RED_LOW ? 2 : 3;
        expected[size_t(n)] = c.kept;
        EXPECT_EQ(Thresholds(), expected);
        EXPECT_EQ(p.Gradient().GetMarker(n), c.kept);
    }
    // A 16-bit image: a gap of 1024.
    p.SetIntensityRange(true, 0, 65535);
    p.SetThresholds(1000, 1100, 30000, 60000);
    Type(D::IDC_RED_LOW, "1500");   // too near green low
    EXPECT_EQ(Thresholds()[2], 2024);
    Type(D::IDC_RED_HIGH, "2000");   // raised above red low, then kept from green high
    EXPECT_EQ(Thresholds()[3], 2124);
}

TEST_F(ColonyWizardTest, QuickThresholdChangesSendOneRequestAfterTheLast)
{
    CAutoCCDetectDlg& p = MakeDetect();
    p.SetThresholds(10, 95, 140, 225);
    Type(D::IDC_GREEN_LOW, "12");
    doubles.clock->Advance(400);
    Type(D::IDC_GREEN_LOW, "14");
    doubles.clock->Advance(400);
    Type(D::IDC_RED_HIGH, "230");
    doubles.clock->Advance(749);
    EXPECT_TRUE(Requests().empty());
    doubles.clock->Advance(1);
    EXPECT_EQ(Requests(), (std::vector<Request>{{1, 0x10001}}));
    doubles.clock->Advance(3000);
    EXPECT_TRUE(Requests().empty());
    // A marker dragged on the gradient writes the markers into the edits.
    ASSERT_TRUE(CWindowDriver::Prepare(&panel));
    p.ShowWindow(SW_SHOW);
    CThresholdGradient& g = p.Gradient();
    const int from = g.MarkerX(3);
    CRect strip;
    g.GetClientRect(&strip);
    CWindowDriver::Drag(&g, CPoint(from, strip.Height() / 2), CPoint(strip.Width() - 1, strip.Height() / 2));
    EXPECT_EQ(Thresholds()[3], 255);
    EXPECT_EQ(p.GetDlgItem(D::IDC_RED_HIGH)->GetWindowText(), QStringLiteral("255"));
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        CWindowDriver::SaveCapture(&p, QString::fromLocal8Bit(out) + "/lanix_colony_detection_page.png");
}

TEST_F(ColonyWizardTest, ShapesAndSquareAreReportedAsTheAreaAction)
{
    CAutoCCDetectDlg& p = MakeDetect();
    bool square = true;
    p.SetAreaShape(1, false);
    EXPECT_EQ(p.GetAreaShape(square), 1);
    EXPECT_FALSE(square);
    Click(p, D::IDC_LABEL_CIRCULAR);
    EXPECT_EQ(p.GetAreaShape(square), 0);
    Click(p, D::IDC_LABEL_SQUARE);   // toggles the box
    EXPECT_EQ(p.GetAreaShape(square), 0);
    EXPECT_TRUE(square);
    Click(p, D::IDC_LABEL_ANY);
    EXPECT_EQ(p.GetAreaShape(square), 2);
    EXPECT_TRUE(square) << "the box stays as it was";
    Click(p, D::IDC_LABEL_SQUARE);   // with "Any": no request
    EXPECT_FALSE(p.IsDlgButtonChecked(D::IDC_SQUARE));
    EXPECT_EQ(Requests(), (std::vector<Request>{{1, 0x2}, {1, 0x2}, {1, 0x2}}));
    EXPECT_TRUE(p.GetDlgItem(D::IDC_NEXT)->GetStyle() & WS_VISIBLE) << "Next leads on to the data filtering";
}

TEST_F(ColonyWizardTest, ExclusionButtonsAndTheTemplateStep)
{
    exclude = std::make_unique<CAutoCCExcluDlg>(3, &panel);
    exclude->SetNotifyGroup(1);
    ASSERT_TRUE(exclude->Create(CAutoCCExcluDlg::IDD, &panel));
    panel.received.clear();
    for (UINT id : {CAutoCCExcluDlg::IDC_ADD, CAutoCCExcluDlg::IDC_DELETE, CAutoCCExcluDlg::IDC_RESET,
                    CAutoCCExcluDlg::IDC_SAVE, CAutoCCExcluDlg::IDC_SAVE, CAutoCCExcluDlg::IDC_SAVE})
        Click(*exclude, id);
    EXPECT_EQ(Requests(), (std::vector<Request>{{3, 0x50000}, {3, 0x60000}, {3, 0x70000}, {3, 0xFF0002},
                                                {3, 0xFF0002}}));
    Click(*exclude, 1099);
    int back = 0;
    for (const auto& r : panel.received)
        back += r.msg == WM_USER + 10 && r.w == 1;
    EXPECT_EQ(back, 1);
}

namespace {

using F = CAutoCCFilterDlg;

} // namespace

TEST_F(ColonyWizardTest, FilterLimitsKeepTheirRangesAndOrder)
{
    filter = std::make_unique<CAutoCCFilterDlg>(2, &panel);
    filter->SetNotifyGroup(1);
    ASSERT_TRUE(filter->Create(CAutoCCFilterDlg::IDD, &panel));
    CAutoCCFilterDlg& p = *filter;
    SColonyFilterValues ranges;
    ranges.whole = {10, 900, 5, 400, 8, 120};
    ranges.real = {0.10, 0.98, 0.0, 0.90};
    p.SetFilterRanges(ranges);
    SColonyFilterValues limits;
    limits.whole = {0, 1000, 20, 300, 8, 200};
    limits.real = {0.05, 0.95, 0.2, 1.0};
    p.SetFilterValues(limits);
    SColonyFilterValues shown;
    p.GetFilters(shown);
    EXPECT_EQ(shown.whole, (std::array<int32_t, 6>{10, 900, 20, 300, 8, 120})) << "limits within the ranges";
    EXPECT_EQ(p.GetDlgItem(F::IDC_COMPACITY_MAX)->GetWindowText(), QStringLiteral("0.950"));
    doubles.clock->Advance(1000);
    panel.received.clear();
    EXPECT_TRUE(Requests().empty()) << "the step handler's values are not reported back";

    auto type = [&](UINT id, const char* text) { p.GetDlgItem(int(id))->SetWindowText(QString::fromLatin1(text)); };
    type(F::IDC_VOLUME_MAX, "5");   // below the minimum: back to it, nothing follows
    EXPECT_EQ(p.GetDlgItem(F::IDC_VOLUME_MAX)->GetWindowText(), QStringLiteral("10"));
    doubles.clock->Advance(1000);
    EXPECT_TRUE(Requests().empty());
    type(F::IDC_AREA_MIN, "2x5");   // letters left out
    type(F::IDC_AREA_MIN, "30");
    doubles.clock->Advance(749);
    EXPECT_TRUE(Requests().empty());
    doubles.clock->Advance(1);
    EXPECT_EQ(Requests(), (std::vector<Request>{{2, 0x20001}}));
    p.GetFilters(shown);
    EXPECT_EQ(shown.whole[2], 30);
    type(F::IDC_COMPACITY_MIN, "0.957");   // hundredths at once
    EXPECT_EQ(p.GetDlgItem(F::IDC_COMPACITY_MIN)->GetWindowText(), QStringLiteral("0.950"));

    // The ratio up-downs step by hundredths.
    auto* spin = dynamic_cast<CSpinButtonCtrl*>(p.GetDlgItem(1406));
    ASSERT_NE(spin, nullptr);
    struct Step
    {
        const char* from;
        int delta;
        const char* to;
    };
    for (const Step& s : {Step{"0.995", 1, "1.000"}, Step{"0.995", -1, "0.980"}, Step{"1.000", 1, "1.000"}}) {
        SCOPED_TRACE(s.from);
        type(F::IDC_COMPACITY_MAX, s.from);
        spin->Step(s.delta);
        EXPECT_EQ(p.GetDlgItem(F::IDC_COMPACITY_MAX)->GetWindowText(), QString::fromLatin1(s.to));
    }
    doubles.clock->Advance(1000);
    Requests();

    // The tools: the cut line only while the selection is off; reset only
    // with no step marked; a marked template step locks the limits.
    Click(p, F::IDC_SELECT);
    Click(p, F::IDC_CUT);   // nothing while the selection is on
    Click(p, F::IDC_RESET);   // nothing while a step is marked
    Click(p, F::IDC_SELECT);
    Click(p, F::IDC_CUT);
    Click(p, F::IDC_CUT);
    Click(p, F::IDC_RESET);
    Click(p, F::IDC_SAVE);
    EXPECT_EQ(Requests(), (std::vector<Request>{{2, 0x30000}, {2, 0x30000}, {2, 0x40000}, {2, 0x40000},
                                                {2, 0x80000}, {2, 0xFF0002}}));
    type(F::IDC_PERIMETER_MAX, "50");
    EXPECT_EQ(p.GetDlgItem(F::IDC_PERIMETER_MAX)->GetWindowText(), QStringLiteral("120")) << "locked";
    doubles.clock->Advance(1000);
    EXPECT_TRUE(Requests().empty());
    if (const char* out = std::getenv("OZ_SCREENSHOTS")) {
        ASSERT_TRUE(CWindowDriver::Prepare(&panel));
        p.ShowWindow(SW_SHOW);
        CWindowDriver::SaveCapture(&p, QString::fromLocal8Bit(out) + "/lanix_colony_filter_page.png");
    }
}

// The manual counting page: the green count shown as a signed number,
// "Reset counting" asking for action 11 of its group (2, page 1) and " Save
// analysis/Template" for the save (255, sub-code 2).
TEST_F(ColonyWizardTest, ManualCountingShowsTheCountAndAsksForTheReset)
{
    lanix::CManualCCDlg page(1, &panel);
    page.SetNotifyGroup(2);
    ASSERT_TRUE(page.Create(lanix::CManualCCDlg::IDD, &panel));
    page.SetCount(-3);
    EXPECT_EQ(page.GetDlgItem(int(lanix::CManualCCDlg::IDC_GREEN_COUNT))->GetWindowText(), QStringLiteral("-3"));
    for (UINT id : {1420u, 1419u, 1047u, 1438u, 1422u, 1113u})
        EXPECT_NE(page.GetDlgItem(int(id)), nullptr) << id;
    panel.received.clear();
    Click(page, lanix::CManualCCDlg::IDC_RESET);
    Click(page, 1113u);
    std::vector<std::pair<WPARAM, LPARAM>> sent;
    for (const auto& r : panel.received)
        if (r.msg == WM_USER + 20)
            sent.emplace_back(r.w, r.l);
    EXPECT_EQ(sent, (std::vector<std::pair<WPARAM, LPARAM>>{{0x20001, 0xB0000}, {0x20001, 0xFF0002}}));
}

// Each page shows only the action buttons it gives work to, each with its
// caption: a button a page does not use stays out of sight, not blank.
TEST_F(ColonyWizardTest, EachPageShowsOnlyTheActionButtonsItUses)
{
    lanix::CManualCCDlg manual(1, &panel);
    filter = std::make_unique<CAutoCCFilterDlg>(2, &panel);
    exclude = std::make_unique<CAutoCCExcluDlg>(3, &panel);
    MakeDetect();
    ASSERT_TRUE(filter->Create(CAutoCCFilterDlg::IDD, &panel));
    ASSERT_TRUE(exclude->Create(CAutoCCExcluDlg::IDD, &panel));
    ASSERT_TRUE(manual.Create(lanix::CManualCCDlg::IDD, &panel));
    panel.ShowWindow(SW_SHOW);
    const struct
    {
        const char* page;
        CWnd* window;
        std::vector<UINT> shown;
    } pages[] = {
        {"detection", detect.get(), {1360, 1113}},
        {"filter", filter.get(), {CAutoCCFilterDlg::IDC_SELECT, CAutoCCFilterDlg::IDC_CUT, 1414, 1113}},
        {"exclusion", exclude.get(), {1418, 1113}},
        {"manual", &manual, {1422, 1113}},
    };
    for (const auto& p : pages) {
        p.window->ShowWindow(SW_SHOW);
        for (UINT id : {1139u, 1327u, 1111u, 1360u, 1414u, 1418u, 1422u, 1113u, UINT(CAutoCCFilterDlg::IDC_SELECT),
                        UINT(CAutoCCFilterDlg::IDC_CUT)}) {
            CWnd* button = p.window->GetDlgItem(int(id));
            const bool wanted = std::find(p.shown.begin(), p.shown.end(), id) != p.shown.end();
            if (!button) {
                EXPECT_FALSE(wanted) << p.page << " " << id;
                continue;
            }
            EXPECT_EQ(button->IsWindowVisible() != FALSE, wanted) << p.page << " " << id;
            if (wanted) {
                QString caption = button->GetWindowText();
                EXPECT_FALSE(caption.remove(QLatin1Char(':')).trimmed().isEmpty()) << p.page << " " << id;
            }
        }
    }
}
