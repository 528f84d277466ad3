#pragma once
// CBaseDib: the image buffer of the acquisition program. One packed
// device-independent bitmap (40-byte info header, colour table for 8-bit
// images, bottom-up rows padded to 4 bytes) in one movable memory block, plus
// the facts the header cannot carry: how many of the 16 bits of a sample are
// significant, the polarity and the display mapping.
//
// Picture coordinates count rows from the top; the bitmap stores its bottom
// row first. The working value of a pixel is its significant value: the byte
// (8 bit), the word shifted right by the depth's shift (16 bit), or
// blue + 256 x green + 65536 x red (24 bit).
//
// Every operation locks the block for its own duration only; no pixel address
// survives a call.
//
// This header is included by most of the program: keep it light.

#include "platform/core/GlobalMemory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CFile;
class CPalette;
class CDC;
class QRect;
class QByteArray;
class CBitmap;
class QString;
class CMemFileBuffer;   // acquisition/image/MemFileBuffer.h
struct DibRect;         // acquisition/image/DibRect.h
struct HWND__;             // the platform's opaque window handle (platform/messages/Messages.h)
using HWND = HWND__*;

// Header functions on a packed DIB address (info or core header).
uint32_t DIBHeaderSize(const uint8_t* dib);          // first 32-bit word
int32_t DIBWidth(const uint8_t* dib);
int32_t DIBHeight(const uint8_t* dib);               // signed for an info header
void SetDIBWidth(uint8_t* dib, int32_t width);
void SetDIBHeight(uint8_t* dib, int32_t height);
int DIBBitCount(const uint8_t* dib);                 // 8 for a null address
// Colour count: colours used when not zero, else 2, 16 or 256 for 1, 4 or 8
// bits, else 0; with wide also 65536, 16777215 and -1 for 16, 24 and 32 bits.
int32_t DIBNumColors(const uint8_t* dib, bool wide = false);
// Byte size of the colour table: 4 x colours used, or 4 x 2^bit count counted
// in 16 bits (3 x for a core header).
uint32_t DIBPaletteSize(const uint8_t* dib);
uint8_t* FindDIBBits(uint8_t* dib);
const uint8_t* FindDIBBits(const uint8_t* dib);
// Grey entries 0 .. count - 1 at the start of a colour table of RGBQUADs.
void FillGreyEntries(uint8_t* colourTable, int count);

// Sample helpers for loops that work on raw words.
inline uint32_t ReadSample16(uint16_t word, int shift) { return uint32_t(word) >> shift; }
inline uint16_t WriteSample16(uint32_t value, int shift) { return uint16_t(value << shift); }
inline uint32_t ReadSample24(const uint8_t* p) { return p[0] + 256u * p[1] + 65536u * p[2]; }
inline void WriteSample24(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
}

// Level window: 0 below low, 255 above high, else the level.
int ClampToWindow(int level, int low, int high);
// The median of three values.
unsigned MedianOf3(unsigned a, unsigned b, unsigned c);

// The program's random generator (values 0 .. 32767), seeded for repeatable runs.
void SeedRandom(uint32_t seed);
int RandomInt();
// trunc(RandomInt() / 32768 x (b - a) + a): from a up to but not including b.
int RandomBetween(int a, int b);
// Normal deviate, mean 0 and standard deviation 1 (polar method, one spare kept).
double GaussRandom();

// Gaussian kernel of 2 x kRadius floats: the one-sided weights, then the tail
// weights. A null block when it cannot be allocated.
CGlobalMemory MakeGaussianKernel(double sigma, double accuracy, int longestRadius, int& kRadius);
// Convolves one line of working values with end-value extension.
void ConvolveLine(const int* input, int* output, const float* kernel, const float* tails, int kRadius,
                  int length);
// The n-th smallest (from 0) of count values, found in place (Hoare's selection).
int FindNthLowest(int* values, int count, int n);

class CBaseDib
{
public:
    CBaseDib();
    ~CBaseDib();
    CBaseDib(const CBaseDib&) = delete;
    CBaseDib& operator=(const CBaseDib&) = delete;

