/*
 * Puts a CImagesDoc through its work as the holder of a numbered list of images: creating,
 * copying, opening, resampling, correcting and closing them. The fixture resets the document
 * hooks, installs fixed texts and scripted message boxes, and Fill then supplies a document with
 * small images. A test steers the document by replacing hooks in Env or ViewEnv, which stand for
 * the camera, the protocol and the close question. The hooks are global, so whatever a test
 * installs stays in force until it is replaced or reset. Tests that need the document to reach a
 * view attach a CClosingView and detach it before both go out of scope.
 */
#include "acquisition/document/ImagesDoc.h"

#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/CarteQuillon.h"
#include "acquisition/document/RectTracker.h"
#include "platform/testing/FullDisk.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/ImageMessages.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/MessageRecorder.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogDefs.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A view that closes the images it is asked to close.
class CClosingView : public CImageView
{
public:
    // Numbers count from 1 but RemoveImageAt takes an index from 0, so closing image 3 removes
    // index 2. With no document attached, or one of another type, the cast gives null and nothing
    // is removed.
    void CloseImage(int number) override
    {
        if (auto* doc = dynamic_cast<CImagesDoc*>(GetDocument()))
            doc->RemoveImageAt(number - 1);
    }
    // Keeps the last number asked for and changes nothing in the document. Since numbers start at
    // 1, a value of 0 means no selection was requested.
    void SelectImage(int number) override { selected = number; }
    int selected = 0;
};

class ImagesDocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset comes before the texts are installed, because it would otherwise wipe them out
        // again.
        oz::document::ResetEnv();
        // The default branch gives each other number its own text, such as "text 677", so a lookup
        // never comes back empty. "Acquisition" is the name the first image of a new document is
        // expected to carry.
        oz::document::Env().loadText = [](uint32_t n) {
            switch (n) {
            case 327: return QStringLiteral("Acquisition");
            case 328: return QStringLiteral("New Image");
            case 329: return QStringLiteral("The maximum number of opened images (%d) has been reached.");
            default: return QStringLiteral("text %1").arg(n);
            }
        };
        boxes = std::make_shared<oz::test::CScriptedMessageBoxes>();
        scope = std::make_unique<oz::CScopedService<oz::IMessageBoxService>>(boxes);
    }
    void TearDown() override
    {
        // The scripted boxes are withdrawn here rather than at the fixture's destruction, so they
        // end together with the hooks.
        scope.reset();
        oz::document::ResetEnv();
    }
    // A document with n small images, the first current.
    void Fill(CImagesDoc& doc, int n)
    {
        // The size hook must be in place before OnNewDocument, which takes the first image's size
        // from it. It stays installed after Fill returns.
        oz::document::Env().frameSize = [](int& w, int& h) { w = 32, h = 24; };
        ASSERT_TRUE(doc.OnNewDocument());
        // Counting starts at 1 because OnNewDocument has already made the first image: Fill(doc,
        // 5) adds four copies. A failed assertion in here leaves Fill but not the test that called
        // it.
        for (int i = 1; i < n; ++i)
            ASSERT_TRUE(doc.AddImageCopy(*doc.GetImage(1), false, true, false, false));
    }
    std::shared_ptr<oz::test::CScriptedMessageBoxes> boxes;
    std::unique_ptr<oz::CScopedService<oz::IMessageBoxService>> scope;
};

} // namespace

// Fill is deliberately not used, so no frame size hook is set and the document has to fall back on
// its own size of 1280 by 1024.
TEST_F(ImagesDocTest, NewDocumentSizesAndNumbers)
{
    CImagesDoc doc;
    EXPECT_THROW(doc.GetImage(1), CInvalidArgException);
    EXPECT_THROW(doc.GetCurrentImage(), CInvalidArgException);
    ASSERT_TRUE(doc.OnNewDocument()); // the camera reports 0 x 0
    // A document that already holds an image refuses to be started a second time.
    EXPECT_FALSE(doc.OnNewDocument());
    // The source has the frame's size; the placeholder display is marked blank.
    const CBaseDib* source = doc.GetCurrentDib()->GetImage();
    EXPECT_EQ(source->GetWidth(), 1280);
    EXPECT_EQ(source->GetHeight(), 1024);
    EXPECT_TRUE(doc.GetCurrentDib()->GetDisplayImage()->IsUnscaled());
    EXPECT_FALSE(doc.GetCurrentImage()->SaveAs(nullptr, nullptr)); // nothing to save yet
    EXPECT_EQ(doc.GetCurrentImage()->GetName(), "Acquisition");
    EXPECT_TRUE(doc.IsCurrentImageNew());
    EXPECT_EQ(doc.GetImage(2), doc.GetImage(1)); // past the end: the first
    // The two ends differ: a number past the end gives the first image, while 0 throws.
    EXPECT_THROW(doc.GetImage(0), CInvalidArgException);
    // The last remaining image cannot be removed, so the count stays at 1.
    EXPECT_FALSE(doc.RemoveImage(1));
    EXPECT_EQ(doc.GetImageCount(), 1);
    // The answer is -1 even though the current image is new: the first image alone does not count
    // as a new one to be found.
    EXPECT_EQ(doc.FindLastNewImage(), -1);
}

