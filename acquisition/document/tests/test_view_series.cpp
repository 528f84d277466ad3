// The image series of the image view on a manual clock: every image written
// at once under its numbered name with its "n/count" record text, the
// running sums of a cumulative series (file plus frame less the sum level,
// held to the depth's range), waits that end their programmed time after the
// image came (a tick a second shows the time left), the stop at saturation, a single view that writes without adding
// images, and files that are not written over unless the user says so.
// First against a camera whose frames the test scripts, then end to end on
// the simulated camera.
#include "AcquisitionRig.h"

#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/hardware/VideoCatalogue.h"
#include "acquisition/hardware/series/SeriesFiles.h"
#include "acquisition/records/ImageRecord.h"
#include "platform/moduledevice/ModuleDevice.h"
#include "platform/settings/Folders.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "simulator/module_camera/SimModuleCamera.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <functional>

using namespace acqtest;

namespace {

constexpr int kWidth = 1360, kHeight = 1024;

// The samples of an image file (levels), row by row.
struct SImageFile
{
    bool read = false;
    int width = 0, height = 0;
    std::vector<int> levels;
    QString seriesText;
    bool summed = false;
    int at(int x, int y) const { return levels[size_t(y) * size_t(width) + size_t(x)]; }
};

SImageFile ReadImage(const QString& path)
{
    SImageFile out;
    CImageDoc image(QString(), false);
    bool paletteLoaded = false;
    if (!image.OpenFile(path, paletteLoaded))
        return out;
    CBaseDib* dib = image.GetDib()->GetImage();
    if (!dib || dib->IsEmpty())
        return out;
    out.read = true;
    out.width = dib->GetWidth();
    out.height = dib->GetHeight();
    out.levels.resize(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.levels[size_t(y) * size_t(out.width) + size_t(x)] = dib->GetPixel(x, y);
    out.seriesText = image.GetRecord().GetSeriesPosition();
    out.summed = image.GetRecord().IsSummed();
    return out;
}

// The lowest level from 1 (below the last) held by more than 10 pixels.
int SumLevelOf(const SImageFile& image, int fullScale)
{
    std::vector<int> counts(size_t(fullScale) + 1, 0);
    for (int v : image.levels)
        ++counts[size_t(std::clamp(v, 0, fullScale))];
    for (int level = 1; level < fullScale; ++level)
        if (counts[size_t(level)] > 10)
            return level;
    return 0;
}

class ViewSeriesTest : public AcquisitionRig
{
protected:
    void SetUp() override
    {
        dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
        dialogScope = std::make_unique<oz::CScopedService<oz::ICommonDialogService>>(dialogs);
        ASSERT_TRUE(working.isValid());
    }
    void TearDown() override
    {
        AcquisitionRig::TearDown();
        carte.reset();
        oz::document::ResetModesEnv();
        dialogScope.reset();
    }
    void Prepare(std::vector<int32_t> times, std::vector<int32_t> waits, int serialMode)
    {
        *protocol->GetSerialExposureTimes() = std::move(times);
        *protocol->GetSerialWaitTimes() = std::move(waits);
        protocol->SetSerialMode(serialMode);
        protocol->SetStopAtSaturation(false);
        oz::document::ViewEnv().workingFolder = [this] { return working.path(); };
        auto& acq = oz::document::AcquisitionEnv();
        acq.panelsRemainingTime = [this](int elapsed, int remaining) { ticks.emplace_back(elapsed, remaining); };
        oz::document::ModesEnv().showSeriesImage = [this](int index) { shownImages.push_back(index); };
    }
    // The camera's next frame: level(column, row) of the 1360 x 1024 block
    // the board reads (12 significant bits).
    void SetFrameBy(const std::function<int(int, int)>& level)
    {
        const size_t samples = size_t(2736) * 2200;
        hub.frame.assign(samples * 2, 0);
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
            const uint16_t v = uint16_t(std::clamp(level(int(i % kWidth), int(i / kWidth)), 0, 4095) << 4);
            hub.frame[2 * i] = uint8_t(v & 0xFF);
            hub.frame[2 * i + 1] = uint8_t(v >> 8);
        }
    }
    void SetFrameHalves(int left, int right)
    {
        SetFrameBy([=](int c, int) { return c < kWidth / 2 ? left : right; });
    }
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    bool Waiting() const { return doubles.clock->IsTimerRunning(view->GetSafeHwnd(), 1121); }

    std::shared_ptr<oz::test::CScriptedCommonDialogs> dialogs;
    std::unique_ptr<oz::CScopedService<oz::ICommonDialogService>> dialogScope;
    QTemporaryDir working;
    std::vector<std::pair<int, int>> ticks;
    std::vector<int> shownImages;
};

} // namespace

