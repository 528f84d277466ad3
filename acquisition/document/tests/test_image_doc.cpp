#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/RectTracker.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/workflow/Commentaire.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/gdi/Dc.h"

#include <QImage>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class ImageDocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oz::document::ResetEnv();
        oz::document::Env().loadText = [](uint32_t n) {
            return n == 328 ? QStringLiteral("New Image") : QStringLiteral("text %1").arg(n);
        };
    }
    void TearDown() override { oz::document::ResetEnv(); }
};

// An image of the given depth (8, 12 or 16) with a ramp of samples.
void MakeImage(CImageDoc& doc, int width, int height, int depth)
{
    ASSERT_TRUE(doc.GetDib()->CreateGreyWedge(width, height, depth, false, true, true));
    const int top = depth == 12 ? 4095 : depth == 16 ? 65535 : 255;
    std::vector<double> values(size_t(width) * size_t(height));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = double((i * 37) % size_t(top + 1));
    doc.GetDib()->SetPixelsFromArray(values);
    doc.GetDib()->SetLevels(0, top);
}

std::vector<int> Pixels(const CImageDoc& doc)
{
    const CBaseDib* image = doc.GetDib()->GetImage();
    std::vector<int> out;
    for (int y = 0; y < image->GetHeight(); ++y)
        for (int x = 0; x < image->GetWidth(); ++x)
            out.push_back(image->GetPixel(x, y));
    return out;
}

const uint8_t* Shown(const CImageDoc& doc)
{
    return doc.GetDib()->GetDisplayImage()->Lock() + 40;
}

} // namespace

TEST_F(ImageDocTest, SnapLevelsTable)
{
    struct Case { int depth; int low, high; int wantLow, wantHigh; } cases[] = {
        {16, 1000, 10000, 896, 9984},
        {16, 1000, 2000, 896, 5888},    // high position 15, below 38
        {16, -5, 70000, 0, 0},          // positions outside 0..512 become 0, then high = 0 + 39 steps
        {12, 100, 4095, 96, 4088},
    };
    for (const auto& c : cases) {
        CImageDoc doc("a", false);
        MakeImage(doc, 8, 8, c.depth);
        int low = c.low, high = c.high;
        doc.SnapLevels(low, high);
        const int want = c.depth == 16 && c.low == -5 ? 39 * 128 : c.wantHigh;
        EXPECT_EQ(low, c.wantLow) << c.low;
        EXPECT_EQ(high, want) << c.high;
    }
}

TEST_F(ImageDocTest, NewImagePanelCopyNamesAndRevert)
{
    CImageDoc fresh("Acquisition", true);
    EXPECT_EQ(fresh.GetPanel(), 1); // no camera ready
    EXPECT_EQ(fresh.GetDisplayStateLevel(), 2);
    CImageDoc opened("x", false);
    opened.SetPanel(0);
    EXPECT_EQ(opened.GetPanel(), 1);

    CImageDoc source("src", false);
    MakeImage(source, 16, 16, 12);
    CImageDoc a("", false), b("", false), c("", false);
    a.CopyFrom(source, true);
    b.CopyFrom(source, true);
    c.CopyFrom(source, false);
    EXPECT_EQ(a.GetName(), "New Image 1");
    EXPECT_EQ(b.GetName(), "New Image 2");
    EXPECT_EQ(c.GetName(), "New Image 2");
    EXPECT_TRUE(a.IsModified());
    EXPECT_EQ(Pixels(a), Pixels(source));

    // Revert: brightness and contrast 50, annotations from the snapshot.
    a.GetAnnotations().Add(std::make_unique<CCommentaire>());
    a.SetAnnotationMode(0); // snapshot with one annotation
    a.GetAnnotations().Add(std::make_unique<CCommentaire>());
    a.SetBrightnessContrast(80, 20);
    a.GetDib()->GetImage()->Fill(7);
    ASSERT_TRUE(a.Revert());
    int br, ct;
    a.GetBrightnessContrast(br, ct);
    EXPECT_EQ(br, 50);
    EXPECT_EQ(ct, 50);
    EXPECT_EQ(a.GetAnnotations().GetCount(), 1);
    EXPECT_EQ(Pixels(a), Pixels(source));
    CImageDoc never("n", false);
    EXPECT_FALSE(never.Revert());
}

