// What the camera sees through the simulated cabinet's lens: a test chart of
// vertical bars whose contrast is highest when the focus motor stands at the
// chart's position of best focus and falls off smoothly on either side. A
// test renders the frame for the motor's position before each frame the
// camera delivers, so an autofocus can be run against a known answer.
#pragma once

#include <cstdint>
#include <vector>

namespace simcabinet {

struct SFocusScene {
    int bestFocus = 500;    // motor units of the sharpest picture
    int depthOfField = 60;  // motor units at which the contrast has halved
    int mean = 2048;        // mean grey level (12-bit samples)
    int amplitude = 1800;   // bar contrast at best focus
    int barWidth = 8;       // pixels of one bar

    // The bar contrast at a focus position (0 .. amplitude).
    int ContrastAt(int focus) const;
    // 16-bit little-endian samples, rows packed, of a width x height frame
    // seen at the focus position: 12 significant bits at the top of 16, as
    // the cameras deliver them.
    std::vector<uint8_t> Render(int focus, int width, int height) const;
};

} // namespace simcabinet
