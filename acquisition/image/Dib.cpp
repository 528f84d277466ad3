// CDib: the displayed image, its display rebuild, automatic levels,
// processing presets and archive form.
#include "acquisition/image/Dib.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/DibRect.h"
#include "acquisition/image/DibServices.h"
#include "acquisition/image/DisplayServices.h"
#include "acquisition/image/ImageFilters.h"
#include "acquisition/image/ImportImage.h"
#include "acquisition/image/Kdi.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <cmath>

namespace {
// Keeps a source image, either a CKdi or a CImportImage as m_nSourceKind says, and a display image
// derived from it. Operations that change samples work on the source; RebuildDisplay then makes a
// new display by mapping the source through m_nLow, m_nHigh and m_fGamma, so a change made without
// a rebuild does not show. ComputeAutoLevels sets the two levels from the source histogram. Frozen
// and pixels-only objects skip RebuildDisplay. Camera-dependent choices come from one installed
// set of services shared by all CDib objects.
const CDibServices* g_services = nullptr;
} // namespace

// The pointer is kept, not a copy, so the services must outlive their use here; passing null goes
// back to the built-in defaults.
void InstallDibServices(const CDibServices* services) { g_services = services; }

const CDibServices& DibServices()
{
    static const CDibServices defaults;
    return g_services ? *g_services : defaults;
}

void TransposeRect(DibRect& rect)
{
    // Swapping the axes keeps a reversed side reversed, so the sides are put in order afterwards:
    // left 10, top 50, right 30, bottom 20 becomes left 50, right 20 and ends as left 20, top 10,
    // right 50, bottom 30.
    DibRect t{rect.top, rect.left, rect.bottom, rect.right};
    if (t.left > t.right)
        std::swap(t.left, t.right);
    if (t.top > t.bottom)
        std::swap(t.top, t.bottom);
    rect = t;
}

CDib::CDib() = default;

CDib::~CDib() = default;

// ---- sources

CBaseDib* CDib::GetImage() const
{
    // The kind decides which pointer is returned, and that pointer may still be null, as after a
    // failed CreateImage. Callers therefore test the result even when a kind is set.
    if (m_nSourceKind == kKdiSource)
        return m_pKdi.get();
    if (m_nSourceKind == kImportSource)
        return m_pImport.get();
    return nullptr;
}

void CDib::FreeSource()
{
    // m_nSourceKind is left as it was, so whoever frees the source must set the kind to match what
    // is installed next.
    m_pKdi.reset();
    m_pImport.reset();
}

CImportImage* CDib::InstallImport()
{
    FreeSource();
    m_pImport = std::make_unique<CImportImage>();
    m_nSourceKind = kImportSource;
    return m_pImport.get();
}

void CDib::CopySourceOf(const CDib& other)
{
    // The old source goes before the other object's source is looked up, so other must be a
    // different object.
    FreeSource();
    const CBaseDib* from = other.GetImage();
    CBaseDib* to = nullptr;
    if (other.m_nSourceKind == kKdiSource) {
        m_pKdi = std::make_unique<CKdi>();
        to = m_pKdi.get();
    } else if (other.m_nSourceKind == kImportSource) {
        m_pImport = std::make_unique<CImportImage>();
        to = m_pImport.get();
    }
    // The kind is copied even when there are no pixels to copy, so both objects agree on what sort
    // of source they hold.
    m_nSourceKind = other.m_nSourceKind;
    if (!to || !from)
        return;
    to->Copy(from);
    uint8_t mode;
    float level;
    from->GetPolarity(mode, level);
    to->SetPolarity(mode, level);
    to->SetInverted(from->IsInverted());
}

void CDib::CopyFrom(const CDib& other)
{
    CopySourceOf(other);
    m_pDisplay = std::make_unique<CBaseDib>();
    const CBaseDib* otherSource = other.GetImage();
    if (otherSource && otherSource->IsColour())
        m_pDisplay->Copy(otherSource);
    else if (other.m_pDisplay)
        m_pDisplay->Copy(other.m_pDisplay.get());
    CopyDisplaySettings(other);
    // This must be cleared before the rebuild below, because RebuildDisplay returns at once while
    // the flag is set.
    m_bPixelsOnly = 0;
    // A copy of an image kept without its display builds the display it
    // would have had.
    if (other.m_bPixelsOnly) {
        // The sharpen flag has to be in place first, since the rebuild reads it when deciding
        // whether to apply the unsharp mask.
        m_bSharpenDisplay = other.m_bSharpenDisplay;
        if (!(otherSource && otherSource->IsColour()))
            RebuildDisplay(false, true);
    }
}

void CDib::CopyPixelsOnlyFrom(const CDib& other)
{
    CopySourceOf(other);
    KeepPixelsOnly();
    CopyDisplaySettings(other);
    m_bSharpenDisplay = other.m_bSharpenDisplay;
}

void CDib::KeepPixelsOnly()
{
    // From here on RebuildDisplay does nothing, and the empty display object stands in so that
    // m_pDisplay is not null. CopyFrom is the method here that lifts the state again.
    m_bPixelsOnly = 1;
    m_pDisplay = std::make_unique<CBaseDib>();
}