    // ---- creation and lifetime (a pointer to the new block, null on failure)
    CGlobalMemory* Create(int bitCount, int unused, int width, int height);
    CGlobalMemory* CreateGrey(int bitCount, int width, int height, int fullScale);
    CGlobalMemory* CreateGreyRamp8(int width, int height);
    // Copies a packed DIB (not 24 bit) of at most size bytes; false for a
    // 24-bit DIB or one whose header claims more than size bytes.
    bool SetFromPackedDIB(const uint8_t* dib, size_t size);
    // A byte copy of another block; null for a null block.
    CGlobalMemory* SetFromHandle(const CGlobalMemory& block);
    void SetHandle(CGlobalMemory&& block);
    CGlobalMemory* Alloc(size_t bytes);
    void Free();
    void Copy(const CBaseDib* source);
    void CopyColorTable(const CBaseDib* source);
    static void InitGreyHeader(uint8_t* buffer, int width, int height);

    // ---- accessors
    uint16_t GetWidth() const;
    int GetHeight() const;
    int GetBitCount() const;
    void GetRect(QRect& rect) const;
    size_t GetSize() const;
    size_t GetDIBSize() const;
    size_t GetDIBSizeFor(int width, int height) const;
    int GetNumLevels(bool headerOnly = false) const;
    bool IsEmpty() const { return m_hDib.IsNull(); }

    const CGlobalMemory& GetHandle() const { return m_hDib; }
    CPalette* GetPalette() const { return m_pPalette.get(); }
    bool IsInverted() const { return m_bInverted != 0; }
    void SetInverted(bool on) { m_bInverted = on ? 1 : 0; }
    bool IsColour() const { return m_bColour != 0; }
    bool Is10Bit() const { return m_b10Bit != 0; }
    bool Is12Bit() const { return m_b12Bit != 0; }
    bool Is14Bit() const { return m_b14Bit != 0; }
    bool Is16Bit() const { return m_b16Bit != 0; }
    bool HasDepthFlag() const { return m_b10Bit || m_b12Bit || m_b14Bit || m_b16Bit; }
    bool HasNoDepthFlag() const { return !HasDepthFlag(); }
    void Set10Bit(bool on = true) { m_b10Bit = on ? 1 : 0; }
    void Set12Bit(bool on = true) { m_b12Bit = on ? 1 : 0; }
    void Set14Bit(bool on = true) { m_b14Bit = on ? 1 : 0; }
    void Set16Bit(bool on = true) { m_b16Bit = on ? 1 : 0; }
    void CopyDepthFlags(const CBaseDib& other);

    uint8_t GetPolarityMode() const { return m_nPolarityMode; }
    void SetPolarityMode(uint8_t mode) { m_nPolarityMode = mode; }
    float GetPolarityLevel() const { return m_fPolarityLevel; }
    void SetPolarityLevel(float level) { m_fPolarityLevel = level; }
    uint8_t GetMappingMode() const { return m_nMappingMode; }
    void SetMappingMode(uint8_t mode) { m_nMappingMode = mode; }
    bool IsUnscaled() const { return m_bUnscaled != 0; }
    void SetUnscaled(bool on) { m_bUnscaled = on ? 1 : 0; }

    uint8_t* Lock() const;   // null for an empty image
    void Unlock() const;
    uint8_t* LockBits() const { return Lock(); }
    void LockPair(CBaseDib& other);

    void FlipHeightSign();
    bool IsTopDown() const;
    void MakeBottomUp();

    // ---- pixel access
    int GetPixel(int x, int y) const;
    void SetPixelValue(uint8_t* pixel, int bytesPerPixel, int value) const;
    int ReadSample(const uint8_t* pixel, int bytesPerPixel) const;

    // ---- level window
    static int MapWindowLinear(int level, int low, int high);
    int MapLevel(int level, int low, int high) const;

    // ---- depth conversion: a 16-bit image of blue x 257 (at least floor) of a 24-bit image
    bool From24Blue(const CBaseDib& source, int floor);

    // ---- archive forms
    void SerializeBits(CArchive& ar);
    void Serialize(CArchive& ar);
    void SerializeV1(CArchive& ar);

    // ---- the packed DIB through a file (no file header)
    void WriteDIB(CFile& file) const;
    bool ReadDIB(CFile& file);

    // ---- two-image arithmetic
    void AddMinusOffset(const CBaseDib& other, int offset, uint8_t useFullScale);
    void AddScaled(const CBaseDib& other, int offset, double factor);
    void SubtractScaled(const CBaseDib& other, int offset, double factor);
    void AddShifted(const CBaseDib& other, uint8_t shift);
    void PaintIntoColour(const CBaseDib& other, const uint8_t* table768);
    void SubtractDarkFrame(const CBaseDib& other, float weight, int unused = 0);