// The limit is 12 images. With 11 there is still room, the twelfth copy is accepted, and a
// thirteenth is refused.
TEST_F(ImagesDocTest, CopiesAndTheLimit)
{
    CImagesDoc doc;
    Fill(doc, 11);
    EXPECT_EQ(doc.GetCurrentImageNumber(), 1); // copies leave the current image
    EXPECT_EQ(doc.FindLastNewImage(), 11);
    EXPECT_FALSE(doc.CheckImageLimit(0, false));
    ASSERT_TRUE(doc.AddImageCopy(*doc.GetImage(1), false, true, false, false));
    EXPECT_EQ(doc.GetImageCount(), 12);
    // Both ways of making room are declined, the message box with No and the close question with
    // 3, which aborts. CheckImageLimit then returns true, meaning the limit still stands.
    boxes->Otherwise(IDNO);
    oz::document::Env().askCloseImage = [](CWnd*, bool, const QString&, const QString&) { return 3; };
    EXPECT_TRUE(doc.CheckImageLimit(0, false));
    EXPECT_FALSE(doc.AddImageCopy(*doc.GetImage(1), false, true, false, false));
    EXPECT_EQ(doc.GetImageCount(), 12);
    // A copy whose name is held is not added (unless kept).
    CImagesDoc other;
    Fill(other, 2);
    EXPECT_FALSE(other.AddImageCopy(*other.GetImage(1), true, false, false, false));
    EXPECT_TRUE(other.AddImageCopy(*other.GetImage(1), true, false, false, true));
    // Two images from Fill plus the one kept copy; the refused copy left nothing behind.
    EXPECT_EQ(other.GetImageCount(), 3);

    // Without a current image the copy becomes current.
    CImagesDoc empty;
    // Despite its name this document holds one image and only lends it as the source. The one
    // without images is the next, which never runs OnNewDocument.
    Fill(empty, 1);
    CImagesDoc fresh;
    ASSERT_TRUE(fresh.AddImageCopy(*empty.GetImage(1), false, true, false, false));
    EXPECT_EQ(fresh.GetCurrentImageNumber(), 1);
}

TEST_F(ImagesDocTest, CloseAllWithoutSavingLeavesOneImage)
{
    CImagesDoc doc;
    // The document lives on the stack. As in MFC, losing its last view would make an auto-deleting
    // document delete itself, so this must be off before RemoveView is called.
    doc.m_bAutoDelete = FALSE;
    Fill(doc, 5);
    CClosingView view;
    doc.AddView(&view);
    int asked = 0;
    // The answer 2 closes without saving. Given once for the whole close-all, it must serve for
    // all five images, hence the count of one question below.
    oz::document::Env().askCloseImage = [&](CWnd*, bool closingAll, const QString&, const QString&) {
        ++asked;
        EXPECT_TRUE(closingAll);
        return 2;
    };
    EXPECT_TRUE(doc.SaveModifiedImages(true));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(doc.GetImageCount(), 1);
    EXPECT_EQ(doc.GetCurrentImageNumber(), 1);

    // Abort keeps everything and cancels the close.
    doc.GetImage(1)->SetModified(1);
    oz::document::Env().askCloseImage = [](CWnd*, bool, const QString&, const QString&) { return 3; };
    // False tells the caller not to go on closing. The image has to be marked modified first so
    // that there is something to ask about.
    EXPECT_FALSE(doc.SaveModifiedImages(false));
    doc.RemoveView(&view);
}

