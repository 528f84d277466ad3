#pragma once
// CPalette: the logical palette an image keeps beside its colour table. The
// display code replaces it by an empty object or by one holding the entries
// of the colour table; painting uses the colour table itself.
#include <cstdint>
#include <vector>

struct PALETTEENTRY
{
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
};

class CPalette
{
public:
    CPalette() = default;
    virtual ~CPalette() = default;

    // True when the object holds palette entries.
    bool HasEntries() const { return !m_entries.empty(); }

    std::vector<PALETTEENTRY> m_entries;
};