    // ---- one-image operations
    void Fill(int value);
    void FillValue(int value) { Fill(value); }
    void MarkBorder();
    void SetFromDoubles(const double* values, size_t count);
    CGlobalMemory ToFloatBuffer() const;
    void ShiftSamples(int bits);
    bool Invert();
    void ApplyPower(float exponent);
    void ApplyGainRamp();
    void CorrectVignetting(double a, double b, double c, double d, double e);
    void AddDarkNoise(double amplitude, uint8_t allPixels);
    void SmoothNeighbours8();
    void SmoothBox9();
    bool IsNeighbourSmoothed() const;
    void RemoveDarkPixels();
    void RemoveHotPixels(uint8_t mode);
    void RemoveDarkPixelsInner();
    void RemoveBrightPixelsInner();
    void LimitRowSteps();
    bool ScaleByPercent(int percent);
    bool OffsetByPercent(int percent);
    bool Contrast8(double factor);
    bool ContrastWide(double factor);
    bool Brightness8(int offset);
    bool BrightnessWide(int offset);

    // ---- statistics and detection
    void GetMinMax(double& minimum, double& maximum, int threshold) const;
    double MeanOfRect(int x0, int y0, int x1, int y1) const;
    void SetDepthFromData(uint16_t& low, uint16_t& high, uint8_t depthCode);

    // ---- row and pixel access with the significant-bit shift (caller locks)
    void GetRowInts(int x, int y, int count, int* out, const uint8_t* bits, int bytesPerPixel, int stride,
                    int height) const;
    void PutRowInts(int x, int y, int count, const int* in, uint8_t* bits, int bytesPerPixel, int stride,
                    int height) const;
    int GetSampleAt(int x, int y, const uint8_t* bits, int bytesPerPixel, int stride, int height) const;
    void SetSampleAt(int x, int y, int value, uint8_t* bits, int bytesPerPixel, int stride, int height) const;
    double BilinearAt(double x, double y, const uint8_t* bits, int width, int height, int stride,
                      int bytesPerPixel) const;
    double SampleAtClamped(int x, int y, const uint8_t* bits, int width, int height, int bytesPerPixel,
                           int stride) const;

    // ---- neighbourhood filters
    void UnsharpMask(double radius, float weight);
    void GaussianBlur(double sigmaX, double sigmaY, double accuracy);
    void BlurLines(double sigma, double accuracy, bool alongRows);
    void SigmaFilter(double radius, double sigmaWidth, float minFraction, bool outlierAware);
    void FilterWithCopy(bool normalise, const float* kernel, int kernelWidth, int kernelHeight, int floor);

    // ---- defect and shading corrections
    void RemoveOutliers(unsigned radius, bool darkOutliers, int threshold, HWND progress, bool onlyBelow,
                        int level);
    void MedianBelow(int level);
    void RemoveHotSpots(unsigned radius);
    void RemoveIsolatedPixels(unsigned radius);
    void DiffuseBelow(double k, double lambda, int passes, int level, HWND progress);
    void DiffuseAbove(double k, double lambda, int passes, int level, HWND progress);
    void DiffuseNone(double k, double lambda, int, int, int, int) {}
    void CorrectRadialShading(double c2, double c4, double c16);
    // Median of the square of the given radius around (column, row) of the
    // bits of a copy of this image; upper and lower hold (2r+1)^2 values each.
    int GetMedian(const uint8_t* copyBits, int row, int column, int radius, int* upper, int* lower, int width,
                  int height, int bytesPerPixel, int stride) const;

    // ==== image files: TIFF, raw, BMP and the KDI thumbnail (TiffFile.cpp, RawBmpKdi.cpp)
    // Writes the rectangle (an empty width or height means the whole width or
    // height; the rectangle is updated) of this 16-bit image as a TIFF file
    // with the supplied private blocks; with embedPath, the 8-bit TIFF there
    // goes in front (the compatibility TIFF); apxMark writes "DK" for "II".
    bool WriteTiff(CArchive& ar, DibRect& rect, CMemFileBuffer* block1806, CMemFileBuffer* block1807,
                   CMemFileBuffer* block1808, const QString& embedPath, bool apxMark);
    bool ReadTiff(CArchive& ar, int& maximum, CMemFileBuffer* block1806 = nullptr,
                  CMemFileBuffer* block1807 = nullptr, CMemFileBuffer* block1808 = nullptr);
    static bool IsTiff16(CFile& file);
    static bool WriteIfdEntry(CFile& file, uint16_t tag, uint16_t type, uint32_t count, uint32_t value);
    bool ReadRaw(CFile& file);
    bool ReadBmp16Into(CArchive& ar);
    bool SaveThumbnail(const QString& path, int left, int top, int right, int bottom);
    bool WriteThumbnail(CFile& file, int left, int top, int right, int bottom) const;
    // ==== end of image files

