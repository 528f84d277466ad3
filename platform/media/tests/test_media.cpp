// The AVI reader and the media graph that plays a movie's video in a window.
#include "platform/media/AviReader.h"
#include "platform/media/MediaGraph.h"
#include "platform/testing/AviWriter.h"
#include "platform/testing/MessageRecorder.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Wnd.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace oz::media;
using oz::test::AviSpec;
using oz::test::MakeAvi;
using oz::test::SolidFrames;

namespace {

// Checks the AVI reader and the media graph against small movies built from an AviSpec. The reader
// tests turn a spec into bytes with MakeAvi, parse them through Read and decode single frames
// through Decode, which takes the same bytes again beside the parsed movie. The refusal cases
// overwrite header fields of a good file and expect one status each. The graph tests write movies
// to a temporary directory, show them in a child of the fixture's owner window and move a manual
// clock to step the playback; posted messages are counted after the event queue has been
// processed.
AviStatus Read(const QByteArray& file, AviMovie& movie, QString* why = nullptr)
{
    return ReadAvi(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()), movie, why);
}

bool Decode(const QByteArray& file, const AviMovie& movie, size_t index, QImage& picture)
{
    return DecodeAviFrame(movie, reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()), index,
                          picture);
}

// Overwrites four bytes in place, lowest byte first as RIFF stores numbers: 5000 (0x1388) becomes
// 88 13 00 00. The length does not change, so offsets taken earlier stay valid.
void Patch32(QByteArray& file, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        file[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Where a chunk's data starts (after its id and size).
qsizetype DataOf(const QByteArray& file, const char* id)
{
    // Finds the first occurrence only. A missing id gives -1, which is reported but does not end
    // the test, since a fatal assertion cannot be used in a function that returns a value.
    const qsizetype at = file.indexOf(QByteArray(id, 4));
    EXPECT_GE(at, 0) << id;
    return at + 8;
}

// A 4 x 3 picture whose every pixel differs, so a row or byte order mistake shows.
QImage Pattern()
{
    QImage picture(4, 3, QImage::Format_RGB32);
    // The factors keep each channel within 0 to 255: red runs from 10 to 130, green from 5 to 145
    // and blue from 200 down to 70. Pixel (3, 2) is (130, 145, 70).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            picture.setPixel(x, y, qRgb(40 * x + 10, 70 * y + 5, 200 - 30 * x - 20 * y));
    return picture;
}

// Compares channel by channel and ignores alpha. Tolerance 0 demands equal colours; with 12, a red
// of 243 still passes for 255.
bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

TEST(AviReader, ReadsEveryPictureFormat)
{
    struct Row
    {
        // 0 makes the writer store Motion JPEG, whose loss is why that row alone has a tolerance.
        int bits;
        AviCodec codec;
        int tolerance;
    } const rows[] = {
        {8, AviCodec::Palette8, 0},
        {24, AviCodec::Rgb24, 0},
        {32, AviCodec::Rgb32, 0},
        {0, AviCodec::MotionJpeg, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bits);
        AviSpec spec;
        spec.bits = row.bits;
        spec.rate = 25;
        spec.scale = 2;   // 12.5 frames a second
        spec.frames = SolidFrames(4, 3, {0xFF0000, 0x00FF00});
        spec.frames.push_back(Pattern());
        const QByteArray file = MakeAvi(spec);
        AviMovie movie;
        ASSERT_EQ(Read(file, movie), AviStatus::Ok);
        EXPECT_EQ(movie.width, 4);
        EXPECT_EQ(movie.height, 3);
        EXPECT_EQ(movie.codec, row.codec);
        // 25 / 2 frames a second make 1,000,000 * 2 / 25 = 80,000 microseconds a frame.
        EXPECT_DOUBLE_EQ(movie.frameMicroseconds, 80000.0);
        EXPECT_EQ(movie.declaredFrames, 3u);
        ASSERT_EQ(movie.frames.size(), 3u);
        QImage picture;
        ASSERT_TRUE(Decode(file, movie, 0, picture));
        EXPECT_EQ(picture.format(), QImage::Format_RGB32);
        // The last column of the last row, so the decoder must have filled the picture to its far
        // corner.
        EXPECT_TRUE(Near(picture.pixel(3, 2), qRgb(255, 0, 0), row.tolerance));
        if (row.codec == AviCodec::MotionJpeg)
            continue;   // a lossy picture of many colours is not compared
        ASSERT_TRUE(Decode(file, movie, 2, picture));
        EXPECT_EQ(picture, Pattern()) << "bottom-up rows, blue-green-red bytes";
        EXPECT_FALSE(Decode(file, movie, 3, picture)) << "past the last frame";
    }
}

TEST(AviReader, RecordListsAndEmptyChunks)
{
    AviSpec spec;
    spec.frames = SolidFrames(4, 4, {0x102030, 0x405060});
    spec.frames.insert(spec.frames.begin() + 1, QImage());   // an empty chunk: the frame before stays
    spec.recordLists = true;
    const QByteArray file = MakeAvi(spec);
    AviMovie movie;
    ASSERT_EQ(Read(file, movie), AviStatus::Ok);
    // The empty chunk counts as a frame, which keeps the frames after it at their place in time:
    // the second colour is at index 2, not 1.
    ASSERT_EQ(movie.frames.size(), 3u);
    QImage picture;
    EXPECT_FALSE(Decode(file, movie, 1, picture));
    ASSERT_TRUE(Decode(file, movie, 2, picture));
    EXPECT_EQ(picture.pixel(0, 0), qRgb(0x40, 0x50, 0x60));
}

TEST(AviReader, RefusesDamagedAndUnsupportedFiles)
{
    AviSpec spec;
    spec.frames = SolidFrames(4, 4, {0xFF0000, 0x00FF00});
    const QByteArray good = MakeAvi(spec);
    AviSpec palette = spec;
    palette.bits = 8;
    const QByteArray good8 = MakeAvi(palette);
    // Offsets measured once in the good file serve its patched copies too, because the patches
    // keep the length. The 8-bit file is searched separately in its own row.
    const qsizetype strh = DataOf(good, "strh"), strf = DataOf(good, "strf"), avih = DataOf(good, "avih");

    struct Row
    {
        const char* what;
        std::function<QByteArray()> make;
        AviStatus status;
    } const rows[] = {
        {"no bytes", [] { return QByteArray(); }, AviStatus::NotAvi},
        {"a wave file", [&] { QByteArray f = good; f.replace(8, 4, "WAVE"); return f; }, AviStatus::NotAvi},
        {"cut short", [&] { return good.left(good.size() - 10); }, AviStatus::Damaged},
        {"a header list longer than the file", [&] {
             // A list's size field lies just before its four-letter type, hence the offset of -4
             // from "hdrl" and, in the next row, from "strl".
             QByteArray f = good;
             Patch32(f, f.indexOf("hdrl") - 4, 0x7FFFFFF0u);
             return f;
         }, AviStatus::Damaged},
        {"a stream list longer than its header list", [&] {
             QByteArray f = good;
             Patch32(f, f.indexOf("strl") - 4, 5000);
             return f;
         }, AviStatus::Damaged},
        {"no frame rate", [&] {
             // The stream header's rate and the main header's microseconds per frame are both
             // cleared, since either one could supply the frame time.
             QByteArray f = good;
             Patch32(f, strh + 24, 0);
             Patch32(f, avih, 0);
             return f;
         }, AviStatus::Damaged},
        {"a frame shorter than a picture", [&] { QByteArray f = good; Patch32(f, strf + 4, 8); return f; },
         AviStatus::Damaged},
        {"a palette past its chunk", [&] {
             // Offset 32 of the format header is the number of colours used: 200 entries of 4
             // bytes need 800 bytes after the header.
             QByteArray f = good8;
             Patch32(f, DataOf(f, "strf") + 32, 200);
             return f;
         }, AviStatus::Damaged},
        {"a sound stream only", [&] { QByteArray f = good; f.replace(strh, 4, "auds"); return f; },
         AviStatus::NoVideo},
        {"16-bit pictures", [&] { QByteArray f = good; f[strf + 14] = 16; return f; }, AviStatus::Unsupported},
        {"another codec", [&] { QByteArray f = good; f.replace(strf + 16, 4, "XVID"); return f; },
         AviStatus::Unsupported},
        {"top-down pictures", [&] { QByteArray f = good; Patch32(f, strf + 8, uint32_t(-4)); return f; },
         AviStatus::Unsupported},
        {"a picture too wide", [&] { QByteArray f = good; Patch32(f, strf + 4, 100000); return f; },
         AviStatus::TooLarge},
        {"sound chunks only", [&] { QByteArray f = good; f.replace("00db", "01wb"); return f; },
         AviStatus::NoFrames},
    };
    for (const Row& row : rows) {
        AviMovie movie;
        QString why;
        // A refusal must also give a reason and leave no frames behind, so both are checked for
        // each row, the empty input included.
        EXPECT_EQ(Read(row.make(), movie, &why), row.status) << row.what;
        EXPECT_FALSE(why.isEmpty()) << row.what;
        EXPECT_TRUE(movie.frames.empty()) << row.what;
    }
}

// The JPEG data stays 8 x 8 while the format header is patched to 4 x 4. Reading still succeeds,
// as the mismatch shows up only when the frame is decoded; the refused decode must leave the
// picture null.
TEST(AviReader, RefusesMotionJpegFramesOfAnotherSize)
{
    AviSpec spec;
    spec.bits = 0;
    spec.frames = SolidFrames(8, 8, {0x00FF00});
    QByteArray file = MakeAvi(spec);
    const qsizetype strf = DataOf(file, "strf");
    Patch32(file, strf + 4, 4);
    Patch32(file, strf + 8, 4);
    AviMovie movie;
    ASSERT_EQ(Read(file, movie), AviStatus::Ok);
    QImage picture;
    EXPECT_FALSE(Decode(file, movie, 0, picture));
    EXPECT_TRUE(picture.isNull());
}

class MediaGraphTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running without a directory or an owner
    // window.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(owner.CreateEx(0, QStringLiteral("Owner"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 40, 40,
                                   nullptr, 0));
    }
    // Runs after the test body, so a graph local to the test is already gone.
    // VideoWindowGoesWithItsOwner has destroyed the owner itself by then, so this call must also
    // do for a destroyed window.
    void TearDown() override { owner.DestroyWindow(); }
    QString Movie(const AviSpec& spec, const QString& name = QStringLiteral("movie.avi"))
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(oz::test::WriteAvi(path, spec));
        return path;
    }
    // Captures the video window and drops the alpha byte, so the result compares with a plain
    // 0xRRGGBB value. Call it only after SetVideoWindow has succeeded.
    QRgb Shown(CMediaGraph& graph)
    {
        return oz::test::CWindowDriver::Capture(graph.GetVideoWindow()).pixel(1, 1) & 0xFFFFFFu;
    }

    // Declared first and so destroyed last: the owner window and the directory go while the
    // service doubles still stand.
    oz::test::CServiceDoubles doubles;
    QTemporaryDir dir;
    oz::test::WindowRecorder owner;
};

