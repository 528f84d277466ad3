#pragma once
// The files of an image series: its pattern (the path with an asterisk in
// place of the running index), the search for its images, the names of the
// thumbnail cache and the grey-range rules used for the series' thumbnails.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The pattern and folder of the series that an image stored by the image
// view belongs to: for a path with "_1." (the first image of a series) the
// pattern has "_*." there and the folder is the path's folder without its
// final separator; false, leaving both alone, for any other path.
bool SeriesPatternFromImage(const QString& imagePath, QString& pattern, QString& folder);

// The pattern and folder of the series of a file the user chose: the name's
// text after its last underscore (when that underscore is not the name's
// first character) becomes the asterisk, so blot_12.tif gives blot_*.tif; a
// name without one gives a pattern that is the file itself.
void SeriesPatternFromChosenFile(const QString& filePath, QString& pattern, QString& folder);

// Whether a file of the series folder belongs to the series shown: its path
// has a decimal digit where the pattern has its asterisk (a pattern without
// one takes the file as it is); summed images ("Sum.") are shown only with
// summed on, individual images only with it off, except the first ("_1."),
// shown in both.
bool SeriesFileAccepted(const QString& fullPath, const QString& pattern, bool summed);

// The full paths of the series' images in the folder, in the order the file
// system lists them (callers sort them); empty when the folder or the
// pattern is missing or nothing matches.
QStringList FindSeriesFiles(const QString& pattern, const QString& folder, bool summed);

// The name of an image's thumbnail in the working folder: the drive letter
// (when the path has one), the absolute path with every separator as '_',
// and ".xxx". An underscore or tilde of the path itself is written "~_" or
// "~~", so two different images never share a name.
QString ThumbnailName(const QString& imagePath);
// Its full path: the name in workingFolder.
QString GetThumbnailPath(const QString& imagePath, const QString& workingFolder);
// A thumbnail is stale when it is missing or older than its image (a newer
// image was stored under the same name).
bool IsThumbnailStale(const QString& thumbnailPath, const QString& imagePath);

// The full-scale value of a grey depth in bits (10, 12, 14, 16; 8 gives 255),
// 0 for any other depth.
int32_t FullScaleOfDepth(int bits);
// The display high of a new thumbnail: a window narrower than the depth's
// minimum span (152, 608, 2432, 9728 levels for 10 to 16 bits) is widened
// upwards to it, never past the full scale. Other depths keep the high.
int32_t ThumbnailHigh(int bits, int32_t low, int32_t high);
// The narrowest window a thumbnail on screen shows (19, 78, 312, 1250, 5000
// levels for 8 to 16 bits); 0 for other depths.
int32_t DisplayMinimumSpan(int bits);

// The grey range of an image from its histogram (counts per level): the
// highest and lowest levels at which the count from that end reaches 2.
void ComputeGreyRange(const std::vector<uint32_t>& histogram, int32_t& low, int32_t& high);
