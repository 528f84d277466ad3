// Fuzz entry over the AVI reader: any input must end in a refusal or a movie
// whose frames each decode or are refused, never in a read outside the input.
#include "platform/media/AviReader.h"

#include <QImage>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    oz::media::AviMovie movie;
    if (oz::media::ReadAvi(data, size, movie) != oz::media::AviStatus::Ok)
        return 0;
    // A few frames: enough to reach every picture format's decoder.
    QImage picture;
    for (size_t i = 0; i < std::min<size_t>(movie.frames.size(), 4); ++i)
        if (oz::media::DecodeAviFrame(movie, data, size, i, picture) &&
            (picture.width() != movie.width || picture.height() != movie.height))
            std::abort();
    return 0;
}
