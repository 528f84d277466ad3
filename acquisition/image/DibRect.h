#pragma once
// A rectangle of picture coordinates (rows counted from the top): left, top,
// right, bottom, right and bottom exclusive. Image files take their stored
// area this way.
#include <cstdint>

struct DibRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool IsEmpty() const { return right <= left || bottom <= top; }
};
