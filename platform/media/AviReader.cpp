/*
 * Parses an AVI file held in memory into a table of frame positions and decodes single frames from
 * the same bytes on request. ReadAvi runs a parser that walks the nested chunks, takes the format
 * and frame rate from the headers and notes where the movie lists lie. Those lists are read last,
 * because picking out the frames needs the video stream's number and picture size. The movie keeps
 * offsets and not pixels, so DecodeAviFrame must be given the same bytes again.
 */
#include "platform/media/AviReader.h"

#include "platform/core/BitmapHeaders.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstring>

namespace oz::media {

namespace {

// Packs the first character into the lowest byte, the order in which Le32 reads an id from the
// file, so ids compare as plain integers. The casts to uint8_t keep characters above 0x7F from
// spreading their sign bit.
constexpr uint32_t Fcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters. The
// caller must have checked that four bytes are there.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

QString FccText(uint32_t fcc)
{
    QString text;
    for (int i = 0; i < 4; ++i) {
        const auto c = char((fcc >> (8 * i)) & 0xFF);
        // Ids from a file can hold any byte; those outside printable ASCII become question marks
        // so that the message stays readable.
        text += (c >= 0x20 && c < 0x7F) ? QChar(c) : QChar(u'?');
    }
    return text;
}

// One chunk: its id, its data and where the next chunk of the same parent
// starts (after the pad byte of an odd size; the last pad byte of a parent
// may be missing).
struct Chunk
{
    uint32_t id = 0;
    size_t data = 0;
    uint32_t size = 0;
    size_t next = 0;
};

// The limits every structure must keep.
constexpr int kMaxStreams = 100;      // stream numbers have two digits
constexpr int kMaxRecordDepth = 1;    // "rec " lists inside a movie list

// Holds the state of one pass over the file. The data is borrowed and must outlive the parser, and
// the movie is filled step by step, so it can be half filled when Run fails.
class CParser
{
public:
    CParser(const uint8_t* data, size_t size, AviMovie& movie) : d(data), n(size), m(movie) {}

    AviStatus Run();
    QString why;

private:
    // Keeps the reason and hands the status back, so that a failing check is a single return
    // statement.
    AviStatus Fail(AviStatus status, const QString& text)
    {
        why = text;
        return status;
    }
    // The chunk at `at`, which must lie wholly before `end`.
    bool ChunkAt(size_t at, size_t end, Chunk& c) const
    {
        // Testing end first keeps end - 8 from wrapping below zero.
        if (end < 8 || at > end - 8)
            return false;
        c.id = Le32(d + at);
        c.size = Le32(d + at + 4);
        c.data = at + 8;
        // Compared by subtraction, because adding a size from the file to the offset could
        // overflow where size_t has 32 bits. The check above guarantees that c.data is not past
        // end.
        if (c.size > end - c.data)
            return false;
        // A chunk at 100 with size 5 has its data at 108 and ends at 113; next becomes 114, or
        // stays 113 if the parent ends there. So next is at least 8 past the chunk's start and
        // never beyond end, which lets the loops over chunks finish.
        c.next = c.data + c.size;
        if ((c.size & 1) && c.next < end)
            ++c.next;
        return true;
    }
    // A list's first four data bytes are its type, hence the size check before they are read. The
    // children start after them, which is why callers begin at c.data + 4.
    bool IsList(const Chunk& c, uint32_t type) const
    {
        return c.id == Fcc("LIST") && c.size >= 4 && Le32(d + c.data) == type;
    }
    AviStatus ReadHeaderList(size_t begin, size_t end);
    AviStatus ReadStreamList(size_t begin, size_t end, int streamNumber, bool& isVideo);
    AviStatus ReadFormat(const Chunk& strf);
    AviStatus ReadMovieList(size_t begin, size_t end, int depth);

