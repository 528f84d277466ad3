// A new lab user's first images, on the program as it runs (simulated camera
// and cabinet, a fresh home): the live view, the automatic exposure of the
// simulated gel, then manual exposures of 40 ms, 80 ms, 1 s and 4 s set on the
// exposure panel's slider, and one of 10 s once the application's exposure
// range is "0 to 4 minutes" (set in the protocol editor and saved as a new
// application). Each step goes through the windows by mouse clicks and keys;
// each gives an image the user can use (the automatic one well exposed, the
// manual ones the camera's picture of the gel, brighter with a longer time),
// the lamp is off after each exposure, and a capture of every step is saved in
// the folder the test prints ($OZ_JOURNEY_SHOTS, else a folder of the test's
// own).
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
#include "acquisition/document/StaticImgView.h"
#include "acquisition/document/ToolBarCaptureDlg.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/processing/DlgImageDisplay.h"
#include "acquisition/hardware/AutoExpoDlg.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/hardware/SimulatedHardware.h"
#include "acquisition/protocols/editor/DlgEditProtocol.h"
#include "acquisition/protocols/editor/DlgListProtocol.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "acquisition/protocols/editor/DlgProtocol.h"
#include "acquisition/protocols/editor/DlgProgrammedMode.h"
#include "acquisition/protocols/editor/ProtocolPages.h"
#include "acquisition/hardware/VideoDlg.h"
#include "acquisition/records/ImageRecord.h"
#include "simulator/module_camera/SimModuleCamera.h"
#include "platform/testing/ModalCheck.h"
#include "platform/testing/WindowDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::session::CFileDialogAnswerer;
using oz::test::session::CModalAnswers;
using namespace oz::test::session;

