#pragma once
// A bounded reader of AVI movie files (RIFF): the main header, the first video
// stream's header and picture format, and the video chunks of the movie lists.
// Frames are uncompressed bottom-up device-independent bitmaps (8-bit with a
// palette, 24-bit, 32-bit) or motion-JPEG pictures. Nothing read from the
// file is trusted: every chunk must lie inside its parent and the file,
// sizes and counts are capped, and anything else is refused with a reason.
//
//   oz::media::AviMovie movie;
//   QString why;
//   if (oz::media::ReadAvi(data, size, movie, &why) != oz::media::AviStatus::Ok)
//       ... refuse the file, why says what is wrong
//   QImage picture;
//   oz::media::DecodeAviFrame(movie, data, size, 0, picture);   // RGB32, native size
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class QImage;

namespace oz::media {

enum class AviStatus {
    Ok,
    NotAvi,        // no RIFF "AVI " header
    Damaged,       // a chunk that leaves its parent or the file, a header cut short
    NoVideo,       // no video stream
    Unsupported,   // a picture format this reader does not decode
    TooLarge,      // a size or count above the reader's limits
    NoFrames,      // a video stream without frames
};

enum class AviCodec { Palette8, Rgb24, Rgb32, MotionJpeg };

// Where one frame's bytes lie in the file; an empty chunk repeats the frame
// before it (the first then shows black).
struct AviFrameRef
{
    size_t offset = 0;
    uint32_t size = 0;
};

struct AviMovie
{
    static constexpr int kMaxDimension = 8192;
    static constexpr size_t kMaxFrames = 1000000;
    static constexpr double kMinFrameMicroseconds = 1000.0;       // 1000 frames a second
    static constexpr double kMaxFrameMicroseconds = 60000000.0;   // one frame a minute

    int width = 0;
    int height = 0;
    AviCodec codec = AviCodec::Rgb24;
    double frameMicroseconds = 0;    // the display time of one frame
    uint32_t declaredFrames = 0;     // as the headers say (the frames found count)
    std::vector<uint32_t> palette;   // 0xAARRGGBB colours of an 8-bit movie
    std::vector<AviFrameRef> frames;

    // The stride of an uncompressed frame's rows (4-byte aligned).
    size_t Stride() const;
    double DurationMicroseconds() const { return frameMicroseconds * static_cast<double>(frames.size()); }
};

// Reads the structure of a whole file in memory; on failure the movie is
// left empty and *why (when given) says what is wrong.
AviStatus ReadAvi(const uint8_t* data, size_t size, AviMovie& movie, QString* why = nullptr);

// Decodes frame `index` of a movie read from the same bytes into an RGB32
// picture of the movie's size. False (picture unchanged) when the index is
// out of range, the chunk is empty or its picture cannot be decoded at the
// movie's size.
bool DecodeAviFrame(const AviMovie& movie, const uint8_t* data, size_t size, size_t index, QImage& picture);

} // namespace oz::media