void CDib::CopyDisplaySettings(const CDib& other)
{
    // The sharpen flag is not among these settings; CopyFrom and CopyPixelsOnlyFrom deal with it
    // themselves.
    m_nLow = other.m_nLow;
    m_nHigh = other.m_nHigh;
    m_fGamma = other.m_fGamma;
    m_bShowSaturation = other.m_bShowSaturation;
    m_nRangeMode = other.m_nRangeMode;
    m_bLoadedFromFile = other.m_bLoadedFromFile;
}

void CDib::Assign(const CDib& other, bool orange)
{
    // The display is dropped first, so an object that is frozen or pixels-only ends up with no
    // display at all. The low and high levels are not taken over from the other image; the rebuild
    // uses the ones already held here.
    m_pDisplay.reset();
    CopySourceOf(other);
    m_fGamma = other.m_fGamma;
    m_bShowSaturation = other.m_bShowSaturation;
    m_nRangeMode = other.m_nRangeMode;
    m_bSharpenDisplay = other.m_bSharpenDisplay;
    RebuildDisplay(orange, true);
}

bool CDib::NewImportImage()
{
    InstallImport();
    m_bShowSaturation = DisplayServices().ShowSaturation() ? 1 : 0;
    return m_pImport != nullptr;
}

void CDib::ReplaceWithEmptyImport() { InstallImport(); }

CGlobalMemory* CDib::CreateImage(int ignored, int bitCount, int fullScale, int width, int height)
{
    m_bShowSaturation = DisplayServices().ShowSaturation() ? 1 : 0;
    CImportImage* image = InstallImport();
    // On failure the object is left without a source image, though its kind still says import, and
    // GetImage then returns null.
    if (!image->Create(bitCount, ignored, width, height)) {
        m_pImport.reset();
        return nullptr;
    }
    // The full scale picks the depth flag, for example 4095 for 12 bits; a value that matches
    // none, such as 255, clears all four. The flags are set before MapToDisplay so that the
    // mapping sees the right depth.
    image->Set10Bit(fullScale == 1023);
    image->Set12Bit(fullScale == 4095);
    image->Set14Bit(fullScale == 16383);
    image->Set16Bit(fullScale == 65535);
    m_pDisplay = std::make_unique<CBaseDib>();
    m_pDisplay->CreateDisplayWithAppPalette(image);
    image->MapToDisplay(m_pDisplay.get(), m_nLow, m_nHigh, true, m_fGamma, m_bShowSaturation != 0, false);
    // The handle still belongs to the source image and is valid only until that image is replaced
    // or freed.
    return const_cast<CGlobalMemory*>(&image->GetHandle());
}

CGlobalMemory* CDib::CreateGreyWedge(int width, int height, int depth, bool unscaled, bool withDisplay,
                                     bool blankDisplay)
{
    CImportImage* image = InstallImport();
    int bits = 8, fullScale = 255;
    // Depths other than 10, 12, 14 and 16 fall back to 8-bit samples with full scale 255; the four
    // listed depths share 16-bit words and differ in full scale.
    switch (depth) {
    case 10: bits = 16; fullScale = 1023; break;
    case 12: bits = 16; fullScale = 4095; break;
    case 14: bits = 16; fullScale = 16383; break;
    case 16: bits = 16; fullScale = 65535; break;
    default: break;
    }
    image->Set10Bit(depth == 10);
    image->Set12Bit(depth == 12);
    image->Set16Bit(depth == 16);
    if (!image->CreateGrey(bits, width, height, fullScale)) {
        m_pImport.reset();
        return nullptr;
    }
    image->Set14Bit(depth == 14);
    // The display is at most created, not mapped from the wedge; without withDisplay any earlier
    // display stays in place.
    if (withDisplay) {
        m_pDisplay = std::make_unique<CBaseDib>();
        m_pDisplay->SetUnscaled(unscaled);
        if (blankDisplay)
            m_pDisplay->CreateDisplayLike(image);
    }
    return const_cast<CGlobalMemory*>(&image->GetHandle());
}

void CDib::MakeScaledCopy(const CBaseDib& image, int left, int top, int right, int bottom, bool orange)
{
    // The bit count and the kind are read before FreeSource, because the new source takes both
    // over from the old one. For the same reason image must not be this object's own source, which
    // is about to be destroyed.
    const int bitCount = GetImage() ? GetImage()->GetBitCount() : image.GetBitCount();
    const uint8_t kind = m_nSourceKind == kKdiSource ? kKdiSource : kImportSource;
    FreeSource();
    CBaseDib* target;
    if (kind == kKdiSource) {
        m_pKdi = std::make_unique<CKdi>();
        target = m_pKdi.get();
    } else {
        m_pImport = std::make_unique<CImportImage>();
        target = m_pImport.get();
        target->CopyDepthFlags(image);
    }
    m_nSourceKind = kind;
    // The new image has exactly the size of the rectangle, so 100 to 300 gives 200 columns; a
    // reversed rectangle gives size 0 rather than a negative one.
    if (!target->Create(bitCount, 0, std::max(0, right - left), std::max(0, bottom - top)))
        return;
    target->InsertFrom(image.GetHandle(), left, top, right, bottom);
    uint8_t mode;
    float level;
    image.GetPolarity(mode, level);
    target->SetPolarity(mode, level);
    RebuildDisplay(orange, true);
}

