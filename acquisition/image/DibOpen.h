#pragma once
// CDibOpen: row- and column-oriented integer access to the pixels of a
// displayed image. It keeps the pixel block locked from Open to Close; the
// readers and writers use the sample rule: 8 bit the byte (written as the
// int's low byte), 24 bit blue + 256 x green + 65536 x red, 16 bit the word
// shifted right by the depth's shift (0 for a KDI source; 2, 4, 6 for the
// 14-, 12-, 10-bit flags of the import image) and the int shifted left on
// writing. Runs that do not lie inside the image are not touched (reads give
// zeros).
#include <cstdint>
#include <vector>

class CBaseDib;
class CDC;
class CDib;
class QRect;
class CFile;
class CIntBuffer;
class QRegion;
class QString;

class CDibOpen
{
public:
    // The source of the owner, or with asDisplayed the shown image: the
    // source when it is colour, else the owner's display image.
    CDibOpen(CDib* owner, bool asDisplayed);
    virtual ~CDibOpen();
    CDibOpen(const CDibOpen&) = delete;
    CDibOpen& operator=(const CDibOpen&) = delete;

    bool Open();
    void Close();
    bool IsOpen() const { return m_pHeader != nullptr; }
    CDib* GetOwner() const { return m_pOwner; }
    uint16_t GetWidth() const { return m_nWidth; }
    uint16_t GetHeight() const { return m_nHeight; }
    uint8_t* GetBits() const { return m_pBits; }
    int GetBitCount() const { return m_nBitCount; }

    void GetRow(int x, int y, int count, int32_t* out) const;
    void PutRow(int x, int y, int count, const int32_t* in);
    void GetColumn(int x, int y, int count, int32_t* out) const;
    void PutColumn(int x, int y, int count, const int32_t* in);
    // The rows through a file, in pieces of at most 32768 bytes.
    void WriteBits(CFile& file) const;
    bool ReadBits(CFile& file);
    bool IsSourceInverted() const;
    int GetFullScale() const;
    int GetExtraBits() const;

    // Means over inclusive ranges (x0 <= x1, y0 <= y1), one int per column
    // or row, integer division toward zero.
    void ColumnMeans(int x0, int y0, int x1, int y1, int32_t* out) const;
    void RowMeans(int x0, int y0, int x1, int y1, int32_t* out) const;
    void ColumnMeansInRegion(int x0, int y0, int x1, int y1, int32_t* out, const QRegion& region) const;
    void RegionRowMeans(int x0, int y0, int x1, int y1, int32_t* out, const QRegion& region) const;
    // For each row y0..y1 the mean of the middle half of the lane between
    // the left and right edge polylines (columns and rows of their corners,
    // rows ascending), reduced to its low 8 bits.
    void LaneProfile(int x0, int y0, int x1, int y1, const std::vector<uint16_t>& leftX,
                     const std::vector<uint16_t>& leftY, const std::vector<uint16_t>& rightX,
                     const std::vector<uint16_t>& rightY, int32_t* out) const;
    static int64_t SumValues(int count, const int32_t* values);
    // Linear lookup of p in a polyline; std::invalid_argument when empty.
    static int InterpolateAt(const std::vector<uint16_t>& values, const std::vector<uint16_t>& positions, int p);

    // Copies of the inclusive rectangle to and from an integer buffer; false
    // when the buffer has no block or cannot be locked.
    bool CopyToIntBuffer(CIntBuffer& buffer, int x0, int y0, int x1, int y1) const;
    bool CopyToIntBufferAt(CIntBuffer& buffer, int x0, int y0, int x1, int y1, int dx, int dy) const;
    bool CopyFromIntBuffer(CIntBuffer& buffer, int x0, int y0, int x1, int y1);

    void DrawLine(int x0, int y0, int x1, int y1, int32_t value);
    void DrawContrastLine(int x0, int y0, int x1, int y1, int32_t dark, int32_t bright);

    // The own 8-bit display image of the owner's source, mapped with the
    // owner's window, gamma and saturation marking, and its painting.
    void CreateDisplay(bool orange);
    void UpdateDisplay(bool orange);
    bool Paint(CDC* dc, const QRect& destination, const QRect& source, bool noStretch, bool orange);
    void CreateDisplayMarked(int threshold, bool orange);
    void UpdateThresholdDisplay();
    bool PaintThreshold(CDC* dc, const QRect& destination, const QRect& source, bool noStretch);
    CBaseDib* GetDisplay() const { return m_pDisplay; }

    // ---- graphs on a device context. Colours are COLORREF values (red in
    // the low byte); the skin colours come from the display services.
    struct TextMetrics
    {
        int averageCharWidth = 7;
        int height = 14;
    };
    void FillSolid(CDC* dc, int x, int y, int width, int height, uint32_t colour);
    // Steps from colour A to colour B, one line of pixels each.
    void FillGradient(CDC* dc, const QRect& rect, uint32_t colourA, uint32_t colourB, bool vertical);
    // Colour 1 at the top (vertical) or left, colour 2 at the bottom or right;
    // nothing while the gradient flag is 0.
    void DrawMarker(CDC* dc, const QRect& rect, uint32_t colour1, uint32_t colour2, bool vertical);
    void SetGradientFlag(bool on) { m_bGradient = on ? 1 : 0; }
    // The frame and the value axis with ticks every 25 pixels and labels.
    void DrawValueAxis(CDC* dc, int h, int left, int top, int right, int bottom, int axisX, int graphTop,
                       const TextMetrics& metrics, bool labels, int low, int high);
    void DrawHistogramGraph(CDC* dc, int count, const int32_t* values, int x, int y, int low, int high,
                            bool reverse, bool framed, bool pensOnly);
    void DrawProfileGraph(CDC* dc, int count, const int32_t* values, int x, int y, const TextMetrics& metrics,
                          bool labels, int low, int high, int h, bool reverse, bool framed, bool pensOnly);
    void DrawProfileWithAxes(CDC* dc, int count, const int32_t* values, int x, int y, const TextMetrics& metrics,
                             bool labels, int low, int high, const QRegion& region, int startColumn, int startRow,
                             bool alongX, int h, bool reverse);
    // The label of a tick at offset l: "%5d ", "%4d " or "%3d ".
    static QString AxisLabel(int offset, int value);

private:
    const CBaseDib* ShownImage() const;
    void CopyShownColours();
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_nWidth && y < m_nHeight; }
    uint8_t* PixelAddress(int x, int y) const;
    int32_t ReadPixel(int x, int y) const;
    void WritePixel(int x, int y, int32_t value);
    int Shift() const;

    CBaseDib* m_pImage = nullptr;     // whose block is opened; not owned
    uint8_t* m_pHeader = nullptr;
    uint16_t m_nWidth = 0;
    uint16_t m_nStride = 0;
    uint16_t m_nHeight = 0;
    uint8_t* m_pBits = nullptr;
    uint8_t m_bGradient = 1;
    int32_t m_nBitCount = 8;
    CDib* m_pOwner = nullptr;
    CBaseDib* m_pDisplay = nullptr;   // own display image (not made here)
    uint32_t m_nRowBytes = 0;         // stride as a full 32-bit value
};
