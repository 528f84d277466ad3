#pragma once
// Pictures the benchmarks time their operations on.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace oz::bench {

// Camera-like content: a smooth gradient with noise, 16 significant bits,
// row by row.
inline std::vector<uint16_t> CameraLikeFrame(int width, int height, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<float> noise(0.0f, 300.0f);
    std::vector<uint16_t> v(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float base = 8000.0f + 30000.0f * float(x + y) / float(2 * width);
            v[size_t(y) * size_t(width) + size_t(x)] = uint16_t(std::clamp(base + noise(gen), 0.0f, 65535.0f));
        }
    return v;
}

} // namespace oz::bench