TEST_F(ImagesDocTest, TrackersAndCurrentImageOperations)
{
    CImagesDoc doc;
    Fill(doc, 1);
    doc.CreateAutoExpoAreaTracker();
    ASSERT_TRUE(doc.GetAutoExpoAreaTracker());
    EXPECT_EQ(doc.GetAutoExpoAreaTracker()->GetRect().left, 15);
    int w, h;
    doc.GetCurrentImageSize(w, h);
    // The right edge follows the image width, 20 short of it, while the left edge is at 15; the
    // width is therefore read back from the document.
    EXPECT_EQ(doc.GetAutoExpoAreaTracker()->GetRect().right, w - 20);
    // The protocol's number is translated, not stored as it is: 1 becomes display kind 6, and 42
    // becomes 1.
    doc.SetCurrentKindFromProtocol(1);
    EXPECT_EQ(doc.GetCurrentImage()->GetDisplayKind(), 6);
    doc.SetCurrentKindFromProtocol(42);
    EXPECT_EQ(doc.GetCurrentImage()->GetDisplayKind(), 1);
    // With false the brightness change leaves a record holding its value, 70. The contrast change
    // made with true below leaves the list at one record.
    doc.SetCurrentBrightness(70, false);
    CImageOpRecord* last = nullptr;
    ASSERT_TRUE(doc.GetCurrentImage()->GetOperations().GetLast(last));
    EXPECT_EQ(last->m_kind, kOpBrightness);
    EXPECT_EQ(last->m_value, 70);
    doc.SetCurrentContrast(40, true);
    EXPECT_EQ(doc.GetCurrentImage()->GetOperations().GetCount(), 1);
    EXPECT_TRUE(doc.GetCurrentImage()->IsModified());
}

TEST_F(ImagesDocTest, MagnifierHistogramAndTheNoImageAnswers)
{
    CImagesDoc doc;
    // Without a current image: the magnifier answers none, the rest throws.
    EXPECT_EQ(doc.GetImageAuxDib(-1), nullptr);
    EXPECT_FALSE(doc.HasAuxDib(-1));
    // Nothing is checked on this call because not throwing is the point: an exception would fail
    // the test.
    doc.CreateAuxDib(20, 20, -1);
    EXPECT_THROW(doc.GetCurrentMin(), CInvalidArgException);
    EXPECT_THROW(doc.LockFirstSourceBits(), CInvalidArgException);

    Fill(doc, 2);
    // A current index left past the end by a removal: neutral answers.
    doc.SetCurrentImage(2);
    // Index 1 is image 2, the current one. The current number stays at 2 with one image left,
    // which is the state the next calls have to cope with.
    doc.RemoveImageAt(1);
    // Starting from 5 shows that the call really writes zeros instead of leaving its arguments
    // alone.
    int x = 5, y = 5;
    doc.GetCurrentScrollPos(x, y);
    EXPECT_EQ(x + y, 0);
    EXPECT_FALSE(doc.GetCurrentSharpenDisplay());
    doc.SetCurrentImagePosition(3, 3);
    EXPECT_TRUE(doc.AddImageCopy(*doc.GetImage(1), false, true, false, false));
    doc.SetCurrentImage(1);
    // The last argument, -1, stands for the current image. A width of -1 is not taken literally
    // either: the bitmap comes out 10 wide.
    doc.CreateAuxDib(-1, 30, -1);
    ASSERT_TRUE(doc.GetImageAuxDib(-1));
    EXPECT_EQ(doc.GetImageAuxDib(-1)->GetWidth(), 10);
    // The new flag is set by the creation and stays until it is cleared explicitly.
    EXPECT_TRUE(doc.IsAuxDibNew(-1));
    doc.ClearAuxDibNew(-1);
    EXPECT_FALSE(doc.IsAuxDibNew(-1));
    doc.SetAuxDibShown(true, -1);
    EXPECT_TRUE(doc.HasAuxDib(-1));

    EXPECT_FALSE(doc.HasCurrentAreaOrCrop());
    doc.CreateCurrentAreaTracker(false);
    EXPECT_TRUE(doc.HasCurrentAreaOrCrop());

    // Four zeros give an empty rectangle, which means the whole image: the bins add up to 32 x 24
    // = 768 pixels.
    doc.ComputeCurrentHistogram(0, 0, 0, 0);
    const int last = doc.GetCurrentHistogramMax();
    EXPECT_EQ(last, 4095);
    // The maximum is itself a valid index, so there are 4096 bins, and 4096 is the first value to
    // throw.
    EXPECT_THROW(doc.GetCurrentHistogramValue(last + 1), CInvalidArgException);
    uint64_t sum = 0;
    for (int i = 0; i <= last; ++i)
        sum += doc.GetCurrentHistogramValue(i);
    EXPECT_EQ(sum, 32u * 24u);
    doc.FreeCurrentHistogram();
}

