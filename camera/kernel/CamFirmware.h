// Firmware files of the USB cameras: 8-byte blocks, each enciphered on its
// own with a one-round variant of the DES construction. The cipher key is a
// setting: 16 hexadecimal digits in the environment variable
// LUMAKERN_FIRMWARE_KEY, or the built-in default.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace lumakern {

using FirmwareKey = std::array<uint8_t, 8>;
using FirmwareRoundKey = std::array<uint8_t, 48>;  // one bit per byte

// The key in use (the setting, or the default when it is unset or malformed).
FirmwareKey CurrentFirmwareKey();
FirmwareRoundKey FirmwareKeySchedule(const FirmwareKey& key);
void FirmwareBlockTransform(const uint8_t in[8], const FirmwareRoundKey& roundKey, uint8_t out[8]);
// The inverse of the transform: how firmware files are made.
void FirmwareBlockEncipher(const uint8_t in[8], const FirmwareRoundKey& roundKey, uint8_t out[8]);
// Deciphers the file into `image` (capacity bytes, cleared by the caller);
// answers the file's length, 0 for an empty file, -3 when it cannot be read
// or is longer than the capacity.
int64_t DecipherFirmwareFile(const std::string& fileName, const FirmwareKey& key, uint8_t* image, size_t capacity);

// The largest image the 16-bit offsets of the write request can address.
constexpr size_t kFirmwareMaxImage = 65536;
constexpr size_t kFirmwareBuffer = 131070;

}  // namespace lumakern