TEST_F(ImageDocTest, DisplayPalettes)
{
    CImageDoc doc("a", false);
    MakeImage(doc, 8, 8, 12);
    // Identity ramp.
    doc.BuildDisplayPalette(0, 4095, 1.0f);
    const CPaletteEntries* p = doc.GetDisplayPalette();
    ASSERT_TRUE(p);
    for (int i : {0, 1, 2, 100, 254, 255})
        EXPECT_EQ((*p)[size_t(4 * i)], i) << i;
    // The shown table took it.
    EXPECT_EQ(Shown(doc)[4 * 200], 200);
    doc.GetDib()->GetDisplayImage()->Unlock();

    // low = high: low colour up to e, high colour after.
    doc.BuildDisplayPalette(2048, 2048, 1.0f);
    EXPECT_EQ((*p)[4 * 128], 0);
    EXPECT_EQ((*p)[4 * 129], 255);
    EXPECT_EQ((*p)[4 * 0], 0);

    // Reversed without a stored palette: 255 down to 0.
    doc.SetPaletteReversed(true);
    doc.BuildDisplayPalette(0, 4095, 1.0f);
    EXPECT_EQ((*p)[0], 255);
    EXPECT_EQ((*p)[4 * 255], 0);
    EXPECT_EQ((*p)[4 * 55], 200);
    // Applied as it is, though the reversal is on.
    EXPECT_EQ(Shown(doc)[0], 255);
    doc.GetDib()->GetDisplayImage()->Unlock();

    // Clearing the display palette puts the stored one (none: shown table
    // reversed in place) back; a second clear changes nothing.
    doc.ClearDisplayPalette();
    EXPECT_EQ(doc.GetDisplayPalette(), nullptr);
    doc.ClearDisplayPalette();
    EXPECT_EQ(doc.GetDisplayPalette(), nullptr);
}

TEST_F(ImageDocTest, StoredPaletteReversalAndNormalisation)
{
    uint8_t ramp[1024];
    for (int i = 0; i < 256; ++i)
        ramp[4 * i] = uint8_t(i), ramp[4 * i + 1] = uint8_t(i / 2), ramp[4 * i + 2] = 9, ramp[4 * i + 3] = 77;

    struct Case { int kind; bool reverse; bool inverse; int wantStored0; int wantShown0; } cases[] = {
        {1, false, false, 0, 0},
        {1, true, false, 0, 0},       // reverse only matters for kind 4 and the protocol's Inverse
        {1, true, true, 0, 255},      // protocol Inverse on an incomplete frame: shown reversed
        {4, true, false, 255, 255},   // stored upside down
        {4, true, true, 255, 0},      // stored upside down and shown reversed again
    };
    for (const auto& c : cases) {
        oz::document::Env().protocolInverse = [&] { return c.inverse; };
        CImageDoc doc("a", false);
        MakeImage(doc, 8, 8, 8);
        doc.SetDisplayKind(c.kind);
        doc.SetPalette(ramp, c.reverse);
        ASSERT_TRUE(doc.GetPalette());
        EXPECT_EQ((*doc.GetPalette())[0], c.wantStored0) << c.kind << c.reverse;
        EXPECT_EQ((*doc.GetPalette())[3], 0); // the reserved byte is not copied
        EXPECT_EQ(Shown(doc)[0], c.wantShown0) << c.kind << c.reverse;
        doc.GetDib()->GetDisplayImage()->Unlock();
    }

    // Normalisation: a nearly grey palette with one coloured entry stays; a
    // falling grey one becomes the exact falling ramp.
    CImageDoc doc("a", false);
    MakeImage(doc, 8, 8, 8);
    uint8_t grey[768];
    for (int i = 0; i < 256; ++i)
        grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = uint8_t(255 - i);
    doc.SetPaletteFromTriples(grey);
    doc.SetPaletteReversed(true);
    doc.NormaliseGreyPalette();
    EXPECT_FALSE(doc.IsPaletteReversed());
    EXPECT_EQ((*doc.GetPalette())[4 * 10], 245);
    grey[3 * 100 + 2] = 11;
    doc.SetPaletteFromTriples(grey);
    const CPaletteEntries before = *doc.GetPalette();
    doc.NormaliseGreyPalette();
    EXPECT_EQ(*doc.GetPalette(), before);

    // Toggling the reversal on an image without a stored palette stores a ramp.
    CImageDoc plain("p", false);
    MakeImage(plain, 8, 8, 8);
    plain.TogglePaletteReversal(false);
    ASSERT_TRUE(plain.GetPalette());
    EXPECT_EQ((*plain.GetPalette())[4 * 9], 9);
    EXPECT_TRUE(plain.IsModified());
    EXPECT_EQ(plain.GetDisplayStateLevel(), 2);
    plain.TogglePaletteReversal(true); // already on
    EXPECT_TRUE(plain.IsPaletteReversed());
}

