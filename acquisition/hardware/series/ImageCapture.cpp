/*
 * Sorts image names in natural order and keeps a series' images in that order as they arrive.
 * Names lose their directory and extension, then compare position by position, with digit runs
 * taken as numbers. Each insertion places the image by this comparison and then updates the best
 * image, held as a plain pointer beside the high and span it is judged by. Looking up the best
 * image turns that pointer back into a position.
 */
#include "acquisition/hardware/series/ImageCapture.h"

#include <algorithm>

namespace {

// The name without directory and extension.
QString baseName(const QString& name)
{
    // lastIndexOf gives -1 for a missing separator, so a bare name yields slash = -1 and mid(0)
    // keeps it whole.
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString base = name.mid(slash + 1);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        base.truncate(dot);
    return base;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Compares the decimal numbers that start at a[i] and b[j] by their digits:
// no conversion, so runs of any length compare right.
int compareNumbers(const QString& a, qsizetype i, const QString& b, qsizetype j)
{
    auto run = [](const QString& s, qsizetype from, qsizetype& first, qsizetype& end) {
        end = from;
        while (end < s.size() && isDigit(s[end]))
            ++end;
        first = from;
        // One digit stays even when all are zeros, so 000 becomes 0 and not an empty run.
        while (first + 1 < end && s[first] == QLatin1Char('0'))
            ++first; // leading zeros say nothing
    };
    qsizetype af, ae, bf, be;
    run(a, i, af, ae);
    run(b, j, bf, be);
    // Without leading zeros the longer run is the larger number: 10 against 9 is two digits
    // against one.
    if (ae - af != be - bf)
        return ae - af < be - bf ? -1 : 1;
    for (; af < ae; ++af, ++bf) {
        if (a[af] != b[bf])
            return a[af] < b[bf] ? -1 : 1;
    }
    return 0;
}

} // namespace

int CompareNames(const QString& first, const QString& second)
{
    const QString a = baseName(first);
    const QString b = baseName(second);
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // For blot_2 and blot_10 the first five characters agree, and at index 5 the runs 2 and 10
        // decide.
        if (isDigit(a[i]) && isDigit(b[i])) {
            // Equal numbers go on at the next position, where the rest of
            // the same runs compare again as shorter numbers.
            if (const int order = compareNumbers(a, i, b, i))
                return order;
        } else if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    // Names can agree in value and still differ in length: scan_02 and scan_2 both read 2 at index
    // 5, so the shorter scan_2 comes first.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

CImageCapture::CImageCapture(const QString& path, int32_t displayLow, int32_t displayHigh, int32_t greyScale)
    : m_strPath(path), m_nDisplayLow(displayLow), m_nDisplayHigh(displayHigh), m_nGreyScale(greyScale)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    m_strFileName = path.mid(slash + 1);
}

void CListImageCapture::InsertSorted(std::unique_ptr<CImageCapture> image)
{
    if (!image)
        return;
    // The strict comparison puts an image behind those it ties with, so equal names keep their
    // order of insertion.
    const auto at = std::find_if(m_images.begin(), m_images.end(), [&](const std::unique_ptr<CImageCapture>& other) {
        return CompareNames(image->GetFileName(), other->GetFileName()) < 0;
    });
    // Taken before the move empties image. The object itself stays put on the heap when the vector
    // shifts its elements, so the pointer remains valid as m_pBest.
    const CImageCapture* added = image.get();
    m_images.insert(at, std::move(image));

    // Computed in 64 bits because the difference of two int32_t values can exceed their range.
    const int64_t span = int64_t(added->GetDisplayHigh()) - added->GetDisplayLow();
    if (added->GetDisplayHigh() > m_nHighestHigh) {
        m_pBest = added;
        m_nHighestHigh = added->GetDisplayHigh();
        // A new highest high also restarts the span: after 0..3000, an image 3900..4000 becomes
        // best and the span to beat drops to 100.
        m_nWidestSpan = static_cast<int32_t>(std::clamp<int64_t>(span, INT32_MIN, INT32_MAX));
    } else if (span > m_nWidestSpan) {
        m_pBest = added;
        m_nWidestSpan = static_cast<int32_t>(std::clamp<int64_t>(span, INT32_MIN, INT32_MAX));
    }
}

CImageCapture* CListImageCapture::GetAt(int position) const
{
    if (position < 1 || position > GetCount())
        return nullptr;
    return m_images[size_t(position - 1)].get();
}

int CListImageCapture::GetBest() const
{
    // Compares addresses, not names. A null m_pBest matches nothing, since InsertSorted refuses
    // null images.
    for (size_t i = 0; i < m_images.size(); ++i) {
        if (m_images[i].get() == m_pBest)
            return static_cast<int>(i);
    }
    return -1;
}

void CListImageCapture::RemoveAll()
{
    m_images.clear();
    // The images are gone, so the pointer must go too; zeroed marks let the next series choose its
    // best afresh.
    m_pBest = nullptr;
    m_nHighestHigh = 0;
    m_nWidestSpan = 0;
}
