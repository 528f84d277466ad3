// The C interface of Lumakern: the device map from device names to camera
// objects, opening and closing the library, plug and unplug, and the exports
// that reach each camera's operation of the same name.
#include "camera/kernel/Lumakern.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "camera/kernel/CamBase.h"
#include "camera/kernel/CamModels.h"
#include "camera/kernel/ImageEncoders.h"
#include "camera/kernel/ImageTables.h"
#include "platform/usbdevice/CaptureSource.h"
#include "platform/usbdevice/UsbDevice.h"

namespace lumakern {

namespace {

// One object holds what must outlive a single call: the open cameras, the folder their
// configurations use, and two text buffers whose addresses are handed to C callers.
struct Library {
  std::mutex lock;  // guards the map's structure; calls on a camera run outside it
  // Keyed by the name read from the camera after it was opened. The map owns the cameras, so a
  // pointer from FindCamera is good only while its entry stays here. The sorted key order is also
  // the numbering that DeviceName uses.
  std::map<std::string, std::unique_ptr<CamBase>> cameras;
  // Written by InitDevice. CreateCamera, CloseAll and DeviceChange copy it under the lock and work
  // with the copy afterwards, so configuration files are handled without holding the lock.
  std::string folder;
  // Holds the last text VersionInf chose; it starts out empty.
  char versionText[1024] = {};
  // Keeps the name of the last unplugged camera, because the map key it came from is gone by the
  // time DeviceChange returns.
  char removedName[1024] = {};
};

// The function-local static is initialised once, even if several threads arrive together. Only the
// pointer is static, so no destructor runs at process exit: cameras still open then are not saved
// or closed unless ExitDevice was called.
Library& Lib() {
  static Library* library = new Library;  // lives as long as the process
  return *library;
}

// A named object with static lifetime, so that DeviceGUID can hand out an address that stays valid
// after the call.
const oz::usb::Guid kInterfaceGuid = oz::usb::kCameraInterface;

// Copies a text into a fixed buffer, cut to fit, always terminated.
void CopyText(char* to, size_t size, const char* from) {
  // With a size of 0, size - 1 below would wrap to the largest size_t and the terminator would
  // land outside the buffer.
  if (size == 0) return;
  // A null source counts as an empty text, so the buffer still ends up terminated.
  size_t n = from ? std::strlen(from) : 0;
  // One place is kept for the terminator: "abcdef" into a buffer of 4 has n = 6, which is cut to 3
  // and leaves "abc" plus the zero.
  if (n >= size) n = size - 1;
  if (n) std::memcpy(to, from, n);
  to[n] = 0;
}

// The four characters after `token` as a hexadecimal number (other characters
// skipped); false when the path has no such token.
bool ParseId(const std::string& path, const char* token, uint16_t& id) {
  // The search is case-sensitive and takes the first match, so the caller must pass a path already
  // in lower case.
  const size_t at = path.find(token);
  if (at == std::string::npos) return false;
  uint32_t value = 0;
  // The 4 is the length of the token, so every token passed in must have exactly four characters,
  // as "vid_" and "pid_" do. The second bound lets a path that ends early give a shorter number
  // instead of reading past its end.
  for (size_t i = at + 4; i < at + 8 && i < path.size(); ++i) {
    // Each character uses up one of the four places even when it is no hex digit. "vid_12ab"
    // builds 0x1, 0x12, 0x12A, 0x12AB, while "vid_1-2b" gives 0x12B.
    const char c = path[i];
    if (c >= '0' && c <= '9')
      value = value * 16 + static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      value = value * 16 + static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      value = value * 16 + static_cast<uint32_t>(c - 'A' + 10);
  }
  // Nothing is lost in the cast, since four hex digits reach 0xFFFF at most.
  id = static_cast<uint16_t>(value);
  return true;
}

// Creates, opens and registers the camera of a device path; its name, or null.
const char* CreateCamera(const std::string& rawPath) {
  // Lower case is needed twice: ParseId looks for lower-case tokens, and DeviceChange later
  // compares a lowered path with the one the camera was opened with.
  const std::string path = oz::usb::LowerPath(rawPath);
  uint16_t vendor = 0, product = 0;
  // A path without the tokens names no camera.
  if (!ParseId(path, "vid_", vendor) || !ParseId(path, "pid_", product)) return nullptr;
  // The two ids choose the camera object. A null result ends the work before OpenDevice is called
  // or the map is touched, so an unknown device leaves no trace in the list.
  std::unique_ptr<CamBase> cam(CreateUsbCamera(vendor, product));
  if (!cam) return nullptr;
  cam->OpenDevice(path.c_str());
  Library& lib = Lib();
  // The plain pointer must be taken before the move below empties cam; the rest of the function
  // reaches the camera through it.
  CamBase* raw = cam.get();
  const std::string name = raw->GetName();
  std::string folder;
  {
    // The lock covers just the insertion and the copy of the folder. The configuration calls after
    // this block run without it, so other cameras can be looked up meanwhile.
    std::lock_guard guard(lib.lock);
    // Ownership passes to the map here. If a camera of the same name is already registered, the
    // assignment destroys it and the new one takes its place.
    lib.cameras[name] = std::move(cam);
    folder = lib.folder;
  }
  // The camera itself says which configuration is current in this folder, and that one is loaded
  // at once. The camera is already in the map by now, so FindCamera can return it before its
  // configuration has been applied.
  const int index = raw->GetCurrentConfiguration(folder);
  raw->LoadConfiguration(index, folder);
  return raw->GetName();
}

// Empties the library: every camera has its current configuration saved and is then destroyed.
// InitDevice uses it before a new opening and ExitDevice at the end; with no cameras open it does
// nothing.
void CloseAll() {
  Library& lib = Lib();
  std::map<std::string, std::unique_ptr<CamBase>> cameras;
  std::string folder;
  {
    // Swapping with an empty local map takes all cameras out in one step. From then on FindCamera
    // finds none of them, and the slow work of saving and closing happens outside the lock.
    std::lock_guard guard(lib.lock);
    cameras.swap(lib.cameras);
    folder = lib.folder;
  }
  for (auto& [name, cam] : cameras) {
    // Saving must come before the reset, since both the index and the settings come from the live
    // camera.
    const int index = cam->GetCurrentConfiguration(folder);
    cam->SaveConfiguration(index, folder);
    // Each camera is destroyed right after its own save, so they close one by one in name order
    // rather than together when the local map goes away.
    cam.reset();
  }
}

}  // namespace

// The lookup behind nearly all per-camera exports. The name must match the map key exactly,
// including case; null or an unknown name gives null. The map keeps ownership, so callers must not
// delete the result or keep it beyond the removal or replacement of that camera. The lock is
// released on return, which lets a long camera call run without blocking the others.
CamBase* FindCamera(const char* device) {
  if (!device) return nullptr;
  Library& lib = Lib();
  std::lock_guard guard(lib.lock);
  auto it = lib.cameras.find(device);
  return it == lib.cameras.end() ? nullptr : it->second.get();
}

}  // namespace lumakern