// ---- archive form

void CDib::Serialize(CArchive& ar, bool orange)
{
    if (ar.IsStoring()) {
        // The order is version, kind, source image, low, high, gamma, range mode, and the loading
        // branch below must read in the same order. A new field belongs at the end, with a higher
        // version number.
        ar << int32_t(3) << m_nSourceKind;
        if (CBaseDib* source = GetImage()) {
            source->Serialize(ar);
        } else {
            // An empty image is written in place of a missing source so that the levels after it
            // stay at the position the reader expects.
            CImportImage empty;
            empty.Serialize(ar);
        }
        ar << m_nLow << m_nHigh << m_fGamma << m_nRangeMode;
        return;
    }
    int32_t version;
    uint8_t kind;
    ar >> version >> kind;
    // These defaults stand for fields an older archive lacks: version 1 has neither gamma nor
    // range mode, version 2 has gamma only.
    m_nRangeMode = 0;
    m_fGamma = 1.0f;
    FreeSource();
    CBaseDib* source;
    if (kind == kKdiSource) {
        m_pKdi = std::make_unique<CKdi>();
        source = m_pKdi.get();
    } else {
        m_pImport = std::make_unique<CImportImage>();
        source = m_pImport.get();
    }
    // Any kind other than 3 is an import image; it is kept as kind 4 so that
    // the source stays reachable.
    m_nSourceKind = kind == kKdiSource ? kKdiSource : kImportSource;
    source->Serialize(ar);
    ar >> m_nLow >> m_nHigh;
    if (version > 1)
        ar >> m_fGamma;
    if (version > 2)
        ar >> m_nRangeMode;
    // The rebuild comes last because it needs the pixels, both levels and the gamma just read.
    RebuildDisplay(orange, true);
}

// ---- access

const CGlobalMemory* CDib::GetDIBHandle() const
{
    const CBaseDib* source = GetImage();
    return source ? &source->GetHandle() : nullptr;
}

uint16_t CDib::GetWidth() const
{
    // An unscaled display reports its own size; otherwise the source size counts. GetRect does not
    // make this distinction and uses the source.
    if (m_pDisplay && m_pDisplay->IsUnscaled())
        return m_pDisplay->GetWidth();
    return GetImage() ? GetImage()->GetWidth() : 0;
}

uint16_t CDib::GetHeight() const
{
    if (m_pDisplay && m_pDisplay->IsUnscaled())
        return uint16_t(m_pDisplay->GetHeight());
    return GetImage() ? uint16_t(GetImage()->GetHeight()) : 0;
}

void CDib::GetRect(DibRect& rect) const
{
    const CBaseDib* source = GetImage();
    if (!source || source->IsEmpty()) {
        rect = DibRect{};
        return;
    }
    // Right and bottom are one past the last pixel, so they equal the width and height.
    rect = DibRect{0, 0, source->GetWidth(), source->GetHeight()};
}

int CDib::GetBitCount() const { return GetImage() ? GetImage()->GetBitCount() : 8; }
bool CDib::Is14Bit() const { return GetImportImage() && m_pImport->Is14Bit(); }
bool CDib::Is12Bit() const { return GetImportImage() && m_pImport->Is12Bit(); }
bool CDib::Is10Bit() const { return GetImportImage() && m_pImport->Is10Bit(); }
bool CDib::IsHighBitDepth() const { return GetImportImage() && m_pImport->HasDepthFlag(); }
bool CDib::IsColor() const { return GetImportImage() && m_pImport->GetBitCount() == 24; }
bool CDib::IsGrey8() const { return GetImportImage() && m_pImport->GetBitCount() == 8; }
int CDib::GetNumLevels() const { return GetImage() ? GetImage()->GetNumLevels() : 0; }
int CDib::GetMinLevel() const { return GetImage() ? GetImage()->GetMinLevel() : 0; }

int CDib::GetFullScale() const
{
    if (m_nSourceKind == kKdiSource)
        return 255;
    const CImportImage* image = GetImportImage();
    if (!image)
        return 255;
    // The 14 and 12-bit tests must come before the general depth flag test, which would otherwise
    // report 65535 for them too.
    if (image->Is14Bit())
        return 16383;
    if (image->Is12Bit())
        return 4095;
    if (image->HasDepthFlag())
        return 65535;
    const int bits = image->GetBitCount();
    return bits == 24 ? 0xFFFFFD : 255;
}

int CDib::GetExtraBits() const
{
    const CImportImage* image = GetImportImage();
    if (!image)
        return 0;
    // These are the bits beyond 8: 14 gives 6, 12 gives 4, 10 gives 2, 16 gives 8, and 24-bit
    // colour gives 16.
    if (image->Is14Bit())
        return 6;
    if (image->Is12Bit())
        return 4;
    if (image->Is10Bit())
        return 2;
    if (image->Is16Bit())
        return 8;
    return image->GetBitCount() == 24 ? 16 : 0;
}

