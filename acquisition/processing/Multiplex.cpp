/*
 * Builds a 24-bit composite from two or three grey images and limits the values of the controls
 * for a display window. BuildComposite maps each slot through its low and high bounds to 8 bits,
 * resampling where sizes differ; mode 0 then puts the three displays into the red, green and blue
 * bytes, while other modes paint two displays through their palettes. Rows gives access to pixels
 * from the top row down and holds the buffer's lock for as long as it lives.
 */
#include "acquisition/processing/Multiplex.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/processing/Gradient.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace oz::processing {

namespace {

// Picture rows from the top of a locked buffer (its rows run upwards).
struct Rows
{
    // Kept for the unlock in the destructor, so the image must outlive this object.
    const CBaseDib* image = nullptr;
    // Null when the lock failed; callers test it before using Row, and the destructor then skips
    // the unlock.
    uint8_t* base = nullptr;
    size_t stride = 0;
    int height = 0, bytes = 1;
    explicit Rows(const CBaseDib& dib) : image(&dib)
    {
        if (uint8_t* block = dib.Lock()) {
            base = FindDIBBits(block);
            bytes = dib.GetBitCount() / 8;
            height = dib.GetHeight();
            stride = size_t((dib.GetBitCount() * dib.GetWidth() + 31) / 32) * 4;
        }
    }
    ~Rows()
    {
        if (base)
            image->Unlock();
    }
    // A copy would unlock the same buffer a second time.
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    uint8_t* Row(int y) const { return base + size_t(height - 1 - y) * stride; }
};

// The display of a slot at the result's size: as it is when the sizes agree,
// else resampled by the buffer's stretch.
bool DisplayAt(const SCompositeSlot& slot, int width, int height, CBaseDib& out)
{
    CBaseDib display;
    // The window is applied first, so any resampling works on 8-bit display values rather than on
    // raw samples.
    if (!MakeWindowDisplay(*slot.image, slot.low, slot.high, display))
        return false;
    if (display.GetWidth() == width && display.GetHeight() == height) {
        out.Copy(&display);
        return true;
    }
    if (!out.Create(8, 0, width, height))
        return false;
    out.StretchFrom(display.GetHandle(), 0, nullptr, 1.0);
    return true;
}

} // namespace

SlotPalette CosineRamp(COLORREF start, COLORREF end)
{
    CGradient design;
    // Leaves only the start and end colours to shape the ramp, whatever pegs a new design has.
    // Index 0 is deleted each time because the list shrinks.
    while (design.GetPegCount() > 0)
        design.DeletePeg(0);
    design.SetStartPegColour(start);
    design.SetEndPegColour(end);
    design.SetInterpolationMethod(4);
    SlotPalette table{};
    design.FillColourTable(table.data(), 256);
    return table;
}

std::array<SlotPalette, 3> OpeningPalettes(int mode)
{
    // Mode 0 opens with one coloured ramp per slot, other modes with the same grey ramp.
    // BuildComposite reads slot palettes only outside mode 0.
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    if (mode == 0)
        return {CosineRamp(black, RGB(255, 63, 0)), CosineRamp(black, RGB(127, 255, 0)),
                CosineRamp(black, RGB(0, 153, 255))};
    const SlotPalette grey = CosineRamp(black, white);
    return {grey, grey, grey};
}

int DragStep(int levels)
{
    if (levels == 65536)
        return 800;
    if (levels == 1024 || levels == 4096)
        return 75;
    // Every other number of levels, 256 included, gets this step.
    return 200;
}

bool MakeWindowDisplay(const CBaseDib& image, int low, int high, CBaseDib& display)
{
    const int bits = image.GetBitCount();
    if (image.IsEmpty() || (bits != 8 && bits != 16))
        return false;
    const int w = image.GetWidth(), h = image.GetHeight();
    if (!display.Create(8, 0, w, h))
        return false;
    // Both locks are released by the destructors, on the early return too.
    Rows src(image), dst(display);
    if (!src.base || !dst.base)
        return false;
    // One table entry per level the samples can hold.
    const int levels = bits == 8 ? 256 : std::max(image.GetNumLevels(), 1);
    // Mapping each level once saves the calculation per pixel. The extra entry makes v = levels a
    // valid index.
    std::vector<uint8_t> lut(size_t(levels) + 1);
    for (int v = 0; v <= levels; ++v)
        lut[size_t(v)] = uint8_t(CBaseDib::MapWindowLinear(v, low, high));
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src.Row(y);
        uint8_t* d = dst.Row(y);
        for (int x = 0; x < w; ++x) {
            const int v = image.ReadSample(s + size_t(x) * size_t(src.bytes), src.bytes);
            // A 16-bit sample can exceed the image's stated number of levels, such as 5000 with
            // 4096 levels; it is mapped directly instead of reading past the table.
            d[x] = v >= 0 && v <= levels ? lut[size_t(v)] : uint8_t(CBaseDib::MapWindowLinear(v, low, high));
        }
    }
    return true;
}

