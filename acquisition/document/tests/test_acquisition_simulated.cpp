// The acquisition end to end on the simulated camera: live view for ten
// seconds of camera time, then a single exposure, then the image saved as a
// TIFF whose samples are the simulator's frame (12 significant bits at the
// top of 16, turned as the board turns it), read with tifffile, and whose
// record block reads back; a camera unplugged during the live view.
#include "AcquisitionRig.h"

#include "acquisition/records/ImageRecord.h"
#include "platform/moduledevice/ModuleDevice.h"
#include "platform/settings/Folders.h"
#include "simulator/module_camera/SimModuleCamera.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <chrono>

using namespace acqtest;

namespace {

class AcquisitionSimulatedTest : public AcquisitionRig
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        SetFoldersRoot(root.path());
        savedUsb = oz::mdev::SystemUsbRoot();
        oz::mdev::SetSystemUsbRoot("");
        oz::mdev::SetTimeScale(50.0);
        sim = std::make_unique<oz::sim::SimModuleInstallation>();
    }
    void TearDown() override
    {
        AcquisitionRig::TearDown();
        carte.reset();
        sim.reset();
        oz::mdev::SetTimeScale(1.0);
        oz::mdev::SetSystemUsbRoot(savedUsb);
        SetFoldersRoot(QString());
    }
    // Runs the event loop until the condition holds (false after 30 s of real time).
    template <class F> bool PumpUntil(F done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    QTemporaryDir root;
    std::string savedUsb;
    std::unique_ptr<oz::sim::SimModuleInstallation> sim;
};

} // namespace

