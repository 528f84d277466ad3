// Firmware update of the USB cameras: decipher the file, write the image in
// 4096-byte pieces, read it back and compare.
#include "camera/kernel/CamFirmware.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "camera/kernel/CamBayer.h"

namespace lumakern {

namespace {

// The block permutation, the expansion, the round permutation, the key
// selections and the substitution boxes (the tables of the DES construction).
constexpr uint8_t kPermutation[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                      62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                      57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                      61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// Widens 32 bits to 48 by using the outer bits of each group of four twice. The entries count from
// 1, as in the other permutation tables, so the code subtracts 1 from each.
constexpr uint8_t kExpansion[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
constexpr uint8_t kRoundPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                           2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Leaves out positions 8, 16 and so on up to 64. With the bit order of Spread these are the top
// bits of the key bytes, so two keys that differ only there decipher alike.
constexpr uint8_t kChoice1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                  10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                  63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                  14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// Picks 48 of the 56 rotated bits. The first 24 entries draw on the first half only and the last
// 24 on the second.
constexpr uint8_t kChoice2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                  26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                  51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// Each box has four rows of 16 values, stored one after the other, so row 1, column 13 is entry
// 29.
constexpr uint8_t kBoxes[8][64] = {
    {14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13},
    {15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12},
    {7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14},
    {2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3},
    {12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 13, 0, 8, 6},
    {4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12},
    {13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}};

// The default of the key setting.
constexpr FirmwareKey kDefaultKey = {0x4C, 0x75, 0x6D, 0x61, 0x4B, 0x65, 0x72, 0x6E};

// Puts the lowest bit of each byte first: 0x01 sets bits[0]. Usual DES code numbers from the
// highest bit, so a stock DES routine does not fit these blocks as they are.
void Spread(const uint8_t in[8], uint8_t bits[64]) {
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) bits[8 * j + i] = (in[j] >> i) & 1;
}

void Pack(const uint8_t bits[64], uint8_t out[8]) {
  for (int j = 0; j < 8; ++j) {
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) v = static_cast<uint8_t>(v | (bits[8 * j + i] << i));
    out[j] = v;
  }
}

// Entry 0 is 58, so the first output bit is in[57], which is bit 1 of byte 7.
void Permute(const uint8_t in[64], uint8_t out[64]) {
  for (int k = 0; k < 64; ++k) out[k] = in[kPermutation[k] - 1];
}

void Unpermute(const uint8_t in[64], uint8_t out[64]) {
  // Swaps the roles of the two indices, which inverts Permute with the same table. A second table
  // would have to be kept in step by hand.
  for (int k = 0; k < 64; ++k) out[kPermutation[k] - 1] = in[k];
}

// Changes only the first 32 bits, by XOR with a value made from the last 32 and the key. The
// halves are not exchanged, so running it twice with one key restores the block, and enciphering
// can use the same function.
void Round(uint8_t bits[64], const FirmwareRoundKey& key) {
  uint8_t e[48];
  for (int k = 0; k < 48; ++k) e[k] = bits[32 + kExpansion[k] - 1] ^ key[k];
  uint8_t s[32];
  for (int g = 0; g < 8; ++g) {
    const uint8_t* b = e + 6 * g;
    // The outer two of the six bits choose the row and the inner four the column. For 0 1 1 0 1 1
    // that is row 1, column 13, and the first box gives 5.
    const int row = b[0] * 2 + b[5];
    const int col = b[1] * 8 + b[2] * 4 + b[3] * 2 + b[4];
    const uint8_t v = kBoxes[g][row * 16 + col];
    // Writes the box value with its highest bit first, so 5 becomes 0 1 0 1. This differs from the
    // byte order in Spread, and the round permutation relies on it.
    for (int i = 0; i < 4; ++i) s[4 * g + i] = (v >> (3 - i)) & 1;
  }
  for (int k = 0; k < 32; ++k) bits[k] ^= s[kRoundPermutation[k] - 1];
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Reads the environment at each call. The setting counts only as a whole: a wrong length or a
// single character that is not a hexadecimal digit brings back the full default, with no report to
// the caller.
FirmwareKey CurrentFirmwareKey() {
  const char* text = std::getenv("LUMAKERN_FIRMWARE_KEY");
  if (!text || std::strlen(text) != 16) return kDefaultKey;
  FirmwareKey key{};
  for (int i = 0; i < 8; ++i) {
    const int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return kDefaultKey;
    // The first digit of a pair is the high one: "1F" gives 1 * 16 + 15 = 31.
    key[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return key;
}

// Produces a single round key, since the cipher has one round: select 56 bits, rotate each half by
// one, select 48 of them.
FirmwareRoundKey FirmwareKeySchedule(const FirmwareKey& key) {
  uint8_t bits[64];
  Spread(key.data(), bits);
  uint8_t cd[56];
  for (int k = 0; k < 56; ++k) cd[k] = bits[kChoice1[k] - 1];
  // The first step of the rotation schedule: each 28-bit half one place left.
  std::rotate(cd, cd + 1, cd + 28);
  std::rotate(cd + 28, cd + 29, cd + 56);
  FirmwareRoundKey out{};
  for (int k = 0; k < 48; ++k) out[k] = cd[kChoice2[k] - 1];
  return out;
}

// Deciphers one block as permute, round, permute, with the same permutation at both ends. Working
// on local bit arrays lets in and out be the same buffer.
void FirmwareBlockTransform(const uint8_t in[8], const FirmwareRoundKey& roundKey, uint8_t out[8]) {
  uint8_t bits[64], p[64];
  Spread(in, bits);
  Permute(bits, p);
  Round(p, roundKey);
  Permute(p, bits);
  Pack(bits, out);
}

// Undoes the transform by running its steps backwards: the permutation is inverted on both sides,
// and the round is its own inverse. A change to either function has to be mirrored in the other.
void FirmwareBlockEncipher(const uint8_t in[8], const FirmwareRoundKey& roundKey, uint8_t out[8]) {
  uint8_t bits[64], p[64];
  Spread(in, bits);
  Unpermute(bits, p);
  Round(p, roundKey);
  Unpermute(p, bits);
  Pack(bits, out);
}

int64_t DecipherFirmwareFile(const std::string& fileName, const FirmwareKey& key, uint8_t* image, size_t capacity) {
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f) return -3;
  std::fseek(f, 0, SEEK_END);
  const long length = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // Checked before anything is read, so a file that is too long leaves the image buffer untouched.
  if (length < 0 || static_cast<uint64_t>(length) > capacity) {
    std::fclose(f);
    return -3;
  }
  const FirmwareRoundKey roundKey = FirmwareKeySchedule(key);
  size_t done = 0;
  uint8_t block[8], plain[8];
  while (done < static_cast<size_t>(length)) {
    const size_t n = std::fread(block, 1, 8, f);
    if (n == 0) break;
    // A short last block is filled up with zeros, because the cipher works on 8 whole bytes.
    if (n < 8) std::memset(block + n, 0, 8 - n);
    FirmwareBlockTransform(block, roundKey, plain);
    size_t keep = std::min<size_t>(n, 8);
    if (done + n >= static_cast<size_t>(length)) {  // the last block: padding test
      const uint8_t last = plain[7];
      // The last byte may give the padding length, with zeros before it. If it is 3, bytes 5 and 6
      // must be 0, and then 5 bytes are kept. Otherwise the block counts as data and stays whole.
      if (last >= 1 && last <= 7) {
        bool zeros = true;
        for (int i = 8 - last; i < 7; ++i) zeros = zeros && plain[i] == 0;
        if (zeros) keep = 8 - last;
      }
    }
    // After the padding test keep can be larger than the bytes read, so the copy is also held to
    // the room left in the buffer.
    std::memcpy(image + done, plain, std::min(keep, capacity - done));
    done += n;
  }
  std::fclose(f);
  // The file's length is returned with the padding included. Trimmed bytes are not written, so
  // they read as zeros only if the caller cleared the buffer.
  return length;
}

int CamBayer::UpdateFirmware(std::string fileName) {
  for (char& c : fileName)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The suffix is looked for anywhere in the name, not just at its end. A name without it is
  // refused with -2 before memory is taken or the camera touched.
  if (fileName.empty() || fileName.find(".qfw") == std::string::npos) return -2;
  // The trailing parentheses clear the buffer, which the deciphering depends on for trimmed
  // padding. With nothrow a failed allocation gives a null pointer, answered with -2 below.
  std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[kFirmwareBuffer]());
  std::unique_ptr<uint8_t[]> readBack(new (std::nothrow) uint8_t[kFirmwareBuffer]());
  if (!image || !readBack) return -2;
  const int64_t length = DecipherFirmwareFile(fileName, CurrentFirmwareKey(), image.get(), kFirmwareBuffer);
  // Covers an unreadable file and an empty one alike, so a write of zero bytes is never started.
  if (length <= 0) return -3;
  // The write request carries its offset in 16 bits: a longer image cannot be addressed.
  if (static_cast<size_t>(length) > kFirmwareMaxImage) return -3;
  const uint32_t n = static_cast<uint32_t>(length);
  // Writing starts only after the whole file has been deciphered and its length checked, so a bad
  // file name or size does not leave a partly written camera.
  if (!WriteMemoryBlock(n, image.get())) return -3;
  if (!ReadMemoryBlock(n, readBack.get())) return -3;
  // The written length is compared in full, trimmed padding included, and a single differing byte
  // gives -3.
  return std::memcmp(image.get(), readBack.get(), n) == 0 ? 0 : -3;
}

}  // namespace lumakern
