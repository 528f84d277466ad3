/*
 * Creates, fills, copies and frees the 48-byte image record and translates between real pixel
 * addresses and the 32-bit values that its two address fields hold. On wide-pointer builds the
 * translation goes through one process-wide, locked table, which filling a record writes to,
 * reading its pixels looks up and freeing it clears. The end of the pixels is computed from the
 * geometry, so width, height, channels and bits must be set before the pixel address. Raw frame
 * readers place the same record over the head of a buffer they do not own, while created records
 * own a separate pixel block.
 */
#include "camera/kernel/CamImage.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

static_assert(sizeof(CamImage) == 48, "the image record is 48 bytes");
static_assert(offsetof(CamImage, tag) == 0);
static_assert(offsetof(CamImage, width) == 4);
static_assert(offsetof(CamImage, height) == 6);
static_assert(offsetof(CamImage, bits) == 8);
static_assert(offsetof(CamImage, channels) == 9);
static_assert(offsetof(CamImage, bayerPattern) == 10);
static_assert(offsetof(CamImage, resolution) == 11);
static_assert(offsetof(CamImage, headerLength) == 12);
static_assert(offsetof(CamImage, rowBytes) == 14);
static_assert(offsetof(CamImage, pixelRef) == 16);
static_assert(offsetof(CamImage, endRef) == 20);
static_assert(offsetof(CamImage, decoded) == 24);
static_assert(offsetof(CamImage, pixelClock) == 25);
static_assert(offsetof(CamImage, gain) == 26);
static_assert(offsetof(CamImage, blackLevel) == 28);
static_assert(offsetof(CamImage, product) == 30);
static_assert(offsetof(CamImage, vendor) == 32);
static_assert(offsetof(CamImage, bcdDevice) == 34);
static_assert(offsetof(CamImage, exposure) == 36);
static_assert(offsetof(CamImage, unused) == 40);
static_assert(offsetof(CamImage, mean) == 42);
static_assert(std::endian::native == std::endian::little, "the record and its samples are little-endian");

namespace lumakern {

namespace {

// Room left behind the pixels of records the library creates, so that the
// histogram blocks written behind the pixels always stay inside the block.
constexpr size_t kTrailingRoom = 4 * 258 * 4;

// Table of pixel addresses for builds whose pointers do not fit the record's
// 32-bit address fields. Reference 0 is the null address; an address is
// entered once and keeps its reference until the library frees its block.
struct RefTable {
    // Guards the three containers below, which must change together.
    std::mutex lock;
    // Slot 0 is occupied from the start, so the first address entered gets reference 1 and 0 stays
    // free to mean null.
    std::vector<uint8_t*> slots{nullptr};
    std::unordered_map<uint8_t*, uint32_t> index;
    std::vector<uint32_t> freeSlots;
};

RefTable& Refs()
{
    static RefTable* table = new RefTable; // lives as long as the process
    return *table;
}

constexpr bool kNarrowPointers = sizeof(void*) <= sizeof(uint32_t);

} // namespace

uint32_t AddressToRef(uint8_t* address)
{
    if (!address)
        return 0;
    if constexpr (kNarrowPointers) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
    } else {
        RefTable& t = Refs();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.index.find(address);
        // Setting the same buffer again returns its old reference, so refilling a record for each
        // frame does not grow the table.
        if (it != t.index.end())
            return it->second;
        uint32_t ref;
        if (!t.freeSlots.empty()) {
            ref = t.freeSlots.back();
            t.freeSlots.pop_back();
            t.slots[ref] = address;
        } else {
            ref = static_cast<uint32_t>(t.slots.size());
            t.slots.push_back(address);
        }
        t.index.emplace(address, ref);
        return ref;
    }
}

uint8_t* RefToAddress(uint32_t ref)
{
    if (ref == 0)
        return nullptr;
    if constexpr (kNarrowPointers) {
        return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(ref));
    } else {
        RefTable& t = Refs();
        std::lock_guard<std::mutex> guard(t.lock);
        // An out-of-range reference gives null, as does a released one until its slot is reused.
        return ref < t.slots.size() ? t.slots[ref] : nullptr;
    }
}

void ReleaseAddressRef(uint8_t* address)
{
    if constexpr (!kNarrowPointers) {
        if (!address)
            return;
        RefTable& t = Refs();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.index.find(address);
        if (it == t.index.end())
            return;
        // The slot number is recycled, so a copy of the old reference kept elsewhere may later
        // resolve to a different address.
        t.slots[it->second] = nullptr;
        t.freeSlots.push_back(it->second);
        t.index.erase(it);
    }
}