TEST_F(ImagesDocTest, OpeningAHeldNameSelectsItAndAddsNothing)
{
    QTemporaryDir dir;
    CImageDoc image("x", false);
    ASSERT_TRUE(image.GetDib()->CreateGreyWedge(20, 10, 12, false, true, true));
    const QString path = dir.filePath("held.tif");
    ASSERT_TRUE(image.SaveImage(path, 2, false, false, true, nullptr));

    CImagesDoc doc;
    doc.m_bAutoDelete = FALSE;
    Fill(doc, 1);
    CClosingView view;
    doc.AddView(&view);
    ASSERT_TRUE(doc.OpenImageFile(path, 0));
    EXPECT_EQ(doc.GetImageCount(), 2);
    EXPECT_EQ(doc.GetImage(2)->GetName(), "held");
    // False here does not mean a read error: the file's name "held" is already in the list. The
    // unchanged count and the selection of image 2 tell the two situations apart.
    EXPECT_FALSE(doc.OpenImageFile(path, 0));
    EXPECT_EQ(doc.GetImageCount(), 2);
    EXPECT_EQ(view.selected, 2);
    // A file that does not open leaves the document as it was.
    EXPECT_FALSE(doc.OpenImageFile(dir.filePath("missing.tif"), 0));
    EXPECT_EQ(doc.GetImageCount(), 2);
    doc.RemoveView(&view);
}

TEST_F(ImagesDocTest, ResamplingKeepsTheDepth)
{
    CImagesDoc doc;
    oz::document::Env().frameSize = [](int& w, int& h) { w = 32, h = 24; };
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_TRUE(doc.CreateCurrentBlank(40, 20, 12));
    // A uniform image makes the result independent of the resampling method, and 1000 does not fit
    // in 8 bits, so a loss of depth would show.
    doc.GetCurrentBaseDib()->Fill(1000);
    doc.DoubleCurrentSize();
    EXPECT_EQ(doc.GetCurrentBaseDib()->GetWidth(), 80);
    EXPECT_EQ(doc.GetCurrentBaseDib()->GetHeight(), 40);
    EXPECT_TRUE(doc.GetCurrentBaseDib()->Is12Bit());
    EXPECT_EQ(doc.GetCurrentBaseDib()->GetPixel(41, 17), 1000);
    // The height follows the width in proportion: from 80 x 40, a width of 30 gives 30 * 40 / 80 =
    // 15.
    doc.ResampleCurrentToWidth(30);
    EXPECT_EQ(doc.GetCurrentBaseDib()->GetWidth(), 30);
    EXPECT_EQ(doc.GetCurrentBaseDib()->GetHeight(), 15);
    EXPECT_EQ(doc.GetCurrentBaseDib()->GetPixel(10, 10), 1000);
}