void CDib::ComputeHistogram(const DibRect& rect)
{
    // The histogram lives in the source image. Compute it first, read it through GetHistogram,
    // then release it with FreeHistogram, after which the pointer must not be used.
    if (CBaseDib* source = GetImage())
        source->ComputeHistogram(rect.left, rect.top, rect.right, rect.bottom, false);
}

void CDib::FreeHistogram()
{
    if (CBaseDib* source = GetImage())
        source->DeleteHistogram();
}

const uint32_t* CDib::GetHistogram() const { return GetImage() ? GetImage()->GetHistogram() : nullptr; }

void CDib::SetPolarity(uint8_t mode, float level)
{
    // Source and display are set together so they cannot disagree; the display pixels are not
    // mapped again.
    if (m_pKdi)
        m_pKdi->SetPolarity(mode, level);
    if (m_pImport)
        m_pImport->SetPolarity(mode, level);
    if (m_pDisplay)
        m_pDisplay->SetPolarity(mode, level);
}

void CDib::StretchFrom(const CGlobalMemory& dib, int floorLevel, HWND progress)
{
    if (CBaseDib* source = GetImage())
        source->StretchFrom(dib, floorLevel, progress, 1.0);
}

void CDib::StretchFromAndRebuild(const CGlobalMemory& dib, double gain, bool orange)
{
    // The floor level is fixed at 100 and the caller chooses the gain, the reverse of StretchFrom,
    // which takes a floor and fixes the gain at 1.0.
    if (CBaseDib* source = GetImage())
        source->StretchFrom(dib, 100, nullptr, gain);
    RebuildDisplay(orange, true);
}

CGlobalMemory* CDib::CropFrom(CGlobalMemory& dib, int left, int top, int right, int bottom, bool keepSource)
{
    CImportImage* image = GetImportImage();
    return image ? image->CropFrom(dib, left, top, right, bottom, keepSource) : nullptr;
}

uint8_t* CDib::LockSourceBits()
{
    CBaseDib* source = GetImage();
    // The lock stays held when the pointer is returned. AlignSamples releases it, so the sequence
    // is lock, write samples, align.
    uint8_t* p = source ? source->Lock() : nullptr;
    return p ? const_cast<uint8_t*>(FindDIBBits(p)) : nullptr;
}

uint8_t* CDib::LockDisplayBits()
{
    uint8_t* p = m_pDisplay ? m_pDisplay->Lock() : nullptr;
    return p ? FindDIBBits(p) : nullptr;
}

void CDib::UnlockDisplay()
{
    if (m_pDisplay)
        m_pDisplay->Unlock();
}

void CDib::AlignSamples()
{
    CBaseDib* source = GetImage();
    if (!source)
        return;
    // This ends the lock taken by LockSourceBits; pointers obtained from it must not be used
    // afterwards.
    source->Unlock();
    CImportImage* image = GetImportImage();
    if (!image)
        return;
    // The shift is 16 minus the depth, which gives the left-aligned layout that StretchTo14Bit and
    // StretchTo16Bit read. Samples of 16 bits already fill the word and 8-bit ones need no
    // alignment.
    if (image->Is12Bit()) {
        image->ShiftSamples(4);
        image->Set12Bit(true);
    } else if (image->Is14Bit()) {
        image->ShiftSamples(2);
        image->Set14Bit(true);
    } else if (image->Is10Bit()) {
        image->ShiftSamples(6);
        image->Set10Bit(true);
    }
}

bool CDib::Paint(CDC* dc, const QRect& destination, bool noStretch)
{
    return m_pDisplay && m_pDisplay->Paint(dc, destination, noStretch);
}

bool CDib::PaintRect(CDC* dc, const QRect& destination, const QRect& source, bool noStretch)
{
    return m_pDisplay && m_pDisplay->PaintRect(dc, destination, source, noStretch);
}

CPalette* CDib::GetDisplayPalette() const { return m_pDisplay ? m_pDisplay->GetPalette() : nullptr; }

CPalette* CDib::CreateDisplayPalette(bool markLevel0, bool markSaturation, int ignored, bool inverse)
{
    return m_pDisplay ? m_pDisplay->CreateProtocolMarkPalette(markLevel0, markSaturation, ignored, inverse) : nullptr;
}

double CDib::MeasureDisplay(int left, int top, int right, int bottom, bool dimOutside)
{
    // With dimOutside the display's own pixels are darkened, while the source is untouched, so a
    // rebuild brings them back.
    return m_pDisplay ? m_pDisplay->MeasureVariance(left, top, right, bottom, dimOutside) : 0.0;
}

void CDib::SetShowSaturation(bool show, bool orange)
{
    m_bShowSaturation = show ? 1 : 0;
    // Only the palette is made anew; the pixels are not mapped again.
    if (m_pDisplay)
        m_pDisplay->CreateDisplayPalette(show, orange);
}

