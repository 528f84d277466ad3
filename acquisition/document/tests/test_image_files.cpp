#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "platform/testing/FullDisk.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/image/ImageMessages.h"
#include "acquisition/workflow/Commentaire.h"
#include "acquisition/workflow/ListCommentaire.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/ServiceDoubles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

template <class T> void Put(std::vector<uint8_t>& b, T v)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + sizeof(T));
}

// A display-state block from the field table: palette entry i = (i, 255 - i, 7, 0).
std::vector<uint8_t> Fixture(int32_t kind, int32_t low, int32_t high, float gamma, bool withGamma, int32_t index,
                             uint8_t sharpen, uint8_t reversed)
{
    std::vector<uint8_t> b;
    for (int i = 0; i < 256; ++i) {
        b.push_back(uint8_t(i));
        b.push_back(uint8_t(255 - i));
        b.push_back(7);
        b.push_back(0);
    }
    Put<int32_t>(b, kind);
    Put<int32_t>(b, -1);
    Put<int32_t>(b, -1);
    Put<int32_t>(b, low);
    Put<int32_t>(b, high);
    if (withGamma)
        Put<float>(b, gamma);
    Put<int32_t>(b, index);
    b.push_back(sharpen);
    b.push_back(reversed);
    return b;
}

class ImageFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oz::document::ResetEnv();
        oz::document::Env().loadText = [](uint32_t n) { return QStringLiteral("text %1").arg(n); };
        boxes = std::make_shared<oz::test::CScriptedMessageBoxes>();
        dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
        boxScope = std::make_unique<oz::CScopedService<oz::IMessageBoxService>>(boxes);
        dialogScope = std::make_unique<oz::CScopedService<oz::ICommonDialogService>>(dialogs);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        dialogScope.reset();
        boxScope.reset();
        oz::document::ResetEnv();
    }
    QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    std::shared_ptr<oz::test::CScriptedMessageBoxes> boxes;
    std::shared_ptr<oz::test::CScriptedCommonDialogs> dialogs;
    std::unique_ptr<oz::CScopedService<oz::IMessageBoxService>> boxScope;
    std::unique_ptr<oz::CScopedService<oz::ICommonDialogService>> dialogScope;
    QTemporaryDir dir;
};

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

} // namespace

TEST_F(ImageFilesTest, DisplayStateBlockIsWrittenByteForByte)
{
    CImageDoc doc("a", false);
    MakeImage(doc, 16, 16, 12);
    uint8_t triples[768];
    for (int i = 0; i < 256; ++i)
        triples[3 * i] = uint8_t(i), triples[3 * i + 1] = uint8_t(255 - i), triples[3 * i + 2] = 7;
    doc.SetPaletteFromTriples(triples);
    doc.SetDisplayKind(3);
    doc.SetDisplayRange(-1, -1);
    doc.GetDib()->SetLevels(128, 3968);
    doc.GetDib()->SetGamma(0.5f);
    doc.SetPaletteIndex(2);
    doc.GetDib()->SetSharpenDisplay(true);
    doc.SetPaletteReversed(true);
    EXPECT_EQ(doc.MakeDisplayStateBlock(), Fixture(3, 128, 3968, 0.5f, true, 2, 1, 1));
    CImageDoc none("b", false);
    EXPECT_TRUE(none.MakeDisplayStateBlock().empty());
}