TEST_F(ViewSeriesTest, CumulativeSeriesWritesEachImageAndTheRunningSums)
{
    Build();
    Prepare({200, 200, 200}, {500, 2500, 0}, 0);
    dialogs->ChooseFile(Path("blot.tif"), 2);
    const int before = Images();

    Command(3);
    ASSERT_EQ(Mode(), 3);
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_EQ(dialogs->fileRequests[0].filter, oz::document::Text(549));
    // Image 1: written at once; the wait of half a second ends half a second
    // after the image came (writing it took part of that).
    SetFrameHalves(2000, 40);
    const uint64_t came = doubles.clock->NowMs();
    Frame();
    ASSERT_TRUE(QFile::exists(Path("blot_1.TIF")));
    EXPECT_FALSE(QFile::exists(Path("blot_1Sum.TIF"))) << "the first image has no sum";
    EXPECT_TRUE(Waiting());
    EXPECT_EQ(Images(), before + 1);
    Frame();   // the camera's frame during the wait is no image of the series
    EXPECT_EQ(Images(), before + 1);
    EXPECT_FALSE(QFile::exists(Path("blot_2.TIF")));
    doubles.clock->Advance(came + 499 - doubles.clock->NowMs());
    EXPECT_TRUE(Waiting()) << "the wait is half a second";
    doubles.clock->Advance(1);
    EXPECT_FALSE(Waiting());
    EXPECT_EQ(Mode(), 3);

    // Image 2 and its sum with image 1: 3000 + 2000 - 100 is held at 4095,
    // and the ten pixels of 50 (too few to set the level) over 40 give 0.
    SetFrameBy([](int c, int r) {
        if (r == 500 && c >= 1000 && c < 1010)
            return 50;
        return c < kWidth / 2 ? 3000 : 100;
    });
    const uint64_t second_came = doubles.clock->NowMs();
    Frame();
    ASSERT_TRUE(QFile::exists(Path("blot_2.TIF")));
    ASSERT_TRUE(QFile::exists(Path("blot_2Sum.TIF")));
    // The catalogue lists image 1 and then the sums or the single images,
    // as its summed switch says; the document opens what it shows.
    ASSERT_TRUE(view->m_cataloguePanel);
    const bool summed = view->m_cataloguePanel->IsSummed();
    const QString second = summed ? QStringLiteral("blot_2Sum") : QStringLiteral("blot_2");
    EXPECT_EQ(view->m_cataloguePanel->GetPaths().join(" | ").toStdString(),
              (Path("blot_1.TIF") + " | " + Path(second + ".TIF")).toStdString());
    // A wait of 2.5 s: a tick a second shows the time left (1, then 0), the
    // last one ends it 2.5 s after the image came.
    doubles.clock->Advance(second_came + 2499 - doubles.clock->NowMs());
    EXPECT_TRUE(Waiting());
    doubles.clock->Advance(1);
    EXPECT_FALSE(Waiting());
    EXPECT_EQ(Mode(), 3);

    SetFrameHalves(1000, 500);
    Frame();
    EXPECT_EQ(Mode(), 5);
    EXPECT_FALSE(Waiting()) << "the last image never waits";
    ASSERT_TRUE(QFile::exists(Path("blot_3Sum.TIF")));
    EXPECT_EQ(shownImages, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ticks, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 0}, {2, 0}}));

    const SImageFile one = ReadImage(Path("blot_1.TIF")), two = ReadImage(Path("blot_2.TIF")),
                     sum2 = ReadImage(Path("blot_2Sum.TIF")), three = ReadImage(Path("blot_3.TIF")),
                     sum3 = ReadImage(Path("blot_3Sum.TIF"));
    for (const SImageFile* f : {&one, &two, &sum2, &three, &sum3})
        ASSERT_TRUE(f->read && f->width == kWidth && f->height == kHeight);
    struct Expect {
        const SImageFile& file;
        const char* text;
        bool summed;
    } const records[] = {{one, "1/3", false}, {two, "2/3", false}, {sum2, "2/3", true}, {three, "3/3", false},
                         {sum3, "3/3", true}};
    for (const Expect& e : records) {
        EXPECT_EQ(e.file.seriesText, QString::fromLatin1(e.text));
        EXPECT_EQ(e.file.summed, e.summed);
    }
    // Each sum is the new frame plus the previous sum (image 1 for the
    // second) less the new frame's sum level, within 0 .. 4095.
    const int level2 = SumLevelOf(two, 4095), level3 = SumLevelOf(three, 4095);
    EXPECT_EQ(level2, 100);
    auto checkSum = [](const SImageFile& frame, const SImageFile& previous, const SImageFile& sum, int level) {
        int mismatches = 0;
        for (size_t i = 0; i < sum.levels.size(); ++i)
            mismatches += sum.levels[i] != std::clamp(frame.levels[i] + previous.levels[i] - level, 0, 4095);
        return mismatches;
    };
    EXPECT_EQ(checkSum(two, one, sum2, level2), 0);
    EXPECT_EQ(checkSum(three, sum2, sum3, level3), 0);
    EXPECT_EQ(*std::max_element(sum2.levels.begin(), sum2.levels.end()), 4095);
    EXPECT_EQ(std::count(sum2.levels.begin(), sum2.levels.end(), 0), 10);

    EXPECT_EQ(Images(), before + 3);
    EXPECT_EQ(QFileInfo(doc->GetImage(before + 2)->GetFileName()).completeBaseName(), second);
    EXPECT_FALSE(view->m_cataloguePanel->IsLocked());
}