TEST_F(ImageDocTest, CropAndUndoCropMoveAnnotations)
{
    CImageDoc doc("a", false);
    MakeImage(doc, 100, 100, 12);
    const std::vector<int> original = Pixels(doc);
    doc.CreateAreaTracker(false);
    ASSERT_TRUE(doc.GetAreaTracker());
    const RECT r = doc.GetAreaTracker()->GetRect();
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.right, 97);
    EXPECT_EQ(r.bottom, 97);

    auto note = std::make_unique<CCommentaire>();
    note->SetPosition(40, 50);
    SAnnotationFrame frame;
    frame.left = 40, frame.top = 50, frame.right = 60, frame.bottom = 70;
    note->SetFrame(frame);
    CCommentaire* held = note.get();
    doc.GetAnnotations().Add(std::move(note));

    doc.GetAreaTracker()->SetRect(RECT{20, 30, 60, 80});
    ASSERT_TRUE(doc.Crop());
    EXPECT_EQ(doc.GetAreaTracker(), nullptr);
    EXPECT_FALSE(doc.GetRecord().GetCropRect().IsEmpty());
    EXPECT_EQ(held->GetPositionX(), 20);
    EXPECT_EQ(held->GetPositionY(), 20);
    EXPECT_EQ(held->GetFrame().right - held->GetFrame().left, 20);
    EXPECT_LT(doc.GetDib()->GetWidth(), 100);

    ASSERT_TRUE(doc.UndoCrop());
    EXPECT_EQ(Pixels(doc), original);
    EXPECT_EQ(held->GetPositionX(), 40);
    ASSERT_TRUE(doc.GetAreaTracker());
    EXPECT_EQ(doc.GetAreaTracker()->GetRect().left, 20);
    EXPECT_EQ(doc.GetAreaTracker()->GetRect().bottom, 80);
    EXPECT_TRUE(doc.GetRecord().GetCropRect().IsEmpty());
    // A second undo restores the same image and moves the notes once more.
    ASSERT_TRUE(doc.UndoCrop());
    EXPECT_EQ(Pixels(doc), original);
    EXPECT_EQ(held->GetPositionX(), 40); // the crop rectangle is empty now
    CImageDoc none("n", false);
    EXPECT_FALSE(none.Crop());
    EXPECT_FALSE(none.UndoCrop());
}

