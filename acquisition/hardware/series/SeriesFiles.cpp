/*
 * Finds the images of a series and supplies the rules for their cached thumbnails. A path is first
 * turned into a pattern and a folder; the search lists the folder with the pattern's name part as
 * a wildcard and then tests each full path against the whole pattern. Separate functions map an
 * image path to a flat thumbnail name, decide whether that thumbnail is out of date, and derive
 * grey windows from depths and histograms. Nothing is remembered between calls.
 */
#include "acquisition/hardware/series/SeriesFiles.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

qsizetype lastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

bool hasDrive(const QString& path)
{
    return path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter() && path[0].unicode() < 128;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

bool SeriesPatternFromImage(const QString& imagePath, QString& pattern, QString& folder)
{
    // The index stands right before the extension: the last "_1." of the
    // path, so a folder named like a first image changes nothing.
    const qsizetype at = imagePath.lastIndexOf(QLatin1String("_1."));
    // An "_1." before the last separator belongs to a folder, as in /a_1.d/x.tif, and does not
    // make the file a first image.
    if (at < 0 || at < lastSeparator(imagePath))
        return false;
    pattern = imagePath;
    pattern.replace(at, 3, QLatin1String("_*."));
    // With no separator lastSeparator gives -1, and left(-1) would return the whole path; the
    // clamp to 0 gives an empty folder.
    folder = imagePath.left(std::max<qsizetype>(lastSeparator(imagePath), 0));
    return true;
}

void SeriesPatternFromChosenFile(const QString& filePath, QString& pattern, QString& folder)
{
    const qsizetype slash = lastSeparator(filePath);
    const QString dir = filePath.left(slash + 1);
    QString name = filePath.mid(slash + 1);
    QString extension;
    // The extension is set aside first, so that cutting the name at its underscore does not lose
    // it: run_a_7.tif becomes run_a_ plus the asterisk plus .tif.
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0) {
        extension = name.mid(dot);
        name.truncate(dot);
    }
    const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'));
    if (underscore > 0) {
        name.truncate(underscore + 1);
        name += QLatin1Char('*');
    }
    pattern = dir + name + extension;
    folder = slash > 0 ? filePath.left(slash) : QString();
}

bool SeriesFileAccepted(const QString& fullPath, const QString& pattern, bool summed)
{
    const qsizetype star = pattern.indexOf(QLatin1Char('*'));
    // The asterisk's index in the pattern is used directly in fullPath, so both must begin with
    // the same directory text. Only the first character of the index is tested.
    if (star >= 0 && (star >= fullPath.size() || !isDigit(fullPath[star])))
        return false;
    const QString name = fullPath.mid(lastSeparator(fullPath) + 1);
    const bool sum = name.contains(QLatin1String("Sum."));
    if (!summed)
        return !sum;
    return sum || name.contains(QLatin1String("_1."));
}

QStringList FindSeriesFiles(const QString& pattern, const QString& folder, bool summed)
{
    QStringList found;
    if (pattern.isEmpty() || folder.isEmpty())
        return found;
    const QString filter = pattern.mid(lastSeparator(pattern) + 1);
    const QDir dir(folder);
    if (!dir.exists())
        return found;
    // The full path is the folder and the name, so that it lines up with the
    // pattern character for character.
    const QString prefix = pattern.left(lastSeparator(pattern) + 1);
    // The wildcard is the wider test: blot_*.tif also lists blot_ref.tif, which SeriesFileAccepted
    // then refuses because r is not a digit.
    for (const QString& name : dir.entryList({filter}, QDir::Files | QDir::Hidden, QDir::Unsorted)) {
        const QString full = prefix + name;
        if (SeriesFileAccepted(full, pattern, summed))
            found << full;
    }
    return found;
}

