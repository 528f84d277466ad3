/*
 * Fills the list with the images of a series, one found file at a time. Each file must first yield
 * a thumbnail; its grey range is then measured through a histogram, and path, range and full scale
 * go into the list, which does the sorting.
 */
#include "acquisition/hardware/series/SeriesLoader.h"

#include "acquisition/hardware/series/ImageCapture.h"
#include "acquisition/hardware/series/SeriesFiles.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibRect.h"
#include "acquisition/image/MemFileBuffer.h"

#include <memory>
#include <vector>

namespace {

// Leaves low and high untouched when there is no histogram, so the caller's starting zeros then
// stand as the range.
bool greyRange(CDib& dib, const DibRect& rect, int32_t& low, int32_t& high)
{
    dib.ComputeHistogram(rect);
    const uint32_t* counts = dib.GetHistogram();
    const int n = dib.GetImage() ? dib.GetImage()->GetHistogramLength() : 0;
    if (!counts || n <= 0)
        return false;
    // The counts are copied into the vector before FreeHistogram gives up the buffer they came
    // from.
    ComputeGreyRange(std::vector<uint32_t>(counts, counts + n), low, high);
    dib.FreeHistogram();
    return true;
}

DibRect wholeOf(const CDib& dib)
{
    return DibRect{0, 0, dib.GetWidth(), dib.GetHeight()};
}

} // namespace

int LoadSeriesFromPattern(CListImageCapture& list, const QString& pattern, const QString& folder, bool summed,
                          const DibRect* area, const QString& workingFolder, const ThumbnailPalette& fallbackPalette)
{
    int added = 0;
    for (const QString& path : FindSeriesFiles(pattern, folder, summed)) {
        int32_t low = 0, high = 0;
        CDib dib;
        CMemFileBuffer block;
        const QString thumbnail = GetThumbnailPath(path, workingFolder);
        if (area) {
            // Measured on the image itself within the area.
            CMemFileBuffer imageBlock;
            // A failed read here does not end the search; the range stays 0..0 and the thumbnail
            // below decides whether to go on.
            if (dib.LoadImageFile(QStringLiteral("*.tif"), path, false, nullptr, &imageBlock, nullptr))
                greyRange(dib, *area, low, high);
            CDib thumb;
            if (!LoadThumbnail(thumb, path, thumbnail, block, false, false, fallbackPalette))
                break;
        } else {
            // Ends the whole search, not just this file; images inserted before it stay in the
            // list and in the count.
            if (!LoadThumbnail(dib, path, thumbnail, block, false, false, fallbackPalette))
                break;
            greyRange(dib, wholeOf(dib), low, high);
        }
        list.InsertSorted(std::make_unique<CImageCapture>(path, low, high, dib.GetFullScale()));
        ++added;
    }
    return added;
}
