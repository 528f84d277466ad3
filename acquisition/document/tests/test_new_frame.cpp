// The completion of a new frame in the image view, on the scripted camera
// board: the dark reference of the cooled camera, the processing by camera
// type, the aperture question without a controller, the extended
// resolution, and the copy kept as a further image (its fixed window, the
// 3-D view's palette file, the record's image name).
#include "AcquisitionRig.h"

#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/AcquisitionTables.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/image/DibRect.h"
#include "acquisition/records/ImageRecord.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "simulator/cabinet/SimUsbBridge.h"

#include <QDir>
#include <QFile>

using namespace acqtest;

namespace {

class NewFrameTest : public AcquisitionRig
{
protected:
    // No cabinet controller: a bridge without devices, whatever an earlier
    // test left installed.
    void SetUp() override { previousBridge = usbbridge::InstallBridge(std::make_shared<simcabinet::CSimUsbBridge>()); }
    void TearDown() override
    {
        AcquisitionRig::TearDown();
        carte.reset();
        usbbridge::InstallBridge(previousBridge);
        // Hooks of a test that point at its locals go with it.
        oz::document::ResetModesEnv();
    }
    // A single exposure that ends with its frame.
    void Expose()
    {
        Command(1, 1);
        ASSERT_EQ(Mode(), 1);
        Frame();
        ASSERT_EQ(Mode(), 5);
    }
    void SetConstantFrame(uint16_t value)
    {
        for (size_t i = 0; i + 1 < hub.frame.size(); i += 2) {
            hub.frame[i] = uint8_t(value & 0xFF);
            hub.frame[i + 1] = uint8_t(value >> 8);
        }
    }
    std::shared_ptr<usbbridge::CUsbBridge> previousBridge;
    // Mean working value of image 1 over a grid of samples.
    double MeanOfFirstImage(int step = 37) const
    {
        CBaseDib* dib = doc->GetImage(1)->GetDib()->GetImage();
        double sum = 0;
        int count = 0;
        for (int y = 0; y < dib->GetHeight(); y += step)
            for (int x = 0; x < dib->GetWidth(); x += step, ++count)
                sum += dib->GetPixel(x, y);
        return count ? sum / count : 0.0;
    }
};

} // namespace