TEST_F(ImageDocTest, CorrectionsStartFromTheStateBeforeTheFirst)
{
    CImageDoc once("a", false), twice("b", false);
    MakeImage(once, 64, 64, 12);
    MakeImage(twice, 64, 64, 12);
    const std::vector<int> original = Pixels(once);
    twice.RemoveBackground(2, true, nullptr);
    twice.RemoveBackground(4, false, nullptr);
    once.RemoveBackground(4, false, nullptr);
    EXPECT_EQ(Pixels(twice), Pixels(once));
    ASSERT_TRUE(twice.UndoBackground());
    EXPECT_EQ(Pixels(twice), original);

    CImageDoc a("c", false), b("d", false);
    MakeImage(a, 64, 64, 12);
    MakeImage(b, 64, 64, 12);
    a.RemoveArtefacts(1, 10, true, nullptr);
    a.RemoveArtefacts(2, 50, false, nullptr);
    b.RemoveArtefacts(2, 50, false, nullptr);
    EXPECT_EQ(Pixels(a), Pixels(b));
    ASSERT_TRUE(a.UndoProcessing());
    EXPECT_EQ(Pixels(a), original);

    // One-level undo keeps its copy after restoring.
    a.SaveUndoState();
    a.GetDib()->GetImage()->Fill(3);
    ASSERT_TRUE(a.RestoreUndoState());
    EXPECT_EQ(Pixels(a), original);
    a.GetDib()->GetImage()->Fill(3);
    ASSERT_TRUE(a.RestoreUndoState());
    EXPECT_EQ(Pixels(a), original);
    a.DeleteUndoState();
    EXPECT_FALSE(a.RestoreUndoState());
}

TEST_F(ImageDocTest, RegionCompositionOfEqualWidthsCopiesThePlace)
{
    CImageDoc source("s", false), target("t", false);
    MakeImage(source, 80, 80, 12);
    MakeImage(target, 80, 80, 12);
    target.GetDib()->GetImage()->Fill(0);
    source.CreateAreaTracker(false);
    source.GetAreaTracker()->SetRect(RECT{10, 10, 30, 30});
    CKDAreaRectTracker region;
    region.SetBounds(80, 80);
    region.SetRect(RECT{40, 40, 60, 60});
    target.CreateRegionTrackers(&region, nullptr);
    ASSERT_TRUE(target.GetTracker(0));
    EXPECT_TRUE(target.GetTracker(0)->IsSkewMode());
    EXPECT_EQ(target.GetTracker(1), nullptr);
    ASSERT_TRUE(target.ComposeRegion(source, 0, 0, 0));
    // The region is filled from the source; outside it nothing changes.
    const CBaseDib* t = target.GetDib()->GetImage();
    int filled = 0;
    for (int y = 42; y < 58; ++y)
        for (int x = 42; x < 58; ++x)
            filled += t->GetPixel(x, y) != 0 ? 1 : 0;
    EXPECT_GT(filled, 200);
    for (int y = 0; y < 80; y += 7)
        EXPECT_EQ(t->GetPixel(5, y), 0);
    EXPECT_EQ(t->GetPixel(70, 70), 0);
}

TEST_F(ImageDocTest, RevertedImageReplaysToTheSamePixels)
{
    // Rotations, mirrors, a crop and a background removal applied to an
    // image; after Revert, applying the remaining operations again gives the
    // pixels that applying them to a fresh copy of the original gives.
    CImageDoc original("o", false);
    MakeImage(original, 60, 48, 12);
    CImageDoc doc("", false), fresh("", false);
    doc.CopyFrom(original, false);
    fresh.CopyFrom(original, false);

    auto apply = [](CImageDoc& image, int step) {
        switch (step) {
        case 0: image.GetDib()->Rotate(90, true, true); break;
        case 1: image.GetDib()->FlipHorizontal(false); break;
        case 2:
            image.CreateAreaTracker(false);
            image.GetAreaTracker()->SetRect(RECT{5, 6, 40, 30});
            image.Crop();
            break;
        case 3: image.RemoveBackground(2, true, nullptr); break;
        case 4: image.GetDib()->Rotate(90, true, false); break;
        case 5: image.GetDib()->FlipVertical(false); break;
        }
    };
    for (int step = 0; step < 6; ++step)
        apply(doc, step);
    // Undo the last operation: back to the opened image, replay the others.
    ASSERT_TRUE(doc.Revert());
    EXPECT_EQ(Pixels(doc), Pixels(original));
    doc.DeleteBackgroundUndo();
    doc.DeleteCropUndo();
    for (int step = 0; step < 5; ++step)
        apply(doc, step);
    for (int step = 0; step < 5; ++step)
        apply(fresh, step);
    EXPECT_EQ(doc.GetDib()->GetWidth(), fresh.GetDib()->GetWidth());
    EXPECT_EQ(Pixels(doc), Pixels(fresh));
}

