#pragma once
// CDib: the displayed image. It owns one source image at full depth (a CKdi
// for KDI files, a CImportImage for everything else) and an 8-bit display
// image mapped from it through a level window, a gamma and the display
// palette. Every change of the source rebuilds the display unless the
// display is frozen.
#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CBaseDib;
class CGlobalMemory;
class CImageRecord;
class CImportImage;
class CKdi;
class CMemFileBuffer;
class CDC;
class CPalette;
class QRect;
class QString;
struct DibRect;
struct HWND__;
using HWND = HWND__*;

class CDib
{
public:
    enum SourceKind : uint8_t { kNoImage = 0, kKdiSource = 3, kImportSource = 4 };

    CDib();
    virtual ~CDib();
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    // ---- life of the object
    void CopyFrom(const CDib& other);
    void Assign(const CDib& other, bool orange);
    bool NewImportImage();
    void ReplaceWithEmptyImport();
    CGlobalMemory* CreateImage(int ignored, int bitCount, int fullScale, int width, int height);
    CGlobalMemory* CreateGreyWedge(int width, int height, int depth, bool unscaled, bool withDisplay,
                                   bool blankDisplay);
    void MakeScaledCopy(const CBaseDib& image, int left, int top, int right, int bottom, bool orange);
    // Takes the image handed over on the clipboard (HandOverPaste.h) as a new
    // import source with its display settings; the owner window, the
    // hand-over flag, the image record, the display palette kind and the
    // inverted flag go to the paste, which fills the outputs (null outputs
    // are not filled). Without a hand-over block (or without an installed
    // paste) the source becomes an 8-bit 200 x 200 grey wedge. The source's
    // block, null when it has none.
    const CGlobalMemory* PasteHandOver(HWND owner, uint8_t* handOverFlag, CImageRecord* record,
                                       uint8_t* paletteKind, uint8_t* inverted);
    void Serialize(CArchive& ar, bool orange);

    // ---- access and forwarding
    CBaseDib* GetImage() const;
    CImportImage* GetImportImage() const { return m_nSourceKind == kImportSource ? m_pImport.get() : nullptr; }
    CKdi* GetKdiImage() const { return m_nSourceKind == kKdiSource ? m_pKdi.get() : nullptr; }
    CBaseDib* GetDisplayImage() const { return m_pDisplay.get(); }
    uint8_t GetSourceKind() const { return m_nSourceKind; }
    const CGlobalMemory* GetDIBHandle() const;
    uint16_t GetWidth() const;
    uint16_t GetHeight() const;
    void GetRect(DibRect& rect) const;
    int GetBitCount() const;
    bool Is14Bit() const;
    bool Is12Bit() const;
    bool Is10Bit() const;
    bool IsHighBitDepth() const;
    bool IsColor() const;
    bool IsGrey8() const;
    int GetNumLevels() const;
    int GetMinLevel() const;
    int GetFullScale() const;
    int GetExtraBits() const;
    void ComputeHistogram(const DibRect& rect);
    void FreeHistogram();
    const uint32_t* GetHistogram() const;
    void SetPolarity(uint8_t mode, float level);
    void StretchFrom(const CGlobalMemory& dib, int floorLevel, HWND progress);
    void StretchFromAndRebuild(const CGlobalMemory& dib, double gain, bool orange);
    CGlobalMemory* CropFrom(CGlobalMemory& dib, int left, int top, int right, int bottom, bool keepSource);
    uint8_t* LockSourceBits();
    uint8_t* LockDisplayBits();
    void UnlockDisplay();
    void AlignSamples();
    // Painting of the display image; false without one.
    bool Paint(CDC* dc, const QRect& destination, bool noStretch);
    bool PaintRect(CDC* dc, const QRect& destination, const QRect& source, bool noStretch);
    CPalette* GetDisplayPalette() const;
    CPalette* CreateDisplayPalette(bool markLevel0, bool markSaturation, int ignored, bool inverse);
    double MeasureDisplay(int left, int top, int right, int bottom, bool dimOutside);
    bool GetSharpenDisplay() const { return m_bSharpenDisplay != 0; }
    void SetSharpenDisplay(bool on) { m_bSharpenDisplay = on ? 1 : 0; }
    void SetShowSaturation(bool show, bool orange);
    bool GetShowSaturation() const { return m_bShowSaturation != 0; }
    int MarkSaturationEntry(uint8_t* table, int mode) const;