TEST_F(MediaGraphTest, PlaysFramesAtTheMovieRateAndAnnouncesTheEnd)
{
    AviSpec spec;   // 10 frames a second
    spec.frames = SolidFrames(4, 4, {0xFF0000, 0x00FF00, 0x0000FF});
    CMediaGraph graph;
    ASSERT_EQ(graph.RenderFile(Movie(spec)), kMediaOk);
    int width = 0, height = 0;
    ASSERT_EQ(graph.GetVideoSize(width, height), kMediaOk);
    EXPECT_EQ(QSize(width, height), QSize(4, 4));
    // Three frames of 100 ms each: frame 0 covers 0 to 99, frame 1 100 to 199 and frame 2 200 to
    // 299.
    EXPECT_EQ(graph.GetDuration(), 300);
    ASSERT_EQ(graph.SetNotifyWindow(owner.GetSafeHwnd(), WM_USER + 1, 77), kMediaOk);
    ASSERT_EQ(graph.SetVideoWindow(&owner, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, CRect(0, 0, 4, 4)),
              kMediaOk);
    CWnd* video = graph.GetVideoWindow();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetParent(), &owner);
    CRect rc;
    video->GetClientRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(4, 4));

    ASSERT_EQ(graph.Run(), kMediaOk);
    EXPECT_EQ(Shown(graph), 0xFF0000u);
    doubles.clock->Advance(99);
    EXPECT_EQ(graph.GetCurrentFrame(), 0u);
    doubles.clock->Advance(1);
    EXPECT_EQ(graph.GetCurrentFrame(), 1u);
    EXPECT_EQ(Shown(graph), 0x00FF00u);
    doubles.clock->Advance(100);
    EXPECT_EQ(Shown(graph), 0x0000FFu);
    // Posted messages wait in the event queue; without this step the count would be 0 even if the
    // end had been announced too early.
    oz::test::CWindowDriver::ProcessEvents();
    EXPECT_EQ(owner.Count(WM_USER + 1), 0);
    MediaEvent event;
    EXPECT_FALSE(graph.GetEvent(event));

    doubles.clock->Advance(100);   // the last frame has had its time
    oz::test::CWindowDriver::ProcessEvents();
    ASSERT_EQ(owner.Count(WM_USER + 1), 1);
    EXPECT_EQ(owner.Only({WM_USER + 1})[0].l, 77);
    ASSERT_TRUE(graph.GetEvent(event));
    EXPECT_EQ(event.code, kEventComplete);
    graph.FreeEventParams(event);
    EXPECT_FALSE(graph.GetEvent(event));
    EXPECT_TRUE(graph.IsRunning()) << "a graph stays running at the end of its stream";
    EXPECT_EQ(Shown(graph), 0x0000FFu);
    doubles.clock->Advance(1000);
    EXPECT_FALSE(graph.GetEvent(event)) << "announced once";

    // Back to the start: it plays again.
    ASSERT_EQ(graph.SetCurrentPosition(0), kMediaOk);
    // The new position shows at once, before the clock moves.
    EXPECT_EQ(Shown(graph), 0xFF0000u);
    doubles.clock->Advance(150);
    EXPECT_EQ(graph.GetCurrentFrame(), 1u);
    ASSERT_EQ(graph.Stop(), kMediaOk);
    // The position is a time, not the start of the shown frame: 150 ms lies in the middle of frame
    // 1.
    EXPECT_EQ(graph.GetCurrentPosition(), 150);
    doubles.clock->Advance(1000);
    EXPECT_EQ(graph.GetCurrentFrame(), 1u) << "stopped";
    EXPECT_FALSE(graph.GetEvent(event));
    // The duration of 300 is still a valid position, so 301 is the first one refused above it.
    EXPECT_EQ(graph.SetCurrentPosition(301), kMediaBadArgument);
    EXPECT_EQ(graph.SetCurrentPosition(-1), kMediaBadArgument);
}