namespace {

// A file that refuses every write, as a full disk does.
class CFullFile : public CMemFile
{
public:
    void Write(const void*, size_t) override { throw CFileException(CFileException::diskFull); }
};

// Rows of the picture holding caption text (red on white).
std::pair<int, int> RedRows(const QImage& image)
{
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 160 && qGreen(p) < 100 && qBlue(p) < 100) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    return {first, last};
}

} // namespace

TEST_F(ImageDocTest, AnnotationsWrittenIntoAnOpenFile)
{
    CImageDoc doc("a", false);
    for (int i = 0; i < 2; ++i) {
        auto note = std::make_unique<CCommentaire>();
        note->SetPosition(10 * i, 20);
        note->SetText(QStringLiteral("lane %1").arg(i + 1));
        doc.GetAnnotations().Add(std::move(note));
    }
    CMemFile file;
    ASSERT_TRUE(doc.WriteAnnotations(file));
    CMemFile readBack(file.Data());
    CArchive ar(&readBack, CArchive::load, 4096);
    CListCommentaire list;
    list.Serialize(ar, 0);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(1)->GetText(), QStringLiteral("lane 2"));
    // A file that refuses the bytes: reported, not thrown.
    CFullFile full;
    EXPECT_FALSE(doc.WriteAnnotations(full));
}

TEST_F(ImageDocTest, CaptionLinesUpwardsFromTheBottom)
{
    auto& env = oz::document::Env();
    env.printTextColour = [] { return uint32_t(0x0000FF); };
    env.dateText = [] { return QStringLiteral(" 17 December 2026"); };
    env.timeText = [] { return QStringLiteral("07:30"); };
    CImageDoc doc("a", false);
    doc.SetFilePath(QStringLiteral("/data/gels/blot.tif"));
    struct Case
    {
        bool name, date;
        const char* text;
        int lines;
    } const cases[] = {{false, false, "", 0}, {true, false, "", 1}, {false, false, "Lab 4", 1}, {true, true, "Lab 4", 3}};
    int lineHeight = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        env.printImageName = [&] { return c.name; };
        env.printDateTime = [&] { return c.date; };
        env.printText = [&] { return QString::fromLatin1(c.text); };
        QImage picture(500, 200, QImage::Format_RGB32);
        picture.fill(Qt::white);
        {
            CPainterDC dc(&picture);
            dc.SetBkMode(OPAQUE);
            CFont* font = dc.GetCurrentFont();
            doc.DrawCaption(&dc, 190);
            EXPECT_EQ(dc.GetBkMode(), OPAQUE);
            EXPECT_EQ(dc.GetCurrentFont(), font);
        }
        if (qEnvironmentVariableIsSet("OZ_SAVE_PICTURES"))
            picture.save(QStringLiteral("/tmp/caption-%1.png").arg(c.lines));
        const auto [first, last] = RedRows(picture);
        if (c.lines == 0) {
            EXPECT_EQ(first, -1);
            continue;
        }
        ASSERT_GE(first, 0);
        EXPECT_LT(last, 190);
        if (c.lines == 1) {
            if (lineHeight == 0)
                lineHeight = 190 - first;
            EXPECT_GT(lineHeight, 10);
            EXPECT_LT(lineHeight, 40);
        } else {
            // Three lines of the same height stacked on the bottom.
            EXPECT_LT(first, 190 - 2 * lineHeight);
            EXPECT_GT(first, 190 - 4 * lineHeight);
        }
    }
}