TEST_F(AcquisitionSimulatedTest, LiveViewThenExposureThenTiff)
{
    Build(std::string(), true, std::make_unique<CCarte>());
    ASSERT_FALSE(carte->IsCameraAbsent());
    ASSERT_EQ(carte->GetCameraType(), 3);
    oz::sim::SimModuleCamera& camera = sim->Camera();

    // Ten seconds of live view on the camera's clock.
    Command(0);
    ASSERT_EQ(Mode(), 0);
    const uint64_t start = oz::mdev::NowUs();
    const uint64_t framesBefore = camera.FramesSent();
    ASSERT_TRUE(PumpUntil([&] { return oz::mdev::NowUs() - start >= 10'000'000; }));
    EXPECT_EQ(Mode(), 0);
    EXPECT_GT(camera.FramesSent() - framesBefore, 20u) << "the live view kept receiving frames";
    // The display of image 1 shows the picture, not the blank image it started with.
    {
        CBaseDib* display = doc->GetImage(1)->GetDib()->GetDisplayImage();
        ASSERT_NE(display, nullptr);
        const uint8_t* bits = FindDIBBits(display->Lock());
        const size_t stride = (size_t(display->GetWidth()) + 3) / 4 * 4;
        int low = 255, high = 0;
        for (int y = 0; y < display->GetHeight(); y += 7)
            for (int x = 0; x < display->GetWidth(); x += 7) {
                low = std::min<int>(low, bits[size_t(y) * stride + size_t(x)]);
                high = std::max<int>(high, bits[size_t(y) * stride + size_t(x)]);
            }
        display->Unlock();
        EXPECT_GT(high - low, 20) << "the gel's bands and background differ";
    }
    Command(0);
    ASSERT_EQ(Mode(), 5);

    // A single exposure of 200 ms ends with its frame.
    const int before = Images();
    Command(1, 1);
    ASSERT_EQ(Mode(), 1);
    ASSERT_TRUE(PumpUntil([&] { return Mode() == 5; }));
    EXPECT_EQ(Images(), before + 1);
    CImageRecord& record = doc->GetImage(1)->GetRecord();
    EXPECT_EQ(record.GetExposureTime(), 200);
    EXPECT_EQ(record.GetAcquisitionMode(), 1);
    EXPECT_EQ(record.GetPixelDepthCode(), 2);
    EXPECT_EQ(record.GetResolutionCode(), 1);

    // Saved as a TIFF: an 8-bit page for other programs, then the 16-bit image.
    const QString path = dir.path() + "/exposure.tif";
    ASSERT_TRUE(doc->GetImage(1)->SaveImage(path, 1, false, false, true, view));
    // The frame the simulator sent, as the board received it from the hub:
    // 16-bit samples of 12 significant bits (the low four bits are not kept);
    // the board turns this camera's frame by half a turn.
    CCarteQuillon* board = carte->Board();
    ASSERT_NE(board, nullptr);
    ASSERT_GE(board->RawBufferSize(), size_t(1360) * 1024 * 2);
    QByteArray samples(1360 * 1024 * 2, 0);
    for (size_t i = 0; i < size_t(1360) * 1024; ++i) {
        uint16_t v;
        std::memcpy(&v, board->m_pRawBuffer.get() + 2 * i, 2);
        v = uint16_t(v & 0xFFF0);
        std::memcpy(samples.data() + 2 * i, &v, 2);
    }
    QFile expected(dir.path() + "/expected.raw");
    ASSERT_TRUE(expected.open(QIODevice::WriteOnly));
    expected.write(samples);
    expected.close();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, numpy, tifffile\n"
                                 "t = tifffile.TiffFile(sys.argv[1])\n"
                                 "print([(p.shape, str(p.dtype)) for p in t.pages])\n"
                                 "a = [p.asarray() for p in t.pages if p.dtype == numpy.uint16][0]\n"
                                 "e = numpy.fromfile(sys.argv[2], dtype='<u2').reshape(1024, 1360)\n"
                                 "print(a.shape, a.dtype, int((a != e[::-1, ::-1]).sum()))\n"),
                  path, expected.fileName()});
    ASSERT_TRUE(python.waitForFinished(60000));
    const QStringList lines = QString::fromLatin1(python.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(1), QStringLiteral("(1024, 1360) uint16 0"))
        << lines.join(QLatin1Char('|')).toStdString() << python.readAllStandardError().toStdString();

    // The record block reads back with the file.
    CImageDoc reopened(QString(), false);
    bool paletteLoaded = false;
    ASSERT_TRUE(reopened.OpenFile(path, paletteLoaded));
    const CImageRecord& back = reopened.GetRecord();
    EXPECT_EQ(back.GetExposureText(), record.GetExposureText());
    EXPECT_FALSE(back.GetExposureText().isEmpty());
    EXPECT_EQ(back.GetAcquisitionMode(), 1);
    EXPECT_EQ(back.GetPixelDepthCode(), 2);
    EXPECT_EQ(back.GetResolutionCode(), 1);
    EXPECT_EQ(back.GetSensorArea(), record.GetSensorArea());
    EXPECT_TRUE(back.HasAcquisitionInfo());
    EXPECT_FALSE(back.IsLive());
}

TEST_F(AcquisitionSimulatedTest, UnpluggedCameraEndsTheWaitWithAMessage)
{
    Build(std::string(), true, std::make_unique<CCarte>());
    Command(0);
    ASSERT_EQ(Mode(), 0);
    const uint64_t sent = sim->Camera().FramesSent();
    ASSERT_TRUE(PumpUntil([&] { return sim->Camera().FramesSent() > sent + 2; }));
    // The camera goes away: its frame read fails at the driver, and the
    // camera's stream stops. The live view ends and the user is told of the
    // camera error at once; the watchdog, run out later, adds nothing.
    sim->Camera().Unplug();
    ASSERT_TRUE(PumpUntil([&] { return Mode() == 5; }));
    EXPECT_EQ(doubles.boxes->Count(281), 1);
    doubles.clock->Advance(3100);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(Mode(), 5);
    EXPECT_EQ(doubles.boxes->Count(281), 1);
    EXPECT_EQ(doubles.boxes->Count(282), 0);
}