    // ---- Geometric operations (Geometry.cpp)
    // Rows of rectangles count from the top of the picture. Blocks given as
    // sources are packed DIBs of the same bit count as this image.
    bool Rotate90();
    bool Rotate90Back();
    CGlobalMemory* RotateBy(double angle);
    // The size of the picture turned by the angle, one less in each direction
    // than RotateBy makes; (10, 10) for an empty image.
    void GetRotatedSize(double angle, int& width, int& height) const;
    bool FlipVertical();
    bool FlipHorizontal();
    CGlobalMemory* CropFrom(CGlobalMemory& source, int left, int top, int right, int bottom, bool keepSource);
    CGlobalMemory* EraseRect(int left, int top, int right, int bottom);
    CGlobalMemory* PasteInto(const CGlobalMemory& source, int left, int top, int right, int bottom, int x, int y);
    CGlobalMemory* PasteScaledRect(const CGlobalMemory& source, int left, int top, int right, int bottom, int x,
                                   int y, int targetLeft, int targetTop, int targetRight, int targetBottom);
    void PasteScaled(const CGlobalMemory& source, int x0, int y0, int x1, int y1, bool unscaled, bool extendEdges);
    void InsertFrom(const CGlobalMemory& source, int x0, int y0, int x1, int y1);
    void ResampleLine(int count, int n, uint8_t* buffer, int bytesPerPixel) const;
    void ResizeNearest(const CGlobalMemory& source, int newWidth, int newHeight, bool separateVerticalScale);
    // An 8-bit copy made of the source's pixels picked by column and row:
    // its pixel (j, i), rows from the top, is the source's (columns[j],
    // rows[i]); an index outside the source is taken at its nearest edge.
    void ResizePicking(const CGlobalMemory& source, const std::vector<int>& columns, const std::vector<int>& rows);
    void StretchFrom(const CGlobalMemory& source, int floorLevel, HWND progress, double gain);
    void BlendFrom(const CBaseDib& source, int sl, int st, int sr, int sb, int tl, int tt, int tr, int tb,
                   bool invert, int offset);
    // quad: P0 (top-left), P1 (top-right), P2 (bottom-left), P3 (bottom-right) as x, y pairs.
    void BlendRegion(const CBaseDib& source, const int quad[8], int tl, int tt, int tr, int tb, bool invert,
                     int offset);
    // Interpolation kernels over a locked block's bits (rows bottom-up).
    double SampleBilinearClamped(double x, double y, const uint8_t* bits, int width, int height, int bytesPerPixel,
                                 int stride) const;
    double SampleBicubic(double x, double y, const uint8_t* bits, int width, int height, int bytesPerPixel,
                         int stride) const;
    static double CubicWeight(double t);
    // ---- end of geometric operations

    // ---- Depth stretch, grey conversion and contrast measure (DepthStretch.cpp)
    void StretchTo16Bit(int black);
    void StretchTo14Bit(int black);
    // Makes the given 24-bit image and this image 8-bit grey.
    void ConvertColourToGrey(CBaseDib& colour);
    void SubtractConstant(int level);
    // Variance of the levels of an 8-bit image in the rectangle (right and
    // bottom exclusive; empty: the image less its last row and column) x 0.0001.
    double MeasureVariance(int left, int top, int right, int bottom, bool dimOutside);
    // ---- end of depth stretch

    // ---- Background correction (BackgroundCorrection.cpp)
    // Progress goes to the given window (null: none) as WM_USER + 2 with the
    // position; advancing reads the position with WM_USER + 8.
    void SubtractRollingBall(int radius, bool preSmooth, HWND progress);
    void RollingBallBackground(CBaseDib& background, int ballRadius, int shrink, int ballWidth, const float* ball,
                               HWND progress);
    void ShrinkByMinimum(const CBaseDib& source, int levels, int factor);
    void EnlargeBilinear(const CBaseDib& small, CBaseDib& target, int factor);
    void RollBall(CBaseDib& image, int ballWidth, const float* ball, HWND progress);
    void SubtractBackground(const CBaseDib& background);
    void SmoothThreePoint(CBaseDib& image);
    void AutoCorrect(int radius, bool invert, HWND progress);
    void DiscMeanPadded(int& radius, bool scaleByWidth);
    // width x height floats, rows from the top: this image over the background.
    CGlobalMemory RatioMap(const CBaseDib& background) const;
    void ScaleByRatioMap(CGlobalMemory& ratioMap, int targetLevel);
    void DitherSaturation();
    static void StepProgress(HWND progress, int step);
    // ---- end of background correction

