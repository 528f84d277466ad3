/*
 * C entry points that check their arguments and then work on image records in the caller's memory.
 * Resizing, channel means, Bayer means and shifting are passed on to helpers, while the intensity
 * of a single point is computed here. Failures come back as negative codes.
 */
#include "camera/kernel/ImageExports.h"

#include "camera/kernel/ImageGeometry.h"

using namespace lumakern;

extern "C" {

int ResizeImage(CamImage* source, uint8_t* destination, int width, int height)
{
    if (!source || !destination || width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
        return -2;
    uint8_t* const head = reinterpret_cast<uint8_t*>(source);
    // Points the source record at the pixels right behind its own header. The destination gets the
    // same layout, so it needs room for headerLength bytes plus the resized pixels.
    FillImageRecord(source, source->width, source->height, source->channels, source->bits, source->headerLength,
                    head + source->headerLength, source->resolution, source->decoded);
    auto* out = reinterpret_cast<CamImage*>(destination);
    FillImageRecord(out, width, height, source->channels, source->bits, source->headerLength,
                    destination + source->headerLength, source->resolution, source->decoded);
    ResizeBilinear(source, out);
    return 0;
}

int CalcAverage(CamImage* image)
{
    if (!HasImageTag(image))
        return -4;
    ComputeChannelMeans(image, 0);
    return 0;
}

int GetPointIntensity(int x, int y, CamImage* image)
{
    if (!image || image->tag[0] != 'Q' || x < 0 || y < 0 || x > image->width - 1 || y > image->height - 1)
        return -1;
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(image) + image->headerLength;
    // Rows are taken as packed, with no padding between them, and y counts from the first stored
    // row.
    const size_t index = (size_t(y) * image->width + x) * image->channels;
    auto sample = [&](size_t i) -> int {
        return image->bits == 16 ? pixels[2 * i] | pixels[2 * i + 1] << 8 : pixels[i];
    };
    if (image->bits != 8 && image->bits != 16)
        return -1;
    if (image->channels == 1)
        return sample(index);
    // Weights B, G and R by 1, 6 and 3: samples 10, 100 and 50 give (10 + 600 + 150) / 10 = 76.
    if (image->channels == 3)
        return (sample(index) + 6 * sample(index + 1) + 3 * sample(index + 2)) / 10;
    return -1;
}

int GetImageIntensity(CamImage* image, int x, int y, int width, int height, float* average, float* blue,
                      float* green1, float* green2, float* red)
{
    if (!HasImageTag(image) || image->decoded != 0)
        return -4;
    // Starts the rectangle on a whole 2x2 Bayer cell: x 5 becomes 4. Sizes drop to a multiple of
    // 4, so 10 becomes 8, and anything below 4 becomes 0 and is refused.
    x &= ~1;
    y &= ~1;
    width &= ~3;
    height &= ~3;
    if (x < 0 || y < 0 || x > image->width || y > image->height || width < 1 || height < 1)
        return -2;
    if (x + width > image->width)
        width = image->width - x;
    if (y + height > image->height)
        height = image->height - y;
    // A rectangle that starts on the right or top edge holds no pixels to average.
    if (width < 1 || height < 1)
        return -2;
    if (image->bits != 8 && image->bits != 16)
        return -2;
    if (!BayerCellMeansOfRectangle(image, x, y, width, height, average, blue, green1, green2, red))
        return -2;
    return 0;
}

int ShiftOperation(CamImage* image, int shift)
{
    if (!HasImageTag(image))
        return -4;
    if (shift < -8 || shift > 8)
        return -2;
    ShiftSamples(image, shift);
    return 0;
}

} // extern "C"
