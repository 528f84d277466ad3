// The C interface of the library against simulated cameras: the device map,
// plug and unplug, every model row reached by name, and the fixed answers.
#include <cstring>
#include <string>

#include "cam_test_rig.h"
#include "camera/kernel/Lumakern.h"

using namespace camtest;

namespace {

// Returns the device path, which is what DeviceChange takes, not the name the library gives the
// camera. The bus holds the simulated camera, so the local pointer may go.
std::string Plug(Rig& rig, uint16_t vendor, uint16_t product, uint16_t bcd = 0) {
  auto sim = std::make_shared<oz::sim::SimKernelCamera>(oz::sim::ProfileFor(vendor, product, bcd));
  return rig.bus->Plug(sim);
}

// Opens the library for one scope. Declare it after the Rig, so that it closes before the
// simulated bus goes away. EXPECT_EQ in the constructor records a failed opening but lets the test
// run on.
struct Library {
  explicit Library(const char* folder = "./") { EXPECT_EQ(InitDevice(folder), 0); }
  ~Library() { ExitDevice(); }
};

}  // namespace

TEST(CamInterface, OpeningFindsThePluggedCamerasInNameOrder) {
  Rig rig;
  // Plugged before the library opens, so InitDevice itself has to find them. Only 0xE00C gets a
  // release number other than 0.
  for (uint16_t p : {0xA004, 0xE004, 0xE00C, 0xA006}) Plug(rig, 0x0547, p, p == 0xE00C ? 0xA001 : 0);
  Plug(rig, 0x5453, 0x6401);
  Library lib;
  ASSERT_EQ(DeviceCount(), 5);
  // The empty string sorts before any name, so the first comparison holds. Strictly rising names
  // also rule out duplicates.
  std::string previous;
  for (int i = 0; i < DeviceCount(); ++i) {
    const std::string name = DeviceName(i);
    EXPECT_LT(previous, name);
    previous = name;
    EXPECT_GT(RecvMemSize(name.c_str()), 0);
  }
  EXPECT_STREQ(DeviceName(-1), "");
  EXPECT_STREQ(DeviceName(DeviceCount()), "");
  EXPECT_EQ(std::memcmp(DeviceGUID(), &oz::usb::kCameraInterface, 16), 0);
  // The destructor of lib calls ExitDevice again at the end of the scope, so a second call must be
  // harmless.
  ExitDevice();
  EXPECT_EQ(DeviceCount(), 0);
}

TEST(CamInterface, EveryModelRowIsReachedThroughItsName) {
  Rig rig;
  // Opens with nothing plugged in, so each camera below enters the map through DeviceChange alone.
  Library lib;
  const uint16_t products[] = {0xC008, 0xA008, 0xF008, 0xC00B, 0xF00B, 0xA00B, 0xC811, 0xA811, 0xC007, 0xA007,
                               0xF007, 0xC004, 0xA004, 0xA00D, 0xC006, 0xA006, 0xC003, 0xA003, 0xAC11, 0xC005,
                               0xA005, 0xC00A, 0xA00A, 0xC009, 0xA009, 0xC00C, 0xD004, 0xE004, 0xE008, 0xD001,
                               0xE001, 0xD006, 0xE006, 0xE009, 0xE00A, 0xE80A, 0xE00B, 0xE00C, 0xE80C};
  int rows = 0;
  std::string c008;
  for (uint16_t product : products) {
    SCOPED_TRACE(testing::Message() << std::hex << product);
    const std::string path = Plug(rig, 0x0547, product);
    const char* name = DeviceChange(path.c_str(), 1);
    ASSERT_NE(name, nullptr);
    // Copied at once, so the later checks don't depend on how long the returned text stays valid.
    const std::string device = name;
    if (product == 0xC008) c008 = device;
    EXPECT_EQ(DeviceProduct(device.c_str()), product);
    EXPECT_EQ(DeviceVendor(device.c_str()), 0x0547);
    EXPECT_GT(GetResolutionCount(device.c_str()), 0);
    EXPECT_NE(GetResItemName(0, device.c_str()), nullptr);
    EXPECT_EQ(SetExposure(30.0f, device.c_str()), 0);
    EXPECT_GT(GetExposure(device.c_str()), 0.0f);
    ++rows;
  }
  const std::string path39 = Plug(rig, 0x5453, 0x6401);
  ASSERT_NE(DeviceChange(path39.c_str(), 1), nullptr);
  ++rows;
  EXPECT_EQ(rows, 40);  // 39 rows, row 13 under both of its product ids
  // The 39 products of the list and the one camera of vendor 0x5453 are all still open together.
  EXPECT_EQ(DeviceCount(), 40);
  // Another vendor id of the family makes the same class; unknown ids nothing.
  const char* other = DeviceChange(Plug(rig, 0x8021, 0xC008).c_str(), 1);
  ASSERT_NE(other, nullptr);
  const std::string otherName = other;
  // The last character is a digit that differs from camera to camera, so only the part before it
  // is compared.
  EXPECT_EQ(otherName.substr(0, otherName.size() - 1), c008.substr(0, c008.size() - 1));
  // An unknown product gives null although its vendor is known, and so does a path without ids.
  EXPECT_EQ(DeviceChange(Plug(rig, 0x0547, 0xA00C).c_str(), 1), nullptr);
  EXPECT_EQ(DeviceChange("\\\\?\\usb#no-ids-here", 1), nullptr);
}