namespace {

// Where the captures of the journey go.
void Capture(CWnd* main, const char* step)
{
    JourneyShot(main, "exposure", QLatin1String(step));
}

// The application list opened by its button, then its "Edit": waits until
// the editor the session's answers drive has come and gone (`edited` set by
// them), the list open again.
void EditFromTheList(SSession& s, CDlgProtocol* application, const bool& edited)
{
    ClickButton(application->GetDlgItem(CDlgProtocol::IDC_LIST_BUTTON));
    ASSERT_TRUE(WaitUntil([&] { return application->GetListPopup() && application->GetListPopup()->IsWindowVisible(); },
                          5000))
        << "the application list";
    CWindowDriver::ProcessEvents(300);
    ClickButton(application->GetListPopup()->GetDlgItem(CDlgListProtocol::IDC_EDIT));
    ASSERT_TRUE(WaitUntil([&] { return edited && s.modals.AllAnswered() && !QApplication::activeModalWidget(); },
                          30000))
        << "the editor came and went" << s.boxes.Listed();
    CWindowDriver::ProcessEvents(300);
}

// The automatic exposure's panel by the tool bar, then its Start: the test
// exposure runs; `before` is the number of images before it.
void StartAutomaticExposure(SSession& s, SImageWindow& w, int& before)
{
    ClickButton(w.Pane()->GetToolBar()->GetDlgItem(int(CToolBarCaptureDlg::IDC_AUTO)));
    ASSERT_TRUE(WaitUntil([&] { return w.Pane()->GetAutoExpoPanel() && w.Pane()->GetAutoExpoPanel()->IsWindowVisible(); },
                          5000))
        << "the automatic exposure panel";
    before = w.Doc()->GetImageCount();
    Pause(1100);
    ClickButton(&w.Pane()->GetAutoExpoPanel()->m_btnStart);
    ASSERT_TRUE(WaitUntil([&] { return w.View()->IsAcquisitionRunning(); }, 10000))
        << "the test exposure runs" << s.boxes.Listed();
}

// In the application list that is open again after the editor, a click on
// the row named `name`, then OK (a click on the row already chosen is OK
// itself); `shot` names a capture of the list before the click.
void ChooseInTheList(CDlgProtocol* application, const QString& name, const char* shot = nullptr)
{
    CDlgListProtocol* list = application->GetListPopup();
    ASSERT_TRUE(list && list->IsWindowVisible()) << "the list again";
    int row = -1;
    for (int r = 1; r < list->Grid().GetRowCount(); ++r)
        if (list->Grid().GetItemText(r, 1) == name)
            row = r;
    ASSERT_GT(row, 0) << "the list holds the new application";
    RECT cell;
    ASSERT_TRUE(list->Grid().GetCellRect(row, 1, &cell));
    if (shot)
        Capture(list, shot);
    CWindowDriver::Click(&list->Grid(), CRect(cell).CenterPoint());
    CWindowDriver::ProcessEvents(200);
    if (application->GetListPopup())
        ClickButton(application->GetListPopup()->GetDlgItem(CDlgListProtocol::IDC_OK));
    ASSERT_TRUE(WaitUntil([&] { return !application->GetListPopup(); }, 5000)) << "OK closes the list";
    CWindowDriver::ProcessEvents(300);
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

// How much an image looks like the simulated camera's picture of the gel at
// an exposure of `ms` (the correlation of the two over a grid of pixels; the
// living picture's noise and sway keep it below 1, far below at the shortest
// times, and a picture of anything else is near 0).
double LikenessToGel(CImageDoc& image, oz::sim::SimModuleCamera& camera, int ms)
{
    const CBaseDib* dib = image.GetDib()->GetImage();
    if (!dib || dib->GetWidth() < 1360 || dib->GetHeight() < 1024 || camera.RowTimeUs() == 0)
        return 0;
    const uint32_t rows = uint32_t(uint64_t(ms) * 1000 / camera.RowTimeUs());
    double n = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (int y = 0; y < 1024; y += 8)
        for (int x = 0; x < 1360; x += 8) {
            // The image shows the sensor's window turned by half a turn.
            const double a = dib->GetPixel(x, y), b = camera.PictureValue(1359 - x, 1023 - y, rows);
            n += 1;
            sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b;
        }
    const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    return va > 0 && vb > 0 ? (sab - sa * sb / n) / std::sqrt(va * vb) : 0;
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
        {
            // The gel can be seen to place it: its bands stand out bright
            // from the background on the screen.
            const QImage shown = CWindowDriver::Capture(View()->GetImageControl());
            std::vector<int> greys;
            for (int y = 0; y < shown.height(); y += 3)
                for (int x = 0; x < shown.width(); x += 3)
                    greys.push_back(qGray(shown.pixel(x, y)));
            std::sort(greys.begin(), greys.end());
            ASSERT_FALSE(greys.empty());
            const int median = greys[greys.size() / 2], bright = greys[greys.size() * 99 / 100];
            std::printf("live view on screen: median grey %d, 99th percentile %d\n", median, bright);
            EXPECT_GT(bright, 128) << "the live view shows the gel's bands";
            EXPECT_GT(bright - median, 64) << "the bands stand out from the background";
        }
        // Start does not act while the live view runs: the button says so
        // by being unavailable, and a click on it changes nothing.
        EXPECT_FALSE(photo->m_btnStart.IsWindowEnabled()) << "Start is unavailable during the live view";
        Pause(1100);
        ClickButton(&photo->m_btnStart);
        CWindowDriver::ProcessEvents(500);
        EXPECT_EQ(View()->GetAcquisitionMode(), 0) << "the live view goes on";
        Pause(1100);
        ClickButton(&photo->m_btnPreview);
        ASSERT_TRUE(WaitUntil([&] { return !View()->IsAcquisitionRunning(); })) << "live view ends";
        EXPECT_TRUE(photo->m_btnStart.IsWindowEnabled()) << "Start is available again";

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
        const auto expose = [&](const SSetting& setting) {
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
            if (::testing::Test::HasFatalFailure())
                return;
            EXPECT_GT(Doc()->GetImageCount(), count) << ms << " ms gives an image";
            const SLevels levels = LevelsOf(*Doc()->GetCurrentImage());
            const double likeness = LikenessToGel(*Doc()->GetCurrentImage(), *SimulatedModuleCamera(), ms);
            std::printf("%d ms: max %.3f, mean %.4f, likeness to the gel %.3f\n", ms, levels.max, levels.mean,
                        likeness);
            EXPECT_GT(likeness, 0.15) << ms << " ms: the image is the camera's picture of the gel";
            EXPECT_GT(levels.mean, lastMean) << ms << " ms is brighter than the shorter exposure";
            lastMean = levels.mean;
            Pause(500);
            EXPECT_EQ(Pane()->GetStatusPanel().GetLightingBitmap(), lampOff) << "the lamp is off after " << ms << " ms";
            Capture(Main(), QStringLiteral("4_manual_%1ms").arg(ms).toLatin1().constData());
        };
        for (const SSetting& setting : settings) {
            expose(setting);
            ASSERT_FALSE(::testing::Test::HasFatalFailure()) << setting.ms << " ms";
        }

        // 4b. The 4 s image has saturated band cores: "Saturation" paints
        // those pixels red, the ones at full scale, and no others. (The main
        // window as large as a lab's screen: the display bar ends beyond the
        // test screen's 800 pixels.)
        Main()->MoveWindow(0, 0, 1280, 1024);
        CWindowDriver::ProcessEvents(300);
        {
            const CBaseDib* dib = Doc()->GetCurrentImage()->GetDib()->GetImage();
            ASSERT_NE(dib, nullptr);
            int full = 0, all = 0;
            for (int y = 0; y < dib->GetHeight(); y += 2)
                for (int x = 0; x < dib->GetWidth(); x += 2, ++all)
                    full += dib->GetPixel(x, y) == 65535 ? 1 : 0;
            const double saturated = double(full) / all;
            const auto redShare = [this] {
                const QImage screen = CWindowDriver::Capture(View()->GetImageControl());
                int red = 0, seen = 0;
                for (int y = 0; y < screen.height(); y += 2)
                    for (int x = 0; x < screen.width(); x += 2, ++seen) {
                        const QColor c = screen.pixelColor(x, y);
                        red += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
                    }
                return seen ? double(red) / seen : 0.0;
            };
            CDlgImageDisplay* display = Band()->GetDisplayBar();
            ASSERT_NE(display, nullptr);
            ClickButton(display->GetDlgItem(CDlgImageDisplay::IDC_SATURATION));
            CWindowDriver::ProcessEvents(500);
            Capture(Main(), "4b_saturation_4000ms");
            const double red = redShare();
            std::printf("4000 ms: %.4f of the pixels at full scale, %.4f of the view red\n", saturated, red);
            EXPECT_GT(saturated, 0.001) << "the 4 s exposure saturates the brightest bands";
            EXPECT_GT(red, saturated / 4) << "the saturated pixels are red";
            EXPECT_LT(red, saturated + 0.02) << "red beyond the saturated pixels";
            ClickButton(display->GetDlgItem(CDlgImageDisplay::IDC_SATURATION));
            CWindowDriver::ProcessEvents(300);
            EXPECT_LT(redShare(), 0.001) << "Saturation off";
        }

        // 5. Longer exposures: the application's "Exposure time" range set to
        // "0 to 4 minutes" in the protocol editor (the application list's
        // Edit, "Advanced options", "Advanced exposure ", the range combo,
        // Save, then the list's OK); the slider then reaches beyond 4 s, and 10 s are
        // Home, twelve pages of 20 steps and ten steps of 40 ms.
        CDlgProtocol* application = Pane()->GetProtocolPanel();
        ASSERT_NE(application, nullptr);
        bool edited = false;
        CFileDialogAnswerer save;
        s.modals.Expect<CDlgEditProtocol>([&](CDlgEditProtocol& editor) {
            CWindowDriver::ProcessEvents(300);
            if (CWnd* advanced = editor.Simplified().GetDlgItem(1244); advanced && advanced->IsWindowVisible())
                ClickButton(advanced);
            ClickButton(editor.GetDlgItem(CDlgEditProtocol::IDC_PAGE_EXPOSURE));
            CWindowDriver::ProcessEvents(200);
            auto* range = dynamic_cast<CComboBox*>(editor.Exposure().GetDlgItem(1247));
            EXPECT_NE(range, nullptr);
            if (range) {
                EXPECT_TRUE(range->IsWindowVisible()) << "the exposure range on the exposure page";
                CRect r;
                range->GetClientRect(&r);
                CWindowDriver::Click(range, r.CenterPoint());
                CWindowDriver::ProcessEvents(200);
                CWindowDriver::Key(range, Qt::Key_Escape);   // the list closes, the box keeps the focus
                CWindowDriver::Key(range, Qt::Key_Down);
                CWindowDriver::ProcessEvents(200);
                EXPECT_EQ(range->GetWindowText(), QLatin1String("0 to 4 minutes"));
            }
            Capture(&editor, "5_editor_range");
            edited = true;
            save.Answer(QStringLiteral("Long exposures"), 0);
            CModalAnswers::Press(editor, IDOK);
        });
        ASSERT_NO_FATAL_FAILURE(EditFromTheList(s, application, edited));
        EXPECT_TRUE(save.answered) << "Save asks for a name (the default configuration stays as it is)";
        ASSERT_NO_FATAL_FAILURE(ChooseInTheList(application, QStringLiteral("Long exposures"), "5_list"));
        Capture(Main(), "5_long_range");
        EXPECT_EQ(oz::protocols::ProtocolHome()->m_pProtocol->GetName(), QLatin1String("Long exposures"));
        EXPECT_GT(photo->m_slider.GetRangeMax(), 100) << "the slider reaches beyond 4 s";
        expose({10000, {Qt::Key_Home, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown,
                        Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown,
                        Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Right, Qt::Key_Right,
                        Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
                        Qt::Key_Right, Qt::Key_Right},
                "10 sec 000 msec"});
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        // 6. A 10 s exposure stopped after a second and a half, before its
        // frame: the exposure ends, the lamp goes off, and no image is made
        // (there is no picture to keep).
        {
            const int count = Doc()->GetImageCount();
            Pause(1100);
            ClickButton(&photo->m_btnStart);
            ASSERT_TRUE(WaitUntil([&] { return View()->GetAcquisitionMode() == 1; }, 10000)) << s.boxes.Listed();
            Pause(1500);
            ClickButton(&photo->m_btnStart);
            EXPECT_TRUE(WaitUntil([&] { return !View()->IsAcquisitionRunning(); }, 10000)) << "Stop ends the exposure";
            CWindowDriver::ProcessEvents(500);
            Capture(Main(), "6_stopped_10000ms");
            EXPECT_EQ(Doc()->GetImageCount(), count) << "a stopped exposure with no frame makes no image";
            EXPECT_EQ(Pane()->GetStatusPanel().GetLightingBitmap(), lampOff) << "the lamp is off after Stop";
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

// A gel far brighter than the test time suits: the automatic exposure's test
// image is saturated, the program says so (text 293), takes no exposure, and
// once the box on the screen is answered the view shows that test image (in an automatic
// display window), not a black one.
TEST(OzmiraJourney, ASaturatedTestImageIsShownAfterTheBox)
{
    constexpr int kSaturatedBox = 293;
    SSessionOptions options;
    options.expectedBoxes = {kSaturatedBox};
    RunSession([](SSession& s) {
        SImageWindow w{s.app};
        ASSERT_NO_FATAL_FAILURE(w.WaitForImageWindow(true));
        oz::sim::SimModuleCamera* camera = SimulatedModuleCamera();
        ASSERT_NE(camera, nullptr);
        camera->SetSceneBrightness(4.0);
        w.Main()->MoveWindow(0, 0, 1280, 1024);   // as large as a lab's screen: the whole display bar
        CWindowDriver::ProcessEvents(300);
        // The box on the screen, as the user meets it, left with Escape.
        s.boxes.PutOnScreen(kSaturatedBox);
        oz::test::CModalWatch watch(*w.Main());
        int before = 0;
        ASSERT_NO_FATAL_FAILURE(StartAutomaticExposure(s, w, before));
        ASSERT_TRUE(WaitUntil([&] {
            for (const auto& box : s.boxes.Shown())
                if (box.textId == kSaturatedBox)
                    return !w.View()->IsAcquisitionRunning();
            return false;
        })) << "the saturated test image is reported" << s.boxes.Listed();
        EXPECT_TRUE(WaitUntil([&] { return watch.Seen() > 0 && !oz::test::CModalWatch::ModalUp(); }, 20000))
            << "the box is left";
        EXPECT_EQ(watch.Failures(), "");
        CWindowDriver::ProcessEvents(500);
        Capture(w.Main(), "6_saturated_test");
        EXPECT_EQ(w.Doc()->GetImageCount(), before) << "no exposure is taken";
        // The picture on the screen: the gel's bands bright, its background
        // not, as the test image has them.
        const QImage shown = CWindowDriver::Capture(w.View()->GetImageControl());
        int bright = 0, dark = 0, all = 0;
        for (int y = 0; y < shown.height(); y += 4)
            for (int x = 0; x < shown.width(); x += 4) {
                const int grey = qGray(shown.pixel(x, y));
                bright += grey > 200 ? 1 : 0;
                dark += grey < 60 ? 1 : 0;
                ++all;
            }
        std::printf("saturated test image on screen: %d bright, %d dark of %d\n", bright, dark, all);
        EXPECT_GT(bright, all / 20) << "the test image's bright bands are shown";
        EXPECT_LT(dark, all * 19 / 20) << "the view is not black";
        // The display bar serves the test image: its buttons are there.
        CDlgImageDisplay* display = w.Band()->GetDisplayBar();
        ASSERT_NE(display, nullptr);
        EXPECT_TRUE(display->GetDlgItem(CDlgImageDisplay::IDC_SATURATION)->IsWindowVisible())
            << "the display bar's Saturation button";
    }, options);
}

namespace {

// How bright an image is against the simulated camera's picture of the gel
// at an exposure of `ms`: the ratio of their means over a grid (1 when the
// image was exposed for `ms`; the scene is linear in time, so 1.5 s where
// 10 s were asked for reads about 0.15 below saturation).
double BrightnessAgainst(CImageDoc& image, oz::sim::SimModuleCamera& camera, int ms)
{
    const CBaseDib* dib = image.GetDib()->GetImage();
    if (!dib || dib->GetWidth() < 1360 || dib->GetHeight() < 1024 || camera.RowTimeUs() == 0)
        return 0;
    const uint32_t rows = uint32_t(uint64_t(ms) * 1000 / camera.RowTimeUs());
    double shown = 0, expected = 0;
    for (int y = 0; y < 1024; y += 8)
        for (int x = 0; x < 1360; x += 8) {
            shown += double(dib->GetPixel(x, y)) / 16.0;   // 12-bit samples in a 16-bit image
            expected += camera.PictureValue(1359 - x, 1023 - y, rows);
        }
    return expected > 0 ? shown / expected : 0;
}

// Chooses an item of a combo box as a user does with the keyboard: a click
// opens its list, Escape closes it with the focus left in the box, then the
// arrow keys move to the item.
void PickInCombo(CWnd& page, int id, int item)
{
    auto* combo = dynamic_cast<CComboBox*>(page.GetDlgItem(id));
    ASSERT_NE(combo, nullptr) << id;
    ASSERT_TRUE(combo->IsWindowVisible() && combo->IsWindowEnabled()) << id;
    CRect r;
    combo->GetClientRect(&r);
    CWindowDriver::Click(combo, r.CenterPoint());
    CWindowDriver::ProcessEvents(200);
    CWindowDriver::Key(combo, Qt::Key_Escape);
    for (int guard = 0; guard < 64 && combo->GetCurSel() != item; ++guard)
        CWindowDriver::Key(combo, combo->GetCurSel() < item ? Qt::Key_Down : Qt::Key_Up);
    CWindowDriver::ProcessEvents(200);
    EXPECT_EQ(combo->GetCurSel(), item) << id;
}

// Types a number into an edit as a user does: a click into it, Ctrl+A, the digits.
void TypeNumber(CWnd& dialog, int id, int value)
{
    CWnd* edit = dialog.GetDlgItem(id);
    ASSERT_NE(edit, nullptr) << id;
    CRect r;
    edit->GetClientRect(&r);
    CWindowDriver::Click(edit, r.CenterPoint());
    CWindowDriver::Key(edit, Qt::Key_A, Qt::ControlModifier);
    CWindowDriver::Type(edit, QString::number(value));
    CWindowDriver::ProcessEvents(50);
}

} // namespace

// A lab user's day: an application made with the range "0 to 4 minutes" and
// a programmed series of 1 s and 1 s 500 ms typed into its table (the table
// and the field show 1.500 s as typed); the series runs, its second image
// exposed and recorded at the camera's 1.52 s; then a manual exposure of 10 s set on the
// slider: the camera exposes 10 s, the image is that bright, and its record
// says 10 s.
TEST(OzmiraJourney, AManualExposureAfterAProgrammedSeriesTakesTheTimeItShows)
{
    RunSession([](SSession& s) {
        SImageWindow w{s.app};
        ASSERT_NO_FATAL_FAILURE(w.WaitForImageWindow(true));
        oz::sim::SimModuleCamera* camera = SimulatedModuleCamera();
        ASSERT_NE(camera, nullptr);
        constexpr int kSeries[][2] = {{1000, 0}, {1500, 0}};   // exposure, wait (ms)

        // 1. The application: its range and its programmed series, saved
        // under a new name and chosen.
        CDlgProtocol* application = w.Pane()->GetProtocolPanel();
        ASSERT_NE(application, nullptr);
        bool edited = false, programmed = false;
        CFileDialogAnswerer save;
        s.modals.Expect<CDlgEditProtocol>([&](CDlgEditProtocol& editor) {
            CWindowDriver::ProcessEvents(300);
            if (CWnd* advanced = editor.Simplified().GetDlgItem(1244); advanced && advanced->IsWindowVisible())
                ClickButton(advanced);
            ClickButton(editor.GetDlgItem(CDlgEditProtocol::IDC_PAGE_EXPOSURE));
            CWindowDriver::ProcessEvents(200);
            CConfig_Exposure& page = editor.Exposure();
            PickInCombo(page, 1247, 1);   // "0 to 4 minutes"
            EXPECT_EQ(page.GetDlgItem(1247)->GetWindowText(), QLatin1String("0 to 4 minutes"));
            PickInCombo(page, 1248, 3);   // serial mode "Programmed"
            s.modals.Expect<CConfigVideo_ProgrammedMode>([&](CConfigVideo_ProgrammedMode& dialog) {
                CWindowDriver::ProcessEvents(300);
                TypeNumber(dialog, CConfigVideo_ProgrammedMode::IDC_COUNT, int(std::size(kSeries)));
                for (int row = 0; row < int(std::size(kSeries)); ++row) {
                    RECT cell;
                    ASSERT_TRUE(dialog.Table().GetCellRect(row + 1, 1, &cell));
                    CWindowDriver::Click(&dialog.Table(), CRect(cell).CenterPoint());
                    CWindowDriver::ProcessEvents(100);
                    TypeNumber(dialog, CConfigVideo_ProgrammedMode::IDC_EXP_SEC, kSeries[row][0] / 1000);
                    TypeNumber(dialog, CConfigVideo_ProgrammedMode::IDC_EXP_THIRD, kSeries[row][0] % 1000);
                    TypeNumber(dialog, CConfigVideo_ProgrammedMode::IDC_WAIT_SEC, 0);
                    TypeNumber(dialog, CConfigVideo_ProgrammedMode::IDC_WAIT_THIRD, 0);
                    const QString expected = QStringLiteral("%1\t0 min %2.%3 sec \t0 min 0.000 sec ")
                                                 .arg(row + 1)
                                                 .arg(kSeries[row][0] / 1000)
                                                 .arg(kSeries[row][0] % 1000, 3, 10, QLatin1Char('0'));
                    EXPECT_TRUE(WaitUntil([&] { return dialog.RowText(row) == expected; }, 5000))
                        << "the table shows row " << row + 1 << " as typed: " << dialog.RowText(row).toStdString();
                    EXPECT_EQ(dialog.GetDlgItemText(CConfigVideo_ProgrammedMode::IDC_EXP_THIRD),
                              QString::number(kSeries[row][0] % 1000))
                        << "the typed milliseconds stay as typed, row " << row + 1;
                }
                Capture(&dialog, "7_series_typed");
                programmed = true;
                CModalAnswers::Press(dialog, IDOK);
            });
            ClickButton(page.GetDlgItem(1057));   // "Define parameters >>"
            EXPECT_TRUE(WaitUntil([&] { return programmed && !FindShown<CConfigVideo_ProgrammedMode>(); }, 30000))
                << "the programmed series dialog came and went";
            CWindowDriver::ProcessEvents(200);
            edited = true;
            save.Answer(QStringLiteral("Series and long"), 0);
            CModalAnswers::Press(editor, IDOK);
        });
        ASSERT_NO_FATAL_FAILURE(EditFromTheList(s, application, edited));
        ASSERT_NO_FATAL_FAILURE(ChooseInTheList(application, QStringLiteral("Series and long")));
        ASSERT_EQ(oz::protocols::ProtocolHome()->m_pProtocol->GetName(), QLatin1String("Series and long"));

        // 2. The series from the serial panel: each image as bright as its
        // programmed time, and recorded with it.
        ClickButton(w.Pane()->GetToolBar()->GetDlgItem(int(CToolBarCaptureDlg::IDC_SERIAL)));
        ASSERT_TRUE(WaitUntil([&] { return w.Pane()->GetVideoPanel() && w.Pane()->GetVideoPanel()->IsWindowVisible(); },
                              5000)) << "the series panel";
        const int before = w.Doc()->GetImageCount();
        CFileDialogAnswerer name;
        name.Answer(s.home + QStringLiteral("/walk series"), 0);
        Pause(1100);
        ClickButton(&w.Pane()->GetVideoPanel()->m_btnStart);
        ASSERT_TRUE(WaitUntil([&] {
            return w.Doc()->GetImageCount() == before + int(std::size(kSeries)) && !w.View()->IsAcquisitionRunning();
        })) << w.Doc()->GetImageCount() - before << " images" << s.boxes.Listed();
        CWindowDriver::ProcessEvents(300);
        Capture(w.Main(), "7_series_done");
        for (int i = 0; i < int(std::size(kSeries)); ++i) {
            CImageDoc& image = *w.Doc()->GetImage(before + 1 + i);
            const double brightness = BrightnessAgainst(image, *camera, kSeries[i][0]);
            std::printf("series image %d: recorded %d ms, brightness %.3f of %d ms\n", i + 1,
                        image.GetRecord().GetExposureTime(), brightness, kSeries[i][0]);
            // The record gives the time the camera used: the programmed time
            // in the camera's steps of 40 ms (1.5 s are 1.52 s).
            EXPECT_EQ(image.GetRecord().GetExposureTime(), (kSeries[i][0] + 39) / 40 * 40) << "series image " << i + 1;
            EXPECT_NEAR(brightness, 1.0, 0.05) << "series image " << i + 1 << " is exposed for its time";
        }

        // 3. The manual exposure of 10 s on the slider.
        ClickButton(w.Pane()->GetToolBar()->GetDlgItem(int(CToolBarCaptureDlg::IDC_MANUAL)));
        ASSERT_TRUE(WaitUntil([&] { return w.Pane()->GetPhotoPanel() && w.Pane()->GetPhotoPanel()->IsWindowVisible(); },
                              5000));
        CPhotoDlg* photo = w.Pane()->GetPhotoPanel();
        CRect track;
        photo->m_slider.GetClientRect(&track);
        CWindowDriver::Click(&photo->m_slider, CPoint(track.left + 4, track.CenterPoint().y));
        CWindowDriver::ProcessEvents(100);
        CWindowDriver::Key(&photo->m_slider, Qt::Key_Home);
        for (int i = 0; i < 12; ++i)
            CWindowDriver::Key(&photo->m_slider, Qt::Key_PageDown);
        for (int i = 0; i < 10; ++i)
            CWindowDriver::Key(&photo->m_slider, Qt::Key_Right);
        CWindowDriver::ProcessEvents(200);
        ASSERT_EQ(photo->m_stTime.GetWindowText(), QLatin1String("10 sec 000 msec"));
        const uint64_t started = oz::ClockService().NowMs();
        Expose([&] { return w.View(); }, *photo, s.boxes);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const uint64_t took = oz::ClockService().NowMs() - started;
        Capture(w.Main(), "7_manual_10000ms_after_series");
        CImageDoc& image = *w.Doc()->GetCurrentImage();
        const double brightness = BrightnessAgainst(image, *camera, 10000);
        std::printf("10 s after the series: took %llu ms, recorded %d ms, brightness %.3f of 10 s\n",
                    (unsigned long long)took, image.GetRecord().GetExposureTime(), brightness);
        EXPECT_GE(took, 10000u) << "the exposure lasts its time";
        EXPECT_NEAR(brightness, 1.0, 0.05) << "the image is as bright as 10 s make it";
        EXPECT_EQ(image.GetRecord().GetExposureTime(), 10000) << "the record";
    });
}

namespace {

// The frames of `ms` the camera has sent from `from` on (every frame of that
// exposure, to the microsecond of its rows).
std::vector<oz::sim::SimModuleCamera::SentFrame> LongFramesSince(const oz::sim::SimModuleCamera& camera, uint64_t from)
{
    std::vector<oz::sim::SimModuleCamera::SentFrame> out;
    for (const auto& f : camera.SentFrames())
        if (f.index >= from && f.exposureRows >= 2 * 1068)
            out.push_back(f);
    return out;
}

double UsedMs(const oz::sim::SimModuleCamera::SentFrame& f)
{
    return double(f.exposureRows) * f.rowTimeUs / 1000.0;
}

} // namespace

// A long exposure does not freeze the window: Start at 4 s on the exposure
// panel gives the window back at once (the camera has not yet sent the frame
// of 4 s that its start drops, nor its own); the window shows the exposure
// under way and keeps painting; the stream's first frame is the second the
// camera sends, and Start then keeps it as the image, with the lamp off.
TEST(OzmiraJourney, ALongExposureStartsWithoutFreezingTheWindow)
{
    RunSession([](SSession& s) {
        SImageWindow w{s.app};
        ASSERT_NO_FATAL_FAILURE(w.WaitForImageWindow(true));
        oz::sim::SimModuleCamera* camera = SimulatedModuleCamera();
        ASSERT_NE(camera, nullptr);
        const UINT lampOff = w.Pane()->GetStatusPanel().GetLightingBitmap();
        ClickButton(w.Pane()->GetToolBar()->GetDlgItem(int(CToolBarCaptureDlg::IDC_MANUAL)));
        ASSERT_TRUE(WaitUntil([&] { return w.Pane()->GetPhotoPanel() && w.Pane()->GetPhotoPanel()->IsWindowVisible(); },
                              5000));
        CPhotoDlg* photo = w.Pane()->GetPhotoPanel();
        CRect track;
        photo->m_slider.GetClientRect(&track);
        CWindowDriver::Click(&photo->m_slider, CPoint(track.left + 4, track.CenterPoint().y));
        CWindowDriver::ProcessEvents(100);
        CWindowDriver::Key(&photo->m_slider, Qt::Key_End);
        CWindowDriver::ProcessEvents(200);
        ASSERT_EQ(photo->m_stTime.GetWindowText(), QLatin1String("04 sec 000 msec"));
        const int count = w.Doc()->GetImageCount();
        const uint64_t sent = camera->FramesSent();
        Pause(1100);   // the panel's guard against double clicks
        ClickButton(&photo->m_btnStart);
        ASSERT_TRUE(WaitUntil([&] { return w.View()->GetAcquisitionMode() == 1; }, 10000)) << s.boxes.Listed();
        // The click came back before the camera had sent two frames of 4 s:
        // nothing waited for them on the window's thread.
        EXPECT_LT(camera->FramesSent() - sent, 2u) << "the start held the window for whole frames of 4 s";
        Pause(1000);
        Capture(w.Main(), "8_long_exposing");
        EXPECT_EQ(w.View()->GetAcquisitionMode(), 1) << "the exposure is under way";
        EXPECT_LT(camera->FramesSent() - sent, 2u) << "a second has passed, not eight";
        const int progress = photo->m_progress.GetPos();
        Pause(1000);
        Capture(w.Main(), "8_long_exposing_2s");
        std::printf("progress %d then %d\n", progress, photo->m_progress.GetPos());
        EXPECT_LT(camera->FramesSent() - sent, 2u) << "two seconds have passed, not eight";
        // The stream's first frame on the screen: the camera's second of 4 s
        // (the first was under way while the exposure was set).
        ASSERT_TRUE(WaitUntil([&] { return w.View()->GetAcquisitionMode() == 1 && camera->FramesSent() - sent >= 2; },
                              20000));
        CWindowDriver::ProcessEvents(300);
        Pause(1100);
        ClickButton(&photo->m_btnStart);   // keeps the last frame
        EXPECT_TRUE(WaitUntil([&] { return !w.View()->IsAcquisitionRunning() && w.Doc()->GetImageCount() > count; },
                              20000))
            << "Start again keeps the frame" << s.boxes.Listed();
        Capture(w.Main(), "8_long_kept");
        const double likeness = LikenessToGel(*w.Doc()->GetCurrentImage(), *camera, 4000);
        std::printf("4 s stream: likeness to the gel %.3f\n", likeness);
        EXPECT_GT(likeness, 0.15) << "the image is the camera's picture of the gel";
        EXPECT_EQ(w.Pane()->GetStatusPanel().GetLightingBitmap(), lampOff) << "the lamp is off";
    });
}

// A programmed series with waits, typed into its table: 0.48 s then 2 s of
// wait, 1.5 s then 2 s, 0.48 s. Each image costs the camera two frames of
// its time at most (the frame its start drops and its own), so the images
// come the wait and the exposure apart, within one frame of the camera and
// the program's own work (the settings of each image, the file written);
// each image records the time the camera used (0.48 s exactly, 1.5 s in the
// camera's steps of 40 ms: 1.52 s), and the series keeps the times typed.
TEST(OzmiraJourney, AProgrammedSeriesComesAtItsTimesAndRecordsWhatTheCameraUsed)
{
    RunSession([](SSession& s) {
        SImageWindow w{s.app};
        ASSERT_NO_FATAL_FAILURE(w.WaitForImageWindow(true));
        oz::sim::SimModuleCamera* camera = SimulatedModuleCamera();
        ASSERT_NE(camera, nullptr);
        constexpr int kSeries[][2] = {{480, 2000}, {1500, 2000}, {480, 0}};   // exposure, wait (ms)
        constexpr int kUsed[] = {480, 1520, 480};   // in the camera's steps of 40 ms
        const auto split = [](int ms) {
            return QStringLiteral("0 min %1.%2 sec ").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
        };

        // 1. The application's programmed series, saved under a new name and chosen.
        CDlgProtocol* application = w.Pane()->GetProtocolPanel();
        ASSERT_NE(application, nullptr);
        bool edited = false, programmed = false;
        CFileDialogAnswerer save;
        s.modals.Expect<CDlgEditProtocol>([&](CDlgEditProtocol& editor) {
            CWindowDriver::ProcessEvents(300);
            if (CWnd* advanced = editor.Simplified().GetDlgItem(1244); advanced && advanced->IsWindowVisible())
                ClickButton(advanced);
            ClickButton(editor.GetDlgItem(CDlgEditProtocol::IDC_PAGE_EXPOSURE));
            CWindowDriver::ProcessEvents(200);
            CConfig_Exposure& page = editor.Exposure();
            PickInCombo(page, 1248, 3);   // serial mode "Programmed"
            s.modals.Expect<CConfigVideo_ProgrammedMode>([&](CConfigVideo_ProgrammedMode& dialog) {
                CWindowDriver::ProcessEvents(300);
                TypeNumber(dialog, CConfigVideo_ProgrammedMode::IDC_COUNT, int(std::size(kSeries)));
                for (int row = 0; row < int(std::size(kSeries)); ++row) {
                    RECT cell;
                    ASSERT_TRUE(dialog.Table().GetCellRect(row + 1, 1, &cell));
                    CWindowDriver::Click(&dialog.Table(), CRect(cell).CenterPoint());
                    CWindowDriver::ProcessEvents(100);
                    // Each field typed, then the half second the dialog
                    // waits before it takes the time (it rewrites the fields).
                    for (const auto& [id, value] :
                         {std::pair{CConfigVideo_ProgrammedMode::IDC_EXP_SEC, kSeries[row][0] / 1000},
                          std::pair{CConfigVideo_ProgrammedMode::IDC_EXP_THIRD, kSeries[row][0] % 1000},
                          std::pair{CConfigVideo_ProgrammedMode::IDC_WAIT_SEC, kSeries[row][1] / 1000},
                          std::pair{CConfigVideo_ProgrammedMode::IDC_WAIT_THIRD, kSeries[row][1] % 1000}}) {
                        TypeNumber(dialog, id, value);
                        Pause(700);
                    }
                    const QString expected =
                        QStringLiteral("%1\t%2\t%3").arg(row + 1).arg(split(kSeries[row][0]), split(kSeries[row][1]));
                    EXPECT_TRUE(WaitUntil([&] { return dialog.RowText(row) == expected; }, 5000))
                        << "row " << row + 1 << " as typed: " << dialog.RowText(row).toStdString();
                }
                Capture(&dialog, "9_series_typed");
                programmed = true;
                CModalAnswers::Press(dialog, IDOK);
            });
            ClickButton(page.GetDlgItem(1057));   // "Define parameters >>"
            EXPECT_TRUE(WaitUntil([&] { return programmed && !FindShown<CConfigVideo_ProgrammedMode>(); }, 30000))
                << "the programmed series dialog came and went";
            CWindowDriver::ProcessEvents(200);
            edited = true;
            save.Answer(QStringLiteral("Timed series"), 0);
            CModalAnswers::Press(editor, IDOK);
        });
        ASSERT_NO_FATAL_FAILURE(EditFromTheList(s, application, edited));
        ASSERT_NO_FATAL_FAILURE(ChooseInTheList(application, QStringLiteral("Timed series")));
        ASSERT_EQ(oz::protocols::ProtocolHome()->m_pProtocol->GetName(), QLatin1String("Timed series"));

        // 2. The series from the serial panel.
        ClickButton(w.Pane()->GetToolBar()->GetDlgItem(int(CToolBarCaptureDlg::IDC_SERIAL)));
        ASSERT_TRUE(WaitUntil([&] { return w.Pane()->GetVideoPanel() && w.Pane()->GetVideoPanel()->IsWindowVisible(); },
                              5000)) << "the series panel";
        const int before = w.Doc()->GetImageCount();
        CFileDialogAnswerer name;
        name.Answer(s.home + QStringLiteral("/timed series"), 0);
        Pause(1100);
        const uint64_t firstFrame = camera->SentFrames().empty() ? 0 : camera->SentFrames().back().index + 1;
        ClickButton(&w.Pane()->GetVideoPanel()->m_btnStart);
        // When the program took each image (on the camera's time).
        std::vector<uint64_t> takenMs;
        ASSERT_TRUE(WaitUntil([&] {
            if (const uint64_t at = w.View()->m_seriesFrameAtMs; at && (takenMs.empty() || takenMs.back() != at))
                takenMs.push_back(at);
            return w.Doc()->GetImageCount() == before + int(std::size(kSeries)) && !w.View()->IsAcquisitionRunning();
        })) << w.Doc()->GetImageCount() - before << " images" << s.boxes.Listed();
        CWindowDriver::ProcessEvents(300);
        Capture(w.Main(), "9_series_done");
        ASSERT_EQ(takenMs.size(), std::size(kSeries));

        // The camera's frames of each image: a run of frames of its exposure,
        // up to the one the program took (the stream goes on while it is
        // written, until the camera stops for the wait).
        std::vector<std::vector<oz::sim::SimModuleCamera::SentFrame>> runs;
        uint32_t rows = 0;
        for (const auto& f : LongFramesSince(*camera, firstFrame)) {
            if (f.sentUs / 1000 > takenMs.back())
                break;   // after the last image (the camera stopping)
            if (runs.empty() || rows != f.exposureRows)
                runs.emplace_back();
            rows = f.exposureRows;
            if (runs.size() <= takenMs.size() && f.sentUs / 1000 <= takenMs[runs.size() - 1])
                runs.back().push_back(f);
        }
        ASSERT_EQ(runs.size(), std::size(kSeries)) << "one run of frames an image";
        for (const auto& run : runs)
            ASSERT_FALSE(run.empty()) << "the image's frame";
        for (size_t i = 0; i < runs.size(); ++i) {
            CImageDoc& image = *w.Doc()->GetImage(before + 1 + int(i));
            const double used = UsedMs(runs[i].back());
            std::printf("series image %zu: %zu frames of %.2f ms up to it, recorded %d ms\n", i + 1, runs[i].size(), used,
                        image.GetRecord().GetExposureTime());
            EXPECT_LE(runs[i].size(), 2u) << "image " << i + 1 << ": frames that serve no purpose";
            EXPECT_NEAR(used, kUsed[i], 1.0) << "image " << i + 1 << ": the camera's time";
            EXPECT_NEAR(image.GetRecord().GetExposureTime(), used, 1.0) << "image " << i + 1 << ": the record";
            if (i == 0)
                continue;
            // From one image's frame to the next: the wait, then the next
            // exposure, within one frame of the camera (the frame its start
            // drops) and the program's own work.
            const double gap = double(runs[i].back().sentUs - runs[i - 1].back().sentUs) / 1000.0;
            const double programmed = kSeries[i - 1][1] + kUsed[i];
            std::printf("  %.0f ms after image %zu (wait and exposure %.0f ms)\n", gap, i, programmed);
            EXPECT_GE(gap, programmed) << "image " << i + 1;
            EXPECT_LE(gap, programmed + kUsed[i] + 1500) << "image " << i + 1 << " comes late";
        }
        const std::vector<int32_t>& times = *oz::protocols::ProtocolHome()->m_pProtocol->GetSerialExposureTimes();
        ASSERT_EQ(times.size(), std::size(kSeries));
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_EQ(times[i], kSeries[i][0]) << "the series keeps its programmed time " << i + 1;
    });
}

// An incremental series of first time 0.480 s and increment 0.480 s typed
// into the application's exposure page: the serial panel shows each image's
// programmed time and the camera exposes and the records say 0.480, 0.960,
// 1.440, 1.920 and 2.400 s (whole steps of the camera's 40 ms).
TEST(OzmiraJourney, AnIncrementalSeriesExposesItsTypedTimes)
{
    RunSession([](SSession& s) {
        SImageWindow w{s.app};
        ASSERT_NO_FATAL_FAILURE(w.WaitForImageWindow(true));
        constexpr int kTimes[] = {480, 960, 1440, 1920, 2400};

        // 1. The application's exposure page: incremental, 5 images, both rows typed.
        CDlgProtocol* application = w.Pane()->GetProtocolPanel();
        ASSERT_NE(application, nullptr);
        bool edited = false;
        CFileDialogAnswerer save;
        s.modals.Expect<CDlgEditProtocol>([&](CDlgEditProtocol& editor) {
            CWindowDriver::ProcessEvents(300);
            if (CWnd* advanced = editor.Simplified().GetDlgItem(1244); advanced && advanced->IsWindowVisible())
                ClickButton(advanced);
            ClickButton(editor.GetDlgItem(CDlgEditProtocol::IDC_PAGE_EXPOSURE));
            CWindowDriver::ProcessEvents(200);
            CConfig_Exposure& page = editor.Exposure();
            PickInCombo(page, 1248, 0);   // serial mode "Incremental"
            TypeNumber(page, 1188, int(std::size(kTimes)));   // "Number of images"
            // Increment, then first exposure time: seconds and milliseconds,
            // each followed by the half second the page waits before it takes them.
            for (const int id : {1069, 1071, 1075, 1077}) {
                TypeNumber(page, id, id == 1069 || id == 1075 ? 0 : 480);
                Pause(700);
            }
            EXPECT_EQ(page.GetDlgItem(1071)->GetWindowText(), QLatin1String("480")) << "the increment as typed";
            EXPECT_EQ(page.GetDlgItem(1077)->GetWindowText(), QLatin1String("480")) << "the first time as typed";
            Capture(&editor, "10_increments_typed");
            edited = true;
            save.Answer(QStringLiteral("Increments"), 0);
            CModalAnswers::Press(editor, IDOK);
        });
        ASSERT_NO_FATAL_FAILURE(EditFromTheList(s, application, edited));
        ASSERT_NO_FATAL_FAILURE(ChooseInTheList(application, QStringLiteral("Increments")));

        // 2. Start in the serial panel; what the panel shows while each image is exposed.
        ClickButton(w.Pane()->GetToolBar()->GetDlgItem(int(CToolBarCaptureDlg::IDC_SERIAL)));
        ASSERT_TRUE(WaitUntil([&] { return w.Pane()->GetVideoPanel() && w.Pane()->GetVideoPanel()->IsWindowVisible(); },
                              5000)) << "the series panel";
        CVideoDlg& panel = *w.Pane()->GetVideoPanel();
        const int before = w.Doc()->GetImageCount();
        CFileDialogAnswerer name;
        name.Answer(s.home + QStringLiteral("/increments"), 0);
        Pause(1100);
        ClickButton(&panel.m_btnStart);
        std::vector<QString> shown;
        ASSERT_TRUE(WaitUntil([&] {
            if (const QString t = panel.m_stImageTime.GetWindowText(); !t.isEmpty() && (shown.empty() || shown.back() != t))
                shown.push_back(t);
            return w.Doc()->GetImageCount() == before + int(std::size(kTimes)) && !w.View()->IsAcquisitionRunning();
        })) << w.Doc()->GetImageCount() - before << " images" << s.boxes.Listed();
        CWindowDriver::ProcessEvents(300);
        Capture(w.Main(), "10_increments_done");
        ASSERT_EQ(shown.size(), std::size(kTimes));
        for (size_t i = 0; i < std::size(kTimes); ++i) {
            const QString millis = QStringLiteral("%1").arg(kTimes[i] % 1000, 3, 10, QLatin1Char('0'));
            EXPECT_TRUE(shown[i].contains(millis)) << "image " << i + 1 << " shown as " << shown[i].toStdString();
            EXPECT_EQ(w.Doc()->GetImage(before + 1 + int(i))->GetRecord().GetExposureTime(), kTimes[i])
                << "image " << i + 1 << ": the record";
        }
    });
}

// While the automatic exposure runs, the view waits for the camera's picture
// without making one up: until the frame comes it shows nothing (black) or
// the gel, never a grey ramp of the image made ready for the frame.
TEST(OzmiraJourney, TheViewShowsNoMadeUpPictureWhileTheAutomaticExposureRuns)
{
    RunSession([](SSession& s) {
        SImageWindow w{s.app};
        ASSERT_NO_FATAL_FAILURE(w.WaitForImageWindow(true));
        w.Main()->MoveWindow(0, 0, 1280, 1024);
        CWindowDriver::ProcessEvents(300);
        int before = 0;
        ASSERT_NO_FATAL_FAILURE(StartAutomaticExposure(s, w, before));
        // The picture as the user sees it, looked at all through the run: a
        // ramp is dark on the left and bright over the right half; the gel's
        // background is dark everywhere, its bands thin.
        double brightestRight = 0;
        QImage worst;
        int looks = 0;
        while (w.View()->IsAcquisitionRunning() || w.Doc()->GetImageCount() == before) {
            CWindowDriver::ProcessEvents(40);
            const QImage shown = CWindowDriver::Capture(w.View()->GetImageControl()).convertToFormat(QImage::Format_Grayscale8);
            if (shown.width() < 100 || shown.height() < 100)
                continue;
            ++looks;
            double sum = 0;
            int n = 0;
            for (int y = shown.height() / 3; y < shown.height() * 9 / 10; y += 2)
                for (int x = shown.width() / 2; x < shown.width(); x += 2, ++n)
                    sum += qGray(shown.pixel(x, y));
            if (n > 0 && sum / n > brightestRight) {
                brightestRight = sum / n;
                worst = shown;
            }
            if (looks > 2000)
                break;
        }
        ASSERT_TRUE(WaitUntil([&] { return !w.View()->IsAcquisitionRunning() && w.Doc()->GetImageCount() > before; }))
            << s.boxes.Listed();
        std::printf("looked %d times; the right half at its brightest: %.1f\n", looks, brightestRight);
        if (!worst.isNull())
            worst.save(JourneyShotsFolder("exposure") + QStringLiteral("/exposure_9_auto_brightest_wait.png"));
        EXPECT_GT(looks, 3);
        EXPECT_LT(brightestRight, 120.0) << "a made-up bright picture was shown while the exposure ran";
    });
}
