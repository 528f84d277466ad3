// The built-in profiles of the simulated kernel-family cameras: what each
// camera sends for each of its mode codes, and how it frames a frame.
#include "simulator/kernel_camera/SimKernelCamera.h"

namespace oz::sim {

namespace {

std::vector<SimClock> Clocks(std::initializer_list<SimClock> list) { return list; }

// Five-step clock ladders shared by the cooled cameras.
const std::vector<SimClock> kLadder24 = Clocks({{0xA0, 24000}, {0xA1, 12000}, {0xA2, 6000}, {0xA3, 3000}, {0xA4, 1500}});
// A clock code has no fixed rate: 0xA1 is 12000 kHz in the ladder above and 24000 kHz here, so it
// can only be read against the list of its own profile.
const std::vector<SimClock> kLadder36 = Clocks({{0xA0, 36000}, {0xA1, 24000}, {0xA2, 12000}, {0xA3, 6000}, {0xA4, 3000}});

// Starts from a fresh SimProfile, so the result carries the default vendor 0x0547. Callers that
// assign it over their own profile set the vendor again afterwards; otherwise a 0x8020 camera
// would come out as 0x0547.
SimProfile Trailer3(uint16_t product, uint16_t bcd) {
  SimProfile p;
  p.product = product;
  p.bcdDevice = bcd;
  p.layout = FrameLayout::Trailer;
  p.trailerLength = 3;
  p.markerOffset = 0;
  p.skipFlagOffset = 1;
  return p;
}

// The oversize scheme of release 0xB002: the pixels and one whole packet whose
// third-last byte is the marker and second-last the skip flag.
void Oversize(SimProfile& p, uint32_t packet) {
  // With a packet of 512 the marker lands at 509 and the skip flag at 510, with 511 the last byte.
  // Call this after Trailer3, which would put the short offsets back.
  p.trailerLength = packet;
  p.markerOffset = static_cast<int>(packet) - 3;
  p.skipFlagOffset = static_cast<int>(packet) - 2;
}

}  // namespace

// Vendor and product choose the entry; for some products the release number then picks the
// trailer, modes or clocks. The ids are filled in before any match, so an unknown camera still
// carries them and shows only by its empty mode list.
SimProfile ProfileFor(uint16_t vendor, uint16_t product, uint16_t bcd) {
  SimProfile p;
  p.vendor = vendor;
  p.product = product;
  p.bcdDevice = bcd;
  // Handled ahead of the vendor check below, which does not list 0x5453 and would return this
  // camera without modes.
  if (vendor == 0x5453 && product == 0x6401) {
    // 2048 x 2048 monochrome: 16-bit little-endian pixels and four unchecked bytes.
    p.layout = FrameLayout::Trailer;
    p.trailerLength = 4;
    // The defaults 0 and 1 would declare the first two trailer bytes to be marker and skip flag,
    // so both offsets are switched off.
    p.markerOffset = -1;
    p.skipFlagOffset = -1;
    p.roundRegionToPackets = false;
    p.sampleOrder = SampleOrder::LittleEndian;
    p.gainRegister = 0x41;
    p.fineRegister = 0x42;
    p.coarseRegister = 0x43;
    p.blackRegister = 0x44;
    p.modes = {{0x00, 2048, 2048, 4194304, 513, 65535},
               {0x01, 1024, 1024, 1048576, 513, 65535},
               {0x02, 512, 512, 262144, 513, 65535},
               {0x03, 256, 256, 65536, 513, 65535}};
    p.clocks = Clocks({{0x00, 25000}, {0x01, 25000}, {0x02, 25000}});
    p.picture = Picture::Chemiluminescence;
    return p;
  }
  if (vendor != 0x0547 && vendor != 0x8020 && vendor != 0x8021) return p;

  switch (product) {
    case 0xC008: {  // colour 1280 x 1024, header-first frames
      p.layout = FrameLayout::HeaderFirst;
      p.gainRegister = 0x2F;
      // A byte count of 0 stands for width x height, here 1310720 at 8 bits; the 512-byte header
      // comes on top.
      p.modes = {{0xC0, 1280, 1024, 0, 1292, 0}, {0xC1, 640, 480, 0, 646, 0}};
      p.clocks = Clocks({{0xA0, 24000}, {0xA1, 12000}});
      return p;
    }
    case 0xF008: {  // the same sensor with a one-byte trailer
      p.trailerLength = 1;
      p.markerOffset = -1;
      p.skipFlagOffset = -1;
      p.gainRegister = 0x2F;
      // The camera sends more than the picture: 1280 x 1024 is 1310720 bytes, so 40960 of the
      // 1351680 are surplus ahead of the trailer byte.
      p.modes = {{0xC0, 1280, 1024, 1351680, 1292, 0}, {0xC1, 640, 480, 317440, 646, 0}};
      p.clocks = Clocks({{0xA0, 24000}, {0xA1, 12000}});
      return p;
    }
    case 0xA007: {  // colour 2048 x 1536, three-byte trailer (oversize on 0xB002)
      p = Trailer3(product, bcd);
      p.vendor = vendor;
      if (bcd == 0xB002) Oversize(p, 512);
      // 0xC1 and 0xC3 share picture size and byte count but have lines of 1535 and 1861 clocks, so
      // a mode must be looked up by code, not by size.
      p.modes = {{0xC0, 2048, 1536, 3211264, 2559, 0}, {0xC1, 1024, 768, 802816, 1535, 0},
                 {0xC2, 640, 480, 314880, 1151, 0}, {0xC3, 1024, 768, 802816, 1861, 0},
                 {0xC4, 640, 480, 314880, 1795, 0}};
      p.clocks = Clocks({{0xA0, 48000}, {0xA1, 24000}, {0xA2, 12000}});
      return p;
    }
    case 0xA004:
    case 0xA00D:
    case 0xA006: {  // 2592 x 1944 (colour 0xA004/0xA00D, monochrome 0xA006)
      p = Trailer3(product, bcd);
      p.vendor = vendor;
      if (bcd == 0xB002) Oversize(p, 512);
      // The last field of the full-size mode counts at 16 bits only, giving 2 x 5121536 + 512 =
      // 10243584 pixel bytes.
      p.modes = {{0xC0, 2592, 1944, 5121536, 3492, 0, 512}, {0xC6, 1280, 960, 1249280, 2180, 0},
                 {0xC8, 640, 480, 312320, 1540, 0}, {0xC9, 1280, 960, 1249280, 2832, 0},
                 {0xCB, 640, 480, 312320, 3556, 0}};
      // The clock sets the time of a line: 3492 clocks take about 0.073 ms at 48000 kHz and 0.097
      // ms at 36000 kHz, so the same line count exposes for longer on the other releases.
      if (bcd == 0xA100)
        p.clocks = Clocks({{0xA0, 48000}, {0xA1, 24000}, {0xA2, 12000}});
      else
        p.clocks = Clocks({{0xA0, 36000}, {0xA1, 18000}, {0xA2, 9000}});
      p.picture = product == 0xA006 ? Picture::Chemiluminescence : Picture::Gel;
      return p;
    }
    case 0xAC11: {  // colour 2592 x 1944, four-byte trailer, little-endian samples
      p.trailerLength = 4;
      p.markerOffset = 0;
      // One byte lies between marker and skip flag here; in the three-byte trailer the flag
      // follows the marker directly.
      p.skipFlagOffset = 2;
      p.sampleOrder = SampleOrder::LittleEndian;
      p.modes = {{0xC0, 2592, 1944, 5040128, 3492, 0}, {0xC1, 1280, 960, 1228800, 2180, 0},
                 {0xC2, 640, 480, 307200, 1540, 0}, {0xC3, 1280, 960, 1228800, 2832, 0},
                 {0xC4, 640, 480, 307200, 3556, 0}};
      p.clocks = Clocks({{0xA0, 90000}, {0xA1, 48000}, {0xA2, 24000}});
      return p;
    }
    case 0xC005: {  // colour 1280 x 1024, header-first; the 640 item comes as 1280 x 512
      p.layout = FrameLayout::HeaderFirst;
      p.gainRegister = 0x01;
      p.fineRegister = 0x03;
      p.coarseRegister = 0x04;
      // The coarse unit halves with the picture height: a coarse value of 1 adds 1080 lines in
      // 0xC0 but 540 in 0xC1 and 0xC2.
      p.modes = {{0xC0, 1280, 1024, 0, 1656, 1080}, {0xC2, 668, 512, 0, 1656, 540},
                 {0xC1, 1280, 512, 0, 1656, 540}};
      p.clocks = Clocks({{0xA0, 43200}, {0xA1, 21600}, {0xA2, 10800}});
      return p;
    }
    case 0xC00C: {  // colour 1920 x 1180, tagged frames, 12-bit samples
      // The trailer fields keep their defaults, but tagged frames send no trailer: at 8 bits a
      // frame is exactly 1920 x 1180 bytes.
      p.layout = FrameLayout::Tagged;
      p.sampleOrder = SampleOrder::BigEndian12;
      p.gainRegister = 0xA0;
      p.fineRegister = 0xA3;
      p.coarseRegister = 0xA2;
      p.blackRegister = 0xA1;
      // With a unit of 65536 the coarse register works as the high half of a 32-bit line count:
      // coarse 1 and fine 5 make 65541 lines.
      p.modes = {{0xC0, 1920, 1180, 0, 2200, 65536}};
      p.clocks = Clocks({{0xA0, 60000}, {0xA1, 48000}, {0xA2, 40000}, {0xA3, 30000}});
      return p;
    }
    case 0xD004:
    case 0xD006: {  // monochrome 1360 x 1024, header-first (0xD006 cooled)
      p.layout = FrameLayout::HeaderFirst;
      p.gainRegister = 0x01;
      p.fineRegister = 0x63;
      p.coarseRegister = 0x62;
      p.modes = {{0x0A, 1360, 1024, 0, 1790, 1068}};
      p.clocks = kLadder24;
      p.cooled = product == 0xD006;
      p.picture = Picture::Chemiluminescence;
      return p;
    }
    case 0xE004:
    case 0xE006:
    case 0xE009: {  // 1360 x 1024, three-byte trailer (0xE006/0xE009 cooled)
      p = Trailer3(product, bcd);
      p.vendor = vendor;
      p.gainRegister = 0x01;
      p.fineRegister = 0x63;
      p.coarseRegister = 0x62;
      // The 29696 bytes beyond 1360 x 1024 are not a whole number of rows, so the row count cannot
      // be worked out from the byte count.
      p.modes = {{0x0A, 1360, 1024, 1422336, 1790, 1068}};
      p.clocks = kLadder24;
      p.cooled = product != 0xE004;
      p.picture = Picture::Chemiluminescence;
      return p;
    }
    case 0xE00A:
    case 0xE00B:
    case 0xE80A: {  // cooled 1920 x 1460
      p = Trailer3(product, bcd);
      p.vendor = vendor;
      // For this product the packet-long trailer goes with release 0xB001, not with 0xB002 as for
      // the colour cameras above.
      if (product == 0xE00A && bcd == 0xB001) Oversize(p, 512);
      p.gainRegister = 0x01;
      p.fineRegister = 0x63;
      p.coarseRegister = 0x62;
      // Because the smaller modes use the half unit, a mode change alters the exposure of
      // unchanged registers: on 0xE00A coarse 2 and fine 0 give 3042 lines in 0x0A and 1518 in
      // 0x0B.
      const uint32_t unit = product == 0xE00A ? 1521 : 2261;
      const uint32_t half = product == 0xE00A ? 759 : 1129;
      // 0xE80A never takes the newer set, 0xE00B only with 0xA001, and 0xE00A with three releases.
      const bool newer = product != 0xE80A &&
                         (bcd == 0xA001 || (product == 0xE00A && (bcd == 0xA004 || bcd == 0xA104)));
      if (newer) {
        p.modes = {{0x0A, 1920, 1460, 2903040, 2336, unit}, {0x0B, 960, 728, 714240, 2680, half},
                   {0x0D, 480, 364, 176640, 2680, half}};
        p.clocks = kLadder36;
      } else {
        p.modes = {{0x0A, 1920, 1460, 2903040, 2336, unit}};
        p.clocks = kLadder24;
      }
      p.cooled = true;
      p.picture = Picture::Chemiluminescence;
      return p;
    }
    case 0xE00C:
    case 0xE80C: {  // cooled; 2736 x 2200 with the newer release numbers
      p = Trailer3(product, bcd);
      p.vendor = vendor;
      p.gainRegister = 0x01;
      p.fineRegister = 0x63;
      p.coarseRegister = 0x62;
      const bool newer = product == 0xE00C
                             ? (bcd == 0xA001 || bcd == 0xA004 || bcd == 0xA104 || bcd == 0xA106)
                             : bcd == 0xA001;
      // Release 0xA106 is also in the list above, so it loses only the trailer and keeps the three
      // modes. The offsets go to -1 because no trailer byte is left for them to point at.
      if (product == 0xE00C && bcd == 0xA106) {  // no trailer at all
        p.trailerLength = 0;
        p.markerOffset = -1;
        p.skipFlagOffset = -1;
      }
      if (newer && product == 0xE00C) {
        p.modes = {{0x0A, 2736, 2200, 6041088, 3184, 2261}, {0x0B, 1368, 1080, 1488384, 3528, 1129},
                   {0x0D, 684, 510, 350208, 3528, 1129}};
        p.clocks = kLadder36;
      } else if (newer) {
        // Unlike 0xE00C, the smaller modes keep the full width of 2736 and reduce only the rows.
        p.modes = {{0x0A, 2736, 2200, 6041088, 3184, 2261}, {0x0B, 2736, 1080, 2976768, 3184, 1211},
                   {0x0C, 2736, 728, 2013696, 3184, 855}};
        // There is no 0xA0 entry; the two codes present have the same rates as in kLadder36.
        p.clocks = Clocks({{0xA1, 24000}, {0xA2, 12000}});
      } else {
        p.modes = {{0x0A, 1360, 1024, 1422336, 1790, 2261}};
        p.clocks = kLadder24;
      }
      p.cooled = true;
      p.picture = Picture::Chemiluminescence;
      return p;
    }
    default:
      // A listed vendor with an unlisted product: the ids are set, the mode list stays empty.
      return p;
  }
}

}  // namespace oz::sim
