// A new lab user's first images, on the program as it runs (simulated camera
// and cabinet, a fresh home): the live view, the automatic exposure of the
// simulated gel, then manual exposures of 40 ms, 80 ms, 1 s and 4 s set on the
// exposure panel's slider. Each step goes through the windows by mouse
// clicks; each gives an image the user can use (the automatic one well
// exposed, the manual ones brighter with a longer time), the lamp is off
// after each exposure, and a capture of every step is saved in the folder
// the test prints ($OZ_JOURNEY_SHOTS, else a folder of the test's own).
#include "acquisition/Program.h"
#include "acquisition/tests/ExposureSupport.h"
#include "acquisition/tests/ImageWindowSupport.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/document/CapturePanels.h"
#include "acquisition/document/DarkRoomStatus.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/ToolBarCaptureDlg.h"
#include "acquisition/hardware/AutoExpoDlg.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/hardware/SimulatedHardware.h"
#include "simulator/module_camera/SimModuleCamera.h"
#include "platform/testing/WindowDriver.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using namespace oz::test::session;

namespace {

// Where the captures of the journey go.
void Capture(CWnd* main, const char* step)
{
    JourneyShot(main, "exposure", QLatin1String(step));
}

// What the user reads off an image: its brightest value, the number of
// pixels at full scale, and its mean, all on a scale of 0 .. 1.
struct SLevels
{
    double max = 0, mean = 0;
    int atFullScale = 0;
};

SLevels LevelsOf(CImageDoc& image)
{
    SLevels out;
    CBaseDib* dib = image.GetDib()->GetImage();
    if (!dib || dib->GetWidth() <= 0)
        return out;
    const int bits = dib->GetBitCount() > 8 ? 16 : 8;
    const double full = double((1 << bits) - 1);
    // A 12-bit camera's full scale in a 16-bit image is its top step.
    const int fullStep = bits == 16 ? 65535 - 15 : 255;
    double sum = 0;
    const int w = dib->GetWidth(), h = dib->GetHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = int(dib->GetPixel(x, y));
            sum += v;
            out.max = std::max(out.max, v / full);
            out.atFullScale += v >= fullStep ? 1 : 0;
        }
    out.mean = sum / (double(w) * h) / full;
    return out;
}

struct CJourney : SImageWindow
{
    SSession& s;