TEST_F(ViewSeriesTest, SingleViewSaturationAndStop)
{
    Build();
    // A single view: the file is written, no image added; a series of one
    // image never waits and never sums.
    Prepare({200}, {5000}, 0);
    protocol->SetSingleView(true);
    dialogs->ChooseFile(Path("single.tif"), 2);
    const int before = Images();
    Command(3);
    SetFrameHalves(1500, 300);
    Frame();
    EXPECT_EQ(Mode(), 5);
    EXPECT_TRUE(QFile::exists(Path("single_1.TIF")));
    EXPECT_FALSE(QFile::exists(Path("single_1Sum.TIF")));
    EXPECT_FALSE(Waiting());
    EXPECT_EQ(Images(), before);

    // Stop at saturation: ten pixels at full scale go on, eleven end the
    // series after the saturated image was written.
    Prepare({200, 200, 200}, {0, 0, 0}, 2);
    protocol->SetSingleView(false);
    protocol->SetStopAtSaturation(true);
    dialogs->ChooseFile(Path("sat.tif"), 2);
    Command(3);
    SetFrameBy([](int c, int r) { return r == 10 && c < 10 ? 4095 : 1000; });
    Frame();
    EXPECT_TRUE(Waiting());
    EXPECT_EQ(doubles.boxes->Count(575), 0);
    doubles.clock->Advance(1000);
    SetFrameBy([](int c, int r) { return r == 10 && c < 11 ? 4095 : 1000; });
    Frame();
    EXPECT_EQ(Mode(), 5);
    EXPECT_FALSE(Waiting());
    EXPECT_EQ(doubles.boxes->Count(575), 1);
    EXPECT_TRUE(QFile::exists(Path("sat_2.TIF")));
    EXPECT_FALSE(QFile::exists(Path("sat_2Sum.TIF"))) << "serial mode 2 does not sum";

    // Code 3 during the wait stops the series; the files written stay.
    dialogs->ChooseFile(Path("stop.tif"), 2);
    protocol->SetStopAtSaturation(false);
    Command(3);
    SetFrameHalves(1000, 200);
    Frame();
    ASSERT_TRUE(Waiting());
    Command(3);
    EXPECT_EQ(Mode(), 5);
    EXPECT_FALSE(Waiting());
    doubles.clock->Advance(5000);
    EXPECT_EQ(Mode(), 5);
    EXPECT_TRUE(QFile::exists(Path("stop_1.TIF")));
    EXPECT_FALSE(QFile::exists(Path("stop_2.TIF")));
}