uint8_t* ImagePixels(const CamImage* record)
{
    return record ? RefToAddress(record->pixelRef) : nullptr;
}

uint8_t* ImageEnd(const CamImage* record)
{
    return record ? RefToAddress(record->endRef) : nullptr;
}

size_t ImageRowBytes(const CamImage* record)
{
    // Multiplies by the bits before dividing, in size_t: 2592 pixels, 1 channel and 16 bits give
    // 5184 bytes.
    return size_t(record->width) * record->channels * record->bits / 8;
}

size_t ImageBytes(const CamImage* record)
{
    return ImageRowBytes(record) * record->height;
}

void SetImagePixels(CamImage* record, uint8_t* pixels)
{
    record->pixelRef = AddressToRef(pixels);
    // The end is fixed at this moment; after a later change of geometry this must be called again.
    record->endRef = pixels ? AddressToRef(pixels + ImageBytes(record)) : 0;
}

bool HasImageTag(const CamImage* record)
{
    return record && std::memcmp(record->tag, "QVEZ", 4) == 0;
}

void FillImageRecord(CamImage* record, int width, int height, int channels, int bits, int headerLength,
                     uint8_t* pixels, int resolution, int decoded)
{
    std::memcpy(record->tag, "QVEZ", 4);
    record->width = static_cast<uint16_t>(width);
    record->height = static_cast<uint16_t>(height);
    record->bits = static_cast<uint8_t>(bits);
    record->channels = static_cast<uint8_t>(channels);
    record->resolution = static_cast<uint8_t>(resolution);
    record->headerLength = static_cast<uint16_t>(headerLength);
    // Holds just the low 16 bits of the product; size calculations use ImageRowBytes instead.
    record->rowBytes = static_cast<uint16_t>(width * channels * bits / 8);
    SetImagePixels(record, pixels);
    record->decoded = static_cast<uint8_t>(decoded);
}

CamImage* CreateImageRecord(int width, int height, int bits, int channels, int headerLength, int resolution)
{
    if (width < 0 || height < 0 || channels < 0 || bits < 0)
        return nullptr;
    auto* record = static_cast<CamImage*>(std::calloc(1, sizeof(CamImage)));
    if (!record)
        return nullptr;
    // The size_t cast comes first so that the whole product is computed in that width and not in
    // int.
    size_t bytes = size_t(width) * height * bits * channels / 8;
    // The trailing room keeps the request above zero even for an empty image, and calloc leaves
    // the pixels black.
    auto* pixels = static_cast<uint8_t*>(std::calloc(1, bytes + kTrailingRoom));
    if (!pixels) {
        std::free(record);
        return nullptr;
    }
    // The order of bits and channels differs between the two functions, and both are int, so a
    // swap would compile.
    FillImageRecord(record, width, height, channels, bits, headerLength, pixels, resolution, 0);
    return record;
}

void FreeImageRecord(CamImage*& record)
{
    if (!record)
        return;
    // Both addresses are looked up before either reference is released, since a released one
    // resolves to null.
    uint8_t* pixels = ImagePixels(record);
    uint8_t* end = ImageEnd(record);
    // Releasing comes before free: once freed, the address could be handed to another thread,
    // whose new entry would then be removed here. For an empty image both addresses are equal and
    // the second release finds nothing.
    ReleaseAddressRef(pixels);
    ReleaseAddressRef(end);
    // The pixels must be a heap block of their own, as CreateImageRecord makes them; a record laid
    // over a frame buffer must not come here.
    std::free(pixels);
    std::free(record);
    record = nullptr;
}

void CopyImageRecord(CamImage* destination, const CamImage* source)
{
    if (!destination || !source)
        return;
    // The means and the pattern are copied even when one of the records has no pixels.
    std::memcpy(destination->mean, source->mean, sizeof destination->mean);
    destination->bayerPattern = source->bayerPattern;
    uint8_t* to = ImagePixels(destination);
    const uint8_t* from = ImagePixels(source);
    if (!to || !from)
        return;
    // Never copy more than either block holds when the geometries differ.
    size_t bytes = std::min(ImageBytes(source), ImageBytes(destination));
    std::memmove(to, from, bytes);
}

} // namespace lumakern
