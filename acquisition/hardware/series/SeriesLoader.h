#pragma once
// Loading an image series from its pattern into the catalogue's list: every
// image of the series gets its thumbnail (built or from the cache) and its
// grey range, measured on the thumbnail or, given an area, on the image
// itself within that area.
#include "acquisition/hardware/series/Thumbnail.h"

#include <QString>

class CListImageCapture;
struct DibRect;

// Adds the series' images to the list and returns how many were added. The
// search stops at the first image that gets no thumbnail (8-bit, colour or
// unreadable). Thumbnails live in workingFolder.
int LoadSeriesFromPattern(CListImageCapture& list, const QString& pattern, const QString& folder, bool summed,
                          const DibRect* area, const QString& workingFolder, const ThumbnailPalette& fallbackPalette);
