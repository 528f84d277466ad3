// The colony counting pages: the detection page's shapes and its thresholds
// kept in order (one request 750 ms after the last change, markers dragged
// into the edits), and the exclusion page's buttons and template step.
#include "analysis/od_colony/AutoCCDetectDlg.h"
#include "analysis/od_colony/AutoCCExcluDlg.h"
#include "platform/resources/Resources.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

using lanix::CAutoCCDetectDlg;
using lanix::CAutoCCExcluDlg;
using lanix::CThresholdGradient;
using oz::test::CWindowDriver;

namespace {

QString WizardSourceDir()
{
    const char* dir = std::getenv("OZ_SOURCE_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QStringLiteral(".");
}

class ColonyWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oz::res::SetResourcesFolder(WizardSourceDir() + "/resources");
        oz::res::SetResourceProgram(QStringLiteral("lanix"));
        ASSERT_TRUE(panel.CreateEx(0, QStringLiteral("Panel"), QString(), WS_POPUP, 0, 0, 900, 200, nullptr, 0));
    }
    void TearDown() override
    {
        detect.reset();
        exclude.reset();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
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

    oz::test::CServiceDoubles doubles;
    oz::test::WindowRecorder panel;
    std::unique_ptr<CAutoCCDetectDlg> detect;
    std::unique_ptr<CAutoCCExcluDlg> exclude;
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
        if (QString::number(c.kept) != QString::fromLatin1(c.typed) && c.kept != 12)
            EXPECT_EQ(p.GetDlgItem(int(c.edit))->GetWindowText(), QString::number(c.kept));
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
    EXPECT_FALSE(p.GetDlgItem(D::IDC_NEXT)->GetStyle() & WS_VISIBLE);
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
