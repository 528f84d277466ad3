#pragma once
// The images of one image series: each with its measured grey range, kept in
// natural order of their file names (blot_2 before blot_10), and the best
// image of the series.
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Natural order of two series file names (a directory and an extension are
// left out): where both names have a digit, the numbers that start there are
// compared (of any length, never overflowing), otherwise the characters; when
// all positions agree the shorter name comes first. Negative when a precedes
// b, 0 when neither does, positive when b precedes a.
int CompareNames(const QString& a, const QString& b);

// One image of the series.
class CImageCapture
{
public:
    // greyScale: the number of grey levels (a newly acquired image) or the
    // full-scale value (an image loaded from disk) of the image's depth.
    CImageCapture(const QString& path, int32_t displayLow, int32_t displayHigh, int32_t greyScale);

    const QString& GetPath() const { return m_strPath; }
    // The part of the path after its last separator.
    const QString& GetFileName() const { return m_strFileName; }
    int32_t GetDisplayLow() const { return m_nDisplayLow; }
    int32_t GetDisplayHigh() const { return m_nDisplayHigh; }
    int32_t GetGreyScale() const { return m_nGreyScale; }

private:
    QString m_strPath;
    QString m_strFileName;
    int32_t m_nDisplayLow;
    int32_t m_nDisplayHigh;
    int32_t m_nGreyScale;
};

// The owning, sorted list of the series' images.
class CListImageCapture
{
public:
    // Inserts before the first image whose name the new one precedes (else at
    // the end) and updates the best image: the new image becomes the best when
    // its high exceeds the highest seen, or else when its span (high - low)
    // exceeds the widest seen.
    void InsertSorted(std::unique_ptr<CImageCapture> image);
    // The image at position (counted from 1), or nullptr past either end.
    CImageCapture* GetAt(int position) const;
    int GetCount() const { return static_cast<int>(m_images.size()); }
    // The best image's position counted from 0, -1 when none. It follows the
    // image when later insertions move it.
    int GetBest() const;
    int32_t GetHighestHigh() const { return m_nHighestHigh; }
    int32_t GetWidestSpan() const { return m_nWidestSpan; }
    void RemoveAll();

private:
    std::vector<std::unique_ptr<CImageCapture>> m_images;
    const CImageCapture* m_pBest = nullptr;
    int32_t m_nHighestHigh = 0;
    int32_t m_nWidestSpan = 0;
};