TEST_F(ImageFilesTest, DisplayStateReaderTellsTheLayoutsApartAndTrustsNothing)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        bool afterGammaChange;
        bool accepted;
        float gamma;
        int index;
        int kind;
        int low;
        bool reversed;
        int level;
    } cases[] = {
        {"current", Fixture(3, 256, 2048, 0.5f, true, 2, 1, 1), true, true, 0.5f, 2, 3, 256, true, 2},
        {"older, before the change", Fixture(3, 256, 2048, 0, false, 4, 0, 0), false, true, 1.0f, 4, 3, 256, false, 2},
        {"current but written before the change", Fixture(3, 256, 2048, 0.5f, true, 2, 1, 1), false, true, 1.0f, 0,
         3, 256, false, 2},
        {"low above high", Fixture(3, 3000, 2048, 1.0f, true, 0, 0, 0), true, true, 1.0f, 0, 3, 0, false, 2},
        {"not-a-number gamma", Fixture(3, 256, 2048, std::numeric_limits<float>::quiet_NaN(), true, 1, 0, 0), true,
         true, 1.0f, 1, 3, 256, false, 2},
        {"infinite gamma", Fixture(3, 256, 2048, std::numeric_limits<float>::infinity(), true, 1, 0, 0), true, true,
         1.0f, 1, 3, 256, false, 2},
        {"unknown kind and index", Fixture(99, 256, 2048, 1.0f, true, 1234567, 0, 0), true, true, 1.0f, 0, 1, 256,
         false, 2},
        {"cut to the required part", std::vector<uint8_t>(1044, 0), true, true, 1.0f, 0, 0, 0, false, 0},
        {"shorter than required", std::vector<uint8_t>(1043, 0), true, false, 1.0f, 0, -1, 0, false, 0},
    };
    for (const auto& c : cases) {
        CImageDoc doc("a", false);
        MakeImage(doc, 16, 16, 12);
        const bool read = doc.ReadDisplayStateBlock(c.block.data(), c.block.size(), c.afterGammaChange);
        EXPECT_EQ(read, c.accepted) << c.what;
        if (!read) {
            EXPECT_EQ(doc.GetPalette(), nullptr) << c.what;
            continue;
        }
        EXPECT_FLOAT_EQ(doc.GetDib()->GetGamma(), c.gamma) << c.what;
        EXPECT_EQ(doc.GetPaletteIndex(), c.index) << c.what;
        EXPECT_EQ(doc.GetDisplayKind(), c.kind) << c.what;
        EXPECT_EQ(doc.GetImageKind(), c.kind) << c.what;
        EXPECT_EQ(doc.GetDib()->GetLow(), c.low) << c.what;
        EXPECT_EQ(doc.IsPaletteReversed(), c.reversed) << c.what;
        EXPECT_EQ(doc.GetDisplayStateLevel(), c.level) << c.what;
        ASSERT_TRUE(doc.GetPalette());
    }
}

TEST_F(ImageFilesTest, ExtensionRule)
{
    struct Case { int type; const char* in; const char* out; } cases[] = {
        {3, "a/b.BMP", "a/b.BMP"}, {1, "a/b.bmp", "a/b.bmp.Tif"}, {1, "a/b.TIF", "a/b.TIF"},
        {4, "x", "x.Jpg"},         {5, "x.apx", "x.apx"},          {6, "x", "x"},
    };
    for (const auto& c : cases) {
        QString p = QString::fromLatin1(c.in);
        CImageDoc::EnsureExtension(c.type, p);
        EXPECT_EQ(p, QString::fromLatin1(c.out)) << c.in;
    }
}

TEST_F(ImageFilesTest, TiffKeepsTheRecordsExposureTime)
{
    CImageDoc doc("a", false);
    MakeImage(doc, 40, 30, 12);
    doc.GetRecord().SetExposureTime(480);
    doc.GetRecord().SetSeriesInfo(false, QStringLiteral("1/3"));
    const QString path = Path("exposed.tif");
    ASSERT_TRUE(doc.SaveImage(path, 2, false, false, true, nullptr));
    CImageDoc back("", false);
    bool paletteLoaded = false;
    ASSERT_TRUE(back.OpenFile(path, paletteLoaded));
    EXPECT_EQ(back.GetRecord().GetExposureTime(), 480) << "the exposure the file records";
    EXPECT_EQ(back.GetRecord().GetSeriesPosition(), QStringLiteral("1/3"));
}