TEST(CamInterface, NamesThatAreNotOpenGetTheFixedAnswers) {
  // No library is open in this test, so these answers must not depend on InitDevice. The code for
  // an unknown name differs by function: -1, -2, 0 or null.
  const char* nobody = "nobody.0";
  EXPECT_EQ(GetExposure(nobody), -1.0f);
  EXPECT_EQ(GetResWidth(0, nobody), -2);
  EXPECT_EQ(GetResHeight(0, nobody), -2);
  EXPECT_EQ(DataHeadLen(nobody), 0);
  EXPECT_EQ(RecvMemSize(nobody), 0);
  EXPECT_EQ(DeviceProduct(nobody), 0);
  EXPECT_EQ(DeviceVersion(nobody), 0u);
  EXPECT_EQ(GetResItemName(0, nobody), nullptr);
  EXPECT_EQ(SetResolution(0, nobody), -1);
  // The null buffer is never reached, because the name is looked up first.
  EXPECT_EQ(GetRawData(nullptr, 0, nobody), -1);
  EXPECT_EQ(ResumeDevice(nobody), -1);
  EXPECT_EQ(GetGammaEx(3, nobody), -2);  // the channel is tested first
  EXPECT_EQ(GetStretchRangeEx(nullptr, nullptr, nullptr, 3, nobody), -2);
  // Channels 3 and -1 give -2 before the name matters. With the valid channel 1, the unknown name
  // gives -1.
  EXPECT_EQ(FluorescenceGuide(3, 0, nobody), -2);
  EXPECT_EQ(FluorescenceGuide(-1, 0, nobody), -2);
  EXPECT_EQ(FluorescenceGuide(1, 0, nobody), -1);
  EXPECT_EQ(DeviceChange("\\\\?\\usb#vid_0547&pid_c008#not-open", 0), nullptr);
  EXPECT_STREQ(VersionInf(2), "4.0.0.0");
  EXPECT_STREQ(VersionInf(2), "4.0.0.0");
  // This depends on the order of calls: the text is still the one from type 2. After the type 1
  // call below it would be the date.
  EXPECT_STREQ(VersionInf(7), "4.0.0.0");  // unknown types leave the text
  EXPECT_STREQ(VersionInf(1), "2014/07/24");
}