SIZE PreviewSize(int frameWidth, int imageWidth, int imageHeight)
{
    if (frameWidth <= 0 || imageWidth <= 0 || imageHeight <= 0)
        return SIZE{0, 0};
    int width = frameWidth;
    // The frame's width is tried first; if that makes the preview too tall, the height is fixed at
    // 100 and the width follows. Frame 300 with a 600 x 400 image: 300 x 200 becomes 150 x 100.
    int height = int(int64_t(width) * imageHeight / imageWidth);
    if (height > 100) {
        height = 100;
        width = int(int64_t(100) * imageWidth / imageHeight);
    }
    return SIZE{width, height};
}

CompositeStatus BuildComposite(int mode, const std::array<SCompositeSlot, 3>& slots, CBaseDib& result)
{
    // Outside mode 0 the third slot is ignored, even when it holds an image.
    const int used = mode == 0 ? 3 : 2;
    int filled = 0;
    const SCompositeSlot* first = nullptr;
    for (int i = 0; i < used; ++i) {
        const SCompositeSlot& slot = slots[size_t(i)];
        if (!slot.image || slot.image->IsEmpty())
            continue;
        if (slot.image->GetBitCount() == 24)
            return CompositeStatus::ColourImage;
        ++filled;
        if (!first)
            first = &slot;
    }
    // Mode 0 can do without one of its three images. The other modes need both, which is why the
    // code below uses slots 0 and 1 without testing them again.
    if (filled < 2)
        return CompositeStatus::TooFewImages;
    // In mode 0 the first filled slot sets the size of the result; the other modes take the
    // smaller width and height.
    int width = first->image->GetWidth(), height = first->image->GetHeight();
    if (mode != 0) {
        width = std::min<int>(slots[0].image->GetWidth(), slots[1].image->GetWidth());
        height = std::min(slots[0].image->GetHeight(), slots[1].image->GetHeight());
    }
    CBaseDib out;
    if (!out.Create(24, 0, width, height))
        return CompositeStatus::TooFewImages;
    // Black is the starting point: in mode 0 a channel without an image stays 0.
    out.Fill(0);
    if (mode != 0) {
        for (int i = 0; i < 2; ++i) {
            CBaseDib display;
            if (!DisplayAt(slots[size_t(i)], width, height, display))
                return CompositeStatus::TooFewImages;
            out.PaintIntoColour(display, slots[size_t(i)].palette);
        }
        result.Copy(&out);
        return CompositeStatus::Built;
    }
    Rows dst(out);
    for (int i = 0; i < 3; ++i) {
        const SCompositeSlot& slot = slots[size_t(i)];
        if (!slot.image || slot.image->IsEmpty())
            continue;
        CBaseDib display;
        // Images of equal width and nearly equal height are laid row on row from the top without
        // resampling. Against a height of 800, one of 900 is cut to 800 rows, while 950 differs by
        // 150 and is resampled.
        const bool direct = slot.image->GetWidth() == width && std::abs(slot.image->GetHeight() - height) < 150;
        if (direct ? !MakeWindowDisplay(*slot.image, slot.low, slot.high, display)
                   : !DisplayAt(slot, width, height, display))
            return CompositeStatus::TooFewImages;
        Rows src(display);
        const int rows = std::min(height, display.GetHeight());
        // Blue, green, red in each triplet: red is byte 2.
        const size_t byte = size_t(2 - i);
        for (int y = 0; y < rows; ++y) {
            const uint8_t* s = src.Row(y);
            uint8_t* d = dst.Row(y);
            for (int x = 0; x < width; ++x) {
                uint8_t& p = d[3 * size_t(x) + byte];
                p = uint8_t(std::min(255, p + s[x]));
            }
        }
    }
    result.Copy(&out);
    return CompositeStatus::Built;
}

void LimitTypedMinimum(int& minimum, int maximum)
{
    if (minimum < 0)
        minimum = 0;
    // Tested last, so staying below the maximum takes priority over the floor of 0: 300 typed
    // against 255 becomes 254.
    if (minimum >= maximum)
        minimum = maximum - 1;
}

void LimitTypedMaximum(int& maximum, int minimum, int levels)
{
    // The number of levels itself is accepted, not just the highest level. The test against the
    // minimum follows and takes priority.
    if (maximum > levels)
        maximum = levels;
    if (maximum <= minimum)
        maximum = minimum + 1;
}

int ScaleX(int value, int levels)
{
    // Maps levels onto a scale 256 units long and truncates: of 4096 levels, 1024 and 1030 both
    // give 64. Without levels the answer is 0.
    return levels > 0 ? int(double(value) / levels * 256.0) : 0;
}

int ScaleValue(int x, int levels)
{
    // Reverse of ScaleX up to its truncation: 64 of 4096 levels gives 1024.
    return int(double(x) / 256.0 * levels);
}

int LimitDraggedMinimum(int value, int maximum, int step)
{
    // Keeps the minimum a step below the maximum, but the floor of 0 wins: with step 200, 450
    // against 500 becomes 300, and against 100 it becomes 0.
    return std::max(0, std::min(value, maximum - step));
}

int LimitDraggedMaximum(int value, int minimum, int step, int levels)
{
    // Here the distance to the minimum is applied last and wins over the upper bound: 150 against
    // minimum 100 with step 75 becomes 175.
    return std::max(std::min(value, levels), minimum + step);
}

} // namespace oz::processing
