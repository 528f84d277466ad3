#pragma once
// Pseudo-colour designs: a start colour, an end colour, coloured pegs between
// them and a rule for the colours in between. A design yields the 256-entry
// colour table that replaces the grey levels of an 8-bit display image, and is
// stored as a ".psd" file (a bare little-endian stream, no header, no version:
// background, start and end colours, use-background flag, quantisation,
// interpolation method, peg count, then colour and position of every peg).
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/Object.h"

#include <cstdint>
#include <vector>

class CArchive;

// One coloured peg of a design. The identifier comes from a process-wide
// counter for every peg made or loaded; it finds a peg again after the pegs
// are re-sorted and is never stored.
class CPeg : public CObject
{
    DECLARE_SERIAL(CPeg)

public:
    CPeg();
    CPeg(COLORREF colour, float position);
    CPeg(const CPeg& other) = default;
    CPeg& operator=(const CPeg& other) = default;

    int32_t GetID() const { return m_id; }
    // Gives the peg a new identifier.
    void Renumber();
    // Colour then position (8 bytes).
    void Serialize(CArchive& ar) override;

    COLORREF colour = 0;
    float position = 0.0f;

private:
    int32_t m_id = 0;
};

class CGradient : public CObject
{
    DECLARE_SERIAL(CGradient)

public:
    // Interpolation methods.
    enum InterpolationMethod : int32_t {
        Linear = 0,
        FlatStart = 1,
        FlatMid = 2,
        FlatEnd = 3,
        Cosine = 4,
        HSLRedBlue = 5,   // hue upward
        HSLBlueRed = 6,   // hue downward
        HSLShortest = 7,
        HSLLongest = 8,
        Reverse = 9,
    };
    // Indices that address the fixed pegs.
    static constexpr int kStartPeg = -3, kEndPeg = -2, kBackgroundPeg = -4;
    static constexpr int kPresetCount = 8;

    CGradient();
    CGradient(const CGradient& other) = default;
    CGradient& operator=(const CGradient& other) = default;

    // Stores or loads the ".psd" form. Loading takes the pegs in the order
    // stored; a count that is negative or larger than the rest of the file is
    // refused (CArchiveException) and a refused or short file leaves the
    // design as it was. The preset kind and the flat-end flag are not stored.
    void Serialize(CArchive& ar) override;

    // Writes count blue-green-red triplets (3 x count bytes) for positions
    // i / count; entry 0 becomes the background colour when it is used.
    void FillColourTable(uint8_t* table, int count) const;

    // Peg editing; positions are clamped to [0, 1] and the pegs kept in
    // ascending order. An index outside the pegs throws std::invalid_argument.
    int InsertPeg(COLORREF colour, float position);
    void DeletePeg(int index);
    CPeg ReadPeg(int index) const;
    // For the fixed pegs (-3, -2, -4) sets the colour only and returns -1;
    // for an ordinary peg the peg's index after re-sorting.
    int ChangePeg(int index, COLORREF colour, float position);
    int GetPegCount() const { return int(m_pegs.size()); }

    int GetPresetKind() const { return m_presetKind; }
    void SetPresetKind(int kind) { m_presetKind = kind; }
    // Kinds 1 to 7: sets the interpolation method to linear and gives the
    // preset's start and end colours (the background colour in place of the
    // start colour when the design uses its background). False for any other
    // kind, which changes nothing.
    bool ApplyPresetKind(int kind, COLORREF& start, COLORREF& end);

    COLORREF GetStartPegColour() const { return m_start.colour; }
    void SetStartPegColour(COLORREF c) { m_start.colour = c; }
    COLORREF GetEndPegColour() const { return m_end.colour; }
    void SetEndPegColour(COLORREF c) { m_end.colour = c; }
    COLORREF GetBackgroundColour() const { return m_background.colour; }
    void SetBackgroundColour(COLORREF c) { m_background.colour = c; }
    bool GetUseBackground() const { return m_useBackground != 0; }
    void SetUseBackground(bool on) { m_useBackground = on ? 1 : 0; }
    int GetQuantization() const { return m_quantization; }
    void SetQuantization(int steps) { m_quantization = steps; }
    int GetInterpolationMethod() const { return m_interpolation; }
    void SetInterpolationMethod(int method) { m_interpolation = method; }
    bool GetFlatEnd() const { return m_flatEnd; }
    void SetFlatEnd(bool on) { m_flatEnd = on; }

    // The colour f(a, b, p, p0, p1) of an interpolation method.
    static COLORREF Interpolate(COLORREF a, COLORREF b, float p, float p0, float p1, int method);

private:
    void SortPegs();
    int IndexOfID(int32_t id) const;
    COLORREF ColourAt(float p) const;

    bool m_flatEnd = false;
    std::vector<CPeg> m_pegs;
    CPeg m_start;
    CPeg m_end;
    CPeg m_background;
    int32_t m_useBackground = 0;
    int32_t m_quantization = -1;
    int32_t m_interpolation = Cosine;
    int32_t m_presetKind = 0;
};
