// Firmware files and the firmware update against the simulated camera.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cam_test_rig.h"
#include "camera/kernel/CamFirmware.h"

using namespace camtest;
using namespace lumakern;

namespace {

// A generator with a fixed seed, so equal sizes give equal bytes in each run, and a shorter result
// is the start of a longer one.
std::vector<uint8_t> Plain(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t s = 99;
  for (auto& b : v) {
    s = s * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(s >> 24);
  }
  return v;
}

// Enciphers whole 8-byte blocks (the last one padded with zeros) into a file.
void WriteFirmware(const std::filesystem::path& path, const std::vector<uint8_t>& plain) {
  // Uses the key in force at this moment, so a file deciphers only while that setting stays the
  // same.
  const FirmwareRoundKey key = FirmwareKeySchedule(CurrentFirmwareKey());
  std::ofstream f(path, std::ios::binary);
  for (size_t off = 0; off < plain.size(); off += 8) {
    // A new zeroed block each time pads a short tail with zeros, and the min below keeps the copy
    // from reading past the end of plain.
    uint8_t block[8] = {}, out[8];
    std::memcpy(block, plain.data() + off, std::min<size_t>(8, plain.size() - off));
    FirmwareBlockEncipher(block, key, out);
    f.write(reinterpret_cast<const char*>(out), 8);
  }
}

// Creates the folder on each call, so a test still works after another one has removed it.
std::filesystem::path Dir() {
  auto d = std::filesystem::temp_directory_path() / "cam_firmware_tests";
  std::filesystem::create_directories(d);
  return d;
}

}  // namespace

TEST(CamFirmware, TransformUndoesTheEncipherment) {
  const FirmwareRoundKey key = FirmwareKeySchedule(CurrentFirmwareKey());
  auto data = Plain(64);
  for (size_t off = 0; off < 64; off += 8) {
    uint8_t c[8], p[8];
    FirmwareBlockEncipher(data.data() + off, key, c);
    // Without this check, two functions that merely copy the block would pass the round trip.
    EXPECT_NE(0, std::memcmp(c, data.data() + off, 8));
    FirmwareBlockTransform(c, key, p);
    EXPECT_EQ(0, std::memcmp(p, data.data() + off, 8));
  }
}

TEST(CamFirmware, PaddingOfTheLastBlock) {
  const auto path = Dir() / "pad.qfw";
  // The last byte, 3, counts the padding: bytes 13 to 15 go, byte 12 stays. The result is still
  // 16, the size of both blocks.
  std::vector<uint8_t> plain = {9, 9, 9, 9, 9, 9, 9, 9, 1, 2, 3, 4, 5, 0, 0, 3};
  WriteFirmware(path, plain);
  std::vector<uint8_t> image(64, 0);
  EXPECT_EQ(DecipherFirmwareFile(path.string(), CurrentFirmwareKey(), image.data(), image.size()), 16);
  EXPECT_EQ(image[12], 5);
  EXPECT_EQ(image[15], 0);  // padding
  plain[13] = 7;  // a non-zero byte before the final one: the block is whole
  WriteFirmware(path, plain);
  // Cleared, so the bytes checked next can't be left over from the first call.
  std::fill(image.begin(), image.end(), 0);
  DecipherFirmwareFile(path.string(), CurrentFirmwareKey(), image.data(), image.size());
  EXPECT_EQ(image[13], 7);
  EXPECT_EQ(image[15], 3);
  EXPECT_EQ(DecipherFirmwareFile((Dir() / "missing.qfw").string(), CurrentFirmwareKey(), image.data(),
                                 image.size()),
            -3);
}

TEST(CamFirmware, UpdateWritesReadsBackAndCompares) {
  Rig rig;
  Opened o = Open(rig, 0x0547, 0xE00C, 0xA001);
  const auto path = Dir() / "camera.qfw";
  const auto plain = Plain(20000);
  WriteFirmware(path, plain);
  o.sim->ClearLog();
  // The file on disk ends in .qfw, so the update has to accept the other spelling and still find
  // the file.
  std::string upper = path.string();
  upper.replace(upper.size() - 4, 4, ".QFW");
  ASSERT_EQ(o.cam->UpdateFirmware(upper), 0);
  // Writing and reading back use the same request 0xA9, and direction 0 picks out the writes.
  std::vector<oz::sim::SimKernelCamera::Logged> writes;
  for (const auto& l : Requests(*o.sim, 0xA9))
    if (l.direction == 0) writes.push_back(l);
  // 20000 bytes in steps of 4096 need five writes, at offsets 0 to 16384, with 3616 bytes left for
  // the last.
  ASSERT_EQ(writes.size(), 5u);
  for (size_t i = 0; i < writes.size(); ++i) EXPECT_EQ(writes[i].value, 4096 * i);
  EXPECT_EQ(0, std::memcmp(o.sim->CodeMemory().data(), plain.data(), plain.size()));

  o.sim->ClearLog();
  // No camera.bin was written, yet the answer is -2 and not -3, so the extension is tested before
  // the file is opened.
  EXPECT_EQ(o.cam->UpdateFirmware((Dir() / "camera.bin").string()), -2);
  EXPECT_EQ(o.cam->UpdateFirmware(""), -2);
  EXPECT_EQ(o.cam->UpdateFirmware((Dir() / "absent.qfw").string()), -3);
  // An image beyond what 16-bit offsets address is refused before sending.
  WriteFirmware(Dir() / "big.qfw", Plain(70000));
  EXPECT_EQ(o.cam->UpdateFirmware((Dir() / "big.qfw").string()), -3);
  // The log was cleared before the four refused updates, so this covers all of them.
  EXPECT_TRUE(Requests(*o.sim, 0xA9).empty());

  oz::sim::SimFaults f;
  // The file is good and the writes may go through, but an update that can't be read back counts
  // as failed.
  f.failMemoryReads = true;
  o.sim->SetFaults(f);
  EXPECT_EQ(o.cam->UpdateFirmware(path.string()), -3);
  std::filesystem::remove_all(Dir());
}

TEST(CamFirmware, KeyIsASetting) {
  // Taken before the variable is set, so this is the built-in key only if the environment doesn't
  // already define one.
  const FirmwareKey builtIn = CurrentFirmwareKey();
  setenv("LUMAKERN_FIRMWARE_KEY", "0011223344556677", 1);
  // The setting is looked up on each call and not kept from the first. Each pair of digits is one
  // byte: the second pair lands in set[1], the last in set[7].
  const FirmwareKey set = CurrentFirmwareKey();
  EXPECT_EQ(set[1], 0x11);
  EXPECT_EQ(set[7], 0x77);
  // Text that isn't a key falls back to the built-in one instead of failing.
  setenv("LUMAKERN_FIRMWARE_KEY", "not a key", 1);
  EXPECT_EQ(CurrentFirmwareKey(), builtIn);
  // The environment belongs to the whole process, so a value left here would reach tests that run
  // later.
  unsetenv("LUMAKERN_FIRMWARE_KEY");
  EXPECT_EQ(CurrentFirmwareKey(), builtIn);
}
