// The colour camera against the simulated video-class camera.
#include <chrono>
#include <filesystem>
#include <thread>

#include "cam_test_rig.h"
#include "camera/kernel/CamChrome.h"
#include "camera/kernel/ImageEncoders.h"
#include "camera/kernel/Lumakern.h"
#include "simulator/kernel_camera/SimColourCamera.h"

using namespace camtest;
using namespace lumakern;

namespace {

// Installs the simulated bus as the capture provider and plugs one colour camera into it, keeping
// the name Plug returns for opening. Declare it before the CamChrome object: locals are destroyed
// in reverse order, so the camera then closes while the provider is still installed.
struct ColourRig {
  Rig rig;
  std::shared_ptr<oz::sim::SimColourCameraBus> bus = std::make_shared<oz::sim::SimColourCameraBus>();
  std::shared_ptr<oz::sim::SimColourCamera> sim = std::make_shared<oz::sim::SimColourCamera>();
  std::string name;
  ColourRig() {
    oz::usb::InstallCaptureProvider(bus);
    name = bus->Plug(sim);
  }
  ~ColourRig() { oz::usb::RemoveCaptureProvider(bus); }
};

// Frames arrive on the source's thread in real time.
int ReadFrame(CamBase& cam, std::vector<uint8_t>& buf) {
  // Starting from -3, the code for "no frame yet", makes the loop body run at least once.
  int r = -3;
  // Up to 200 tries with 10 ms between them give a frame about two seconds to arrive. Any other
  // result, success or error, ends the wait at once, and a wait that runs out returns -3.
  for (int i = 0; i < 200 && r == -3; ++i) {
    r = cam.GetRawData(buf.data(), static_cast<int>(buf.size()));
    if (r == -3) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return r;
}

// Returns the writes for one command code in the order they were sent, so a test can check both
// how many there were and their values.
std::vector<std::pair<int, int>> WritesOf(const oz::sim::SimColourCamera& sim, int code) {
  std::vector<std::pair<int, int>> out;
  for (const auto& w : sim.Writes())
    if (w.first == code) out.push_back(w);
  return out;
}

}  // namespace

TEST(CamChrome, StreamsFramesAndRestartsOnResolutionChange) {
  ColourRig c;
  CamChrome cam;
  cam.OpenDevice(oz::usb::LowerPath(c.name).c_str());
  std::vector<uint8_t> buf(CamChrome::kReceiveSize);
  // A buffer one byte too short gets -2 although there is no frame either, so the size is tested
  // before the frame.
  EXPECT_EQ(cam.GetRawData(buf.data(), static_cast<int>(buf.size()) - 1), -2);
  EXPECT_EQ(cam.GetRawData(buf.data(), static_cast<int>(buf.size())), -3);  // no graph, no frame
  uint32_t version = 0;
  // The version can't be read before Resume; the same call succeeds after it.
  EXPECT_EQ(cam.DeviceVersion(&version), -4);
  ASSERT_EQ(cam.Resume(), 0);
  EXPECT_EQ(cam.DeviceState(), 1);
  EXPECT_TRUE(c.sim->Streaming());
  ASSERT_EQ(cam.DeviceVersion(&version), 0);
  EXPECT_EQ(version, 0x7222u);
  ASSERT_EQ(ReadFrame(cam, buf), 0);
  const CamImage* r = Record(buf);
  EXPECT_EQ(r->width, 1920);
  EXPECT_EQ(r->height, 1080);
  EXPECT_EQ(r->channels, 3);
  // Rows are stored bottom-up, so row 1079, the last in memory, is the top of the picture. Column
  // 5 of it starts at byte (1079 * 1920 + 5) * 3 = 6215055, with blue first in each pixel.
  const uint8_t* px = ImagePixels(r) + (static_cast<size_t>(1079) * 1920 + 5) * 3;  // top-left background
  EXPECT_GT(px[0], px[2]);  // pale blue: blue above red
  std::vector<uint8_t> out(512 + 1920 * 1080 * 3 + 4128);
  ASSERT_EQ(cam.DecodeRaw2Image(reinterpret_cast<CamImage*>(buf.data()), out.data(), 1), 0);
  EXPECT_EQ(Record(out)->width, 1920);

  // Item 2 is refused with -2, while item 1 is accepted below.
  EXPECT_EQ(cam.SetResolution(2, false), -2);
  cam.SetRoiState(1);
  // The count is taken just before the change, so the check proves exactly one restart of the
  // stream.
  const int starts = c.sim->StartCount();
  ASSERT_EQ(cam.SetResolution(1, false), 0);
  EXPECT_EQ(c.sim->StartCount(), starts + 1);
  EXPECT_EQ(c.sim->Format(), oz::usb::CaptureFormat::Yuy2);
  // Preset to 1, so the 0 below has to come from GetRoiState: changing the resolution turned off
  // the region that was switched on above.
  uint8_t on = 1;
  cam.GetRoiState(&on);
  EXPECT_EQ(on, 0);
  ASSERT_EQ(ReadFrame(cam, buf), 0);
  EXPECT_EQ(Record(buf)->resolution, 1);

  ASSERT_EQ(cam.Suspend(), 0);
  EXPECT_FALSE(c.sim->Streaming());
  // Takes out a frame that may be waiting, or the check after it could get 0 instead of -3. With
  // none waiting, this call uses up its full two seconds.
  ReadFrame(cam, buf);  // a frame may have arrived before the stop
  EXPECT_EQ(cam.GetRawData(buf.data(), static_cast<int>(buf.size())), -3);
}

TEST(CamChrome, CommandsFollowTheirRules) {
  ColourRig c;
  CamChrome cam;
  cam.OpenDevice(oz::usb::LowerPath(c.name).c_str());
  cam.SetContrast(10);  // not streaming: nothing
  EXPECT_TRUE(c.sim->Writes().empty());
  cam.Resume();
  const size_t afterResume = c.sim->Writes().size();
  EXPECT_TRUE(WritesOf(*c.sim, 67).empty());  // the contrast equal to its value was not sent
  // Neither 20 nor 8 may reach the camera, while the 10 after them must, exactly once.
  cam.SetContrast(20);
  cam.SetContrast(8);
  EXPECT_EQ(c.sim->Writes().size(), afterResume);
  cam.SetContrast(10);
  ASSERT_EQ(WritesOf(*c.sim, 67).size(), 1u);
  EXPECT_EQ(cam.GetContrast(), 10);
  // 3 has both low bits set, so both flip commands, 4 and 3, go to 1.
  cam.SetFlip(3);
  EXPECT_EQ(c.sim->Command(4), 1);
  EXPECT_EQ(c.sim->Command(3), 1);
  // The values are put straight into the simulated camera. The getters can return 33 and 444 only
  // if switching automatic exposure off reads them back.
  c.sim->SetCommand(14, 33);
  c.sim->SetCommand(12, 444);
  cam.SetAutoExposure(1);
  cam.SetAutoExposure(0);
  EXPECT_EQ(cam.GetAnaloggain(), 33);
  EXPECT_EQ(cam.GetExposure(), 444.0f);
  // Too long an exposure is cut to 10000 and sent, not refused.
  cam.SetExposure(20000.0f);
  EXPECT_EQ(c.sim->Command(12), 10000);
  cam.SetChannelGain(60, 70, 80);
  EXPECT_EQ(c.sim->Command(71), 60);
  EXPECT_EQ(c.sim->Command(69), 80);
  // Set behind the driver's back, so the 1 below shows that the state is read from the camera.
  c.sim->SetCommand(8, 1);
  uint8_t wb = 0;
  EXPECT_EQ(cam.GetWhiteBalanceState(&wb), 0);
  EXPECT_EQ(wb, 1);
  // Bad regions are corrected and still return 0: -5 becomes 0, a width of 4 grows to 8 and a
  // height of 4000 is cut to 1080.
  EXPECT_EQ(cam.SetRoi(-5, -5, 4, 4000), 0);
  int x, y, w, h;
  cam.GetRoi(&x, &y, &w, &h);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 1080);
  EXPECT_EQ(cam.SetCooled(1), -4);
  EXPECT_EQ(cam.UpdateFirmware("x.qfw"), -4);
  EXPECT_EQ(cam.SetStretch(5, 5, 0), -2);
}