TEST_F(NewFrameTest, DarkReferenceIsSubtractedByItsWeight)
{
    // The cooled camera, a chemiluminescence exposure (dark correction wanted)
    // at the protocol's own depth (12 bits: no conversion after it).
    Build("AUREL_6MEGA");
    ASSERT_TRUE(carte->IsCameraType12());
    view->CloseCoolingWindow();
    bitDepthCode = 2;
    protocol->SetAcquisitionKind(1);
    protocol->SetSingleView(true);
    oz::document::AcquisitionEnv().programFolder = [this] { return dir.path(); };
    SetConstantFrame(16000);
    Expose();
    CBaseDib* image = doc->GetImage(1)->GetDib()->GetImage();
    const int width = image->GetWidth(), height = image->GetHeight();
    const int plain = image->GetPixel(width / 2, height / 2);
    ASSERT_GT(plain, 100);

    // A reference of 400 for the group's binning: 200 ms are 0 s, weight 0.5.
    const int index = protocol->GetExposureSettings()->sensitivity;
    const QString name = oz::acq::DarkReferenceFile(index);
    ASSERT_FALSE(name.isEmpty());
    ASSERT_FLOAT_EQ(oz::acq::DarkReferenceWeight(index, 0), 0.5f);
    {
        CBaseDib reference;
        ASSERT_NE(reference.Create(16, 0, width, height), nullptr);
        reference.Set12Bit();
        reference.Fill(400 * plain / 1000);
        CFile file(dir.path() + "/" + name, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        CArchive ar(&file, CArchive::store, 4096);
        DibRect rect{0, 0, width, height};
        ASSERT_TRUE(reference.WriteTiff(ar, rect, nullptr, nullptr, nullptr, QString(), false));
    }
    Expose();
    EXPECT_NEAR(doc->GetImage(1)->GetDib()->GetImage()->GetPixel(width / 2, height / 2), plain * 8 / 10, 1);

    // A saturated pixel stays saturated whatever the reference holds.
    SetConstantFrame(0xFFFF);
    Expose();
    CBaseDib* saturated = doc->GetImage(1)->GetDib()->GetImage();
    EXPECT_EQ(saturated->GetPixel(width / 2, height / 2), saturated->GetNumLevels() - 1);

    // A damaged reference is skipped.
    {
        QFile broken(dir.path() + "/" + name);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("II*\0garbage", 11);
    }
    SetConstantFrame(16000);
    Expose();
    EXPECT_EQ(doc->GetImage(1)->GetDib()->GetImage()->GetPixel(width / 2, height / 2), plain);
}

namespace {

struct SCameraTypeRow {
    const char* block;
    int type;
    bool lifted;         // a black frame no longer reads 0
    int width, height;   // size after the completion (0: as taken)
};

class CameraTypeProcessingTest : public NewFrameTest, public ::testing::WithParamInterface<SCameraTypeRow>
{
};

} // namespace

TEST_P(CameraTypeProcessingTest, BlackFrame)
{
    const SCameraTypeRow& row = GetParam();
    Build(row.block);
    ASSERT_EQ(carte->GetCameraType(), row.type);
    view->CloseCoolingWindow();   // the cooled camera's wait
    protocol->SetSingleView(true);
    protocol->SetAutofit(row.width ? 0 : 1);
    SetConstantFrame(0);
    Expose();
    if (row.lifted) {
        EXPECT_GT(MeanOfFirstImage(), 0.0) << "dark-level noise and the sharpening floor lift black";
    } else
        EXPECT_EQ(MeanOfFirstImage(), 0.0);
    if (row.width) {
        EXPECT_EQ(doc->GetImage(1)->GetDib()->GetWidth(), row.width);
        EXPECT_EQ(doc->GetImage(1)->GetDib()->GetHeight(), row.height);
        // Without autofit the resampled image is shown from its centre
        // (within the few pixels the last layout's scroll bars take).
        CStaticImgView* control = view->GetImageControl();
        EXPECT_FALSE(control->IsFitToWindow());
        EXPECT_NEAR(control->GetScrollPos().x, control->GetScrollCentre().x, 8);
        EXPECT_NEAR(control->GetScrollPos().y, control->GetScrollCentre().y, 8);
    }
}

INSTANTIATE_TEST_SUITE_P(Types, CameraTypeProcessingTest,
                         ::testing::Values(SCameraTypeRow{"", 3, false, 0, 0},
                                           SCameraTypeRow{"AUREL_6MEGA", 12, true, 0, 0},
                                           SCameraTypeRow{"CMOS_CAMERA5MEGA", 13, true, 1150, 1150}));

TEST_F(NewFrameTest, ApertureOfTheVignettingCorrectionWithoutController)
{
    struct SRow {
        const char* name;
        bool automatic;   // the protocol's automatic correction
        int aperture;     // its aperture (-1: none)
        bool series;
        bool lens38;
        int answer;       // the question's answer (-1: cancel)
        int questions;
        const char* suffix;   // after text 280; null: no text
    };
    const SRow rows[] = {
        {"the user chooses the first aperture of the 50 mm lens", false, -1, false, false, 0, 1, " 0.95"},
        {"the same with the 38 mm lens", false, -1, false, true, 0, 1, " 0.84"},
        {"the second aperture", false, -1, false, true, 1, 1, " 1.2"},
        {"cancel leaves the image uncorrected", false, -1, false, false, -1, 1, nullptr},
        {"the protocol's automatic aperture asks nothing", true, 3, false, false, 0, 0, " 2.8"},
        {"automatic without an aperture asks", true, -1, false, false, 2, 1, " 2"},
        {"an image of a series is not corrected and nothing is asked", false, -1, true, false, 0, 0, nullptr},
        {"an aperture beyond the table is not applied", true, 7, false, false, 0, 0, nullptr},
    };
    Build("AUREL_6MEGA");
    ASSERT_FALSE(carte->ConnectController());
    const QString label = QStringLiteral("Aperture value");
    oz::document::Env().loadText = [label](uint32_t n) { return n == 280 ? label : QString(); };
    int questions = 0, answer = 0;
    bool lens38 = false;
    auto& acq = oz::document::AcquisitionEnv();
    acq.askVignettingAperture = [&](CWnd* parent) {
        EXPECT_EQ(parent, view);
        ++questions;
        return answer;
    };
    acq.lens38mm = [&] { return lens38; };
    acq.setLens38mm = [&](bool on) { lens38 = on; };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        protocol->SetVignettingCorrection(row.automatic);
        protocol->SetVignettingAperture(row.aperture);
        lens38 = row.lens38;
        answer = row.answer;
        questions = 0;
        doc->GetCurrentImageRecord().SetVignettingText(QStringLiteral("old"));
        view->m_acquisitionMode = row.series ? 3 : 5;
        view->CorrectVignetting();
        view->m_acquisitionMode = 5;
        EXPECT_EQ(questions, row.questions);
        EXPECT_EQ(doc->GetCurrentImageRecord().GetVignettingText(),
                  row.suffix ? label + QString::fromLatin1(row.suffix) : QString());
        EXPECT_EQ(lens38, row.lens38) << "the setting is put back";
    }
}