int CDib::MarkSaturationEntry(uint8_t* table, int mode) const
{
    const CBaseDib* source = GetImage();
    // Inversion moves saturated pixels from the top entry to entry 0, so the mark has to follow.
    // The index is returned even when nothing is written.
    const int index = source && source->IsInverted() ? 0 : 255;
    if (m_bShowSaturation && table) {
        // Entries are 4 bytes long, so index 255 starts at byte 1020 and the table must hold 1024
        // bytes. In a DIB's blue, green, red order, mode 2 marks in green and other modes in red;
        // the fourth byte is left alone.
        uint8_t* e = table + 4 * index;
        e[0] = 0;
        e[1] = mode == 2 ? 255 : 0;
        e[2] = mode == 2 ? 0 : 255;
    }
    return index;
}

// ---- display

void CDib::RebuildDisplay(bool orange, bool sharpen)
{
    // A frozen object keeps the display it has, and a pixels-only object keeps its empty one.
    if (m_bFrozenDisplay || m_bPixelsOnly)
        return;
    // The old display goes even if there is no source, which leaves an empty display object rather
    // than stale pixels.
    m_pDisplay = std::make_unique<CBaseDib>();
    CBaseDib* source = GetImage();
    if (!source)
        return;
    const bool kdi = m_nSourceKind == kKdiSource;
    const bool copyColours = !kdi && source->GetBitCount() == 8;
    m_pDisplay->CreateDisplayFrom(source, copyColours, m_bShowSaturation != 0, orange);
    // An import image stops here when no display could be created, because there is nothing to map
    // into.
    if (!kdi && m_pDisplay->IsEmpty())
        return;
    source->MapToDisplay(m_pDisplay.get(), m_nLow, m_nHigh, true, m_fGamma, m_bShowSaturation != 0, false);
    uint8_t mode;
    float level;
    source->GetPolarity(mode, level);
    m_pDisplay->SetPolarity(mode, level);
    m_pDisplay->SetInverted(source->IsInverted());
    // For a CKdi source the sharpening step runs even if the caller passed sharpen as false;
    // ApplyDisplaySharpen still applies its own conditions.
    if (sharpen || kdi)
        ApplyDisplaySharpen();
}

void CDib::ApplyDisplaySharpen()
{
    if (DibServices().IsCameraType12())
        return;
    CBaseDib* source = GetImage();
    // Sources with 256 levels or fewer are shown as they are. The mask works on the display, so
    // measurements on the source are not affected.
    if (source && source->GetNumLevels() > 256 && m_pDisplay && m_bSharpenDisplay)
        m_pDisplay->UnsharpMask(10.0, 0.2f);
}

bool CDib::RebuildFromSource()
{
    CImportImage* image = m_pImport.get();
    if (!image)
        return false;
    // The high level is reset to the top of the depth's range, 4095 for 12 bits, while the low
    // level is kept. Unlike RebuildDisplay this ignores the frozen and pixels-only flags and does
    // not sharpen.
    m_nHigh = image->Is14Bit() ? 16383 : image->Is12Bit() ? 4095 : image->Is10Bit() ? 1023 : image->Is16Bit() ? 65535 : 255;
    m_pDisplay = std::make_unique<CBaseDib>();
    m_pDisplay->CreateDisplayWithAppPalette(image);
    image->MapToDisplay(m_pDisplay.get(), m_nLow, m_nHigh, false, m_fGamma, m_bShowSaturation != 0, false);
    return true;
}

int CDib::MinimumWindow() const
{
    // The result is the narrowest distance between low and high that ComputeAutoLevels accepts at
    // first. For 12, 14 and 16 bits it is about a sixteenth of full scale: 255, 1023 and 4095.
    if (m_nSourceKind == kKdiSource)
        return 255;
    const CImportImage* image = GetImportImage();
    if (!image)
        return 255;
    if (image->Is12Bit())
        return 255;
    if (image->Is14Bit())
        return 1023;
    if (image->Is16Bit() || image->Is10Bit())
        return 4095;
    return 255;
}