TEST_F(ViewSeriesTest, ExistingFilesAreNotWrittenOverWithoutConsent)
{
    Build();
    Prepare({200, 200}, {0, 0}, 0);
    auto keep = [&](const QString& name) {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    };
    auto content = [&](const QString& name) {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    struct Case {
        const char* what;
        const char* existing;
        bool audit;
        UINT text;
    } const cases[] = {
        {"an image of the series", "old_2.TIF", false, 291},
        {"a running sum of the series", "old_2Sum.TIF", false, 291},
        {"an audit archive is never written over", "old_1.CFR", true, 871},
    };
    doubles.boxes->Answer(291, IDNO);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        keep(QString::fromLatin1(c.existing));
        oz::document::Env().auditMode = [c] { return c.audit; };
        dialogs->ChooseFile(Path("old.tif"), 1);
        const int asked = doubles.boxes->Count(c.text);
        Command(3);
        EXPECT_EQ(doubles.boxes->Count(c.text), asked + 1);
        EXPECT_EQ(Mode(), 5) << "nothing starts";
        EXPECT_EQ(content(QString::fromLatin1(c.existing)), QByteArray("kept"));
        QFile::remove(Path(QString::fromLatin1(c.existing)));
    }
    oz::document::Env().auditMode = [] { return false; };
    // Cancel in the file dialog: nothing starts either.
    Command(3);
    EXPECT_EQ(Mode(), 5);

    // The working files of an earlier series of the same stem go; other
    // series keep theirs, and a name without an underscore deletes none.
    QDir work(working.path());
    const QString mine = ThumbnailName(Path("gel_1.TIF")), other = ThumbnailName(Path("blot_1.TIF"));
    for (const QString& name : {mine, other}) {
        QFile f(work.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    dialogs->ChooseFile(Path("gelnew.tif"), 2);
    Command(3);
    ASSERT_EQ(Mode(), 3);
    Command(3);
    EXPECT_TRUE(work.exists(mine));
    dialogs->ChooseFile(Path("gel_b.tif"), 2);
    Command(3);
    ASSERT_EQ(Mode(), 3);
    Command(3);
    EXPECT_FALSE(work.exists(mine));
    EXPECT_TRUE(work.exists(other));
}

namespace {

class ViewSeriesSimulatedTest : public ViewSeriesTest
{
protected:
    void SetUp() override
    {
        ViewSeriesTest::SetUp();
        ASSERT_TRUE(root.isValid());
        SetFoldersRoot(root.path());
        savedUsb = oz::mdev::SystemUsbRoot();
        oz::mdev::SetSystemUsbRoot("");
        oz::mdev::SetTimeScale(50.0);
        sim = std::make_unique<oz::sim::SimModuleInstallation>();
    }
    void TearDown() override
    {
        ViewSeriesTest::TearDown();
        sim.reset();
        oz::mdev::SetTimeScale(1.0);
        oz::mdev::SetSystemUsbRoot(savedUsb);
        SetFoldersRoot(QString());
    }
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

TEST_F(ViewSeriesSimulatedTest, TwoImagesFromTheSimulatedCamera)
{
    Build(std::string(), true, std::make_unique<CCarte>());
    ASSERT_FALSE(carte->IsCameraAbsent());
    Prepare({200, 400}, {300, 0}, 2);
    dialogs->ChooseFile(Path("sim.tif"), 2);
    Command(3);
    ASSERT_EQ(Mode(), 3);
    ASSERT_TRUE(PumpUntil([&] { return Waiting(); }));
    EXPECT_TRUE(QFile::exists(Path("sim_1.TIF")));
    EXPECT_FALSE(QFile::exists(Path("sim_2.TIF")));
    doubles.clock->Advance(1000);
    ASSERT_TRUE(PumpUntil([&] { return Mode() == 5; }));
    const SImageFile first = ReadImage(Path("sim_1.TIF")), second = ReadImage(Path("sim_2.TIF"));
    ASSERT_TRUE(first.read);
    ASSERT_TRUE(second.read);
    EXPECT_EQ(first.seriesText, "1/2");
    EXPECT_EQ(second.seriesText, "2/2");
    CImageDoc reopened(QString(), false);
    bool paletteLoaded = false;
    ASSERT_TRUE(reopened.OpenFile(Path("sim_2.TIF"), paletteLoaded));
    EXPECT_TRUE(reopened.GetRecord().GetExposureText().contains("400")) << reopened.GetRecord().GetExposureText().toStdString();
    EXPECT_EQ(reopened.GetRecord().GetAcquisitionMode(), 3);
}