TEST_F(ImagesDocTest, ADamagedAuditArchiveIsRefusedWithAMessage)
{
    oz::document::Env().auditMode = [] { return true; };
    QTemporaryDir dir;
    QFile file(dir.filePath("bad.CFR"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end: 4 bytes plus the 7 of "garbage" make 11. The last escape stops before the g, which is
    // not a hexadecimal digit.
    file.write(QByteArray("\x02\x00\x00\x00garbage", 11));
    file.close();
    CImagesDoc doc;
    Fill(doc, 1);
    EXPECT_FALSE(doc.OpenImageFile(dir.filePath("bad.CFR"), 0));
    EXPECT_EQ(doc.GetImageCount(), 1);
    // The refusal is reported to the user exactly once.
    EXPECT_EQ(boxes->Count(677), 1);
}

TEST_F(ImagesDocTest, DisplayWindowAgainstTheRememberedOne)
{
    CImagesDoc empty;
    EXPECT_THROW(empty.HasDisplayChanged(), CInvalidArgException);
    EXPECT_THROW(empty.RestoreCurrentGamma(), CInvalidArgException);
    EXPECT_THROW(empty.SetCurrentFixedWindow(true), CInvalidArgException);

    CImagesDoc doc;
    Fill(doc, 2);
    // Nothing remembered yet: the gamma is left as it is.
    doc.SetCurrentGamma(1.5f);
    doc.RestoreCurrentGamma();
    EXPECT_FLOAT_EQ(doc.GetCurrentGamma(), 1.5f);
    // From here on the remembered window is the present minimum and maximum with a gamma of 1.5.
    doc.GetCurrentImage()->SaveDisplayValues();
    EXPECT_FALSE(doc.HasDisplayChanged());
    const int low = doc.GetCurrentMin();
    doc.SetCurrentMin(low + 1);
    EXPECT_TRUE(doc.HasDisplayChanged());
    // Each value is put back before the next one is altered, so every difference is seen on its
    // own. A step of one level is enough to count as a change.
    doc.SetCurrentMin(low);
    doc.SetCurrentMax(doc.GetCurrentMax() - 1);
    EXPECT_TRUE(doc.HasDisplayChanged());
    doc.SetCurrentMax(doc.GetCurrentMax() + 1);
    EXPECT_FALSE(doc.HasDisplayChanged());
    doc.SetCurrentGamma(0.5f);
    EXPECT_TRUE(doc.HasDisplayChanged());
    // Restoring brings back the remembered 1.5, not a default gamma, and with it the window
    // matches again.
    doc.RestoreCurrentGamma();
    EXPECT_FLOAT_EQ(doc.GetCurrentGamma(), 1.5f);
    EXPECT_FALSE(doc.HasDisplayChanged());

    // The fixed window belongs to the current image only.
    EXPECT_FALSE(doc.GetCurrentFixedWindow());
    doc.SetCurrentFixedWindow(true);
    EXPECT_TRUE(doc.GetCurrentFixedWindow());
    doc.SetCurrentImage(2);
    EXPECT_FALSE(doc.GetCurrentFixedWindow());
}

TEST_F(ImagesDocTest, DisplayPaletteFollowsTheProtocol)
{
    // The top entry of the screen palette: white, black when inverted, red
    // when the saturation is shown.
    struct Case
    {
        // The expected colour is listed blue, green, red, the order of the bytes in a bitmap
        // palette entry; 0, 0, 255 is therefore red.
        bool saturation, inverse;
        uint8_t blue, green, red;
    } const cases[] = {{false, false, 255, 255, 255}, {false, true, 0, 0, 0}, {true, false, 0, 0, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.saturation << c.inverse);
        oz::document::Env().showSaturation = [&] { return c.saturation; };
        oz::document::Env().protocolInverse = [&] { return c.inverse; };
        CImagesDoc doc;
        Fill(doc, 1);
        // A shown image (the new document's placeholder takes no marks).
        ASSERT_TRUE(doc.CreateCurrentBlank(40, 20, 12));
        doc.GetCurrentBaseDib()->Fill(1000);
        doc.RebuildCurrentDisplay(false);
        ASSERT_TRUE(doc.CreateCurrentDisplayPalette());
        // The locked block starts with the 40-byte bitmap header, followed by palette entries of 4
        // bytes. Entry 255 thus lies at 40 + 1020 = 1060.
        const uint8_t* top = doc.GetCurrentDib()->GetDisplayImage()->Lock() + 40 + 4 * 255;
        // Expectations rather than assertions are used up to the Unlock, so a wrong colour does
        // not leave the image locked.
        EXPECT_EQ(top[0], c.blue);
        EXPECT_EQ(top[1], c.green);
        EXPECT_EQ(top[2], c.red);
        doc.GetCurrentDib()->GetDisplayImage()->Unlock();
    }
}

TEST_F(ImagesDocTest, ResamplingForTheCameraInUse)
{
    CCarte carte;
    ASSERT_TRUE(carte.Board());
    oz::document::ViewEnv().carte = [&] { return &carte; };
    enum Op { kModel, kType, kSensor };
    struct Case
    {
        // The type, reduced area and binning code are written to the board; width and height are
        // what a 400 x 300 image must become. Type 1 gives 240 x 168, but with the reduced area
        // set the image keeps its 400 x 300, which is how the table shows that nothing was
        // resampled.
        Op op;
        int type;
        bool reduced;
        uint8_t binningCode;
        int width, height;
    } const cases[] = {
        {kModel, 5, false, 1, 1600, 1200}, {kModel, 7, false, 2, 736, 554}, {kModel, 9, false, 1, 1920, 1446},
        {kModel, 3, false, 1, 400, 300},   {kType, 1, false, 1, 240, 168},  {kType, 1, true, 1, 400, 300},
        {kType, 13, false, 1, 1150, 1150}, {kType, 5, false, 1, 400, 300},
        // Without a fixed lens the sensor rectangle is not used.
        {kSensor, 12, false, 1, 400, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " type " << c.type);
        // The board has to be set before the resampling call, which looks the camera up through
        // the carte hook.
        carte.Board()->m_nCameraType = c.type;
        carte.Board()->m_bReducedArea = c.reduced ? 1 : 0;
        carte.Board()->m_nBinningCode = c.binningCode;
        CImagesDoc doc;
        Fill(doc, 1);
        ASSERT_TRUE(doc.CreateCurrentBlank(400, 300, 14));
        // 9000 is above 4095, so it survives only if the image keeps more than 12 bits.
        doc.GetCurrentBaseDib()->Fill(9000);
        switch (c.op) {
        case kModel: doc.ResampleCurrentToModelSize(); break;
        case kType: doc.ResampleCurrentForCameraType(); break;
        case kSensor: doc.ResampleCurrentToSensorRect(2); break;
        }
        const CBaseDib* image = doc.GetCurrentBaseDib();
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(image->GetHeight(), c.height);
        EXPECT_TRUE(image->Is14Bit());
        EXPECT_EQ(image->GetPixel(c.width / 2, c.height / 2), 9000);
        ASSERT_TRUE(doc.GetCurrentDib()->GetDisplayImage());
        // The display bitmap must be remade at the new size as well, or it would no longer match
        // its source.
        EXPECT_EQ(doc.GetCurrentDib()->GetDisplayImage()->GetWidth(), c.width);
    }
    // A divisor of 0 resamples nothing.
    CImagesDoc doc;
    Fill(doc, 1);
    ASSERT_TRUE(doc.CreateCurrentBlank(40, 20, 12));
    doc.ResampleCurrentToSensorRect(0);
    EXPECT_EQ(doc.GetCurrentBaseDib()->GetWidth(), 40);
    // Doubling without a progress bar.
    doc.DoubleCurrentSizeWithProgress(nullptr);
    EXPECT_EQ(doc.GetCurrentBaseDib()->GetWidth(), 80);
    EXPECT_EQ(doc.GetCurrentBaseDib()->GetHeight(), 40);
    // The hook refers to the local carte, and TearDown resets Env but not ViewEnv, so it has to be
    // dropped before the carte goes out of scope.
    oz::document::ResetViewEnv();
}

TEST_F(ImagesDocTest, CorrectionsReportOnTheGivenProgressWindowAndHideIt)
{
    CImagesDoc doc;
    doc.m_bAutoDelete = FALSE;
    Fill(doc, 1);
    // Wraps the three corrections in one signature, so that the same checks run on each. They work
    // on one shared document, so a correction starts from the result of those before it.
    struct Case { const char* what; std::function<bool(HWND)> run; };
    const Case cases[] = {
        {"flat field", [&](HWND w) { return doc.AutoCorrectCurrent(3, 0, w); }},
        {"artefacts", [&](HWND w) { return doc.RemoveCurrentArtefacts(2, 50, false, w); }},
        {"background", [&](HWND w) { return doc.RemoveCurrentBackground(2, true, w); }},
    };
    for (const Case& c : cases) {
        // The recorder is a real progress bar that also counts the messages it gets, which lets
        // the test see position updates sent to a bare window handle.
        oz::test::BasicMessageRecorder<CProgressCtrl> bar;
        ASSERT_TRUE(bar.Create(WS_POPUP | WS_VISIBLE, CRect(0, 0, 120, 16), nullptr, 0)) << c.what;
        ASSERT_TRUE(bar.IsWindowVisible()) << c.what;
        EXPECT_TRUE(c.run(bar.GetSafeHwnd())) << c.what;
        EXPECT_GT(bar.Count(PBM_SETPOS), 0) << c.what;
        // The correction hides the bar but does not destroy it; the window still belongs to the
        // caller.
        EXPECT_FALSE(bar.IsWindowVisible()) << c.what;
        bar.DestroyWindow();
        // Without a window the correction runs all the same.
        EXPECT_TRUE(c.run(nullptr)) << c.what;
    }
}

// The flag is held twice, by the image and by its bitmap, and the two must change together in both
// directions.
TEST_F(ImagesDocTest, FrameCompleteIsMirroredInTheDisplayedImage)
{
    CImagesDoc doc;
    doc.m_bAutoDelete = FALSE;
    Fill(doc, 1);
    EXPECT_FALSE(doc.GetCurrentDib()->IsFrameComplete());
    doc.SetCurrentFrameComplete(true);
    EXPECT_TRUE(doc.IsCurrentFrameComplete());
    EXPECT_TRUE(doc.GetCurrentDib()->IsFrameComplete());
    doc.SetCurrentFrameComplete(false);
    EXPECT_FALSE(doc.IsCurrentFrameComplete());
    EXPECT_FALSE(doc.GetCurrentDib()->IsFrameComplete());
    // A copy starts with its frame not complete, in both places.
    doc.SetCurrentFrameComplete(true);
    ASSERT_TRUE(doc.AddImageCopy(*doc.GetImage(1), false, true, false, false));
    EXPECT_FALSE(doc.GetImage(2)->IsFrameComplete());
    EXPECT_FALSE(doc.GetImage(2)->GetDib()->IsFrameComplete());
}

#ifndef _WIN32
TEST_F(ImagesDocTest, AFullDiskNeverClosesAModifiedImage)
{
    QTemporaryDir dir;
    CImageDoc written("x", false);
    ASSERT_TRUE(written.GetDib()->CreateGreyWedge(40, 30, 12, false, true, true));
    const QString path = dir.filePath("kept.tif");
    ASSERT_TRUE(written.SaveImage(path, 2, false, false, true, nullptr));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray old = file.readAll();
    file.close();

    CImagesDoc doc;
    doc.m_bAutoDelete = FALSE;
    Fill(doc, 1);
    CClosingView view;
    doc.AddView(&view);
    ASSERT_TRUE(doc.OpenImageFile(path, 0));
    // Clearing the first image leaves the opened one as the sole modified image, so the questions
    // and save attempts below concern it.
    doc.GetImage(1)->SetModified(0);
    CImageDoc* image = doc.GetImage(2);
    image->SetModified(1);
    std::vector<int> messages;
    // The handler writes to a local vector by reference, so it is removed again before the test
    // ends.
    SetImageMessageHandler([&](int text, int) { messages.push_back(text); });
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    oz::CScopedService<oz::ICommonDialogService> dialogScope(dialogs);
    // One file choice for each of the two save attempts, both naming the file that already exists.
    dialogs->ChooseFile(path, 2).ChooseFile(path, 2);
    boxes->Answer(221, IDYES);
    // The answer 0 means save this image. It serves SaveModifiedImages, whereas RemoveImage asks
    // through message box 221.
    oz::document::Env().askCloseImage = [](CWnd*, bool, const QString&, const QString&) { return 0; };
    // Both start as true, so the checks for false can pass only through the calls' own results.
    bool removed = true, closed = true;
    {
        // The full disk lasts for this block alone, so the file can be examined under normal
        // conditions afterwards.
        oz::test::CFullDisk full;
        // Closing the image: "save it?" Yes, and the save meets the full disk.
        removed = doc.RemoveImage(2);
        // Closing the document: "Save this image", the same.
        closed = doc.SaveModifiedImages(false);
    }
    SetImageMessageHandler(nullptr);
    EXPECT_FALSE(removed);
    EXPECT_FALSE(closed);
    // Each failed save is reported once, with message 168.
    EXPECT_EQ(messages, (std::vector<int>{168, 168}));
    ASSERT_EQ(doc.GetImageCount(), 2);
    // The same object must still be in the list, modified and with its path, so the user can try
    // the save again.
    EXPECT_EQ(doc.GetImage(2), image);
    EXPECT_TRUE(image->IsModified());
    EXPECT_EQ(image->GetFilePath(), path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The failed saves must also leave the earlier file intact, byte for byte.
    EXPECT_EQ(file.readAll(), old);
    doc.RemoveView(&view);
}
#endif
