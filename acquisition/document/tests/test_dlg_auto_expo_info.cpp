// The "Auto exposure information" dialog: the parts of the estimated time,
// the time read back from the edits (at least 100 ms), the gauge's share,
// the measurement area over the thumbnail; and its three answers through
// the view's automatic exposure: Continue with an edited time, Cancel, and
// "Define a specific Area", which opens the area window.
#include "AcquisitionRig.h"

#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/DlgAutoExpoInfo.h"
#include "acquisition/workflow/DlgAutoExpoTimeModification.h"
#include "acquisition/ui/RectTracker.h"
#include "platform/testing/WindowDriver.h"

#include <QApplication>
#include <QTimer>

using namespace acqtest;

TEST(DlgAutoExpoInfo, TimePartsAndGauge)
{
    int m = 0, s = 0, t = 0;
    CDlgAutoExpoInfo::SplitTime(65432, m, s, t);
    EXPECT_EQ((std::array<int, 3>{m, s, t}), (std::array<int, 3>{1, 5, 4}));
    CDlgAutoExpoInfo::SplitTime(7200000, m, s, t);
    EXPECT_EQ((std::array<int, 3>{m, s, t}), (std::array<int, 3>{120, 0, 0}));
    struct Case {
        int level, fullScale, percent;
    } const cases[] = {{123, 4096, 10}, {2048, 4096, 50}, {5000, 4096, 100}, {0, 4096, 10}, {100, 0, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(CDlgAutoExpoInfo::GaugePercent(c.level, c.fullScale), c.percent) << c.level << "/" << c.fullScale;
}

namespace {

// The open dialog among the top-level windows (null when none).
CDlgAutoExpoInfo* OpenDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dlg = dynamic_cast<CDlgAutoExpoInfo*>(CWnd::FromWidget(w)))
            if (dlg->GetSafeHwnd() && dlg->IsWindowVisible())
                return dlg;
    return nullptr;
}

// Works the dialog once it is up (a few tries while its loop starts).
void FindAndAct(const std::function<void(CDlgAutoExpoInfo&)>& act, int tries)
{
    if (CDlgAutoExpoInfo* dlg = OpenDialog()) {
        act(*dlg);
        return;
    }
    if (tries > 0)
        QTimer::singleShot(10, [act, tries] { FindAndAct(act, tries - 1); });
    else
        ADD_FAILURE() << "the dialog did not open";
}

class DlgAutoExpoInfoTest : public AcquisitionRig
{
protected:
    void TearDown() override
    {
        AcquisitionRig::TearDown();
        carte.reset();
        oz::document::ResetModesEnv();
    }
    // A raw frame whose samples are value (12 bits) on one half and low on the other.
    void SetFrameLevels(int value, int low)
    {
        const size_t samples = size_t(2736) * 2200;
        hub.frame.resize(samples * 2);
        for (size_t i = 0; i < samples; ++i) {
            const uint16_t v = uint16_t(((i % 2736) < 1368 ? value : low) << 4);
            hub.frame[2 * i] = uint8_t(v & 0xFF);
            hub.frame[2 * i + 1] = uint8_t(v >> 8);
        }
    }
    void TestFrame()
    {
        Frame();
        doubles.clock->Sleep(3000);
        Frame();
    }
    void Pump()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The dialog as the program runs it; `act` works it once it is up.
    void UseDialog(std::function<void(CDlgAutoExpoInfo&)> act)
    {
        oz::document::ModesEnv().autoExpoDialog = [this, act](const oz::document::SAutoExpoInfo& info) {
            ++shown;
            lastInfo = info;
            QTimer::singleShot(0, [act] { FindAndAct(act, 50); });
            return CDlgAutoExpoInfo::Ask(info, doc, view);
        };
    }
    int shown = 0;
    oz::document::SAutoExpoInfo lastInfo;
};

} // namespace