// Finds two pairs of levels by adding up histogram bins from each end. The clip pair, handed back
// through the pointers, marks where a tiny share of the pixels is passed; the window pair uses the
// threshold T, is then widened and adjusted step by step, and ends in m_nLow and m_nHigh. Either
// pointer may be null. Without an image or histogram nothing is changed.
void CDib::ComputeAutoLevels(int* clipLow, int* clipHigh, int minWidth, bool rebuild, bool fixed4000, bool adjust,
                             bool orange)
{
    CBaseDib* source = GetImage();
    if (!source || source->IsEmpty())
        return;
    int localLow = -1, localHigh = -1;
    int& cLow = clipLow ? *clipLow : localLow;
    int& cHigh = clipHigh ? *clipHigh : localHigh;

    // 1. The whole-image histogram.
    source->ComputeHistogram(0, 0, 0, 0, false);
    const uint32_t* h = source->GetHistogram();
    const int n = source->GetHistogramLength();
    if (!h || n == 0)
        return;
    const int64_t N = int64_t(source->GetWidth()) * source->GetHeight();
    // The factor is 5 / 65536, so an image of 1000 by 1000 pixels gives 76. Below 13108 pixels it
    // rounds down to 0 and the clip levels become the ends of the histogram.
    const int64_t clip = int64_t(double(N) * 0.0000762939453125);
    // Despite its name the value is compared with a running pixel count, not with a percentage.
    const int64_t T = DisplayServices().DisplayRangePercent();

    // 2.-5. Clip and window levels from both ends.
    cHigh = -1;
    int64_t sum = 0;
    for (int i = n - 1; i >= 1; --i) {
        sum += h[i];
        if (sum >= clip) {
            cHigh = i;
            break;
        }
    }
    // Both scans from the top stop at bin 1, so pixels at level 0 are not counted and high stays 0
    // if the rest do not reach T.
    int high = 0;
    sum = 0;
    for (int i = n - 1; i >= 1; --i) {
        sum += h[i];
        if (sum >= T) {
            high = i;
            break;
        }
    }
    cLow = -1;
    sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += h[i];
        if (sum >= clip) {
            cLow = i;
            break;
        }
    }
    // The start value lies outside the histogram and means T was not reached; step 6 then turns it
    // into 0.
    int low = n + 1;
    sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += h[i];
        if (sum >= T) {
            low = i;
            break;
        }
    }
    // 6.
    if (high < n - 1 && low > high)
        low = 0;
    if (cLow == -1)
        cLow = low;
    if (cHigh == -1)
        cHigh = high;
    // 7.-8. The minimum window.
    const int m = MinimumWindow();
    const int FS = GetFullScale();
    // In 12-bit data, low 1000 and high 1100 are too close for the window of 255, so high becomes
    // 1255. Near the top there is no room above, so low moves instead: 3900 and 4000 become 3745
    // and 4000.
    if (low + m < FS) {
        high = std::max(high, low + m);
        high = std::min(high, FS);
        if (high == FS && low == high)
            low = high - m;
    } else {
        low = std::min(low, high - m);
    }
    // 9.
    if (fixed4000) {
        // This replaces the low level found above, and high is raised to keep the minimum window:
        // at least 5023 for 14 bits.
        low = 4000;
        high = std::max(high, m + 4000);
    }
    // 10.
    if (rebuild && cHigh + cLow < FS / 2) {
        const int F = FS == 4095 ? 100 : FS == 65535 ? 1600 : 400;
        low = std::min(low, F);
    }
    // 11.
    if (minWidth > 0 && cHigh - cLow < minWidth) {
        // With full scale 4095 and minWidth 500, clip levels 1000 and 1200 raise high to at least
        // 1500; levels 3800 and 3900 would need 4300, so low drops to 3400 or less.
        if (cLow + minWidth > FS)
            low = std::min(low, cHigh - minWidth);
        else
            high = std::max(high, cLow + minWidth);
    }
    // The levels must be stored before the mode adjustment, which works on the members.
    m_nLow = low;
    m_nHigh = high;
    // 12.-14.
    if (adjust)
        AdjustLevelsForMode(FS);
    // Range mode 3 overrides all the steps above, even when adjust is false.
    if (m_nRangeMode == 3) {
        m_nLow = 0;
        m_nHigh = GetFullScale();
    }
    if (rebuild)
        RebuildDisplay(orange, true);
}

void CDib::AdjustLevelsForMode(int fullScale)
{
    // The gap is given on the 16-bit scale and shifted down to the image's depth: 40000 becomes
    // 2500 for 12 bits and 10000 for 14 bits.
    int gap = DibServices().IsCameraType12() ? 4800 : 40000;
    if (fullScale == 1023)
        gap >>= 6;
    else if (fullScale == 4095)
        gap >>= 4;
    else if (fullScale == 16383)
        gap >>= 2;
    CBaseDib* source = GetImage();
    // Polarity detection runs only if the image was not loaded from a file and the adjustment is
    // not locked; otherwise the image counts as not inverted.
    const bool inverted = !m_bLoadedFromFile && !m_bAdjustmentLock && source && source->DetectPolarity(nullptr) != 0;
    if (inverted) {
        if (m_nRangeMode == 1) {
            // Low rises by 80 percent but stays at least the gap below high: 16-bit levels 10000
            // and 60000 with gap 20000 reach low 18000, while gap 40000 also allows 18000, its
            // limit being 20000.
            m_nLow = std::min(m_nHigh - gap, m_nLow * 180 / 100);
        } else if (m_nRangeMode == 3) {
            m_nLow = 0;
            m_nHigh = GetFullScale();
        }
        return;
    }
    if (m_nRangeMode == 1) {
        // High falls to a fifth but not closer to low than the gap: levels 1000 and 60000 with gap
        // 40000 give 41000, not 12000.
        m_nHigh = std::max(m_nHigh * 20 / 100, m_nLow + gap);
    } else if (m_nRangeMode == 2) {
        m_nLow = std::min(m_nHigh - gap, 3 * m_nLow);
    } else if (m_nRangeMode == 3) {
        m_nLow = 0;
        m_nHigh = GetFullScale();
    }
}