TEST(CamChrome, SaveAtAnotherResolutionAndConfigurations) {
  ColourRig c;
  InitImageEncoders();
  CamChrome cam;
  cam.OpenDevice(oz::usb::LowerPath(c.name).c_str());
  cam.Resume();
  const auto dir = std::filesystem::temp_directory_path() / "cam_chrome_tests";
  // Clears what an earlier run left, or the exists checks could pass on old files.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string base = (dir / "colour").string();
  // SaveImage switches to the requested resolution at once, but the picture is checked only after
  // a frame has been read and decoded. By then the camera is back at item 0.
  ASSERT_EQ(cam.SaveImage(base, 1), 0);
  EXPECT_EQ(cam.GetResolution(), 1);
  std::vector<uint8_t> buf(CamChrome::kReceiveSize);
  std::vector<uint8_t> out(512 + 1920 * 1080 * 3 + 4128);
  ASSERT_EQ(ReadFrame(cam, buf), 0);
  ASSERT_EQ(cam.DecodeRaw2Image(reinterpret_cast<CamImage*>(buf.data()), out.data(), 1), 0);
  EXPECT_TRUE(std::filesystem::exists(base + ".jpg"));
  EXPECT_EQ(cam.GetResolution(), 0);

  const std::string folder = dir.string() + "/";
  ASSERT_EQ(cam.SaveConfiguration(2, folder), 0);
  EXPECT_TRUE(std::filesystem::exists(folder + "Prismetra.c.txt"));
  EXPECT_EQ(cam.GetCurrentConfiguration(folder), 2);
  EXPECT_EQ(std::filesystem::file_size(folder + "Prismetra.c.txt"), 22u);
  cam.SaveConfiguration(-50, folder);  // names no file
  EXPECT_EQ(cam.GetCurrentConfiguration(folder), 2);
  // Moves away from item 0 first, so finding 0 after the load proves that the load applied it.
  cam.SetResolution(1, true);
  ASSERT_EQ(cam.LoadConfiguration(5, folder), 0);  // missing: item 0, the minimum exposure
  EXPECT_EQ(cam.GetResolution(), 0);
  EXPECT_EQ(cam.GetExposure(), 0.0f);
  EXPECT_EQ(cam.GetCurrentConfiguration(folder), 5);
  cam.Suspend();
  FreeImageEncoders();
  std::filesystem::remove_all(dir);
}

TEST(CamChrome, FoundByTheLibraryAndNamedInOrder) {
  ColourRig c;
  auto second = std::make_shared<oz::sim::SimColourCamera>();
  c.bus->Plug(second);
  ASSERT_EQ(InitDevice("./"), 0);
  ASSERT_EQ(DeviceCount(), 2);
  const std::string a = DeviceName(0), b = DeviceName(1);
  EXPECT_EQ(a.substr(0, 10), "Prismetra.");
  EXPECT_EQ(b.back(), a.back() + 1);
  EXPECT_EQ(DeviceVendor(a.c_str()), 0xEBA1);
  EXPECT_EQ(DeviceProduct(a.c_str()), 0x7584);
  // The camera is left streaming so that ExitDevice has a running stream to stop.
  ASSERT_EQ(ResumeDevice(a.c_str()), 0);
  ExitDevice();  // closing stops the stream and joins its thread first
  EXPECT_FALSE(c.sim->Streaming());
  EXPECT_EQ(DeviceCount(), 0);
}