QString ThumbnailName(const QString& imagePath)
{
    QString path = imagePath;
    QString name;
    // The colon is dropped and the letter kept: C:\s\a_1.tif becomes C_s_a~_1.tif.xxx.
    if (hasDrive(path)) {
        name += path[0];
        path = path.mid(2);
    } else if (!path.isEmpty() && !QFileInfo(path).isAbsolute()) {
        // A relative path is resolved first, so that it does not share a name with the same
        // relative path under another directory.
        path = QFileInfo(path).absoluteFilePath();
    }
    for (const QChar c : std::as_const(path)) {
        // Escaping keeps separators and real underscores apart: a/b gives a_b, while a_b gives
        // a~_b.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            name += QLatin1Char('_');
        else if (c == QLatin1Char('_'))
            name += QLatin1String("~_");
        else if (c == QLatin1Char('~'))
            name += QLatin1String("~~");
        else
            name += c;
    }
    // A file name holds at most 255 bytes: a very deep path keeps its
    // beginning and end and the digest of the whole.
    if (name.toUtf8().size() > 240) {
        // The digest covers the full path as passed in, so long paths that agree in their first
        // and last 60 characters still get different digests.
        const QByteArray digest = QCryptographicHash::hash(imagePath.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
        name = name.left(60) + QLatin1String("~#") + QString::fromLatin1(digest) + name.right(60);
    }
    return name + QLatin1String(".xxx");
}

QString GetThumbnailPath(const QString& imagePath, const QString& workingFolder)
{
    return QDir(workingFolder).filePath(ThumbnailName(imagePath));
}

bool IsThumbnailStale(const QString& thumbnailPath, const QString& imagePath)
{
    const QFileInfo thumbnail(thumbnailPath);
    if (!thumbnail.exists())
        return true;
    const QFileInfo image(imagePath);
    // A thumbnail whose image no longer exists counts as current, and so does one with the same
    // time as its image.
    return image.exists() && image.lastModified() > thumbnail.lastModified();
}

int32_t FullScaleOfDepth(int bits)
{
    switch (bits) {
    case 8: return 255;
    case 10: return 1023;
    case 12: return 4095;
    case 14: return 16383;
    case 16: return 65535;
    default: return 0;
    }
}

int32_t ThumbnailHigh(int bits, int32_t low, int32_t high)
{
    int32_t span = 0;
    switch (bits) {
    case 10: span = 152; break;
    case 12: span = 608; break;
    case 14: span = 2432; break;
    case 16: span = 9728; break;
    default: return high;
    }
    // At 12 bits, 100..300 becomes 100..708, while 3800..3900 stops at 4095. The 64-bit arithmetic
    // keeps the difference and the sum from overflowing.
    if (int64_t(high) - low < span)
        high = static_cast<int32_t>(std::min<int64_t>(int64_t(low) + span, FullScaleOfDepth(bits)));
    return high;
}

int32_t DisplayMinimumSpan(int bits)
{
    // Unlike ThumbnailHigh this table has an entry for 8 bits; the 0 for other depths tells
    // EnsureMinimumSpan to leave the window alone.
    switch (bits) {
    case 8: return 19;
    case 10: return 78;
    case 12: return 312;
    case 14: return 1250;
    case 16: return 5000;
    default: return 0;
    }
}

void ComputeGreyRange(const std::vector<uint32_t>& histogram, int32_t& low, int32_t& high)
{
    const int32_t n = static_cast<int32_t>(std::min<size_t>(histogram.size(), INT32_MAX));
    high = 0;
    uint64_t sum = 0;
    // Counts add up on the way down, so one stray pixel does not set the high: with counts 0, 3,
    // 0, 0, 2, 0, 1 the sum is 1 at level 6 and 3 at level 4, giving high 4 and, from below, low
    // 1. If no level from 1 up reaches the sum, high stays 0.
    for (int32_t level = n - 1; level >= 1; --level) {
        sum += histogram[size_t(level)];
        if (sum >= 2) {
            high = level;
            break;
        }
    }
    low = 0;
    sum = 0;
    for (int32_t level = 0; level < n - 1; ++level) {
        sum += histogram[size_t(level)];
        if (sum >= 2) {
            low = level;
            break;
        }
    }
    // An image of one single level would give an empty window: all pixels at 7 of 256 levels make
    // low and high both 7, and low then falls back to 0. An empty histogram leaves both at 0.
    if (high < n - 1 && low >= high)
        low = 0;
}