// Makes a new CDib whose import source is this image mapped to display form between its outermost
// well-filled levels. This object's own levels stay as they are and no display is built for the
// copy. Null is returned when there is no image, histogram or target.
std::unique_ptr<CDib> CDib::MakeStretchedCopy8(bool orange)
{
    CBaseDib* source = GetImage();
    if (!source || source->IsEmpty())
        return nullptr;
    source->ComputeHistogram(0, 0, 0, 0, false);
    const uint32_t* h = source->GetHistogram();
    const int n = source->GetHistogramLength();
    if (!h || n == 0)
        return nullptr;
    const int64_t T = DisplayServices().DisplayRangePercent();
    int top = -1;
    int64_t sum = 0;
    for (int i = n - 1; i >= 1; --i) {
        // Bins with fewer than 8 pixels are passed over as range ends. The search also ends once T
        // pixels have been counted, and if no bin qualified by then, top falls back to full scale.
        if (top < 0 && h[i] >= 8)
            top = i;
        sum += h[i];
        if (sum >= T)
            break;
    }
    if (top < 0)
        top = GetFullScale();
    int bottom = -1, bottomT = n + 1;
    sum = 0;
    for (int i = 0; i <= n - 2; ++i) {
        if (bottom < 0 && h[i] >= 8)
            bottom = i;
        sum += h[i];
        if (sum >= T) {
            bottomT = i;
            break;
        }
    }
    // The fallback bottom must lie below the current high level; this also catches the start value
    // n + 1, kept when T is not reached, whenever it is not below that level.
    if (bottomT >= m_nHigh)
        bottomT = 0;
    if (bottom < 0)
        bottom = bottomT;

    auto copy = std::make_unique<CDib>();
    copy->ReplaceWithEmptyImport();
    CImportImage* target = copy->GetImportImage();
    const bool copyColours = m_nSourceKind != kKdiSource && source->GetBitCount() == 8;
    target->CreateDisplayFrom(source, copyColours, m_bShowSaturation != 0, orange);
    if (target->IsEmpty())
        return nullptr;
    source->MapToDisplay(target, bottom, top, true, m_fGamma, m_bShowSaturation != 0, false);
    source->DeleteHistogram();
    return copy;
}

// ---- processing

void CDib::ApplyPreset(int type, int scale)
{
    CBaseDib* source = GetImage();
    if (!source)
        return;
    // Types up to 200 look up a vignetting row, and an unlisted type does nothing. Higher types go
    // to radial shading. Both change the source in place and leave the rebuild to the caller.
    if (type <= 200) {
        struct Vignetting { int type; double a, b, c, d, e; };
        static const Vignetting table[] = {{0, 0.16, 0.17, 0.19, 0.7, 0.9},     {1, 0.06, 0.12, 0.25, 0.6, 0.9},
                                           {101, 0.06, 0.12, 0.25, 0.6, 0.9},   {2, 0.07, 0.07, 0.075, 0.6, 0.9},
                                           {3, 0.05, 0.085, 0.025, 0.5, 0.9},   {4, 0.0425, 0.11, 0.001, 0.6, 0.9},
                                           {5, 0.0325, 0.1, 0.001, 0.6, 0.9},   {103, 0.01, 0.017, 0.012, 0.6, 0.9}};
        for (const Vignetting& v : table)
            if (v.type == type)
                source->CorrectVignetting(v.a, v.b, v.c, v.d, v.e);
        return;
    }
    const bool groupA = DibServices().IsLensGroupA();
    const bool type12 = DibServices().IsCameraType12();
    bool apply = false;
    double c2 = 0, c4 = 0, c16 = 0;
    // The apply flag separates a chosen preset from an unknown type, since coefficients of zero
    // are also a valid choice.
    auto set = [&](double a, double b, double c) {
        apply = true;
        c2 = a;
        c4 = b;
        c16 = c;
    };
    if (groupA) {
        switch (type) {
        case 201: set(0.345, 0.2, 0); break;
        case 202: set(0.16, 0.1, 0); break;
        case 203: set(0.16, 0.1, 0); break;
        case 204: set(0.245, 0.003, 0); break;
        case 205:
        case 206: set(0.145, 0, 0); break;
        default: break;
        }
    } else {
        switch (type) {
        case 201:
        case 202: set(0.0005, 2.0, 0); break;
        case 203: set(0.00002, 0.8, 0); break;
        case 204: set(0.00001, 0.3, 0); break;
        case 251:
            if (type12)
                set(0.3674, 0.586, 0);
            else
                set(0.0058, 0.524, 1.1);
            break;
        case 252:
            if (scale == 1) {
                if (type12) {
                    set(0.1274, 0.036, 0);
                } else {
                    set(0.0058, 0.0024, 0.8);
                    // These coefficients are already meant for scale 1, so scale is reset to keep
                    // the factor below at 1.0 instead of 0.5.
                    scale = 0;
                }
            } else {
                set(0.0058, 0.424, 0.5);
            }
            break;
        case 253:
            if (scale == 1) {
                if (type12) {
                    set(0.0874, 0.046, 0);
                } else {
                    set(0.0058, 0.0001, 0.3);
                    scale = 0;
                }
            } else {
                set(0.0058, 0.324, 0.01);
            }
            break;
        case 254:
            if (type12)
                set(0.0874, 0.206, 0);
            else if (scale == 0)
                set(0.0058, 0.324, 0.01);
            else
                set(0, 0, 0);
            break;
        case 255:
        case 256:
        case 257:
            if (type12)
                set(0.0874, 0.206, 0);
            break;
        default: break;
        }
    }
    // Scale 4 switches the radial correction off, whichever preset was chosen.
    if (!apply || scale == 4)
        return;
    const double factor = scale == 1 ? 0.5 : scale == 2 ? 0.25 : scale == 3 ? 0.2 : 1.0;
    // The factor applies to the first two coefficients only: group A type 201 at scale 2 passes
    // 0.08625 and 0.05, with the third unchanged.
    source->CorrectRadialShading(c2 * factor, c4 * factor, c16);
}