TEST_F(NewFrameTest, ExtendedResolutionDoublesTheImage)
{
    Build();
    protocol->SetSingleView(true);
    Expose();
    const int width = doc->GetImage(1)->GetDib()->GetWidth(), height = doc->GetImage(1)->GetDib()->GetHeight();
    protocol->GetExposureSettings()->extendedResolution = true;
    Expose();
    EXPECT_EQ(doc->GetImage(1)->GetDib()->GetWidth(), 2 * width);
    EXPECT_EQ(doc->GetImage(1)->GetDib()->GetHeight(), 2 * height);
    EXPECT_EQ(view->WaitWindowMode(), -1) << "its wait window is closed";
}

TEST_F(NewFrameTest, TheCopyKeepsAFixedWindowAndThe3DPalette)
{
    Build();
    oz::document::ViewEnv().workingFolder = [this] { return dir.path(); };
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("3DViewData")));
    const QString first = doc->GetImage(1)->GetName();
    {
        QFile palette(dir.path() + "/3DViewData/" + first + "_3DViewPalette.tmp");
        ASSERT_TRUE(palette.open(QIODevice::WriteOnly));
        palette.write("palette of image 1");
    }
    for (const bool inverse : {false, true}) {
        SCOPED_TRACE(inverse ? "inverse" : "plain");
        protocol->SetInverse(inverse);
        const int before = Images();
        Expose();
        ASSERT_EQ(Images(), before + 1);
        CImageDoc* copy = doc->GetImage(Images());
        EXPECT_EQ(copy->GetDib()->GetFixedWindow(), !inverse);
        EXPECT_FALSE(doc->GetImage(1)->GetDib()->GetFixedWindow());
        QFile palette(dir.path() + "/3DViewData/" + copy->GetName() + "_3DViewPalette.tmp");
        ASSERT_TRUE(palette.open(QIODevice::ReadOnly)) << copy->GetName().toStdString();
        EXPECT_EQ(palette.readAll(), QByteArray("palette of image 1"));
        // Image 1 is current again and its record is named by the document's title.
        EXPECT_EQ(doc->GetImage(1)->GetRecord().GetImageName(), first);
    }
}

TEST_F(NewFrameTest, MultipleImagingRunMovesOnWithEachImage)
{
    struct SRow {
        const char* name;
        bool running;
        int step;            // before the image
        int steps;           // of the meta protocol
        bool restored;       // the user's protocol is back
        bool runningAfter;
        int stepAfter;
        const char* text;    // the panel's last text (null: not told)
        int imagesTaken;     // m_metaImagesTaken after
    };
    const SRow rows[] = {
        {"the last step ends the run and opens the post-process", true, 1, 2, true, false, -1, "", 0},
        {"a step that cannot start ends the run", true, 0, 3, true, false, -1, nullptr, 1},
        {"a run cancelled meanwhile gives its protocol back once", false, 0, 3, true, false, -1, "canceled", 1},
        {"no run: nothing changes", false, -1, 3, false, false, -1, nullptr, 1},
    };
    Build();
    protocol->SetSingleView(false);
    int steps = 0;
    QString lastText;
    bool textTold = false;
    std::vector<bool> progress;
    auto& modes = oz::document::ModesEnv();
    modes.metaStepCount = [&] { return steps; };
    modes.metaStep = [](int, QString&, int&) { return false; };
    modes.metaText = [&](int, const QString& text, bool) {
        lastText = text;
        textTold = true;
    };
    modes.metaProgress = [&](bool on) { progress.push_back(on); };
    oz::document::AcquisitionEnv().metaPostProcess = [] { return 3; };
    oz::document::Env().loadText = [](uint32_t n) { return n == 672 ? QStringLiteral("Process canceled by user") : QString(); };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.name);
        steps = row.steps;
        view->m_metaStepProtocol = std::make_shared<CAcqProtocol>();
        view->m_metaStepProtocol->CopyFrom(*protocol);
        view->m_metaStepProtocol->SetName(QStringLiteral("the user's"));
        protocol->SetName(QStringLiteral("a step's"));
        view->m_metaProtocolRunning = row.running ? 1 : 0;
        view->m_metaProtocolStep = row.step;
        view->m_metaImagesTaken = 1;
        textTold = false;
        progress.clear();
        Expose();
        EXPECT_EQ(protocol->GetName(), row.restored ? QStringLiteral("the user's") : QStringLiteral("a step's"));
        EXPECT_EQ(view->m_metaProtocolRunning != 0, row.runningAfter);
        EXPECT_EQ(view->m_metaProtocolStep, row.stepAfter);
        EXPECT_EQ(textTold, row.text != nullptr);
        if (row.text) {
            EXPECT_TRUE(lastText.contains(QString::fromLatin1(row.text))) << lastText.toStdString();
        }
        EXPECT_EQ(progress, std::vector<bool>{false});
        EXPECT_EQ(view->m_metaImagesTaken, row.imagesTaken);
        if (row.restored) {
            // Once only: the protocol the user changes afterwards stays.
            protocol->SetName(QStringLiteral("changed"));
            Expose();
            EXPECT_EQ(protocol->GetName(), QStringLiteral("changed"));
        }
    }
}