using lumakern::CamBase;
using lumakern::FindCamera;

extern "C" {

// Opens the library. The order matters: old cameras are closed while the old folder is still set,
// so their configurations go there, and the new folder is stored before the first CreateCamera,
// which reads it to load a configuration. The result is 0 even if no camera was found; DeviceCount
// tells how many are open.
int InitDevice(const char* folder) {
  lumakern::Library& lib = lumakern::Lib();
  // Cameras still open from an earlier opening are closed first.
  lumakern::CloseAll();
  // The encoders and the colour table are set up before any camera exists, and ExitDevice frees
  // them after the last one is gone.
  lumakern::InitImageEncoders();
  lumakern::BuildColourTable();
  {
    std::lock_guard guard(lib.lock);
    // A null folder is stored as an empty text, because a std::string cannot be assigned from a
    // null pointer.
    lib.folder = folder ? folder : "";
  }
  const auto paths = oz::usb::EnumerateInterfaces(oz::usb::kCameraInterface);
  // The limit of 8 counts interface paths, not opened cameras: a path that CreateCamera rejects
  // still uses up a place. The names it returns are dropped here, as callers list the cameras
  // through DeviceName.
  for (size_t i = 0; i < paths.size() && i < 8; ++i) lumakern::CreateCamera(paths[i]);
  // Video-class cameras: the system's capture devices, by display name.
  static const bool v4l2 = [] {
    // Being the initialiser of a static, this runs on the first InitDevice of the process and is
    // skipped on later ones, so the provider is installed once. It must come before the capture
    // devices are enumerated below.
    oz::usb::InstallCaptureProvider(oz::usb::MakeV4l2CaptureProvider());
    return true;
  }();
  (void)v4l2;
  // Capture devices go through the same CreateCamera, so a name opens a camera only if it carries
  // the "vid_" and "pid_" tokens. 1023 characters are the most that fit a 1024-byte text buffer
  // with its terminator. The limit of 8 does not apply to this loop.
  for (const auto& name : oz::usb::EnumerateCaptureDevices())
    if (!name.empty() && name.size() <= 1023) lumakern::CreateCamera(name);
  return 0;
}

// Cameras go first and the shared encoders and colour table after them, the reverse of InitDevice.
// The folder stays stored; the next InitDevice overwrites it.
void ExitDevice(void) {
  lumakern::CloseAll();
  lumakern::FreeImageEncoders();
  lumakern::FreeColourTable();
}

// Handles plug and unplug by device path, not by name. On arrival the result is the new camera's
// name, or null if the path gives no camera. On removal the camera is taken from the map, its
// configuration saved and the object destroyed, and its former name is returned, or null if no
// open camera has that path.
const char* DeviceChange(const char* path, unsigned char arrived) {
  if (!path) return nullptr;
  if (arrived) return lumakern::CreateCamera(path);
  lumakern::Library& lib = lumakern::Lib();
  const std::string lowered = oz::usb::LowerPath(path);
  std::unique_ptr<CamBase> cam;
  std::string folder;
  {
    std::lock_guard guard(lib.lock);
    // The map is keyed by name, so finding a path takes a walk over all entries. A ComparePath
    // result of 0 means equal, as with strcmp.
    for (auto it = lib.cameras.begin(); it != lib.cameras.end(); ++it) {
      if (it->second->ComparePath(lowered.c_str()) == 0) {
        // The name has to be copied before the erase, which destroys the key.
        lumakern::CopyText(lib.removedName, sizeof lib.removedName, it->first.c_str());
        // Moving the camera out first keeps it alive past the erase, so that waiting, saving and
        // destroying can happen after the lock is released.
        cam = std::move(it->second);
        lib.cameras.erase(it);
        // The erase has made the iterator invalid, so the loop must end here and not step on.
        break;
      }
    }
    folder = lib.folder;
  }
  if (!cam) return nullptr;
  // The state is read before the wait, so the choice to suspend below rests on how the camera
  // stood when the removal was handled.
  const int state = cam->DeviceState();
  cam->Wait(2000);
  const int index = cam->GetCurrentConfiguration(folder);
  cam->SaveConfiguration(index, folder);
  // The same rule as in SuspendDevice: only state 1 is suspended. It has to come before the reset,
  // which ends the object.
  if (state == 1) cam->Suspend();
  cam.reset();
  // The text lives in the shared buffer and stays good until the next removal overwrites it.
  return lib.removedName;
}

// Counts the entries under the lock, since a plug or unplug on another thread may be changing the
// map.
int DeviceCount(void) {
  lumakern::Library& lib = lumakern::Lib();
  std::lock_guard guard(lib.lock);
  return static_cast<int>(lib.cameras.size());
}

// Numbers the cameras from 0 in the sorted order of their names, not in the order they were
// plugged in. With "A" and "C" open, "C" is number 1; once "B" arrives it becomes number 2. A
// number outside the list gives an empty text rather than null.
const char* DeviceName(int n) {
  lumakern::Library& lib = lumakern::Lib();
  std::lock_guard guard(lib.lock);
  if (n < 0 || n >= static_cast<int>(lib.cameras.size())) return "";
  auto it = lib.cameras.begin();
  // Map iterators move one entry at a time, so this takes n steps; the check above guarantees it
  // stops on a real entry.
  std::advance(it, n);
  return it->second->GetName();
}

// The result points to a constant of the library; the caller must neither free nor change it.
const void* DeviceGUID(void) { return &lumakern::kInterfaceGuid; }

const char* VersionInf(int type) {
  lumakern::Library& lib = lumakern::Lib();
  const char* text = type == 1 ? "2014/07/24" : type == 2 ? "4.0.0.0" : type == 3 ? "(STD)" : nullptr;
  if (text) lumakern::CopyText(lib.versionText, sizeof lib.versionText, text);
  return lib.versionText;
}

// Resume is called only in state 0. In any other state there is nothing to do and the answer is 0,
// so resuming twice is no error.
int ResumeDevice(const char* device) {
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  return cam->DeviceState() == 0 ? cam->Resume() : 0;
}

// The counterpart of ResumeDevice: Suspend is called only in state 1, and any other state answers
// 0 at once.
int SuspendDevice(const char* device) {
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  return cam->DeviceState() == 1 ? cam->Suspend() : 0;
}

// The version comes back through a variable that starts at 0, so 0 stands both for a name that is
// not open and for a camera call that wrote nothing.
unsigned int DeviceVersion(const char* device) {
  CamBase* cam = FindCamera(device);
  if (!cam) return 0;
  uint32_t version = 0;
  cam->DeviceVersion(&version);
  return version;
}

// The second argument of the camera operation is fixed here and cannot be chosen through the C
// interface.
int SetResolution(int index, const char* device) {
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  return cam->SetResolution(index, false);
}

// The last argument of the camera operation is fixed to 1; the output buffer is untouched if the
// camera is not open.
int DecodeRaw2Image(CamImage* raw, unsigned char* output, const char* device) {
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  return cam->DecodeRaw2Image(raw, output, 1);
}

// The lookup comes first because the refusal depends on the product id; a name that is not open
// therefore gives -1, not -4. GetEdgeInhibition has no such refusal and asks the camera in every
// case.
int SetEdgeInhibition(int on, const char* device) {
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  // These models switch it themselves while reading frames.
  if (cam->DeviceProduct() == 0xE00A || cam->DeviceProduct() == 0xE00C) return -4;
  return cam->SetEdgeInhibition(on);
}

int FluorescenceGuide(int mode, int value, const char* device) {
  // The cast lets one comparison catch both ends: -1 becomes 4294967295, which is above 2. The
  // check runs before the lookup, so a bad mode gives -2 even when the device is not open.
  if (static_cast<unsigned>(mode) > 2) return -2;
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  return cam->FluorescenceGuide(mode, value);
}

int UpdateFirmware(const char* fileName, const char* device) {
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  // A null file name is turned into an empty text, so the camera operation never receives a null
  // pointer.
  return cam->UpdateFirmware(fileName ? fileName : "");
}

// Without a return value, a channel outside 0 to 2 and a device that is not open are both ignored
// silently.
void SetGammaEx(int gamma, int channel, const char* device) {
  if (static_cast<unsigned>(channel) > 2) return;
  if (CamBase* cam = FindCamera(device)) cam->SetGammaEx(gamma, channel);
}

// Unlike the setter, this reports the two refusals apart: -2 for the channel, checked first, and
// -1 for the device.
int GetGammaEx(int channel, const char* device) {
  if (static_cast<unsigned>(channel) > 2) return -2;
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  return cam->GetGammaEx(channel);
}

// On either refusal the three outputs keep whatever they held, so the caller must look at the
// result before using them.
int GetGammaRangeEx(int* minimum, int* maximum, int* step, int channel, const char* device) {
  if (static_cast<unsigned>(channel) > 2) return -2;
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  return cam->GetGammaRangeEx(minimum, maximum, step, channel);
}

// The channel is the only argument checked here; low, high and automatic go to the camera as
// given.
int SetStretchEx(int low, int high, int automatic, int channel, const char* device) {
  if (static_cast<unsigned>(channel) > 2) return -2;
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  return cam->SetStretchEx(low, high, automatic, channel);
}

int GetStretchEx(int* low, int* high, unsigned char* automatic, int channel, const char* device) {
  if (static_cast<unsigned>(channel) > 2) return -2;
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  return cam->GetStretchEx(low, high, automatic, channel);
}

int GetStretchRangeEx(int* minimum, int* maximum, int* step, int channel, const char* device) {
  if (static_cast<unsigned>(channel) > 2) return -2;
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  return cam->GetStretchRangeEx(minimum, maximum, step, channel);
}

// Puts the image settings back to fixed values and then lets the camera finish with ApplyDefaults,
// whose result is the only one returned.
int SetDefaultConfiguration(const char* device) {
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  cam->SetAutoExposure(0);
  cam->SetRawDepth(8);
  cam->SetContrast(128);
  cam->SetFlip(0);
  cam->SetMonochrome(0);
  cam->SetSaturation(100);
  // The camera's channel count decides how many gammas are set: one channel sets just channel 0.
  // The cap of 3 keeps to the channel range 0 to 2 that SetGammaEx accepts from C callers.
  for (int ch = 0; ch < cam->GetImageChannles() && ch < 3; ++ch) cam->SetGammaEx(100, ch);
  return cam->ApplyDefaults();
}

// A result of 0 says that the camera was found and asked to save; it carries no outcome of the
// save itself. SaveFile, in contrast, returns the camera's own result.
int SaveImage(const char* baseName, int resolution, const char* device) {
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  cam->SaveImage(baseName ? baseName : "", resolution);
  return 0;
}

int SaveImageEx(const char* baseName, int resolution, int extra, const char* device) {
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  cam->SaveImageEx(baseName ? baseName : "", resolution, extra);
  return 0;
}

// The answer depends on the folder last given to InitDevice, which the camera needs to find the
// current configuration.
int GetCurrentConfiguration(const char* device) {
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  return cam->GetCurrentConfiguration(lumakern::Lib().folder);
}

// As with SaveImage, 0 means the request reached the camera. DeviceChange and CloseAll also save,
// but under the current index instead of one chosen by the caller.
int SaveConfiguration(int index, const char* device) {
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  cam->SaveConfiguration(index, lumakern::Lib().folder);
  return 0;
}

// Applies a chosen configuration to a camera that is already open; CreateCamera does the same with
// the current index when the camera is opened.
int LoadConfiguration(int index, const char* device) {
  CamBase* cam = FindCamera(device);
  if (!cam) return -1;
  cam->LoadConfiguration(index, lumakern::Lib().folder);
  return 0;
}

// A name that is not open gives 0, the same value as a camera that ResumeDevice would resume, so 0
// alone does not prove that the camera is open.
int DeviceState(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return 0;
  return cam->DeviceState();
}

int RecvMemSize(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return 0;
  return cam->RecvMemSize();
}

int DataHeadLen(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return 0;
  return cam->DataHeadLen();
}

// Here 0 stands for a device that is not open, not -1; the neighbouring id and size queries follow
// the same rule.
int DeviceProduct(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return 0;
  return cam->DeviceProduct();
}

int DeviceVendor(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return 0;
  return cam->DeviceVendor();
}

int DeviceBcd(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return 0;
  return cam->DeviceBcd();
}

int USBBcd(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return 0;
  return cam->USBBcd();
}

int GetResolution(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetResolution();
}

int GetResolutionCount(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetResolutionCount();
}

// A device that is not open gives a null pointer, unlike DeviceName, which gives an empty text for
// a bad number. Callers must test the result before using it as a string.
const char* GetResItemName(int index, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return nullptr;
  return cam->GetResItemName(index);
}

// A device that is not open gives -2 here and in GetResHeight, where most exports give -1, so a
// test for -1 alone would miss it.
int GetResWidth(int index, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -2;
  return cam->GetResWidth(index);
}

int GetResHeight(int index, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -2;
  return cam->GetResHeight(index);
}

int SetPixelclock(int index, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SetPixelclock(index);
}

int GetPixelclock(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetPixelclock();
}

int GetPixelclockCount(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetPixelclockCount();
}

// Follows GetResItemName: null when the device is not open.
const char* GetPixclkItemName(int index, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return nullptr;
  return cam->GetPixclkItemName(index);
}

int GetRawSize(int* width, int* height, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetRawSize(width, height);
}

int GetRawDepth(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetRawDepth();
}

int SetRawDepth(int bits, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SetRawDepth(bits);
}

int GetRawDepthState(int clockItem, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetRawDepthState(clockItem);
}

// The buffer is not written if the device is not open, so old contents must not be taken for a new
// frame without checking the result.
int GetRawData(unsigned char* buffer, int size, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetRawData(buffer, size);
}

int GetRawDataEx(unsigned char* buffer, int value, int size, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetRawDataEx(buffer, value, size);
}

int SetAnaloggain(int gain, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SetAnaloggain(gain);
}

int GetAnaloggain(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetAnaloggain();
}

int GetAnaloggainRange(int* minimum, int* maximum, int* step, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetAnaloggainRange(minimum, maximum, step);
}

int SetExposure(float milliseconds, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SetExposure(milliseconds);
}

// The failure value is the float -1.0, to be told from a real exposure time by its sign.
float GetExposure(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1.0f;
  return cam->GetExposure();
}

int GetExposureRange(float* minimum, float* maximum, float* step, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetExposureRange(minimum, maximum, step);
}

int ResetSupport(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->ResetSupport();
}

int ResetDevice(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->ResetDevice();
}

int SetBlacklevel(int level, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SetBlacklevel(level);
}

int GetBlacklevel(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetBlacklevel();
}

int GetBlacklevelRange(int* minimum, int* maximum, int* step, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetBlacklevelRange(minimum, maximum, step);
}

int SetRoi(int x, int y, int width, int height, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SetRoi(x, y, width, height);
}

// None of the four outputs is written when the device is not open.
int GetRoi(int* x, int* y, int* width, int* height, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetRoi(x, y, width, height);
}

int SetRoiState(unsigned char on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SetRoiState(on);
}

int GetRoiState(unsigned char* on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetRoiState(on);
}

int WriteInf(const unsigned char* buffer, int length, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->WriteInf(buffer, length);
}

int ReadInf(unsigned char* buffer, int length, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->ReadInf(buffer, length);
}

int GetEdgeInhibition(int* on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetEdgeInhibition(on);
}

int SetGpio(int line, unsigned char on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SetGpio(line, on);
}

int Gpio(int line, int* on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->Gpio(line, on);
}

int SetCooled(unsigned char on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SetCooled(on);
}

int GetCooled(unsigned char* on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetCooled(on);
}

int GetTemperature(float* celsius, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetTemperature(celsius);
}

int SetFilter(int value, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SetFilter(value);
}

int GetFilter(int* value, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetFilter(value);
}

// The first of the setters without a result: if the device is not open the call does nothing, and
// the caller can learn of it only from a getter such as GetGamma, which gives -1.
void SetGamma(int gamma, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (cam) cam->SetGamma(gamma);
}

int GetGamma(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetGamma();
}

int GetGammaRange(int* minimum, int* maximum, int* step, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetGammaRange(minimum, maximum, step);
}

void SetContrast(int contrast, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (cam) cam->SetContrast(contrast);
}

int GetContrast(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetContrast();
}

int GetContrastRange(int* minimum, int* maximum, int* step, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetContrastRange(minimum, maximum, step);
}

void SetSaturation(int saturation, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (cam) cam->SetSaturation(saturation);
}

int GetSaturation(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetSaturation();
}

int GetSaturationRange(int* minimum, int* maximum, int* step, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetSaturationRange(minimum, maximum, step);
}

void SetChannelGain(int gain0, int gain1, int gain2, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (cam) cam->SetChannelGain(gain0, gain1, gain2);
}

// The gains come back through the pointers; the result itself only reports whether the call
// worked.
int GetChannelGain(int* gain0, int* gain1, int* gain2, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetChannelGain(gain0, gain1, gain2);
}

int GetChannelGainRange(int* minimum, int* maximum, int* step, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetChannelGainRange(minimum, maximum, step);
}

void SetFlip(int code, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (cam) cam->SetFlip(code);
}

int GetFlip(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetFlip();
}

void SetRotate(int code, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (cam) cam->SetRotate(code);
}

int GetRotate(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetRotate();
}

void SetMonochrome(unsigned char on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (cam) cam->SetMonochrome(on);
}

// The on/off value arrives through the pointer, so that the result stays free for the error code.
int GetMonochrome(unsigned char* on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetMonochrome(on);
}

void SetColorEnhancement(unsigned char on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (cam) cam->SetColorEnhancement(on);
}

int GetColorEnhancement(unsigned char* on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetColorEnhancement(on);
}

void SetAutoExposure(unsigned char on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (cam) cam->SetAutoExposure(on);
}

int GetAutoExposure(unsigned char* on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetAutoExposure(on);
}

void SetAETarget(int target, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (cam) cam->SetAETarget(target);
}

int GetAETarget(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetAETarget();
}

int GetAETargetRange(int* minimum, int* maximum, int* step, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetAETargetRange(minimum, maximum, step);
}

void SetHistogramState(unsigned char on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (cam) cam->SetHistogramState(on);
}

int GetHistogramState(unsigned char* on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetHistogramState(on);
}

int SetStretch(int low, int high, int automatic, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SetStretch(low, high, automatic);
}

// The automatic flag is a single byte here, while SetStretch takes it as an int; a caller must
// pass the address of an unsigned char.
int GetStretch(int* low, int* high, unsigned char* automatic, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetStretch(low, high, automatic);
}

int GetStretchRange(int* minimum, int* maximum, int* step, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetStretchRange(minimum, maximum, step);
}

int SetSharpness(int value, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SetSharpness(value);
}

int GetSharpness(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetSharpness();
}

int GetSharpnessRange(int* minimum, int* maximum, int* step, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetSharpnessRange(minimum, maximum, step);
}

int SetDenoise(int value, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SetDenoise(value);
}

int GetDenoise(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetDenoise();
}

int GetDenoiseRange(int* minimum, int* maximum, int* step, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetDenoiseRange(minimum, maximum, step);
}

int SetHDR(int on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SetHDR(on);
}

int GetHDR(int* on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetHDR(on);
}

int SetShiftOperator(int value, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SetShiftOperator(value);
}

int GetShiftOperator(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetShiftOperator();
}

int GetShiftOperatorRange(int* minimum, int* maximum, int* step, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetShiftOperatorRange(minimum, maximum, step);
}

void SetFlatfieldState(unsigned char on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (cam) cam->SetFlatfieldState(on);
}

int GetFlatfieldState(unsigned char* on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetFlatfieldState(on);
}

int CalcFlatfield(CamImage* raw, unsigned char mode, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->CalcFlatfield(raw, mode);
}

// Returns nothing, so a device that is not open passes unnoticed; SetDefectCorrectionState, which
// switches the correction, does report it with -1.
void CalcDefectCorrection(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (cam) cam->CalcDefectCorrection();
}

int SetDefectCorrectionState(unsigned char on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SetDefectCorrectionState(on);
}

int GetDefectCorrectionState(unsigned char* on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetDefectCorrectionState(on);
}

// Behaves like CalcDefectCorrection for a missing device: no action and no report.
void CalcBlackField(const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (cam) cam->CalcBlackField();
}

int SetBlackFieldState(unsigned char on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SetBlackFieldState(on);
}

int GetBlackFieldState(unsigned char* on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetBlackFieldState(on);
}

// Both the record and the rectangle go to the camera unchanged, and neither is touched if the
// device is not open.
int CalcWhiteBalance(CamImage* raw, const int* rectangle, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->CalcWhiteBalance(raw, rectangle);
}

int GetWhiteBalanceState(unsigned char* on, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetWhiteBalanceState(on);
}

void SetImageFormat(int bits, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (cam) cam->SetImageFormat(bits);
}

int GetImageFormat(int* bits, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->GetImageFormat(bits);
}

// A null base name becomes an empty text before the call, as in SaveImage, but here the camera's
// own result is returned to the caller.
int SaveFile(CamImage* record, const char* baseName, int bits, const char* device) {
  lumakern::CamBase* cam = lumakern::FindCamera(device);
  if (!cam) return -1;
  return cam->SaveFile(record, baseName ? baseName : "", bits);
}

}  // extern "C"
