// The camera model classes: their tables, construction, set-up after opening,
// gain conversion, exposure re-timing, resume, and the model extras of rows 13
// and 25. Frame reads are in CamModelReads.cpp, the cooled models' operations
// in CamCooled.cpp, the 2048 x 2048 camera in CamModel39.cpp.
#include "camera/kernel/CamModels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "camera/kernel/CamChrome.h"
#include "camera/kernel/CamImage.h"

namespace lumakern {

namespace {

// ---- resolution lists: code, line length, transfer bytes, height, width, name ----
constexpr ResItem R1[] = {{0xC0, 1292, 1351680, 1024, 1280, "1272x1016"}, {0xC1, 646, 317440, 480, 640, "632x472"}};
constexpr ResItem R2[] = {{0xC6, 2180, 1249280, 960, 1280, "1272X952"}, {0xC8, 1540, 312320, 480, 640, "632X472"}};
constexpr ResItem R3[] = {{0xC0, 1514, 1351680, 1024, 1280, "1272x1016"}};
constexpr ResItem R4[] = {{0xC0, 1948, 1920000, 1200, 1600, "1592x1192"},
                          {0xC1, 800, 479744, 600, 800, "792x592"},
                          {0xC2, 748, 119808, 300, 400, "392x292"}};
constexpr ResItem R5[] = {{0xC0, 2559, 3211264, 1536, 2048, "2040X1528"},
                          {0xC1, 1535, 802816, 768, 1024, "1016X760"},
                          {0xC2, 1151, 314880, 480, 640, "632X472"},
                          {0xC3, 1861, 802816, 768, 1024, "1016X760 Bin"},
                          {0xC4, 1795, 314880, 480, 640, "632X472 Bin"}};
constexpr ResItem R6[] = {{0xC0, 3492, 5121536, 1944, 2592, "2584X1936"},
                          {0xC6, 2180, 1249280, 960, 1280, "1272X952"},
                          {0xC8, 1540, 312320, 480, 640, "632X472"},
                          {0xC9, 2832, 1249280, 960, 1280, "1272X952 Bin"},
                          {0xCB, 3556, 312320, 480, 640, "632X472  Bin"}};
constexpr ResItem R7[] = {{0xC0, 3776, 10068480, 2740, 3664, "3664X2732"},
                          {0xC1, 1711, 2516992, 1200, 1600, "1592X1192"},
                          {0xC2, 1391, 628224, 960, 1280, "1272X952"},
                          {0xC3, 911, 2516992, 600, 800, "792X592"},
                          {0xC4, 751, 628224, 480, 640, "632X472"}};
constexpr ResItem R8[] = {{0xC0, 3711, 10068480, 2748, 3664, "3656X2740"},
                          {0xC1, 3711, 2516992, 1370, 1832, "1824X1362"},
                          {0xC4, 3138, 628224, 680, 916, "908X672"}};
// The Bin items repeat the size and transfer bytes of a plain item under another code and a longer
// line. With RetimeT1, as CamModel18 uses it, 300 lines at code 0xC1 (2180) become 231 at code
// 0xC3 (2832), which keeps the exposure time though the picture size is the same.
constexpr ResItem R9[] = {{0xC0, 3492, 5040128, 1944, 2592, "2584X1936"},
                          {0xC1, 2180, 1228800, 960, 1280, "1272X952"},
                          {0xC2, 1540, 307200, 480, 640, "632X472"},
                          {0xC3, 2832, 1228800, 960, 1280, "1272X952 Bin"},
                          {0xC4, 3556, 307200, 480, 640, "632X472  Bin"}};
// Item index and code do not run in step here: item 1 is 0xC2 and item 2 is 0xC1. The setters and
// resItem_ work with the index, while the requests and the mode tables work with the code.
constexpr ResItem R10[] = {{0xC0, 1656, 1332224, 1024, 1280, "1272X1016"},
                           {0xC2, 1656, 364032, 512, 668, "660X504 Bin"},
                           {0xC1, 1656, 697344, 512, 640, "632X504 Bin*"}};
constexpr ResItem R11[] = {{0xC0, 1656, 1332224, 1024, 1280, "1272X1016"},
                           {0xC2, 1656, 364032, 512, 668, "660X504 Bin"},
                           {0xC3, 1656, 1065984, 800, 1280, "1272X792 ROI"},
                           {0xC4, 1656, 334848, 480, 656, "648X472 ROI"}};
// The line lengths are 1, 1/2 and 1/3 of 2232, so at an unchanged clock the line count doubles or
// triples to hold the same time: 300 lines at item 0 become 600 at item 1.
constexpr ResItem R12[] = {{0xC0, 2232, 3192832, 1536, 2048, "2040X1528"},
                           {0xC1, 1116, 789504, 768, 1024, "1016X760 2x2 Bin"},
                           {0xC2, 744, 353280, 512, 684, "676X504 3x3 Bin"}};
constexpr ResItem R13[] = {{0xC0, 2200, 2266112, 1180, 1920, "1912X1172"}};
// The three items share code, line length and transfer bytes and differ in picture size alone.
// Changing between them leaves the resolution code and the exposure lines as they were.
constexpr ResItem R14[] = {{0x0A, 1790, 1422336, 1024, 1360, "1352X1016"},
                           {0x0A, 1790, 1422336, 512, 680, "672X504 sBin"},
                           {0x0A, 1790, 1422336, 256, 340, "332X248 sBin"}};
constexpr ResItem R15[] = {{0x0A, 1790, 1422336, 1024, 1360, "1352X1016"}};
// Code 0xC1 serves three picture sizes and 0xC0 one. CamModel29 and CamModel30 choose their coarse
// maximum by this code, so a new item needs a code that those methods handle.
constexpr ResItem R16[] = {{0xC1, 2895, 5136384, 1920, 2576, "2568X1912"},
                           {0xC0, 2895, 2568192, 960, 1288, "1280X952"},
                           {0xC1, 2895, 5136384, 960, 1288, "1280X952 2X2Bin"},
                           {0xC1, 2895, 5136384, 480, 644, "636X472  4X4Bin"}};
constexpr ResItem R17[] = {{0x0A, 1790, 1422336, 1024, 1360, "1352X1016"},
                           {0x0A, 1790, 1422336, 512, 680, "672X504 2x2Bin"},
                           {0x0A, 1790, 1422336, 256, 340, "332X248 4x4Bin"}};
// One code and one line length for all three items. The retiming of this list can therefore leave
// the line length out, as RetimeT3 does.
constexpr ResItem R18[] = {{0x0A, 2336, 2903040, 1460, 1920, "1912X1452"},
                           {0x0A, 2336, 2903040, 728, 960, "952X720 sBin"},
                           {0x0A, 2336, 2903040, 364, 480, "472X356 sBin"}};
// Unlike R18, the binned items here have their own codes and a longer line, 2680 against 2336, so
// a change of item has to rescale the exposure: 300 lines at item 0 become 261 at item 1 with the
// same clock.
constexpr ResItem R19[] = {{0x0A, 2336, 2903040, 1460, 1920, "1912X1452"},
                           {0x0B, 2680, 714240, 728, 960, "952X720 Bin"},
                           {0x0D, 2680, 176640, 364, 480, "472X356 Bin"}};
// The last two items are the same device mode, 0x0D, with the same transfer bytes, shown at two
// picture sizes.
constexpr ResItem R20[] = {{0x0A, 3184, 6041088, 2200, 2736, "2728*2192"},
                           {0x0B, 3528, 1488384, 1080, 1368, "1360*1072 Bin"},
                           {0x0D, 3528, 350208, 510, 684, "676*502   Bin"},
                           {0x0D, 3528, 350208, 252, 340, "332*244   Bin"}};
// Items 0, 3 and 4 use code 0x0A and the full transfer; items 1 and 2 have codes and smaller
// transfers of their own. The line length is 3184 throughout, so a change of item alone does not
// change the time of a line.
constexpr ResItem R21[] = {{0x0A, 3184, 6041088, 2200, 2736, "2728*2192"},
                           {0x0B, 3184, 2976768, 1080, 1628, "1620*1072"},
                           {0x0C, 3184, 2013696, 728, 1088, "1080*720"},
                           {0x0A, 3184, 6041088, 1100, 1368, "1360*1092 Bin 2X2"},
                           {0x0A, 3184, 6041088, 548, 684, "676*540   Bin 4X4"}};
// Transfer bytes equal height times width in each item, and the code equals the item index. The
// line length is the same in all four.
constexpr ResItem R22[] = {{0x00, 513, 4194304, 2048, 2048, "2048x2048"},
                           {0x01, 513, 1048576, 1024, 1024, "1024x1024 (2 Bin)"},
                           {0x02, 513, 262144, 512, 512, "512x512 (4 Bin)"},
                           {0x03, 513, 65536, 256, 256, "256x256 (8 Bin)"}};

// ---- pixel-clock lists: code, first 16-bit item, kHz, 16-bit allowed, name ----
constexpr ClockItem C1[] = {{0xA0, 0, 24000, 0, "High"}, {0xA1, 0, 12000, 0, "Normal"}};
constexpr ClockItem C2[] = {{0xA0, 0, 36000, 0, "High"}, {0xA1, 0, 18000, 0, "Normal"}};
constexpr ClockItem C3[] = {{0xA0, 0, 40000, 0, "High"}, {0xA1, 0, 30000, 0, "Normal"}, {0xA2, 0, 20000, 1, "Low"}};
constexpr ClockItem C4[] = {{0xA0, 0, 48000, 0, "High"}, {0xA1, 0, 24000, 0, "Normal"}};
constexpr ClockItem C5[] = {{0xA0, 0, 48000, 0, "High"}, {0xA1, 0, 24000, 0, "Normal"}, {0xA2, 0, 12000, 0, "Low"}};
constexpr ClockItem C6[] = {{0xA0, 0, 36000, 0, "High"}, {0xA1, 0, 18000, 1, "Normal"}, {0xA2, 0, 9000, 1, "Low"}};
constexpr ClockItem C7[] = {{0xA0, 0, 48000, 0, "High"}, {0xA1, 0, 24000, 1, "Normal"}, {0xA2, 0, 12000, 1, "Low"}};
constexpr ClockItem C8[] = {{0xA0, 0, 36000, 0, "High"},
                            {0xA1, 0, 30000, 0, "Normal"},
                            {0xA2, 0, 24000, 0, "Low"},
                            {0xA3, 0, 18000, 0, "Lower"},
                            {0xA4, 0, 12000, 0, "Lowest"}};
constexpr ClockItem C9[] = {{0xA0, 0, 90000, 1, "Super"}, {0xA1, 0, 48000, 1, "High"}, {0xA2, 0, 24000, 1, "Normal"}};
constexpr ClockItem C10[] = {{0xA0, 0, 43200, 0, "High"}, {0xA1, 0, 21600, 0, "Normal"}, {0xA2, 0, 10800, 1, "Low"}};
constexpr ClockItem C11[] = {{0xA0, 0, 40000, 0, "High"},
                             {0xA1, 0, 32000, 0, "Normal"},
                             {0xA2, 0, 24000, 0, "Low"},
                             {0xA3, 0, 16000, 1, "Lower"}};
constexpr ClockItem C12[] = {{0xA0, 0, 60000, 0, "Super"},
                             {0xA1, 0, 48000, 0, "Higher"},
                             {0xA2, 0, 40000, 0, "High"},
                             {0xA3, 0, 30000, 0, "Normal"}};
constexpr ClockItem C13[] = {{0xA0, 0, 24000, 1, "High"},
                             {0xA1, 0, 12000, 1, "Normal"},
                             {0xA2, 0, 6000, 1, "Low"},
                             {0xA3, 0, 3000, 1, "Lower"},
                             {0xA4, 0, 1500, 1, "Lowest"}};
constexpr ClockItem C14[] = {{0xA0, 0, 24000, 1, "High"}, {0xA1, 0, 12000, 1, "Normal"}};
constexpr ClockItem C15[] = {{0xA0, 1, 30000, 0, "High"}, {0xA1, 0, 20000, 1, "Normal"}, {0xA2, 0, 10000, 1, "Low"}};
constexpr ClockItem C16[] = {{0xA0, 0, 24000, 0, "High"}, {0xA1, 0, 12000, 1, "Normal"}};
constexpr ClockItem C17[] = {{0xA0, 0, 24000, 1, "High"},
                             {0xA1, 0, 12000, 1, "Normal"},
                             {0xA2, 0, 6000, 1, "Low"},
                             {0xA3, 0, 3000, 1, "Lower"},
                             {0xA4, 0, 1500, 1, "Lowest"}};
constexpr ClockItem C18[] = {{0xA0, 1, 36000, 1, "Higher"},
                             {0xA1, 0, 24000, 1, "High"},
                             {0xA2, 0, 12000, 1, "Normal"},
                             {0xA3, 0, 6000, 1, "Low"},
                             {0xA4, 0, 3000, 1, "Lower"}};
constexpr ClockItem C19[] = {{0xA0, 0, 24000, 0, "High"},
                             {0xA1, 0, 12000, 1, "Normal"},
                             {0xA2, 0, 6000, 1, "Low"},
                             {0xA3, 0, 3000, 1, "Lower"},
                             {0xA4, 0, 1500, 1, "Lowest"}};
constexpr ClockItem C20[] = {{0xA0, 1, 36000, 0, "Higher"},
                             {0xA1, 0, 24000, 0, "High"},
                             {0xA2, 0, 12000, 1, "Normal"},
                             {0xA3, 0, 6000, 1, "Low"},
                             {0xA4, 0, 3000, 1, "Lower"}};
constexpr ClockItem C21[] = {{0xA0, 2, 36000, 1, "Higher"},
                             {0xA1, 2, 24000, 1, "High"},
                             {0xA2, 0, 12000, 1, "Normal"},
                             {0xA3, 0, 6000, 1, "Low"},
                             {0xA4, 0, 3000, 1, "Lower"}};
// The codes start at 0xA1, so the code cannot be worked out as 0xA0 plus the item index; take it
// from the table.
constexpr ClockItem C22[] = {{0xA1, 0, 24000, 1, "High"}, {0xA2, 0, 12000, 1, "Normal"}};
// The three items differ in code and name but not in kHz, so changing between them gives a clock
// ratio of 1.
constexpr ClockItem C23[] = {{0x00, 0, 25000, 1, "High"}, {0x01, 0, 25000, 1, "Normal"}, {0x02, 0, 25000, 1, "Low"}};

// Taking the array by reference lets the compiler supply the length, so a list can grow without a
// count to correct elsewhere. A plain pointer does not match this template and fails to compile.
template <size_t N>
constexpr int Count(const ResItem (&)[N]) {
  return static_cast<int>(N);
}
template <size_t N>
constexpr int Count(const ClockItem (&)[N]) {
  return static_cast<int>(N);
}

// ---- maximum exposure lines by mode code ----
constexpr ModeMaximum kModes19[] = {{0xC0, 1080, 100}, {0xC1, 540, 100}, {0xC2, 540, 0}};
constexpr ModeMaximum kModes21[] = {{0xC0, 1080, 100}, {0xC1, 540, 100}, {0xC2, 540, 0}, {0xC3, 860, 100}, {0xC4, 538, 0}};
// A coarse maximum of -1 tells RetimeT2 to leave coarseMax_ as the model set it. Row 23 sets 0, so
// here the limits are 59999 lines for 0xC0 and 1607 for the two binned modes.
constexpr ModeMaximum kModes23[] = {{0xC0, 60000, -1}, {0xC1, 1608, -1}, {0xC2, 1608, -1}};
constexpr ModeMaximum kModes25[] = {{0xC0, 1250, -1}, {0xC6, 700, -1}, {0xC7, 700, -1}};
constexpr ModeMaximum kModes26[] = {{0x0A, 1068, -1}, {0x0B, 546, -1}, {0x0C, 284, -1}};
constexpr ModeMaximum kModes34[] = {{0x0A, 1521, -1}, {0x0B, 759, -1}, {0x0D, 759, -1}};
// Used by both CamModel36 and CamModel37, so a change here reaches both models.
constexpr ModeMaximum kModes36[] = {{0x0A, 2261, -1}, {0x0B, 1129, -1}, {0x0D, 1129, -1}};
constexpr ModeMaximum kModes38[] = {{0x0A, 2261, -1}, {0x0B, 1211, -1}, {0x0C, 855, -1}, {0x0D, 1129, -1}};

template <size_t N>
constexpr int Count(const ModeMaximum (&)[N]) {
  return static_cast<int>(N);
}

// ---- model rows (tables A and B) ----
// channels, bayer, res, count, clocks, count, clock start, clock default,
// gain register, gain min, max, start, default, fine and coarse registers,
// exposure min, max, start, default, coarse maximum, black min, max, start,
// default, register, settable, depth, receive rule.
constexpr ModelRow kRow1 = {3, 3, R1, Count(R1), C1, Count(C1), 0, 1, 0x2F, 1, 80, 30, 30, 0x09, 0x00,
                            1, 6000, 300, 30, 0, 0, 100, 0, 0, 0x02, false, 8, 'A'};
constexpr ModelRow kRow4 = {1, 0, R3, Count(R3), C3, Count(C3), 0, 1, 0x35, 10, 71, 30, 30, 0x09, 0x00,
                            1, 10000, 300, 30, 0, 0, 100, 0, 0, 0x02, false, 16, 'C'};
constexpr ModelRow kRow7 = {3, 3, R4, Count(R4), C4, Count(C4), 0, 1, 0x2F, 1, 80, 30, 30, 0x09, 0x00,
                            1, 6000, 300, 30, 0, 0, 100, 0, 0, 0x02, false, 8, 'A'};
constexpr ModelRow kRow9 = {3, 3, R5, Count(R5), C5, Count(C5), 0, 1, 0x35, 1, 159, 30, 30, 0x09, 0x00,
                            1, 6000, 300, 30, 0, 0, 100, 0, 0, 0x02, false, 8, 'A'};
// Receive rule 'D' gives a size that does not depend on the lists, which is why
// CamModel12::PrepareModel can exchange the clock list after applying this row.
constexpr ModelRow kRow12 = {3, 3, R6, Count(R6), C6, Count(C6), 0, 1, 0x35, 1, 174, 30, 30, 0x09, 0x00,
                             1, 15464, 300, 30, 0, 25, 128, 48, 48, 0x02, false, 8, 'D'};
constexpr ModelRow kRow14 = {1, 0, R6, Count(R6), C6, Count(C6), 0, 1, 0x35, 1, 174, 30, 30, 0x09, 0x00,
                             1, 65500, 300, 30, 0, 0, 100, 0, 0, 0x02, false, 16, 'E'};
constexpr ModelRow kRow16 = {3, 4, R7, Count(R7), C8, Count(C8), 0, 1, 0x305E, 1, 310, 110, 110, 0x3012, 0x00,
                             1, 4000, 300, 300, 0, 0, 100, 0, 0, 0x02, false, 8, 'A'};
// The clock starts at item 1, 48000 kHz, and not at the fastest item. CamModel18::PrepareModel
// takes Clock(1) as its timing baseline, so the two have to change together.
constexpr ModelRow kRow18 = {3, 4, R9, Count(R9), C9, Count(C9), 1, 1, 0x35, 1, 174, 1, 1, 0x09, 0x00,
                             1, 65500, 300, 30, 0, 0, 100, 0, 0, 0x02, false, 16, 'E'};
constexpr ModelRow kRow19 = {3, 2, R10, Count(R10), C10, Count(C10), 0, 1, 0x01, 1, 119, 30, 30, 0x03, 0x04,
                             1, 1080, 30, 30, 100, 0, 100, 0, 0, 0x02, true, 16, 'B'};
constexpr ModelRow kRow21 = {1, 0, R11, Count(R11), C10, Count(C10), 0, 1, 0x01, 1, 119, 30, 30, 0x03, 0x04,
                             1, 1080, 300, 30, 100, 0, 100, 0, 0, 0x02, true, 16, 'B'};
constexpr ModelRow kRow23 = {3, 2, R12, Count(R12), C11, Count(C11), 0, 1, 0x01, 8, 140, 30, 30, 0x03, 0x04,
                             1, 60000, 300, 30, 0, 0, 100, 0, 0, 0x02, true, 16, 'B'};
// Start and default differ in this row: the clock starts at item 2 (40000 kHz) with default item
// 0, and the gain starts at 40 with default 30. The longest exposure is 1250 * 31 - 1 = 38749
// lines.
constexpr ModelRow kRow25 = {3, 2, R13, Count(R13), C12, Count(C12), 2, 0, 0xA0, 1, 80, 40, 30, 0xA3, 0xA2,
                             1, 1250, 100, 30, 30, 0, 100, 0, 0, 0xA1, true, 16, 'B'};
constexpr ModelRow kRow26 = {1, 0, R14, Count(R14), C13, Count(C13), 0, 1, 0x01, 170, 1023, 297, 297, 0x63, 0x62,
                             1, 1068, 300, 30, 4000, 0, 1023, 0, 0, 0x02, true, 16, 'B'};
constexpr ModelRow kRow29 = {3, 4, R16, Count(R16), C15, Count(C15), 0, 1, 0x01, 188, 1023, 297, 200, 0x63, 0x62,
                             18, 1060, 300, 30, 300, 0, 100, 0, 0, 0x02, true, 16, 'B'};
constexpr ModelRow kRow30 = {3, 4, R16, Count(R16), C15, Count(C15), 0, 1, 0x01, 188, 1023, 297, 200, 0x63, 0x62,
                             18, 1060, 300, 300, 4000, 0, 100, 0, 0, 0x02, true, 16, 'B'};
constexpr ModelRow kRow31 = {1, 0, R17, Count(R17), C13, Count(C13), 0, 0, 0x01, 83, 1023, 83, 83, 0x63, 0x62,
                             1, 1068, 300, 30, 4000, 0, 255, 0, 0, 0x02, true, 16, 'B'};
// The one row whose exposure minimum is 0 lines. With 65535 lines per coarse step and a coarse
// maximum of 8191, the line total runs far past 16 bits, so code that combines fine and coarse
// needs a 32-bit type.
constexpr ModelRow kRow39 = {1, 0, R22, Count(R22), C23, Count(C23), 0, 1, 0x41, 0, 1, 0, 1, 0x42, 0x43,
                             0, 65535, 5000, 5000, 8191, 0, 8191, 0, 0, 0x44, true, 16, 'E'};

}  // namespace

// ---- gain conversions ----

int GainG1(int v) {
  // Maps the linear gain steps onto register values with jumps between the ranges: 30 gives 61, 31
  // gives 63, 63 gives 127, 64 gives 193 and 80 gives 209. Rows 1 and 7 end at 80, so the clamp in
  // ConvertAndWriteGain keeps row 1 out of the last line.
  if (v < 31) return v + 31;
  if (v < 64) return 2 * v + 1;
  if (v < 81) return v + 129;
  return v;
}
// Skips the register values 64 to 95: 63 gives 63 and 64 gives 96. Row 4 ends at 71, which gives
// 103.
int GainG2(int v) { return v < 64 ? v : v + 32; }
// Up to 63 the value goes through as it is. Above that the low byte stays at 63 and the high byte
// counts up from 1: 64 gives 256 + 63 = 319, and 174 gives 111 * 256 + 63 = 28479.
int GainG3(int v) { return v < 64 ? v : (v - 63) * 256 + 63; }
int GainG4(int v) {
  // The ranges join with jumps in the register value: 32 gives 63, 33 gives 160, 128 gives 255 and
  // 129 gives 448. Row 7 ends at 80, which gives 207, so that row stays within the first two
  // ranges.
  if (v < 33) return v + 31;
  if (v < 129) return v + 127;
  if (v < 193) return v + 319;
  return v;
}
int GainG5(int v) {
  // Three ranges: 25 gives 32, 26 gives 81, 41 gives 96, and from 42 on the high byte counts up
  // over a low byte of 96, so 42 gives 352. From 162 the result drops to 0, which the maximum of
  // 159 in row 9 keeps out of reach.
  if (v < 26) return v + 7;
  if (v < 42) return v + 55;
  if (v < 162) return (v - 41) * 256 + 96;
  return 0;
}
int GainG6(int v) {
  static constexpr int kBase[5] = {0x1040, 0x1840, 0x1C40, 0x1CC0, 0x1DC0};
  // Splits the gain into a block of 64 steps and an offset in it, then adds the base of that
  // block. 110 is block 1, offset 46, giving 0x1840 + 46 = 0x186E; the row 16 maximum of 310 is
  // block 4, offset 54, giving 0x1DF6. Values from 320 have no block and give 0.
  const int q = v / 64, m = v % 64;
  if (q < 0 || q > 4) return 0;
  return m + kBase[q];
}
int GainG7(int v) { return v; }

// ---- factory ----

CamBase* CreateUsbCamera(uint16_t vendor, uint16_t product) {
  // The result is a new object that the caller owns. Null can mean an unknown vendor and product
  // pair or a failed allocation, since nothrow new reports lack of memory that way; the caller
  // cannot tell the two apart.
  if (vendor == 0xEBA1) return product == 0x7584 ? new (std::nothrow) CamChrome() : nullptr;
  if (vendor == 0x5453) return product == 0x6401 ? new (std::nothrow) CamModel39() : nullptr;
  // These three vendor numbers share the product list below. The device revision is not looked at
  // here: models that depend on it choose their lists in PrepareModel, once descriptor_ can be
  // read.
  if (vendor != 0x0547 && vendor != 0x8020 && vendor != 0x8021) return nullptr;
  switch (product) {
    case 0xA003: return new (std::nothrow) CamModel17();
    case 0xA004:
    case 0xA00D: return new (std::nothrow) CamModel13();
    case 0xA005: return new (std::nothrow) CamModel20();
    case 0xA006: return new (std::nothrow) CamModel15();
    case 0xA007: return new (std::nothrow) CamModel10();
    case 0xA008: return new (std::nothrow) CamModel2();
    case 0xA009: return new (std::nothrow) CamModel24();
    case 0xA00A: return new (std::nothrow) CamModel22();
    case 0xA00B: return new (std::nothrow) CamModel6();
    case 0xA811: return new (std::nothrow) CamModel8();
    case 0xAC11: return new (std::nothrow) CamModel18();
    case 0xC003: return new (std::nothrow) CamModel16();
    case 0xC004: return new (std::nothrow) CamModel12();
    case 0xC005: return new (std::nothrow) CamModel19();
    case 0xC006: return new (std::nothrow) CamModel14();
    case 0xC007: return new (std::nothrow) CamModel9();
    case 0xC008: return new (std::nothrow) CamModel1();
    case 0xC009: return new (std::nothrow) CamModel23();
    case 0xC00A: return new (std::nothrow) CamModel21();
    case 0xC00B: return new (std::nothrow) CamModel4();
    case 0xC00C: return new (std::nothrow) CamModel25();
    case 0xC811: return new (std::nothrow) CamModel7();
    case 0xD001: return new (std::nothrow) CamModel29();
    case 0xD004: return new (std::nothrow) CamModel26();
    case 0xD006: return new (std::nothrow) CamModel31();
    case 0xE001: return new (std::nothrow) CamModel30();
    case 0xE004: return new (std::nothrow) CamModel27();
    case 0xE006: return new (std::nothrow) CamModel32();
    case 0xE008: return new (std::nothrow) CamModel28();
    case 0xE009: return new (std::nothrow) CamModel33();
    case 0xE00A: return new (std::nothrow) CamModel34();
    case 0xE00B: return new (std::nothrow) CamModel36();
    case 0xE00C: return new (std::nothrow) CamModel37();
    case 0xE80A: return new (std::nothrow) CamModel35();
    case 0xE80C: return new (std::nothrow) CamModel38();
    case 0xF007: return new (std::nothrow) CamModel11();
    case 0xF008: return new (std::nothrow) CamModel3();
    case 0xF00B: return new (std::nothrow) CamModel5();
    default: return nullptr;
  }
}

// ---- shared pieces ----

void CamModelCommon::UseLists(const ResItem* res, int resCount, int resStart, const ClockItem* clocks,
                              int clockCount, int clockStart, int clockDefault) {
  // Selects the two lists and the starting items, then rebuilds the resolution and clock requests
  // from them. lineLength_ and pixelClock_ are left alone on purpose of the retiming, which
  // compares them with the new items; the caller has to refresh them or run a retiming afterwards.
  resTable_ = res;
  resCount_ = static_cast<uint16_t>(resCount);
  resFirst_ = 0;
  resItem_ = static_cast<uint16_t>(resStart);
  clockTable_ = clocks;
  clockCount_ = static_cast<uint16_t>(clockCount);
  clockFirst_ = 0;
  clockItem_ = static_cast<uint16_t>(clockStart);
  clockDefault_ = static_cast<uint16_t>(clockDefault);
  // The items must be set before this, because Res and Clock look up the code to send. The index
  // starts at 0, so the exposure lines are missing from both requests until TakeStartTiming or a
  // retiming fills them in.
  resBlock_ = Block(static_cast<uint8_t>(resRequest_), Res(resItem_).code, 0);
  clockBlock_ = Block(static_cast<uint8_t>(clockRequest_), Clock(clockItem_).code & 0xFF, 0);
}

void CamModelCommon::ComputeReceiveSize(char rule) {
  // Works out the receive buffer size from the header length and the first transfer, so the lists
  // must be in place already. In each resolution list of this document no item has more transfer
  // bytes than the first, and a new item should keep to that.
  const uint32_t h = headerLength_, b0 = FirstTransfer();
  switch (rule) {
    case 'A': receiveSize_ = h + b0 + 2048; break;
    case 'B': receiveSize_ = h + 2 * b0 + 2048; break;
    // Rules 'C' and 'E' count the header twice, 'B' counts it once; 'C' and 'E' differ in the
    // spare bytes at the end, 2048 against 4096. An unknown letter leaves receiveSize_ as it was.
    case 'C': receiveSize_ = (h + b0) * 2 + 2048; break;
    case 'D': receiveSize_ = 2 * h + 10245226; break;
    case 'E': receiveSize_ = (h + b0) * 2 + 4096; break;
    default: break;
  }
}

void CamModelCommon::TakeStartTiming() {
  // Records the line length and clock that the current fine_ belongs to. The retiming methods
  // scale from this baseline, so a list or start item changed later without a new baseline would
  // make the next retiming scale by the wrong ratio.
  lineLength_ = Res(resItem_).lineLength;
  pixelClock_ = static_cast<int32_t>(Clock(clockItem_).kHz);
  // The index carries fine_ alone. That is the whole exposure at this point, because ApplyRow
  // starts with coarse_ at 0.
  resBlock_.index = fine_;
  clockBlock_.index = fine_;
  fineBlock_ = Block(0xB7, fine_, fineRegister_);
  coarseBlock_ = Block(0xB7, coarse_, coarseRegister_);
}

void CamModelCommon::ApplyRow(const ModelRow& row) {
  // Copies a row into the model's fields. It does not set lineLength_ or pixelClock_, so the
  // constructors and PrepareModel methods that use it follow with TakeStartTiming or set the
  // baseline themselves.
  channels_ = row.channels;
  bayerCode_ = row.bayer;
  UseLists(row.res, row.resCount, 0, row.clocks, row.clockCount, row.clockStart, row.clockDefault);
  gainRegister_ = row.gainRegister;
  gainMin_ = static_cast<uint16_t>(row.gainMin);
  gainMax_ = static_cast<uint16_t>(row.gainMax);
  gain_ = static_cast<uint16_t>(row.gainStart);
  gainDefault_ = static_cast<uint16_t>(row.gainDefault);
  gainStep_ = 1;
  fineRegister_ = row.fineRegister;
  coarseRegister_ = row.coarseRegister;
  expMin_ = static_cast<uint16_t>(row.expMin);
  expMax_ = static_cast<uint16_t>(row.expMax);
  fine_ = static_cast<uint16_t>(row.expStart);
  expDefault_ = static_cast<uint16_t>(row.expDefault);
  expStep_ = 1;
  coarse_ = 0;
  coarseMax_ = static_cast<uint16_t>(row.coarseMax);
  // Long exposure is offered when the row has a coarse register range; a coarse maximum of 0 means
  // the fine register has to do alone.
  longExposure_ = row.coarseMax > 0 ? 1 : 0;
  blackMin_ = static_cast<uint16_t>(row.blackMin);
  blackMax_ = static_cast<uint16_t>(row.blackMax);
  black_ = static_cast<uint16_t>(row.blackStart);
  blackDefault_ = static_cast<uint16_t>(row.blackDefault);
  blackStep_ = 1;
  blackRegister_ = row.blackRegister;
  blackSupported_ = row.blackSettable ? 1 : 0;
  // The model starts at 8 bits even when the row says 16; the row's depth just decides whether the
  // switch to 16 bits is offered.
  depth_ = 8;
  depthSwitch_ = row.depth == 16 ? 1 : 0;
  // Comes after UseLists because most rules depend on the first transfer of the list just
  // selected.
  ComputeReceiveSize(row.receiveRule);
}

int CamModelCommon::ConvertAndWriteGain(int v, int (*convert)(int)) {
  // A gain out of range is pulled to the nearest limit, not refused. CamModel1 asked for 200 uses
  // 80, writes GainG1(80) = 209 and keeps 80.
  v = std::clamp(v, static_cast<int>(gainMin_), static_cast<int>(gainMax_));
  const int r = WriteRegister(gainRegister_, static_cast<uint16_t>(convert(v)));
  // Keeps the gain before conversion, because ResumeInOrder passes gain_ back to SetAnaloggain and
  // a converted value would be converted twice. It is kept even when the write fails, and the
  // caller gets the write's result.
  gain_ = static_cast<uint16_t>(v);
  return r;
}

void CamModelCommon::RetimeT1() {
  // Keeps the exposure time across a change of resolution or clock by scaling fine_ with the clock
  // ratio and the inverse line length ratio. It serves models without a coarse part: coarse_ is
  // neither read nor changed.
  if (!resTable_ || !clockTable_) return;
  const long double oldLine = lineLength_, oldClock = pixelClock_;
  const long double newLine = Res(resItem_).lineLength, newClock = Clock(clockItem_).kHz;
  long double lines = fine_;
  // At 48000 kHz, 300 lines of 3492 clocks moved to lines of 2180 give 480.55, and the added half
  // rounds this to 481. Without a valid baseline the line count stays and is just clamped.
  if (oldLine > 0 && oldClock > 0 && newLine > 0) lines = oldLine * fine_ * newClock / oldClock / newLine + 0.5L;
  // Clamp before the cast: a value above 65535 would not fit the 16-bit fine_.
  lines = std::clamp<long double>(lines, expMin_, expMax_);
  fine_ = static_cast<uint16_t>(lines);
  lineLength_ = static_cast<int32_t>(newLine);
  pixelClock_ = static_cast<int32_t>(newClock);
  resBlock_.index = fine_;
  clockBlock_.index = fine_;
}

void CamModelCommon::RetimeT2(const ModeMaximum* table, int count, bool sendAtOnce) {
  if (!resTable_ || !clockTable_) return;
  // Fine and coarse are joined into one line count with the expMax_ they were split by, so this
  // has to come before the loop replaces expMax_. Fine 100 and coarse 2 at 1080 lines per step
  // make 2260 lines.
  uint64_t total = static_cast<uint64_t>(fine_) + static_cast<uint64_t>(coarse_) * expMax_;
  const uint8_t code = Res(resItem_).code;
  // Looks up the mode by resolution code, not by item index. A code that is not in the table keeps
  // the current limits.
  for (int i = 0; i < count; ++i) {
    if (table[i].code != code) continue;
    expMax_ = table[i].maximum;
    if (table[i].coarseMaximum >= 0) coarseMax_ = static_cast<uint16_t>(table[i].coarseMaximum);
    break;
  }
  // The old baseline is saved first, since the next two lines overwrite it with the values of the
  // new items.
  const int32_t oldLine = lineLength_, oldClock = pixelClock_;
  lineLength_ = Res(resItem_).lineLength;
  pixelClock_ = static_cast<int32_t>(Clock(clockItem_).kHz);
  if (oldLine > 0 && oldClock > 0 && lineLength_ > 0) {
    const float ratio = static_cast<float>(static_cast<double>(pixelClock_) * oldLine / oldClock / lineLength_);
    // Truncates, where RetimeT1 rounds: 300 lines going from 2336 to 2680 clocks give 261.49 and
    // become 261. The lower bound of 0 keeps a negative value out of the unsigned cast.
    total = static_cast<uint64_t>(std::max(0.0f, ratio * static_cast<float>(total)));
  }
  // The longest exposure is coarseMax_ full steps plus a fine part of expMax_ - 1. With 540 lines
  // per step and a coarse maximum of 100 that is 540 * 101 - 1 = 54539.
  const uint64_t limit = static_cast<uint64_t>(expMax_) * (coarseMax_ + 1u) - 1u;
  // std::clamp needs a lower limit that is not above the upper one, hence the max with expMin_.
  total = std::clamp<uint64_t>(total, expMin_, std::max<uint64_t>(limit, expMin_));
  if (expMax_ > 0) {
    // Splits the total again by the new step: 2260 lines at 540 per step give fine 100 and coarse
    // 4. The fine part thus stays below expMax_. The test above guards the division by zero.
    fine_ = static_cast<uint16_t>(total % expMax_);
    coarse_ = static_cast<uint16_t>(total / expMax_);
  }
  fineBlock_ = Block(0xB7, fine_, fineRegister_);
  coarseBlock_ = Block(0xB7, coarse_, coarseRegister_);
  if (sendAtOnce) return;  // the caller sends what it needs
  // Uses the whole line total, not fine_ alone, since the exposure may now include coarse steps.
  CarryLines(resBlock_, static_cast<uint32_t>(total));
  CarryLines(clockBlock_, static_cast<uint32_t>(total));
}

void CamModelCommon::RetimeT3() {
  // Like RetimeT2, but scales by the clock alone and takes no mode table, so expMax_ stays and the
  // split does not change its base. It fits lists with one line length, such as R16, R17 and R18;
  // with differing lengths, as in R19, the exposure time would shift.
  if (!resTable_ || !clockTable_) return;
  uint64_t total = static_cast<uint64_t>(fine_) + static_cast<uint64_t>(coarse_) * expMax_;
  const int32_t oldClock = pixelClock_;
  lineLength_ = Res(resItem_).lineLength;
  pixelClock_ = static_cast<int32_t>(Clock(clockItem_).kHz);
  if (oldClock > 0) {
    const float ratio = static_cast<float>(static_cast<double>(pixelClock_) / oldClock);
    // Halving the clock halves the lines: 300 lines at 24000 kHz become 150 at 12000, which take
    // the same time.
    total = static_cast<uint64_t>(std::max(0.0f, ratio * static_cast<float>(total)));
  }
  const uint64_t limit = static_cast<uint64_t>(expMax_) * (coarseMax_ + 1u) - 1u;
  total = std::clamp<uint64_t>(total, expMin_, std::max<uint64_t>(limit, expMin_));
  if (expMax_ > 0) {
    fine_ = static_cast<uint16_t>(total % expMax_);
    coarse_ = static_cast<uint16_t>(total / expMax_);
  }
  fineBlock_ = Block(0xB7, fine_, fineRegister_);
  coarseBlock_ = Block(0xB7, coarse_, coarseRegister_);
  CarryLines(resBlock_, static_cast<uint32_t>(total));
  CarryLines(clockBlock_, static_cast<uint32_t>(total));
}

void CamModelCommon::ResumeInOrder(const char* order) {
  // Sends the stored settings to the device again by running the normal setters with the model's
  // current values, in the order of the letters. Results are not checked, so a failed step does
  // not stop the later ones, and unknown letters are skipped.
  for (const char* p = order; *p; ++p) {
    switch (*p) {
      case 'L': SetResolution(resItem_, true); break;
      case 'D': SetRawDepth(depth_); break;
      case 'C': SetPixelclock(clockItem_); break;
      case 'G': SetAnaloggain(gain_); break;
      case 'B': SetBlacklevel(black_); break;
      default: break;
    }
  }
}

// ---- rows 1 to 3 ----

CamModel1::CamModel1() {
  SetModelName("LKC01.");
  ApplyRow(kRow1);
  BuildColourRecords(100);
  AllocateHotPixels();
  TakeStartTiming();
}
int CamModel1::SetAnaloggain(int gain) { return ConvertAndWriteGain(gain, GainG1); }

CamModel2::CamModel2() {}

int CamModel2::PrepareModel() {
  // The revision is known only after opening, so the lists are chosen here and not in the
  // constructor. These two revisions also take another gain register and range; SetAnaloggain
  // repeats this test, and the two must stay alike.
  const bool second = descriptor_.bcdDevice == 0xA001 || descriptor_.bcdDevice == 0xB003;
  if (second) {
    SetModelName("LKC02B.");
    UseLists(R2, Count(R2), 0, C2, Count(C2), 1, 1);
    gainRegister_ = 0x35;
    gainMin_ = 1;
    gainMax_ = 80;
    gain_ = 30;
    gainDefault_ = 30;
    fineRegister_ = 0x09;
  } else {
    SetModelName("LKC02.");
    UseLists(R1, Count(R1), 0, C1, Count(C1), 0, 1);
  }
  // Takes the line length of the new list before the retiming runs, so the old list's length does
  // not enter the calculation.
  lineLength_ = Res(resItem_).lineLength;
  // The same sum as receive rule 'B'.
  receiveSize_ = headerLength_ + 2 * FirstTransfer() + 2048;
  UpdateExposureTiming();
  return 0;
}

int CamModel2::SetAnaloggain(int gain) {
  // The conversion belongs to the gain register chosen in PrepareModel. The two are not
  // interchangeable: gain 80 is 17 * 256 + 63 = 4415 by GainG3 but 209 by GainG1.
  const bool g3 = descriptor_.bcdDevice == 0xA001 || descriptor_.bcdDevice == 0xB003;
  return ConvertAndWriteGain(gain, g3 ? GainG3 : GainG1);
}

CamModel3::CamModel3() {}

// ---- rows 4 to 6 ----

CamModel4::CamModel4() {
  SetModelName("LKM04.");
  ApplyRow(kRow4);
  TakeStartTiming();
}
int CamModel4::SetAnaloggain(int gain) { return ConvertAndWriteGain(gain, GainG2); }
CamModel5::CamModel5() {}
CamModel6::CamModel6() { SetModelName("LKM06."); }

// ---- rows 7 and 8 ----

CamModel7::CamModel7() {
  SetModelName("LKC07.");
  ApplyRow(kRow7);
  BuildColourRecords(100);
  AllocateHotPixels();
  TakeStartTiming();
}
int CamModel7::SetAnaloggain(int gain) { return ConvertAndWriteGain(gain, GainG4); }
CamModel8::CamModel8() { SetModelName("LKC08."); }

// ---- rows 9 to 11 ----

CamModel9::CamModel9() {
  SetModelName("LKC09.");
  ApplyRow(kRow9);
  BuildColourRecords(100);
  AllocateHotPixels();
  TakeStartTiming();
}
int CamModel9::SetAnaloggain(int gain) { return ConvertAndWriteGain(gain, GainG5); }
CamModel10::CamModel10() { SetModelName("LKC10."); }
CamModel11::CamModel11() {}

// ---- rows 12 and 13 ----

CamModel12::CamModel12() {
  SetModelName("LKC12.");
  // Just the parts that do not depend on the device revision are set up here; the row itself waits
  // for PrepareModel.
  channels_ = 3;
  bayerCode_ = 3;
  BuildColourRecords(100);
  AllocateHotPixels();
}

int CamModel12::PrepareModel() {
  ApplyRow(kRow12);
  // This revision has a faster clock list. UseLists changes nothing but lists, items and requests,
  // so gain, exposure, black level and receive size from the row stay in force.
  if (descriptor_.bcdDevice == 0xA100) UseLists(R6, Count(R6), 0, C7, Count(C7), 0, 1);
  resItem_ = 0;
  clockItem_ = 0;
  // The baseline is set to the items just selected, so the update below finds old and new timing
  // equal and does not rescale the row's starting exposure.
  lineLength_ = Res(0).lineLength;
  pixelClock_ = static_cast<int32_t>(Clock(0).kHz);
  UpdateExposureTiming();
  return 0;
}
int CamModel12::SetAnaloggain(int gain) { return ConvertAndWriteGain(gain, GainG3); }

CamModel13::CamModel13() { SetModelName("LKC13."); }
void CamModel13::UpdateExposureTiming() { RetimeT1(); }

int CamModel13::SetGpio(int line, uint8_t on) {
  if (line < 1 || line > 3) return -2;
  // The state is remembered before the request goes out and whatever its result, because Gpio
  // answers from this array.
  gpio_[line - 1] = on != 0;
  return SendRequest(0xB8, static_cast<uint16_t>(0x5F + line + (on ? 0x100 : 0)), 0);
}

int CamModel13::Gpio(int line, int* on) {
  // Returns the last level passed to SetGpio without asking the device. A bad line number and a
  // null pointer both give -2.
  if (line < 1 || line > 3) return -2;
  if (!on) return -2;
  *on = gpio_[line - 1] ? 1 : 0;
  return 0;
}

// ---- rows 14 and 15 ----

CamModel14::CamModel14() {
  SetModelName("LKM14.");
  ApplyRow(kRow14);
  AllocateHotPixels();
  TakeStartTiming();
}
int CamModel14::SetAnaloggain(int gain) { return ConvertAndWriteGain(gain, GainG3); }
CamModel15::CamModel15() { SetModelName("LKM15."); }
void CamModel15::UpdateExposureTiming() { RetimeT1(); }

// ---- rows 16 and 17 ----

CamModel16::CamModel16() {
  SetModelName("LKC16.");
  ApplyRow(kRow16);
  BuildColourRecords(85);
  AllocateHotPixels();
  TakeStartTiming();
}
int CamModel16::SetAnaloggain(int gain) { return ConvertAndWriteGain(gain, GainG6); }

CamModel17::CamModel17() {
  SetModelName("LKC17.");
  // The new lists need a new baseline and refilled requests, so TakeStartTiming follows.
  UseLists(R8, Count(R8), 0, C8, Count(C8), 0, 1);
  TakeStartTiming();
}
void CamModel17::UpdateExposureTiming() { RetimeT1(); }

// ---- row 18 ----

CamModel18::CamModel18() {}

int CamModel18::PrepareModel() {
  SetModelName("LKC18.");
  ApplyRow(kRow18);
  channels_ = 3;
  bayerCode_ = 4;
  BuildColourRecords(100);
  AllocateHotPixels();
  lineLength_ = Res(0).lineLength;
  // Item 1 is the starting clock of row 18. With the baseline equal to the selected items,
  // RetimeT1 leaves fine_ at 300 and its work here is to put that count into the two requests that
  // UseLists built with index 0.
  pixelClock_ = static_cast<int32_t>(Clock(1).kHz);
  UpdateExposureTiming();
  return 0;
}
int CamModel18::SetAnaloggain(int gain) { return ConvertAndWriteGain(gain, GainG3); }
void CamModel18::UpdateExposureTiming() { RetimeT1(); }

// ---- rows 19 and 20 ----

CamModel19::CamModel19() {
  SetModelName("LKC19.");
  ApplyRow(kRow19);
  BuildColourRecords(100);
  AllocateHotPixels();
  TakeStartTiming();
}
int CamModel19::SetAnaloggain(int gain) { return ConvertAndWriteGain(gain, GainG7); }
void CamModel19::UpdateExposureTiming() { RetimeT2(kModes19, Count(kModes19), false); }
int CamModel19::Resume() {
  state_ = 1;
  ResumeInOrder("LCDGB");
  return 0;
}
CamModel20::CamModel20() { SetModelName("LKC20."); }

// ---- rows 21 and 22 ----

CamModel21::CamModel21() {
  SetModelName("LKM21.");
  ApplyRow(kRow21);
  TakeStartTiming();
}
int CamModel21::SetAnaloggain(int gain) { return ConvertAndWriteGain(gain, GainG7); }
void CamModel21::UpdateExposureTiming() { RetimeT2(kModes21, Count(kModes21), false); }
CamModel22::CamModel22() { SetModelName("LKM22."); }

// ---- rows 23 and 24 ----

CamModel23::CamModel23() {
  SetModelName("LKC23.");
  ApplyRow(kRow23);
  BuildColourRecords(100);
  AllocateHotPixels();
  TakeStartTiming();
}
int CamModel23::SetAnaloggain(int gain) { return ConvertAndWriteGain(gain, GainG7); }
void CamModel23::UpdateExposureTiming() {
  // Runs first because it works with the exposure alone; the gain limits below then follow the
  // clock item that is now selected.
  RetimeT2(kModes23, Count(kModes23), false);
  // Clock reads from the list, so without one there is no code to test.
  if (!clockTable_) return;
  const uint16_t code = Clock(clockItem_).code;
  if (code == 0xA3) {
    // The slowest clock, 16000 kHz, has a gain minimum of 31. A lower gain, such as the row's
    // start of 30, is raised and written at once so that gain_ and the register agree. The value
    // needs no conversion, as this model uses GainG7.
    gainMin_ = 31;
    if (gain_ < 31) {
      gain_ = 31;
      WriteRegister(gainRegister_, 31);
    }
  } else if (code == 0xA0 || code == 0xA1 || code == 0xA2) {
    // The other clocks go back to the row's minimum of 8. A gain that was raised to 31 stays there
    // until it is set again.
    gainMin_ = 8;
  }
}
CamModel24::CamModel24() { SetModelName("LKC24."); }

// ---- row 25 ----

CamModel25::CamModel25() {
  SetModelName("LKC25.");
  ApplyRow(kRow25);
  BuildColourRecords(100);
  TakeStartTiming();
  // Builds the two exposure blocks from the starting lines without sending, since the device is
  // not open during construction.
  WriteExposureRegisters(fine_, false);
}

int CamModel25::SetAnaloggain(int gain) { return ConvertAndWriteGain(gain, GainG7); }

void CamModel25::WriteExposureRegisters(uint32_t lines, bool send) {
  // The registers take the line total as one 32-bit number, split at 65536 and not at expMax_:
  // 70000 lines would be high 1 and low 4464. fine_ and coarse_ remain the model's own way of
  // keeping the total.
  highBlock_ = Block(0xB7, static_cast<uint16_t>(lines >> 16), 0xA2);
  lowBlock_ = Block(0xB7, static_cast<uint16_t>(lines & 0xFFFF), 0xA3);
  if (send) {
    Send(highBlock_);
    Send(lowBlock_);
  }
}

int CamModel25::SetExposure(float milliseconds) {
  if (lineLength_ <= 0) return 0;
  // kHz times milliseconds is a number of pixel clocks; divided by the line length it gives lines,
  // rounded by the added half. At 40000 kHz and 2200 clocks per line, 10 ms is 181.8 and becomes
  // 182.
  double lines = std::trunc(static_cast<double>(Clock(clockItem_).kHz) * milliseconds / lineLength_ + 0.5);
  const double limit = static_cast<double>(expMax_) * (coarseMax_ + 1) - 1;
  // Written as a negated comparison so that a NaN, which fails every comparison, also ends up at
  // the minimum instead of reaching the integer cast.
  if (!(lines >= expMin_)) lines = expMin_;
  lines = std::min(lines, limit);
  const uint32_t n = static_cast<uint32_t>(lines);
  // The model keeps the split by expMax_, as the retiming needs: 100 ms is 1818 lines, stored as
  // coarse 1 and fine 568, while the registers receive high 0 and low 1818.
  fine_ = static_cast<uint16_t>(n % expMax_);
  coarse_ = static_cast<uint16_t>(n / expMax_);
  highBlock_ = Block(0xB7, static_cast<uint16_t>(n >> 16), 0xA2);
  lowBlock_ = Block(0xB7, static_cast<uint16_t>(n & 0xFFFF), 0xA3);
  const int r = Send(highBlock_);
  const int r2 = Send(lowBlock_);
  // Both halves are sent even if the first fails, and the first error is the one returned.
  return r != 0 ? r : r2;
}

void CamModel25::UpdateExposureTiming() {
  // Asks RetimeT2 not to put the lines into the resolution and clock requests, because this model
  // has registers of its own for them.
  RetimeT2(kModes25, Count(kModes25), true);
  // Joined with expMax_ as RetimeT2 has just left it, which is the base of the new split.
  const uint32_t total = static_cast<uint32_t>(expMax_) * coarse_ + fine_;
  // Sent at once; while the device is not open the writes reach nothing.
  WriteExposureRegisters(total, control_.IsOpen());
}

int CamModel25::Resume() {
  SendRequest(0xBA, 0, 0);
  Send(ackBlock_);
  state_ = 1;
  ResumeInOrder("LDCGB");
  // The resolution and clock requests of this model do not carry the exposure, so it is sent
  // separately, after the setters that can change its line count.
  Send(highBlock_);
  Send(lowBlock_);
  Wait(10);
  return 0;
}

int CamModel25::SetBlacklevel(int level) {
  if (!blackSupported_) return -4;
  // A level out of range is refused with -2, unlike the gain, which is clamped.
  if (level < blackMin_ || level > blackMax_) return -2;
  // The register holds the level plus 60, so the range 0 to 100 is written as 60 to 160. black_
  // keeps the level without the offset, so that Resume can pass it in again.
  const int r = WriteRegister(0xA1, static_cast<uint16_t>(level + 60));
  black_ = static_cast<uint16_t>(level);
  return r;
}

// ---- rows 26 to 28 ----

CamModel26::CamModel26() {
  SetModelName("LKM26.");
  ApplyRow(kRow26);
  TakeStartTiming();
}
int CamModel26::SetAnaloggain(int gain) { return ConvertAndWriteGain(gain, GainG7); }
void CamModel26::UpdateExposureTiming() { RetimeT2(kModes26, Count(kModes26), false); }
int CamModel26::Resume() {
  state_ = 1;
  // Resolution goes last here, while CamModel19 sends it first; the order belongs to the model and
  // is not interchangeable between classes without a test on the device.
  ResumeInOrder("DCGBL");
  return 0;
}
CamModel27::CamModel27() { SetModelName("LKM27."); }
CamModel28::CamModel28() {
  SetModelName("LKC28.");
  channels_ = 3;
  bayerCode_ = 4;
  UseLists(R15, Count(R15), 0, C14, Count(C14), 0, 1);
  BuildColourRecords(100);
  TakeStartTiming();
}

// ---- rows 29 and 30 ----

CamModel29::CamModel29() {
  SetModelName("LKC29.");
  ApplyRow(kRow29);
  BuildColourRecords(100);
  TakeStartTiming();
}
int CamModel29::SetAnaloggain(int gain) { return ConvertAndWriteGain(gain, GainG7); }
void CamModel29::UpdateExposureTiming() {
  // The coarse maximum has to be set before RetimeT3, which derives its limit from it. With 1060
  // lines per step, code 0xC0 ends at 1059 lines and 0xC1 at 1060 * 301 - 1 = 319059. An exposure
  // of 5000 lines is thus cut to 1059 on a change to 0xC0.
  if (resTable_) {
    const uint8_t code = Res(resItem_).code;
    if (code == 0xC0) coarseMax_ = 0;
    if (code == 0xC1) coarseMax_ = 300;
  }
  RetimeT3();
}
int CamModel29::Resume() {
  state_ = 1;
  ResumeInOrder("DCLGB");
  return 0;
}

CamModel30::CamModel30() {
  SetModelName("LKC30.");
  ApplyRow(kRow30);
  BuildColourRecords(100);
  AllocateHotPixels();
  TakeStartTiming();
}
int CamModel30::SetAnaloggain(int gain) { return ConvertAndWriteGain(gain, GainG7); }
void CamModel30::UpdateExposureTiming() {
  if (resTable_) {
    const uint8_t code = Res(resItem_).code;
    if (code == 0xC0) coarseMax_ = 0;
    // The same scheme as in CamModel29 with a larger coarse maximum, for up to 1060 * 4001 - 1 =
    // 4241059 lines.
    if (code == 0xC1) coarseMax_ = 4000;
  }
  RetimeT3();
}
int CamModel30::Resume() {
  state_ = 1;
  ResumeInOrder("DCGBL");
  return 0;
}

// ---- rows 31 to 38 (cooled); their operations are in CamCooled.cpp ----

CamModel31::CamModel31() {
  SetModelName("LKM31.");
  ApplyRow(kRow31);
  TakeStartTiming();
}
int CamModel31::SetAnaloggain(int gain) { return ConvertAndWriteGain(gain, GainG7); }
// The items of R17 share one line length, so scaling by the clock alone keeps the exposure time.
void CamModel31::UpdateExposureTiming() { RetimeT3(); }
int CamModel31::Resume() {
  state_ = 1;
  ResumeInOrder("DCGBL");
  return 0;
}

CamModel32::CamModel32() { SetModelName("LKM32."); }

CamModel33::CamModel33() {
  SetModelName("LKC33.");
  channels_ = 3;
  bayerCode_ = 4;
  // The count is 2 and not Count(R17), which leaves the 4x4 item out of this model's choice.
  UseLists(R17, 2, 0, C14, Count(C14), 0, 0);
  BuildColourRecords(100);
  TakeStartTiming();
}

CamModel34::CamModel34() {
  expMax_ = 1521;
  gainMin_ = 83;
  gainMax_ = 1023;
  gain_ = gainDefault_ = 83;
}

CamModel34::~CamModel34() {
  if (descriptor_.bcdDevice == 0xA001) ReleaseSwitch2();
}

int CamModel34::PrepareModel() {
  SetModelName("LKM34.");
  const uint16_t bcd = descriptor_.bcdDevice;
  // The same three revisions are tested in UpdateExposureTiming. The tests must match, because R19
  // has differing line lengths and mode codes and needs RetimeT2, while R18 does with RetimeT3.
  if (bcd == 0xA001 || bcd == 0xA004 || bcd == 0xA104) {
    UseLists(R19, Count(R19), 0, C18, Count(C18), 1, 1);
    SendRequest(0xB8, 1, 2);
  } else {
    UseLists(R18, Count(R18), 0, C17, Count(C17), 0, 0);
  }
  gainMin_ = 83;
  gainMax_ = 1023;
  gain_ = gainDefault_ = 83;
  expMax_ = 1521;
  fine_ = 300;
  expDefault_ = 30;
  lineLength_ = Res(resItem_).lineLength;
  // Has to follow UseLists, as the size depends on the first transfer of the selected list.
  ComputeReceiveSize('B');
  UpdateExposureTiming();
  edgeValue_ = 0;
  SetCooled(1);
  float t = 0;
  // The stored temperature changes only when the reading succeeded; otherwise the earlier value
  // stays.
  if (GetTemperature(&t) == 0) lastTemperature_ = t;
  SetEdgeInhibition(0);
  return 0;
}

void CamModel34::UpdateExposureTiming() {
  const uint16_t bcd = descriptor_.bcdDevice;
  if (bcd == 0xA001 || bcd == 0xA004 || bcd == 0xA104)
    RetimeT2(kModes34, Count(kModes34), false);
  else
    RetimeT3();
}

CamModel35::CamModel35() {
  SetModelName("LKC35.");
  channels_ = 3;
  bayerCode_ = 3;
  UseLists(R18, Count(R18), 0, C16, Count(C16), 0, 0);
  expMax_ = 1521;
  edgeValue_ = 17;
  ComputeReceiveSize('B');
  TakeStartTiming();
}

CamModel36::CamModel36() {
  gainMin_ = 1;
  gainMax_ = 1023;
  gain_ = gainDefault_ = 256;
  expMax_ = 2261;
  edgeValue_ = 17;
}

int CamModel36::PrepareModel() {
  SetModelName("LKM36.");
  if (descriptor_.bcdDevice == 0xA001) {
    UseLists(R19, Count(R19), 0, C20, Count(C20), 1, 1);
    SendRequest(0xB8, 1, 2);
  } else {
    // This start clock is item 0, while the list above starts at item 1; both are 24000 kHz.
    UseLists(R18, Count(R18), 0, C19, Count(C19), 0, 0);
  }
  gainMin_ = 1;
  gainMax_ = 1023;
  gain_ = gainDefault_ = 256;
  expMax_ = 2261;
  fine_ = 300;
  expDefault_ = 30;
  lineLength_ = Res(resItem_).lineLength;
  ComputeReceiveSize('B');
  UpdateExposureTiming();
  edgeValue_ = 17;
  return 0;
}
// No revision test is needed here: kModes36 has the codes of both R18 and R19, and with the equal
// line lengths of R18 the length ratio is simply 1.
void CamModel36::UpdateExposureTiming() { RetimeT2(kModes36, Count(kModes36), false); }

CamModel37::CamModel37() {
  gainMin_ = 143;
  gainMax_ = 1023;
  gain_ = gainDefault_ = 143;
  expMax_ = 2261;
}

CamModel37::~CamModel37() {
  // The black field image belongs to this object and is released with it, after the shift setting
  // has been put to 0.
  SetShiftOperator(0);
  FreeImageRecord(blackField_);
}

int CamModel37::PrepareModel() {
  SetModelName("LKM37.");
  const uint16_t bcd = descriptor_.bcdDevice;
  // Other revisions keep the lists that are already set. With R20, a change from 3184 to 3528
  // clocks per line at the same clock turns 300 lines into 270.
  if (bcd == 0xA001 || bcd == 0xA004 || bcd == 0xA104 || bcd == 0xA106)
    UseLists(R20, Count(R20), 0, C21, Count(C21), 1, 1);
  gainMin_ = 143;
  gainMax_ = 1023;
  gain_ = gainDefault_ = 143;
  expMax_ = 2261;
  fine_ = 300;
  expDefault_ = 30;
  lineLength_ = Res(resItem_).lineLength;
  ComputeReceiveSize('B');
  UpdateExposureTiming();
  edgeValue_ = 0;
  SetCooled(1);
  SetEdgeInhibition(0);
  return 0;
}
void CamModel37::UpdateExposureTiming() { RetimeT2(kModes36, Count(kModes36), false); }

CamModel38::CamModel38() {
  channels_ = 3;
  bayerCode_ = 4;
  BuildColourRecords(100);
  gainMin_ = 256;
  gainMax_ = 1023;
  gain_ = gainDefault_ = 256;
}

int CamModel38::PrepareModel() {
  channels_ = 3;
  bayerCode_ = 4;
  SetModelName("LKC38.");
  if (descriptor_.bcdDevice == 0xA001) UseLists(R21, Count(R21), 0, C22, Count(C22), 0, 0);
  gainMin_ = 256;
  gainMax_ = 1023;
  gain_ = gainDefault_ = 256;
  expMax_ = 2261;
  fine_ = 300;
  expDefault_ = 30;
  lineLength_ = Res(resItem_).lineLength;
  // With both line length and clock taken from the selected items, RetimeT2 finds a ratio of 1 and
  // the 300 lines set above stay 300.
  pixelClock_ = static_cast<int32_t>(Clock(clockItem_).kHz);
  ComputeReceiveSize('B');
  UpdateExposureTiming();
  edgeValue_ = 0;
  SetEdgeInhibition(0);
  return 0;
}
void CamModel38::UpdateExposureTiming() { RetimeT2(kModes38, Count(kModes38), false); }

// ---- row 39 (its operations are in CamModel39.cpp) ----

CamModel39::CamModel39() {
  SetModelName("LKM39.");
  ApplyRow(kRow39);
  AllocateHotPixels();
  // Sets the baseline directly instead of calling TakeStartTiming, so no 0xB7 exposure blocks are
  // built and the index of the resolution and clock requests stays 0.
  lineLength_ = Res(0).lineLength;
  pixelClock_ = static_cast<int32_t>(Clock(0).kHz);
}

}  // namespace lumakern