    const uint8_t* d;
    size_t n;
    AviMovie& m;
    bool haveMainHeader = false;
    uint32_t mainMicroseconds = 0, mainFrames = 0;
    // Stays -1 until the first video stream is found; streams after that one are counted but not
    // read.
    int videoStream = -1;
    uint32_t frameChunkDigits = 0;   // the stream number's two digits, as the low half of a chunk id
    // Begin and end offsets of the movie lists, in file order, kept until the headers are known.
    std::vector<std::pair<size_t, size_t>> movieLists;
};

AviStatus CParser::Run()
{
    if (n < 12 || Le32(d) != Fcc("RIFF") || Le32(d + 8) != Fcc("AVI "))
        return Fail(AviStatus::NotAvi, QStringLiteral("not an AVI file"));
    // The declared size must fit into the file, but bytes may follow it; the loop for the further
    // movie parts looks at those.
    Chunk riff;
    if (!ChunkAt(0, n, riff) || riff.size < 4)
        return Fail(AviStatus::Damaged, QStringLiteral("the file is shorter than its RIFF header says"));
    for (size_t at = riff.data + 4; at < riff.data + riff.size;) {
        Chunk c;
        if (!ChunkAt(at, riff.data + riff.size, c))
            return Fail(AviStatus::Damaged, QStringLiteral("a chunk at byte %1 leaves the file").arg(at));
        if (IsList(c, Fcc("hdrl"))) {
            // ReadHeaderList succeeds only if it has seen a main header, so the flag also marks
            // that a header list was already read.
            if (haveMainHeader)
                return Fail(AviStatus::Damaged, QStringLiteral("two header lists"));
            if (const AviStatus s = ReadHeaderList(c.data + 4, c.data + c.size); s != AviStatus::Ok)
                return s;
        } else if (IsList(c, Fcc("movi"))) {
            movieLists.emplace_back(c.data + 4, c.data + c.size);
        }
        at = c.next;
    }
    // Further movie parts of a large file, each its own RIFF "AVIX" chunk;
    // anything else after the movie is not read.
    for (size_t at = riff.next; at < n;) {
        Chunk c;
        // Fewer than 12 bytes left cannot hold a part's id, size and type, so a short tail ends
        // the scan without an error.
        if (n - at < 12 || Le32(d + at) != Fcc("RIFF") || Le32(d + at + 8) != Fcc("AVIX"))
            break;
        if (!ChunkAt(at, n, c))
            return Fail(AviStatus::Damaged, QStringLiteral("a movie part at byte %1 leaves the file").arg(at));
        // If the part's size is below 4, the start is already at or past the end and the body does
        // not run.
        for (size_t in = c.data + 4; in < c.data + c.size;) {
            Chunk l;
            if (!ChunkAt(in, c.data + c.size, l))
                return Fail(AviStatus::Damaged, QStringLiteral("a chunk at byte %1 leaves the file").arg(in));
            if (IsList(l, Fcc("movi")))
                movieLists.emplace_back(l.data + 4, l.data + l.size);
            in = l.next;
        }
        at = c.next;
    }
    if (!haveMainHeader)
        return Fail(AviStatus::Damaged, QStringLiteral("no main header"));
    if (videoStream < 0)
        return Fail(AviStatus::NoVideo, QStringLiteral("no video stream"));
    // Checked here once for both sources of the frame time. The limits are 1000 and 60000000
    // microseconds, so later code can divide by the value.
    if (m.frameMicroseconds < AviMovie::kMinFrameMicroseconds ||
        m.frameMicroseconds > AviMovie::kMaxFrameMicroseconds)
        return Fail(AviStatus::Unsupported, QStringLiteral("a frame rate outside 1/60 to 1000 frames a second"));
    // Frames are appended list by list, so their numbers run on across the parts of a large file.
    for (const auto& [begin, end] : movieLists)
        if (const AviStatus s = ReadMovieList(begin, end, 0); s != AviStatus::Ok)
            return s;
    if (m.frames.empty())
        return Fail(AviStatus::NoFrames, QStringLiteral("the video stream has no frames"));
    return AviStatus::Ok;
}

AviStatus CParser::ReadHeaderList(size_t begin, size_t end)
{
    int streams = 0;
    for (size_t at = begin; at < end;) {
        Chunk c;
        if (!ChunkAt(at, end, c))
            return Fail(AviStatus::Damaged, QStringLiteral("a header chunk at byte %1 leaves its list").arg(at));
        if (c.id == Fcc("avih")) {
            // The fields used below lie at offsets 0 and 16, well inside the 56 bytes asked for.
            if (c.size < 56)
                return Fail(AviStatus::Damaged, QStringLiteral("the main header is cut short"));
            haveMainHeader = true;
            mainMicroseconds = Le32(d + c.data);
            mainFrames = Le32(d + c.data + 16);
        } else if (IsList(c, Fcc("strl"))) {
            // Chunk ids name a stream by its position among the stream lists, so skipped streams
            // must still be counted below.
            if (streams < kMaxStreams && videoStream < 0) {
                bool isVideo = false;
                if (const AviStatus s = ReadStreamList(c.data + 4, c.data + c.size, streams, isVideo);
                    s != AviStatus::Ok)
                    return s;
                if (isVideo)
                    videoStream = streams;
            }
            ++streams;
        }
        at = c.next;
    }
    if (!haveMainHeader)
        return Fail(AviStatus::Damaged, QStringLiteral("no main header"));
    return AviStatus::Ok;
}

AviStatus CParser::ReadStreamList(size_t begin, size_t end, int streamNumber, bool& isVideo)
{
    // Both chunks are only located in the loop and read after it, so their order does not matter.
    // Of repeated ones the first counts.
    Chunk strh, strf;
    bool haveHeader = false, haveFormat = false;
    for (size_t at = begin; at < end;) {
        Chunk c;
        if (!ChunkAt(at, end, c))
            return Fail(AviStatus::Damaged, QStringLiteral("a stream chunk at byte %1 leaves its list").arg(at));
        if (c.id == Fcc("strh") && !haveHeader) {
            strh = c;
            haveHeader = true;
        } else if (c.id == Fcc("strf") && !haveFormat) {
            strf = c;
            haveFormat = true;
        }
        at = c.next;
    }
    if (!haveHeader)
        return Fail(AviStatus::Damaged, QStringLiteral("a stream without its header"));
    // The last field read is the length at offset 32, which ends at byte 36.
    if (strh.size < 36)
        return Fail(AviStatus::Damaged, QStringLiteral("a stream header is cut short"));
    if (Le32(d + strh.data) != Fcc("vids"))
        return AviStatus::Ok;   // sound or text: not played
    if (!haveFormat)
        return Fail(AviStatus::Damaged, QStringLiteral("the video stream has no picture format"));
    if (const AviStatus s = ReadFormat(strf); s != AviStatus::Ok)
        return s;
    // The rate counts units per second and the scale units per frame: 30000 and 1001 give about
    // 33366.67 microseconds a frame. If either is zero, the main header's frame time is used.
    const uint32_t scale = Le32(d + strh.data + 20), rate = Le32(d + strh.data + 24);
    if (scale != 0 && rate != 0)
        m.frameMicroseconds = 1e6 * double(scale) / double(rate);
    else if (mainMicroseconds != 0)
        m.frameMicroseconds = double(mainMicroseconds);
    else
        return Fail(AviStatus::Damaged, QStringLiteral("the video stream has no frame rate"));
    const uint32_t length = Le32(d + strh.data + 32);
    m.declaredFrames = length != 0 ? length : mainFrames;
    // Stream 12 gives '1' in the low byte and '2' above it, 0x3231, which is the low half of an id
    // such as "12dc".
    frameChunkDigits = uint32_t('0' + streamNumber / 10) | uint32_t('0' + streamNumber % 10) << 8;
    isVideo = true;
    return AviStatus::Ok;
}

AviStatus CParser::ReadFormat(const Chunk& strf)
{
    if (strf.size < BITMAPINFOHEADER::kSize)
        return Fail(AviStatus::Damaged, QStringLiteral("the picture format is cut short"));
    const BITMAPINFOHEADER bih = BITMAPINFOHEADER::Read(d + strf.data);
    // biSize also tells where the palette starts, so it must neither undercut the fixed fields nor
    // pass the end of the chunk.
    if (bih.biSize < BITMAPINFOHEADER::kSize || bih.biSize > strf.size)
        return Fail(AviStatus::Damaged, QStringLiteral("the picture format's size is wrong"));
    if (bih.biWidth <= 0 || bih.biHeight == 0)
        return Fail(AviStatus::Damaged, QStringLiteral("the picture has no size"));
    if (bih.biHeight < 0)
        return Fail(AviStatus::Unsupported, QStringLiteral("top-down pictures are not played"));
    if (bih.biWidth > AviMovie::kMaxDimension || bih.biHeight > AviMovie::kMaxDimension)
        return Fail(AviStatus::TooLarge, QStringLiteral("pictures above %1 pixels a side are not played")
                                             .arg(AviMovie::kMaxDimension));
    m.width = bih.biWidth;
    m.height = bih.biHeight;
    const uint32_t compression = bih.biCompression;
    if (compression == BI_RGB) {
        if (bih.biBitCount == 24) {
            m.codec = AviCodec::Rgb24;
        } else if (bih.biBitCount == 32) {
            m.codec = AviCodec::Rgb32;
        } else if (bih.biBitCount == 8) {
            m.codec = AviCodec::Palette8;
            // Zero means the full palette of an 8-bit picture.
            const uint32_t entries = bih.biClrUsed != 0 ? bih.biClrUsed : 256;
            if (entries > 256)
                return Fail(AviStatus::Damaged, QStringLiteral("a palette of more than 256 colours"));
            // Summed in 64 bits, since both terms come from the file. A 40-byte header with 256
            // entries needs 1064 bytes.
            if (uint64_t(bih.biSize) + 4ull * entries > strf.size)
                return Fail(AviStatus::Damaged, QStringLiteral("the palette is cut short"));
            const uint8_t* p = d + strf.data + bih.biSize;
            m.palette.resize(entries);
            for (uint32_t i = 0; i < entries; ++i, p += 4)   // blue, green, red, reserved
                m.palette[i] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        } else {
            return Fail(AviStatus::Unsupported,
                        QStringLiteral("uncompressed pictures of %1 bits a pixel are not played").arg(bih.biBitCount));
        }
    } else if ((compression & 0xDFDFDFDFu) == Fcc("MJPG")) {
        // The mask clears the bit that separates lower from upper case in ASCII, so "mjpg" is
        // accepted too.
        m.codec = AviCodec::MotionJpeg;
    } else {
        return Fail(AviStatus::Unsupported,
                    QStringLiteral("pictures compressed as \"%1\" are not played").arg(FccText(compression)));
    }
    return AviStatus::Ok;
}

AviStatus CParser::ReadMovieList(size_t begin, size_t end, int depth)
{
    // The least size of an uncompressed frame. JPEG pictures vary in length, so zero switches the
    // check off for them.
    const size_t pictureBytes = m.codec == AviCodec::MotionJpeg ? 0 : m.Stride() * size_t(m.height);
    for (size_t at = begin; at < end;) {
        Chunk c;
        if (!ChunkAt(at, end, c))
            return Fail(AviStatus::Damaged, QStringLiteral("a movie chunk at byte %1 leaves its list").arg(at));
        // The depth limit bounds the recursion. A record list nested deeper matches neither branch
        // and is skipped.
        if (IsList(c, Fcc("rec ")) && depth < kMaxRecordDepth) {
            if (const AviStatus s = ReadMovieList(c.data + 4, c.data + c.size, depth + 1); s != AviStatus::Ok)
                return s;
        } else if ((c.id & 0xFFFF) == frameChunkDigits &&
                   ((c.id >> 16) == (Fcc("00db") >> 16) || (c.id >> 16) == (Fcc("00dc") >> 16))) {
            // The id has the video stream's digits and ends in "db" or "dc"; chunks of other
            // streams, such as sound, are passed over.
            if (m.frames.size() >= AviMovie::kMaxFrames)
                return Fail(AviStatus::TooLarge, QStringLiteral("more than %1 frames").arg(AviMovie::kMaxFrames));
            // An empty chunk is recorded as well, because it takes up one frame's time during
            // playback.
            if (c.size != 0 && c.size < pictureBytes)
                return Fail(AviStatus::Damaged, QStringLiteral("frame %1 is cut short").arg(m.frames.size() + 1));
            m.frames.push_back(AviFrameRef{c.data, c.size});
        }
        at = c.next;
    }
    return AviStatus::Ok;
}

} // namespace

// Rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 gives
// 4 words, so 16 bytes for 15 bytes of pixels.
size_t AviMovie::Stride() const
{
    const int bits = codec == AviCodec::Palette8 ? 8 : codec == AviCodec::Rgb32 ? 32 : 24;
    return (size_t(width) * size_t(bits) + 31) / 32 * 4;
}

AviStatus ReadAvi(const uint8_t* data, size_t size, AviMovie& movie, QString* why)
{
    movie = AviMovie{};
    // With size zero the parser stops at its first length check and reports NotAvi without
    // touching the pointer.
    if (!data)
        size = 0;
    CParser parser(data, size, movie);
    const AviStatus status = parser.Run();
    // The parser writes into the movie as it goes, so a failure has to wipe what was already
    // filled in.
    if (status != AviStatus::Ok)
        movie = AviMovie{};
    if (why)
        *why = parser.why;
    return status;
}

bool DecodeAviFrame(const AviMovie& movie, const uint8_t* data, size_t size, size_t index, QImage& picture)
{
    if (index >= movie.frames.size() || !data)
        return false;
    const AviFrameRef& ref = movie.frames[index];
    // The range is checked again because data and size are passed in anew. The offset is tested
    // first, so the subtraction cannot wrap.
    if (ref.size == 0 || ref.offset > size || ref.size > size - ref.offset)
        return false;
    const uint8_t* bits = data + ref.offset;
    if (movie.codec == AviCodec::MotionJpeg) {
        // Wraps the bytes without copying them; data has to stay valid until the reader is done,
        // which is before this function returns.
        QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(bits), qsizetype(ref.size));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        // The size is read from the picture's header before anything is
        // decoded: a picture of another size is refused, however large.
        if (reader.size() != QSize(movie.width, movie.height))
            return false;
        // Decoded into a local image, so that the caller's picture is untouched if this fails.
        QImage decoded;
        if (!reader.read(&decoded) || decoded.size() != QSize(movie.width, movie.height))
            return false;
        picture = decoded.convertToFormat(QImage::Format_RGB32);
        return true;
    }
    const size_t stride = movie.Stride();
    if (ref.size < stride * size_t(movie.height))
        return false;
    QImage out(movie.width, movie.height, QImage::Format_RGB32);
    if (out.isNull())
        return false;
    for (int y = 0; y < movie.height; ++y) {
        // In a picture 4 rows high, y = 0 reads the stored row 3. Computing the start anew for
        // each row also steps over the padding at the row ends.
        const uint8_t* row = bits + size_t(movie.height - 1 - y) * stride;   // bottom row first
        auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(y));
        switch (movie.codec) {
        case AviCodec::Palette8:
            // An index past a short palette gives opaque black.
            for (int x = 0; x < movie.width; ++x)
                dst[x] = row[x] < movie.palette.size() ? movie.palette[row[x]] : 0xFF000000u;
            break;
        case AviCodec::Rgb24:
            for (int x = 0; x < movie.width; ++x, row += 3)
                dst[x] = 0xFF000000u | uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
            break;
        // Rgb32 is what arrives here, as motion JPEG has returned above. The fourth byte of a
        // pixel is ignored and replaced by full opacity.
        default:
            for (int x = 0; x < movie.width; ++x, row += 4)
                dst[x] = 0xFF000000u | uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
            break;
        }
    }
    picture = std::move(out);
    return true;
}

} // namespace oz::media