    // ---- Painting, memory device context and clipboard (Painting.cpp)
    // Painting draws through the context's QPainter from the colour table;
    // rectangles are QRects (x, y, width, height) in top-down coordinates.
    bool Paint(CDC* dc, const QRect& destination, bool noStretch);
    bool PaintRect(CDC* dc, const QRect& destination, const QRect& source, bool noStretch);
    bool PaintStretched(CDC* dc, int left, int top, int right, int bottom, bool clamp);
    static bool PaintBitsStretched(const uint8_t* header, CDC* dc, const uint8_t* bits, int sourceWidth,
                                   int sourceHeight, int left, int top, int right, int bottom, bool clamp);
    bool PaintCopy(CDC* dc);
    static bool PaintImageCopy(CDC* dc, const CBaseDib& image);
    CDC* CreateMemDC(int width, int height);
    // dc null: a new context, which the caller owns.
    static CDC* CreateCompatibleMemDC(CDC* dc, int width, int height, CBitmap& bitmap);
    void DeleteMemDC();
    CDC* GetMemDC() const { return m_pMemDC.get(); }
    // The clipboard: the packed DIB under kPackedDibMimeType (Painting.h), the
    // picture as an image, the palette under kPaletteMimeType and a given
    // metafile under kMetafileMimeType.
    void CopyToClipboard(HWND view, std::unique_ptr<QByteArray> metafile, bool useSystemPalette);
    // The same with the picture recorded as the metafile (its PNG form).
    void CopyToClipboardWithRecording(HWND view);
    void CopyDCToClipboard(HWND window, CDC* dc, bool useDCPalette);
    void CopyDIBToClipboard(HWND window);
    CGlobalMemory* CreateFromDC(CDC* dc);
    CGlobalMemory* CreateFromBitmap(CDC* dc, const CBitmap& bitmap);
    static std::unique_ptr<CBitmap> CreateDeviceBitmap(const CGlobalMemory& block, const CPalette* palette);
    static CGlobalMemory BitmapToPackedDIB(const CBitmap& bitmap, const CPalette* palette, int resolution);
    static CPalette* CreateScreenPalette(bool systemEntries);
    static std::unique_ptr<CPalette> CopyPalette(const CPalette* palette);
    // ---- end of painting

    // ---- Display mapping, palettes, polarity, histograms and levels (ImageDisplay.cpp)
    // The display image is an 8-bit image of this image's size; levels 0 and
    // 255 double as marker levels. Palette results may be null (no block).
    CPalette* MapToDisplay(CBaseDib* display, int low, int high, bool keepColours, float gamma,
                           bool markSaturation, bool orange);
    void Map16ToDisplay(const uint8_t* header, CBaseDib* display, int low, int high, float gamma,
                        bool markSaturation);
    void MapColorToDisplay(const uint8_t* header, CBaseDib* display, float gamma);
    CPalette* MapToThresholdDisplay(CBaseDib* display, int low, int high, bool keepColours, int threshold,
                                    float gamma, bool markSaturation);
    void Map8(const uint8_t* header, CBaseDib* display, int low, int high, float gamma, bool markSaturation);
    void MapWindowGamma(CBaseDib* display, int low, int high, float gamma, bool markSaturation);
    void MapShiftWindow(CBaseDib* display, int low, int high);
    void MapHighByte(CBaseDib* display);
    void MapThreshold8(CBaseDib* display, int low, int high, int threshold, float gamma, bool markSaturation);
    void MapThreshold16(CBaseDib* display, int low, int high, int threshold, float gamma, bool markSaturation);
    // The gamma curve G(v, T) with this image's inverted flag.
    int ApplyGamma(uint16_t level, double top, float gamma) const;