    // ---- levels and display
    int GetLow() const { return m_nLow; }
    int GetHigh() const { return m_nHigh; }
    float GetGamma() const { return m_fGamma; }
    void SetLevels(int low, int high) { m_nLow = low; m_nHigh = high; }
    void SetGamma(float gamma) { m_fGamma = gamma; }
    int GetRangeMode() const { return m_nRangeMode; }
    void SetRangeMode(int mode) { m_nRangeMode = mode; }
    bool IsDisplayFrozen() const { return m_bFrozenDisplay != 0; }
    void FreezeDisplay(bool on) { m_bFrozenDisplay = on ? 1 : 0; }
    bool IsLoadedFromFile() const { return m_bLoadedFromFile != 0; }
    void SetLoadedFromFile(bool on) { m_bLoadedFromFile = on ? 1 : 0; }
    // The image keeps the display window it was given: like an image read
    // from a file, its automatic levels get no mode adjustment for an
    // inverted-looking source.
    bool GetFixedWindow() const { return m_bAdjustmentLock != 0; }
    void SetFixedWindow(bool on) { m_bAdjustmentLock = on ? 1 : 0; }
    // Series catalogue: set on every image the catalogue loaded as a thumbnail.
    bool IsCatalogueImage() const { return m_bCatalogueImage != 0; }
    void SetCatalogueImage(bool on) { m_bCatalogueImage = on ? 1 : 0; }
    // The acquisition of the image's frame is complete: the image entry
    // keeps its own flag and mirrors it here.
    bool IsFrameComplete() const { return m_bFrameComplete != 0; }
    void SetFrameComplete(bool complete) { m_bFrameComplete = complete ? 1 : 0; }

    void RebuildDisplay(bool orange, bool sharpen);
    // The image is kept only to be copied from again (an unprocessed copy to
    // go back to): its display is freed and none is built for it, while its
    // display settings follow every change; a copy made of it builds its
    // own display from them.
    void KeepPixelsOnly();
    bool IsPixelsOnly() const { return m_bPixelsOnly != 0; }
    // A copy of the other image's pixels and display settings, kept as above.
    void CopyPixelsOnlyFrom(const CDib& other);
    bool RebuildFromSource();
    void ApplyDisplaySharpen();
    void ComputeAutoLevels(int* clipLow, int* clipHigh, int minWidth, bool rebuild, bool fixed4000, bool adjust,
                           bool orange);
    void AdjustLevelsForMode(int fullScale);
    std::unique_ptr<CDib> MakeStretchedCopy8(bool orange);

    // ---- processing
    void ApplyPreset(int type, int scale);
    void AutoEnhance(int = 0, int = 0);
    void ApplyDefaultFilter();
    int ConvertType(int type);
    void ConvertTo16Bit();
    int Invert(bool orange);
    bool Rotate(double angle, bool rebuild, bool clockwise);
    bool FlipVertical(bool orange);
    int FlipHorizontal(bool orange);
    bool ApplyBrightness(int percent, bool orange);
    bool ApplyScalePercent(int percent, bool orange);
    void SetPixelsFromArray(const std::vector<double>& values);

    // ---- files by type (DibOpen.cpp)
    const CGlobalMemory* LoadImageFile(const QString& extension, const QString& path, bool progress,
                                       CMemFileBuffer* block1806 = nullptr, CMemFileBuffer* block1807 = nullptr,
                                       CMemFileBuffer* block1808 = nullptr);
    int LoadCompanionKdi(QString& path);
    int AddFileIntoImage(const QString& path, const QString& extension, int offset, bool useFullScale,
                         bool orange);
    // Results of SaveImageFile: written; or not written because the disk is
    // full, which the user has already been told (text 168), so the caller
    // shows no message of its own, yet the image is not saved; 0 for any
    // other failure, which the caller reports. The old file stays as it was.
    static constexpr int kSaveWritten = 1;
    static constexpr int kSaveDiskFullReported = 2;
    int SaveImageFile(QString& path, int saveType, bool writeThumbnail, DibRect* region, bool keepDepth,
                      const uint8_t* palette, CMemFileBuffer* block1806, CMemFileBuffer* block1807,
                      CMemFileBuffer* block1808, bool jpegAdjust, int jpegAdjustMode);
    // Writes the import source through the image-file library in the format
    // of the path's extension (TIFF, BMP or JPEG), the whole image, no
    // palette; true when written, false without an import source or when
    // the save failed (the old file is then left as it was).
    bool ExportTo(const QString& path);
    bool OutputImage(const QString& path, const DibRect& rect);
    static bool IsTiff16File(const QString& path);
    static bool IsBmp16File(const QString& path);
    static bool IsBmp24File(const QString& path);
    static bool IsBmp32File(const QString& path);
    static bool FileExistsNonEmpty(const QString& path);

private:
    void FreeSource();
    CImportImage* InstallImport();
    void CopySourceOf(const CDib& other);
    int MinimumWindow() const;

    void CopyDisplaySettings(const CDib& other);

    int32_t m_nRangeMode = 0;
    uint8_t m_bFrozenDisplay = 0;
    uint8_t m_bPixelsOnly = 0;
    uint8_t m_nSourceKind = kNoImage;
    std::unique_ptr<CKdi> m_pKdi;
    std::unique_ptr<CImportImage> m_pImport;
    std::unique_ptr<CBaseDib> m_pDisplay;
    int32_t m_nLow = 0;
    int32_t m_nHigh = 4095;
    float m_fGamma = 1.0f;
    uint8_t m_bSharpenDisplay = 0;
    uint8_t m_bShowSaturation = 0;
    uint8_t m_bLoadedFromFile = 0;
    uint8_t m_bAdjustmentLock = 0;
    uint8_t m_bCatalogueImage = 0; // series catalogue: loaded as a thumbnail
    uint8_t m_bFrameComplete = 0;
};

// Exchanges the horizontal and vertical extents of a rectangle and
// normalises it (left <= right, top <= bottom).
void TransposeRect(DibRect& rect);
