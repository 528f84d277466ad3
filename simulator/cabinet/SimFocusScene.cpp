/*
 * Draws a frame of vertical bars whose contrast depends on the distance from best focus: Render
 * asks ContrastAt for the contrast, builds one row and repeats it for the full height.
 */
#include "SimFocusScene.h"

#include <algorithm>

namespace simcabinet {

int SFocusScene::ContrastAt(int focus) const
{
    // Falls as 1 / (1 + (d / depth)^2): half the contrast at one depth away.
    const double d = double(focus - bestFocus) / double(std::max(depthOfField, 1));
    // With the defaults, focus 560 gives d = 1 and a contrast of 1800 / 2 = 900.
    return int(double(amplitude) / (1.0 + d * d));
}

std::vector<uint8_t> SFocusScene::Render(int focus, int width, int height) const
{
    const int contrast = ContrastAt(focus);
    const int bar = std::max(barWidth, 1);
    std::vector<uint8_t> row(size_t(std::max(width, 0)) * 2);
    for (int x = 0; x < width; ++x) {
        const bool bright = (x / bar) % 2 == 0;
        // Clamping to 12 bits before the shift keeps the sample within 16 bits. At a contrast of
        // 1800 a bright bar is 2048 + 900 = 2948, stored as 47168.
        const int v = std::clamp(mean + (bright ? contrast / 2 : -contrast / 2), 0, 4095) << 4;
        row[2 * size_t(x)] = uint8_t(v & 0xFF);
        row[2 * size_t(x) + 1] = uint8_t(v >> 8);
    }
    std::vector<uint8_t> frame;
    frame.reserve(row.size() * size_t(std::max(height, 0)));
    for (int y = 0; y < height; ++y)
        frame.insert(frame.end(), row.begin(), row.end());
    return frame;
}

} // namespace simcabinet