    CPalette* CreateDisplayFrom(const CBaseDib* source, bool copyColours, bool markSaturation, bool orange);
    CPalette* CreateDisplayWithAppPalette(const CBaseDib* source);
    CPalette* CreateDisplayLike(const CBaseDib* source);
    CPalette* CreateDisplayPalette(bool markSaturation, bool orange);
    CPalette* CreateMarkedPalette();
    CPalette* CreateThresholdPalette();
    CPalette* ResetDisplayPalette(bool markSaturation, bool orange);
    CPalette* ApplyProtocolPalette();
    CPalette* CreateProtocolMarkPalette(bool markLevel0, bool markSaturation, int ignored, bool inverse);
    CPalette* CreateBandPalette(int ignored, const uint8_t bands[7]);
    CPalette* CreateThresholdBandPalette(int l1, int l2, int l3, int l4, int levelCount, bool markSaturation);
    static void SetGreyTable(uint8_t* header);
    static void SetGreyTableRedZero(uint8_t* header);
    static void InitInvertedGreyHeader(uint8_t* header, int width, int height);
    void FillColorTableFromPalette(uint8_t* header, int count, const uint8_t* palette1024, uint8_t factor);
    void MarkSaturationEntry();
    void SetMarkerColors(bool colours);
    bool HasColorMarks(int count) const;
    bool ReserveMarkLevels(int count);
    void SetColorTableFromBlock(const CGlobalMemory& block);
    static int GetColorCount(const uint8_t* header);

    void SetMarkedRanges(int firstLow, int firstHigh, int secondLow, int secondHigh);
    void ClearMarked() { m_bMarked = 0; }
    void SetMarked(uint8_t marked) { m_bMarked = marked; }
    uint8_t IsMarked() const { return m_bMarked; }

    void SetPolarity(uint8_t mode, float level);
    void GetPolarity(uint8_t& mode, float& level) const;
    int DetectPolarity(int* levelOut);
    // The analysis program's test: a light background when fewer of the four
    // corner blocks' most frequent levels lie below the middle of the
    // occupied range than at or above it (the halves of the histogram for
    // images of at most 50 pixels a side). The inverted flag, which the
    // display follows, is left as it is.
    int DetectPolarityFromCorners();

    void ComputeHistogram(int left, int top, int right, int bottom, bool sparse);
    const uint32_t* GetHistogram() const { return m_pHistogram.get(); }
    int GetHistogramLength() const { return m_pHistogram ? m_nHistogramLength : 0; }
    void DeleteHistogram();
    int GetHistogramPeak() const;
    void GetOccupiedRange(int& low, int& high) const;
    int GetMinLevel();
    int GetHighLevel();
    void GetLevelRange(double& minimum, double& maximum);
    int SuggestWindow(int& low, int& high);

    CGlobalMemory DuplicateBlock() const;
    // Fills this 8-bit image (row stride = width) from a camera frame record of
    // frameBytes bytes: 24 bytes of header, then rows of 16-bit samples with a
    // pitch of 4224 bytes (2112 with halfPitch); each pixel takes the high byte.
    void CopyHighBytesFromFrame(const uint8_t* frame, size_t frameBytes, int, int, bool halfPitch);

private:
    int HistogramLengthFor(int bitCount) const;
    int m_nHistogramLength = 0;   // length of m_pHistogram
public:
    // ---- end of display mapping

private:
    int PixelShift() const;          // shift of GetPixel / SetPixelValue (flagless 16 bit: 4)
    int SignificantShift() const;    // shift of the row access and Invert (flagless 16 bit: 0)
    int FullScale() const;           // full scale of the pixel arithmetic (flagless: 255)
    int FilterFullScale() const;     // levels - 1 of the filters (flagless 16 bit: 4095)
    void ReleaseBlock();
    void Diffuse(double k, double lambda, int passes, int level, HWND progress, bool below);

    // Fields in the order of the data model.
    std::unique_ptr<uint32_t[]> m_pHistogram;
    uint8_t m_bUnscaled = 0;
    uint8_t m_bInverted = 0;
    uint8_t m_nPolarityMode = 0;
    float m_fPolarityLevel = 0.1f;
    mutable CGlobalMemory m_hDib;   // locking does not change the image
    std::unique_ptr<CPalette> m_pPalette;
    int32_t m_b10Bit = 0;
    int32_t m_b12Bit = 0;
    int32_t m_b14Bit = 0;
    int32_t m_bColour = 0;
    uint8_t m_nMappingMode = 2;
    int32_t m_b16Bit = 0;
    std::unique_ptr<CDC> m_pMemDC;
    uint8_t m_bMarked = 0;
    int32_t m_nMarkedRanges[4] = {0, 0, 0, 0};
};