TEST_F(DlgAutoExpoInfoTest, ContinueCancelAndDefineAreaThroughTheView)
{
    Build();
    protocol->SetAcquisitionKind(1);   // chemiluminescence asks the user
    protocol->SetBitDepthCode(2);
    SetFrameLevels(2000, 100);

    // Continue with the time edited to 12.3 s.
    CRect thumbnail, area;
    UseDialog([&](CDlgAutoExpoInfo& dlg) {
        EXPECT_EQ(dlg.GetWindowText(), "Auto exposure information");
        EXPECT_EQ(dlg.GetDlgItemText(CDlgAutoExpoInfo::IDC_LEVEL_TEXT), lastInfo.maxLevelText);
        thumbnail = dlg.GetThumbnailRect();
        area = dlg.AreaOnThumbnail();
        const char* dir = std::getenv("OZ_SCREENSHOTS");
        if (dir)
            oz::test::CWindowDriver::SaveCapture(&dlg, QString::fromLocal8Bit(dir) + "/auto_expo_info.png");
        dlg.SetDlgItemText(CDlgAutoExpoInfo::IDC_MINUTES, QStringLiteral("0"));
        dlg.SetDlgItemText(CDlgAutoExpoInfo::IDC_SECONDS, QStringLiteral("12"));
        dlg.SetDlgItemText(CDlgAutoExpoInfo::IDC_TENTHS, QStringLiteral("3"));
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Command(4);
    TestFrame();
    ASSERT_EQ(shown, 1);
    EXPECT_EQ(lastInfo.fullScale, 4096);
    EXPECT_FALSE(thumbnail.IsRectEmpty());
    EXPECT_EQ(area, CRect(thumbnail.left + 3, thumbnail.top + 3, thumbnail.right - 3, thumbnail.bottom - 3))
        << "without an area the thumbnail's frame is drawn 3 pixels inside";
    EXPECT_EQ(protocol->GetExposureSettings()->exposureTime, 12300);
    Pump();
    EXPECT_EQ(Mode(), 1) << "the chosen exposure runs";
    Command(1);
    ASSERT_EQ(Mode(), 5);

    // Every field 0 still gives the shortest time the dialog allows.
    protocol->SetExposureTime(200);
    UseDialog([](CDlgAutoExpoInfo& dlg) {
        for (UINT id : {CDlgAutoExpoInfo::IDC_MINUTES, CDlgAutoExpoInfo::IDC_SECONDS, CDlgAutoExpoInfo::IDC_TENTHS})
            dlg.SetDlgItemText(int(id), QStringLiteral("0"));
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Command(4);
    TestFrame();
    EXPECT_EQ(protocol->GetExposureSettings()->exposureTime, 100);
    Pump();
    Command(1);
    ASSERT_EQ(Mode(), 5);

    // Cancel: no exposure; the protocol keeps its time.
    protocol->SetExposureTime(200);
    UseDialog([](CDlgAutoExpoInfo& dlg) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    Command(4);
    TestFrame();
    EXPECT_EQ(shown, 3);
    Pump();
    EXPECT_EQ(Mode(), 5);
    EXPECT_EQ(protocol->GetExposureSettings()->exposureTime, 200);

    // Define a specific area: the area window opens over the image.
    UseDialog([](CDlgAutoExpoInfo& dlg) {
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgAutoExpoInfo::IDC_DEFINE_AREA, BN_CLICKED), 0);
    });
    Command(4);
    TestFrame();
    EXPECT_EQ(shown, 4);
    EXPECT_TRUE(view->m_pAutoExpoAreaWnd);
    ASSERT_NE(doc->GetAutoExpoAreaTracker(), nullptr);
    // With the area drawn, the dialog shows it scaled onto the thumbnail.
    UseDialog([&](CDlgAutoExpoInfo& dlg) {
        thumbnail = dlg.GetThumbnailRect();
        area = dlg.AreaOnThumbnail();
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    const RECT r = doc->GetAutoExpoAreaTracker()->GetRect();
    Command(8);
    EXPECT_EQ(shown, 5);
    int width = 0, height = 0;
    doc->GetCurrentImageSize(width, height);
    ASSERT_GT(width, 0);
    const float fx = float(thumbnail.Width()) / float(width), fy = float(thumbnail.Height()) / float(height);
    EXPECT_EQ(area.left, thumbnail.left + int(float(r.left) * fx) + 2);
    EXPECT_EQ(area.top, thumbnail.top + int(float(r.top) * fy) + 2);
    EXPECT_EQ(area.right, thumbnail.left + int(float(r.right) * fx));
    EXPECT_EQ(area.bottom, thumbnail.top + int(float(r.bottom) * fy));
}

namespace {

// Works the open "Exposure time modification" dialog once its loop runs.
void ActOnTimeDialog(const std::function<void(CDlgAutoExpoTimeModification&)>& act, int tries)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dlg = dynamic_cast<CDlgAutoExpoTimeModification*>(CWnd::FromWidget(w)))
            if (dlg->GetSafeHwnd() && dlg->IsWindowVisible()) {
                act(*dlg);
                return;
            }
    if (tries > 0)
        QTimer::singleShot(10, [act, tries] { ActOnTimeDialog(act, tries - 1); });
    else
        ADD_FAILURE() << "the exposure time dialog did not open";
}

} // namespace

TEST_F(DlgAutoExpoInfoTest, ViewOpensTheTimeModificationOnTheAreaHistogram)
{
    Build();
    protocol->SetAcquisitionKind(1);
    SetFrameLevels(2000, 100);
    Frame();
    ASSERT_GT(Images(), 0);
    int width = 0, height = 0;
    doc->GetCurrentImageSize(width, height);

    // The whole image: two levels, the larger half at the largest count.
    CDlgAutoExpoTimeModification::SHistogramScan scan;
    QTimer::singleShot(0, [&] {
        ActOnTimeDialog([&](CDlgAutoExpoTimeModification& dlg) {
            scan = dlg.GetScan();
            if (const char* dir = std::getenv("OZ_SCREENSHOTS"))
                oz::test::CWindowDriver::SaveCapture(&dlg, QString::fromLocal8Bit(dir) + "/expo_time_modification.png");
            dlg.SetDlgItemInt(CDlgAutoExpoTimeModification::IDC_HUNDREDTHS, 23);   // snapped to 30
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }, 50);
    });
    int32_t ms = 65200;
    ASSERT_TRUE(view->ModifyExposureTime(ms));
    EXPECT_EQ(ms, 65300);
    EXPECT_GE(scan.first, 0);
    EXPECT_LT(scan.first, scan.last) << "both levels of the frame are in the histogram";

    // Cancel keeps the time.
    QTimer::singleShot(0, [] {
        ActOnTimeDialog([](CDlgAutoExpoTimeModification& dlg) {
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }, 50);
    });
    ms = 1000;
    EXPECT_FALSE(view->ModifyExposureTime(ms));
    EXPECT_EQ(ms, 1000);

    // With an area drawn, the dialog opens on the area's histogram.
    doc->CreateAutoExpoAreaTracker();
    ASSERT_NE(doc->GetAutoExpoAreaTracker(), nullptr);
    doc->GetAutoExpoAreaTracker()->SetRect(CRect(10, 10, width / 4, height / 2));
    QTimer::singleShot(0, [&] {
        ActOnTimeDialog([&](CDlgAutoExpoTimeModification& dlg) {
            scan = dlg.GetScan();
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }, 50);
    });
    ms = 2000;
    EXPECT_TRUE(view->ModifyExposureTime(ms));
    EXPECT_EQ(ms, 2000);
    EXPECT_GE(scan.imax, 0) << "the area's histogram has counts";
}