TEST_F(MediaGraphTest, FailsCleanlyOnMissingAndDamagedFiles)
{
    AviSpec spec;
    spec.frames = SolidFrames(4, 4, {0xFF0000});
    QByteArray damaged = MakeAvi(spec);
    // Seven bytes less than the sizes in the headers promise.
    damaged.chop(7);
    QFile file(dir.filePath(QStringLiteral("damaged.avi")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    // Closing flushes the bytes to disk before a graph reads the file; the name stays available
    // for the table below.
    file.close();

    struct Row
    {
        QString path;
        long result;
    } const rows[] = {
        {dir.filePath(QStringLiteral("missing.avi")), kMediaCannotOpen},
        {dir.path(), kMediaCannotOpen},
        {QString(), kMediaCannotOpen},
        {file.fileName(), kMediaBadFile},
    };
    for (const Row& row : rows) {
        // A graph renders one file, so each row needs a fresh one.
        CMediaGraph graph;
        EXPECT_EQ(graph.RenderFile(row.path), row.result) << row.path.toStdString();
        EXPECT_FALSE(graph.GetErrorText().isEmpty());
        EXPECT_FALSE(graph.IsRendered());
        int width = 0, height = 0;
        EXPECT_EQ(graph.GetVideoSize(width, height), kMediaNotRendered);
        EXPECT_EQ(graph.SetVideoWindow(&owner, WS_CHILD, CRect(0, 0, 4, 4)), kMediaNotRendered);
        EXPECT_EQ(graph.GetVideoWindow(), nullptr);
        EXPECT_EQ(graph.Run(), kMediaNotRendered);
        EXPECT_EQ(graph.SetCurrentPosition(0), kMediaNotRendered);
        EXPECT_EQ(graph.Stop(), kMediaNotRendered);
    }
}

TEST_F(MediaGraphTest, VideoWindowGoesWithItsOwner)
{
    AviSpec spec;
    spec.frames = SolidFrames(4, 4, {0xFF0000, 0x00FF00, 0x0000FF});
    CMediaGraph graph;
    ASSERT_EQ(graph.RenderFile(Movie(spec)), kMediaOk);
    ASSERT_EQ(graph.SetVideoWindow(&owner, WS_CHILD, CRect(0, 0, 4, 4)), kMediaOk);
    ASSERT_EQ(graph.Run(), kMediaOk);
    owner.DestroyWindow();
    EXPECT_EQ(graph.GetVideoWindow(), nullptr);
    // 1000 ms is well past the 300 ms of the movie. No notify window was set, yet the end must
    // still be queued for GetEvent.
    doubles.clock->Advance(1000);   // plays on without a picture
    MediaEvent event;
    EXPECT_TRUE(graph.GetEvent(event));
}