TEST(CamInterface, StreamingFramesAndSettingsByName) {
  Rig rig;
  const std::string path = Plug(rig, 0x0547, 0xE00C, 0xA001);
  Library lib;
  ASSERT_EQ(DeviceCount(), 1);
  const std::string device = DeviceName(0);
  const char* d = device.c_str();
  auto sim = rig.bus->Camera(path);
  // Clears the requests sent while opening, so an empty log proves that the suspend sent nothing.
  sim->ClearLog();
  EXPECT_EQ(SuspendDevice(d), 0);  // idle: nothing sent
  EXPECT_TRUE(sim->Log().empty());
  ASSERT_EQ(ResumeDevice(d), 0);
  EXPECT_EQ(DeviceState(d), 1);
  sim->ClearLog();
  EXPECT_EQ(ResumeDevice(d), 0);  // streaming: nothing sent
  EXPECT_TRUE(sim->Log().empty());
  EXPECT_EQ(SetEdgeInhibition(1, d), -4);
  EXPECT_EQ(SaveConfiguration(3, d), 0);
  EXPECT_EQ(LoadConfiguration(3, d), 0);

  // Sized once, before the resolution changes, and used again for the smaller frame.
  std::vector<uint8_t> raw(static_cast<size_t>(RecvMemSize(d)));
  ASSERT_EQ(SetResolution(1, d), 0);  // sent by the next read
  ASSERT_EQ(GetRawData(raw.data(), static_cast<int>(raw.size()), d), 0);
  auto* rec = reinterpret_cast<CamImage*>(raw.data());
  EXPECT_EQ(rec->width, 1368);
  int w = 0, h = 0;
  ASSERT_EQ(GetRawSize(&w, &h, d), 0);
  EXPECT_EQ(w, 1368);
  // One byte per pixel is enough because the camera delivers 8 bits here.
  std::vector<uint8_t> out(512 + static_cast<size_t>(w) * h + 4128);
  ASSERT_EQ(DecodeRaw2Image(rec, out.data(), d), 0);
  // Decoding takes off the border: 1368 raw columns become 1360.
  EXPECT_EQ(reinterpret_cast<CamImage*>(out.data())->width, 1360);
  EXPECT_EQ(SetDefaultConfiguration(d), 0);
  EXPECT_EQ(GetRawDepth(d), 8);
  // One byte more than is read. It stays 0 and ends the text even if all 32 bytes were filled.
  uint8_t inf[33] = {};
  const uint8_t id[32] = "CABINET-CONFIG-ID";
  EXPECT_EQ(WriteInf(id, 32, d), 0);
  EXPECT_EQ(ReadInf(inf, 32, d), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(inf), "CABINET-CONFIG-ID");
  EXPECT_EQ(SuspendDevice(d), 0);
  EXPECT_EQ(DeviceState(d), 0);
}

TEST(CamInterface, UnplugAndReplugGiveTheNextDigit) {
  Rig rig;
  Library lib;
  const std::string p1 = Plug(rig, 0x0547, 0xE004);
  const std::string p2 = Plug(rig, 0x0547, 0xE004);
  const std::string a = DeviceChange(p1.c_str(), 1);
  const std::string b = DeviceChange(p2.c_str(), 1);
  EXPECT_EQ(b.back(), a.back() + 1);
  // Only the first camera streams, so its removal has a stream to stop.
  ResumeDevice(a.c_str());
  auto sim = rig.bus->Camera(p1);
  // Removal must take at least 2000 ms on the rig's clock, and no real time is measured.
  const uint32_t t0 = rig.clock->TickMs();
  const char* removed = DeviceChange(p1.c_str(), 0);
  ASSERT_NE(removed, nullptr);
  // The name comes back although the camera is already leaving the map.
  EXPECT_EQ(std::string(removed), a);
  EXPECT_GE(rig.clock->TickMs() - t0, 2000u);
  EXPECT_FALSE(sim->Streaming());  // a streaming camera is suspended
  EXPECT_EQ(DeviceCount(), 1);
  // A name that is no longer open reads as state 0, the same as an idle camera.
  EXPECT_EQ(DeviceState(a.c_str()), 0);  // gone from the map
  const std::string c = DeviceChange(p1.c_str(), 1);
  // The same path doesn't get its old digit back. If a ended in 0 and b in 1, the replugged camera
  // ends in 2.
  EXPECT_EQ(c.back(), b.back() + 1);
  EXPECT_EQ(DeviceCount(), 2);
}