    void Run()
    {
        JourneyShotsFolder("exposure");
        ASSERT_NO_FATAL_FAILURE(WaitForImageWindow(true));
        Capture(Main(), "1_started");
        const UINT lampOff = Pane()->GetStatusPanel().GetLightingBitmap();

        // 2. Live view from the manual exposure panel, and off again.
        ASSERT_NE(Pane()->GetToolBar(), nullptr);
        ClickButton(Pane()->GetToolBar()->GetDlgItem(int(CToolBarCaptureDlg::IDC_MANUAL)));
        ASSERT_TRUE(WaitUntil([&] { return Pane()->GetPhotoPanel() && Pane()->GetPhotoPanel()->IsWindowVisible(); },
                              5000))
            << "the exposure panel";
        CPhotoDlg* photo = Pane()->GetPhotoPanel();
        Pause(1100);
        ClickButton(&photo->m_btnPreview);
        ASSERT_TRUE(WaitUntil([&] { return View()->GetAcquisitionMode() == 0; })) << "live view" << s.boxes.Listed();
        Pause(1500);
        Capture(Main(), "2_live");
        Pause(1100);
        ClickButton(&photo->m_btnPreview);
        ASSERT_TRUE(WaitUntil([&] { return !View()->IsAcquisitionRunning(); })) << "live view ends";

        // 3. The automatic exposure: its panel, Start; the test exposure is
        // measured and the calculated exposure taken, with no question on
        // the way (a fluorescence protocol asks none).
        ClickButton(Pane()->GetToolBar()->GetDlgItem(int(CToolBarCaptureDlg::IDC_AUTO)));
        ASSERT_TRUE(WaitUntil([&] { return Pane()->GetAutoExpoPanel() && Pane()->GetAutoExpoPanel()->IsWindowVisible(); },
                              5000))
            << "the automatic exposure panel";
        CAutoExpoDlg& autoPanel = *Pane()->GetAutoExpoPanel();
        const int before = Doc()->GetImageCount();
        Pause(1100);
        ClickButton(&autoPanel.m_btnStart);
        ASSERT_TRUE(WaitUntil([&] { return View()->IsAcquisitionRunning(); }, 10000)) << "the test exposure runs";
        Pause(1000);
        Capture(Main(), "3a_auto_testing");
        ASSERT_TRUE(WaitUntil([&] { return !View()->IsAcquisitionRunning() && Doc()->GetImageCount() > before; }))
            << "the automatic exposure ends with an image; mode " << View()->GetAcquisitionMode() << s.boxes.Listed();
        CWindowDriver::ProcessEvents(500);
        Capture(Main(), "3_auto");
        EXPECT_TRUE(s.boxes.Shown().empty()) << s.boxes.Listed();
        // The time it found exposes the gel well: at the camera's exposure
        // now, the simulated gel's brightest band lies above half the scale
        // and no more pixels reach full scale than the measure of a test
        // image lets pass (10).
        oz::sim::SimModuleCamera* camera = SimulatedModuleCamera();
        ASSERT_NE(camera, nullptr);
        int brightest = 0, atFullScale = 0;
        for (int y = 0; y < 1024; y += 2)
            for (int x = 0; x < 1360; ++x) {
                const int v = camera->PictureValue(x, y);
                brightest = std::max(brightest, v);
                atFullScale += v >= 4095 ? 1 : 0;
            }
        std::printf("automatic exposure: %u rows of %u us, brightest %d of 4095, %d at full scale\n",
                    camera->ExposureRows(), camera->RowTimeUs(), brightest, atFullScale);
        EXPECT_GT(brightest, 2048) << "the automatic exposure's time is too short";
        EXPECT_LE(atFullScale, 10) << "the automatic exposure's time saturates the gel";
        const SLevels autoLevels = LevelsOf(*Doc()->GetCurrentImage());
        std::printf("automatic exposure's image %d: max %.3f, %d pixels at full scale\n",
                    Doc()->GetCurrentImageNumber(), autoLevels.max, autoLevels.atFullScale);
        // ... and the image is that exposure's, not a frame of the test time.
        EXPECT_GT(autoLevels.max, 0.5) << "the automatic exposure's image is too dark";
        EXPECT_LE(autoLevels.atFullScale, 10) << "the automatic exposure is saturated";
        EXPECT_EQ(Pane()->GetStatusPanel().GetLightingBitmap(), lampOff) << "the lamp is off after the exposure";

        // 4. Manual exposures on the slider (40 ms a step); each gives an
        // image, brighter than the one before, and the lamp goes off.
        ClickButton(Pane()->GetToolBar()->GetDlgItem(int(CToolBarCaptureDlg::IDC_MANUAL)));
        ASSERT_TRUE(WaitUntil([&] { return photo->IsWindowVisible(); }, 5000)) << "the exposure panel again";
        // The slider is set by the keys: a click on it takes the focus, Home
        // goes to its start (40 ms), the arrows a step of 40 ms, Page Down
        // and Page Up a page of 20 steps, End to its end (4 s).
        struct SSetting
        {
            int ms;
            std::vector<Qt::Key> keys;
            const char* title;
        };
        const std::vector<SSetting> settings = {
            {40, {Qt::Key_Home}, "00 sec 040 msec"},
            {80, {Qt::Key_Home, Qt::Key_Right, Qt::Key_Right}, "00 sec 080 msec"},
            {1000, {Qt::Key_Home, Qt::Key_PageDown, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
                    Qt::Key_Right},
             "01 sec 000 msec"},
            {4000, {Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown}, "04 sec 000 msec"},
        };
        double lastMean = 0;
        for (const SSetting& setting : settings) {
            const int ms = setting.ms;
            CRect track;
            photo->m_slider.GetClientRect(&track);
            CWindowDriver::Click(&photo->m_slider, CPoint(track.left + 4, track.CenterPoint().y));
            CWindowDriver::ProcessEvents(100);
            for (const Qt::Key key : setting.keys)
                CWindowDriver::Key(&photo->m_slider, key);
            CWindowDriver::ProcessEvents(200);
            EXPECT_EQ(photo->m_slider.GetPos(), ms == 40 ? 0 : ms / 40) << ms << " ms";
            EXPECT_EQ(photo->m_stTime.GetWindowText(), QLatin1String(setting.title)) << ms << " ms";
            const int count = Doc()->GetImageCount();
            Expose([&] { return View(); }, *photo, s.boxes);
            ASSERT_FALSE(::testing::Test::HasFatalFailure()) << ms << " ms";
            EXPECT_GT(Doc()->GetImageCount(), count) << ms << " ms gives an image";
            const SLevels levels = LevelsOf(*Doc()->GetCurrentImage());
            std::printf("%d ms: max %.3f, mean %.4f\n", ms, levels.max, levels.mean);
            EXPECT_GT(levels.mean, lastMean) << ms << " ms is brighter than the shorter exposure";
            lastMean = levels.mean;
            Pause(500);
            EXPECT_EQ(Pane()->GetStatusPanel().GetLightingBitmap(), lampOff) << "the lamp is off after " << ms << " ms";
            Capture(Main(), QStringLiteral("4_manual_%1ms").arg(ms).toLatin1().constData());
        }
    }
};

} // namespace

TEST(OzmiraJourney, LiveViewAutomaticExposureAndManualExposures)
{
    RunSession([](SSession& s) {
        CJourney journey{{s.app}, s};
        journey.Run();
    });
}