void CDib::AutoEnhance(int, int)
{
    // Both arguments are unused. Other camera types are left unfiltered, and the display is not
    // rebuilt.
    if (DibServices().IsCameraType12())
        if (CBaseDib* source = GetImage())
            source->SigmaFilter(2.0, 1.0, 0.05f, true);
}

void CDib::ApplyDefaultFilter()
{
    CBaseDib* source = GetImage();
    if (!source)
        return;
    if (DibServices().IsCameraType12())
        source->DiffuseNone(10.0, 0.4, 10, 54, 54, 0);
    else
        source->DiffuseBelow(10.0, 0.4, 10, DibServices().GetSpotLiveFlag() ? 100 : 250, nullptr);
}

int CDib::ConvertType(int type)
{
    if (type == 16)
        ConvertTo16Bit();
    // The requested type comes back whether or not a conversion took place.
    return type;
}

void CDib::ConvertTo16Bit()
{
    CImportImage* image = GetImportImage();
    if (!image || image->Is16Bit())
        return;
    image->ComputeHistogram(0, 0, 0, 0, false);
    const uint32_t* h = image->GetHistogram();
    const int n = image->GetHistogramLength();
    // Black is the lowest occupied level, measured before any stretching; the last bin is the
    // start value in case no bin is occupied.
    int black = n > 0 ? n - 1 : 0;
    for (int i = 0; h && i < n; ++i) {
        if (h[i] > 0) {
            black = i;
            break;
        }
    }
    image->DeleteHistogram();
    const int width = image->GetWidth(), height = image->GetHeight();
    if (image->Is12Bit()) {
        // 12-bit data goes up in two steps: 4095 becomes 16383 here, and StretchTo16Bit takes
        // 16383 to 65535. The flags set by the first stretch tell the second how to read the
        // samples.
        image->StretchTo14Bit(0);
        if (!DibServices().IsCameraType12())
            CFilter::SmoothWeighted(this, 0, 0, width, height, true);
    }
    // The cap of 1000 limits how much gain a high black level can cause.
    image->StretchTo16Bit(std::min(black, 1000));
    CFilter::SmoothWeighted(this, 0, 0, width, height, false);
}

int CDib::Invert(bool orange)
{
    CBaseDib* source = GetImage();
    if (!source)
        return 0;
    const bool ok = m_nSourceKind == kImportSource ? m_pImport->Invert() : source->Invert();
    if (!ok)
        return 0;
    // The flag is toggled only after the pixels were inverted, so a second call restores it.
    // MarkSaturationEntry relies on it.
    source->SetInverted(!source->IsInverted());
    RebuildDisplay(orange, true);
    return 1;
}

bool CDib::Rotate(double angle, bool rebuild, bool clockwise)
{
    CBaseDib* source = GetImage();
    if (!source)
        return false;
    const bool import = m_nSourceKind == kImportSource;
    bool ok;
    // Only exactly 90.0 takes the quarter-turn methods, where clockwise picks the direction; for
    // other angles, -90 included, clockwise is ignored.
    if (angle != 90.0)
        ok = (import ? m_pImport->RotateBy(angle) : source->RotateBy(angle)) != nullptr;
    else if (clockwise)
        ok = import ? m_pImport->Rotate90() : source->Rotate90();
    else
        ok = source->Rotate90Back();
    // With rebuild false the display keeps the old orientation until the caller rebuilds it.
    if (ok && rebuild)
        RebuildDisplay(false, true);
    return ok;
}

bool CDib::FlipVertical(bool orange)
{
    CBaseDib* source = GetImage();
    const bool ok = source && source->FlipVertical();
    if (ok)
        RebuildDisplay(orange, true);
    return ok;
}

int CDib::FlipHorizontal(bool orange)
{
    CBaseDib* source = GetImage();
    if (source && source->FlipHorizontal())
        RebuildDisplay(orange, true);
    // The result is 1 even without a source or after a failed flip, unlike FlipVertical, so it
    // says nothing about success.
    return 1;
}

bool CDib::ApplyBrightness(int percent, bool orange)
{
    CBaseDib* source = GetImage();
    // The samples of the source itself are changed, so repeated calls build on each other. The
    // display is rebuilt even if this fails.
    const bool ok = source && source->OffsetByPercent(percent);
    RebuildDisplay(orange, true);
    return ok;
}

bool CDib::ApplyScalePercent(int percent, bool orange)
{
    CBaseDib* source = GetImage();
    const bool ok = source && source->ScaleByPercent(percent);
    RebuildDisplay(orange, true);
    return ok;
}

void CDib::SetPixelsFromArray(const std::vector<double>& values)
{
    CImportImage* image = GetImportImage();
    if (!image)
        return;
    image->SetFromDoubles(values.data(), values.size());
    RebuildDisplay(false, true);
}