TEST_F(ImageFilesTest, TiffKeepsSamplesAndDisplayStateInBothLayouts)
{
    CImageDoc doc("a", false);
    MakeImage(doc, 40, 30, 12);
    uint8_t triples[768];
    for (int i = 0; i < 256; ++i)
        triples[3 * i] = triples[3 * i + 1] = triples[3 * i + 2] = uint8_t(i);
    doc.SetPaletteFromTriples(triples);
    doc.SetDisplayKind(4);
    doc.GetDib()->SetLevels(512, 3584);
    doc.GetDib()->SetGamma(0.75f);
    doc.SetModified(1);
    const QString path = Path("state.tif");
    ASSERT_TRUE(doc.SaveImage(path, 2, false, false, true, nullptr));
    EXPECT_FALSE(doc.IsModified());

    // Read back: samples, window and gamma.
    CImageDoc back("", false);
    bool paletteLoaded = false;
    ASSERT_TRUE(back.OpenFile(path, paletteLoaded));
    EXPECT_TRUE(paletteLoaded);
    EXPECT_EQ(back.GetFileName(), "state");
    EXPECT_EQ(back.GetFilePath(), path);
    EXPECT_EQ(back.GetDisplayKind(), 4);
    EXPECT_FLOAT_EQ(back.GetDib()->GetGamma(), 0.75f);
    EXPECT_EQ(back.GetDib()->GetLow(), 512);
    EXPECT_EQ(back.GetDib()->GetHigh(), 3584);
    const CBaseDib* a = doc.GetDib()->GetImage();
    const CBaseDib* b = back.GetDib()->GetImage();
    ASSERT_EQ(b->GetWidth(), 40);
    for (int y = 0; y < 30; y += 4)
        for (int x = 0; x < 40; x += 3)
            ASSERT_EQ(b->GetPixel(x, y), a->GetPixel(x, y)) << x << "," << y;

    // The same file dated before the gamma change is read in the older
    // layout: the gamma bytes are the palette index (then cleaned).
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2012, 6, 11), QTime(12, 0)), QFileDevice::FileModificationTime));
    file.close();
    CImageDoc old("", false);
    ASSERT_TRUE(old.OpenFile(path, paletteLoaded));
    EXPECT_FLOAT_EQ(old.GetDib()->GetGamma(), 1.0f);
    EXPECT_EQ(old.GetPaletteIndex(), 0); // 0.75f's bits are no palette index we know

    // The file opens in other tools with the same samples.
    if (!QFile::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no python";
    QProcess py;
    py.start("/usr/bin/python3",
             {"-c", "import sys, tifffile; a = tifffile.imread(sys.argv[1]); "
                    "print(a.shape[0], a.shape[1], int(a[0,0]), int(a[5,7]), int(a[29,39]))",
              path});
    ASSERT_TRUE(py.waitForFinished(60000));
    const QStringList out = QString::fromUtf8(py.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(out.size(), 5) << py.readAllStandardError().toStdString();
    EXPECT_EQ(out[0].toInt(), 30);
    EXPECT_EQ(out[1].toInt(), 40);
    // The file holds the 12 significant bits scaled to 16.
    const int shift = 4;
    EXPECT_EQ(out[2].trimmed().toInt() >> shift, a->GetPixel(0, 0));
    EXPECT_EQ(out[3].trimmed().toInt() >> shift, a->GetPixel(7, 5));
    EXPECT_EQ(out[4].trimmed().toInt() >> shift, a->GetPixel(39, 29));
}

TEST_F(ImageFilesTest, MissingAndArchiveFilesOutsideTheAuditMode)
{
    CImageDoc doc("", false);
    bool loaded = true;
    EXPECT_FALSE(doc.OpenFile(Path("nothere.tif"), loaded));
    EXPECT_EQ(boxes->Count(562), 1);
    QFile cfr(Path("a.cfr"));
    ASSERT_TRUE(cfr.open(QIODevice::WriteOnly));
    cfr.write("xx");
    cfr.close();
    EXPECT_FALSE(doc.OpenFile(Path("a.cfr"), loaded));
    EXPECT_EQ(boxes->shown.size(), 1u); // no message for the archive
    QFile junk(Path("junk.tif"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image at all");
    junk.close();
    EXPECT_FALSE(doc.OpenFile(Path("junk.tif"), loaded));
    EXPECT_EQ(boxes->Count(677), 1);
}

TEST_F(ImageFilesTest, AuditArchivesAreNeverOverwrittenAndRecordTheSaveOnlyWhenWritten)
{
    oz::document::Env().auditMode = [] { return true; };
    oz::document::Env().userName = [] { return QStringLiteral("ann"); };
    oz::document::Env().auditFolder = [this] { return dir.path(); };
    CImageDoc doc("img", false);
    MakeImage(doc, 16, 16, 12);
    const int before = doc.GetAuditRecord().GetActionList().GetCount();

    // An existing archive is refused, and nothing is recorded.
    QFile existing(Path("taken.CFR"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    EXPECT_FALSE(doc.SaveCFR(Path("taken.CFR"), nullptr));
    EXPECT_EQ(boxes->Count(871), 1);
    EXPECT_EQ(doc.GetAuditRecord().GetActionList().GetCount(), before);
    QFile check(Path("taken.CFR"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("keep me"));
    check.close();
    // So is a name that differs from it only in letter case: to the user it
    // is the same file.
    EXPECT_FALSE(doc.SaveCFR(Path("Taken.cfr"), nullptr));
    EXPECT_FALSE(doc.SaveCFR(Path("TAKEN"), nullptr));
    EXPECT_EQ(boxes->Count(871), 3);
    EXPECT_EQ(doc.GetAuditRecord().GetActionList().GetCount(), before);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.cfr")}, QDir::Files), QStringList{"taken.CFR"});

    // A folder that cannot be written: no file, no action.
    EXPECT_FALSE(doc.SaveCFR(Path("no/such/folder/x"), nullptr));
    EXPECT_EQ(doc.GetAuditRecord().GetActionList().GetCount(), before);

    // A new archive: written, then the action is the image's.
    QString saved;
    ASSERT_TRUE(doc.SaveCFR(Path("fresh"), &saved));
    EXPECT_TRUE(QFile::exists(Path("fresh.CFR")));
    EXPECT_EQ(doc.GetAuditRecord().GetActionList().GetCount(), before + 1);
    EXPECT_EQ(doc.GetName(), "fresh");
    {
        // It carries its content hash, journalled for it: it verifies.
        CCFR21_ImageRecord reopened;
        CBaseDib image;
        EXPECT_EQ(reopened.OpenArchive(Path("fresh.CFR"), &image, dir.path()), CCFR21_ImageRecord::ArchiveCheck::Verified);
    }

    // And it opens again in the audit mode.
    CImageDoc back("", false);
    bool loaded = false;
    ASSERT_TRUE(back.OpenFile(Path("fresh.CFR"), loaded));
    EXPECT_EQ(back.GetDib()->GetImage()->GetPixel(3, 2), doc.GetDib()->GetImage()->GetPixel(3, 2));
}

TEST_F(ImageFilesTest, ClosingNeverLosesWork)
{
    CImageDoc doc("img", false);
    MakeImage(doc, 16, 16, 12);
    doc.SetModified(1);

    // "Save this image", then the file dialog is cancelled: the answer is
    // Abort, so the image stays open and modified.
    oz::document::Env().askCloseImage = [](CWnd*, bool, const QString&, const QString&) { return 0; };
    uint8_t answer = 1;
    doc.AskSaveChanges(nullptr, true, answer, false, nullptr);
    EXPECT_EQ(answer, 3);
    EXPECT_TRUE(doc.IsModified());

    // The save fails (no such folder): the same.
    dialogs->ChooseFile(Path("no/such/folder/img.tif"), 2);
    doc.AskSaveChanges(nullptr, true, answer, false, nullptr);
    EXPECT_EQ(answer, 3);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(boxes->Count(224), 1);

    // It works: saved, not modified.
    dialogs->ChooseFile(Path("img.tif"), 2);
    doc.AskSaveChanges(nullptr, true, answer, false, nullptr);
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(QFile::exists(Path("img.tif")));
    EXPECT_EQ(doc.GetName(), "img");

    // Without the dialog: No closes without saving.
    doc.SetModified(1);
    boxes->Answer(221, IDNO);
    doc.AskSaveChanges(nullptr, false, answer, false, nullptr);
    EXPECT_EQ(answer, 1);
}

TEST_F(ImageFilesTest, AnnotatedEightBitSaveAsksAndNoWritesNothing)
{
    CImageDoc doc("img", false);
    MakeImage(doc, 16, 16, 8);
    doc.GetAnnotations().Add(std::make_unique<CCommentaire>());
    doc.SetModified(1);
    boxes->Answer(222, IDNO);
    EXPECT_FALSE(doc.SaveImage(Path("n.tif"), 2, false, true, false, nullptr));
    EXPECT_FALSE(QFile::exists(Path("n.tif")));
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ImageFilesTest, ColourExportKeepsTheModifiedFlagAndWritesNoActionWhenItFails)
{
    oz::document::Env().auditMode = [] { return true; };
    oz::document::Env().userName = [] { return QStringLiteral("ann"); };
    oz::document::Env().auditFolder = [this] { return dir.path(); };
    CImageDoc doc("colour", false);
    ASSERT_TRUE(doc.GetDib()->CreateImage(0, 24, 255, 16, 12));
    ASSERT_TRUE(doc.GetDib()->IsColor());
    doc.SetModified(1);
    const int before = doc.GetAuditRecord().GetActionList().GetCount();

    dialogs->ChooseFile(Path("no/such/folder/c.tif"), 1);
    EXPECT_FALSE(doc.SaveAs(nullptr, nullptr));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetAuditRecord().GetActionList().GetCount(), before);
    EXPECT_EQ(boxes->Count(224), 1);

    dialogs->ChooseFile(Path("c"), 1);
    ASSERT_TRUE(doc.SaveAs(nullptr, nullptr));
    EXPECT_TRUE(QFile::exists(Path("c.Tif")));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetAuditRecord().GetActionList().GetCount(), before + 1);
}

#ifndef _WIN32
TEST_F(ImageFilesTest, AFullDiskIsNoSaveAndTheImageStaysModified)
{
    std::vector<int> messages;
    SetImageMessageHandler([&](int text, int) { messages.push_back(text); });
    CImageDoc doc("img", false);
    MakeImage(doc, 40, 30, 12);
    doc.SetModified(1);
    const QString path = Path("img.tif");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    bool written = true;
    uint8_t withDialog = 0, withoutDialog = 0;
    dialogs->ChooseFile(path, 2).ChooseFile(path, 2);
    oz::document::Env().askCloseImage = [](CWnd*, bool, const QString&, const QString&) { return 0; };
    boxes->Answer(221, IDYES);
    {
        oz::test::CFullDisk full;
        written = doc.SaveImage(path, 2, false, false, true, nullptr);
        doc.AskSaveChanges(nullptr, true, withDialog, false, nullptr);
        doc.AskSaveChanges(nullptr, false, withoutDialog, false, nullptr);
    }
    SetImageMessageHandler(nullptr);
    EXPECT_FALSE(written);
    // "Save this image" / Yes whose save meets the full disk: aborted, not closed.
    EXPECT_EQ(withDialog, 3);
    EXPECT_EQ(withoutDialog, 3);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.GetFilePath().isEmpty());
    // The writer told the user once per save; no second message on top.
    EXPECT_EQ(messages, (std::vector<int>{168, 168, 168}));
    EXPECT_EQ(boxes->Count(224), 0);
    QFile check(path);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old"));
}
#endif

TEST_F(ImageFilesTest, TextAnnotationComesBackFromTheTiff)
{
    CImageDoc doc("notes", false);
    MakeImage(doc, 40, 30, 12);
    auto note = std::make_unique<CCommentaire>(0x00FFFFFFu);
    note->SetText(QStringLiteral("Date: 18 December 2026 \r\nLane 1"));
    LOGFONT font;
    font.SetFaceName(QStringLiteral("Wingdings"));
    font.lfHeight = -30;
    font.lfCharSet = 2;
    note->SetFont(font);
    note->SetTextColor(0x0000FF);
    note->SetBackColor(0x00FF00);
    note->SetOrientation(CCommentaire::kStacked);
    note->SetPosition(CPoint(12, 7), 30);
    doc.GetAnnotations().Add(std::move(note));
    doc.SetModified(1);
    const QString path = Path("notes.tif");
    ASSERT_TRUE(doc.SaveImage(path, 2, false, true, true, nullptr));

    CImageDoc back("", false);
    bool paletteLoaded = false;
    ASSERT_TRUE(back.OpenFile(path, paletteLoaded));
    ASSERT_EQ(back.GetAnnotations().GetCount(), 1);
    CCommentaire* read = back.GetAnnotations().GetAt(0);
    EXPECT_EQ(read->GetText(), QStringLiteral("Date: 18 December 2026 \r\nLane 1"));
    EXPECT_EQ(read->GetLogFont().FaceName(), QStringLiteral("Wingdings"));
    EXPECT_EQ(read->GetLogFont().lfHeight, -30);
    EXPECT_EQ(read->GetLogFont().lfCharSet, 2);
    EXPECT_EQ(read->GetTextColor(), 0x0000FFu);
    EXPECT_EQ(read->GetBackColor(), 0x00FF00u);
    EXPECT_EQ(read->GetOrientation(), CCommentaire::kStacked);
    EXPECT_EQ(read->GetPosition(), CPoint(12, 7));
}
