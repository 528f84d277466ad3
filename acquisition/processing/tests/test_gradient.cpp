/*
 * Checks a colour design from outside: the 256-entry table it fills, the bytes it stores and
 * loads, the editing of its pegs and its presets. The table tests build a design with Design, fill
 * the table through TableOf and read colours back with Entry. The file tests write a stream by
 * hand with Psd and compare it with the result of Store, or feed it to Load. Most colours are
 * compared exactly, so a change from truncation to rounding fails here.
 */
#include "acquisition/processing/Gradient.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <array>
#include <cstdlib>
#include <stdexcept>

namespace {

using Table = std::array<uint8_t, 768>;

// The table needs 3 bytes for each of the 256 entries, 768 in all; FillColourTable gets a bare
// pointer, so the count passed must fit the array.
Table TableOf(const CGradient& g)
{
    Table t{};
    g.FillColourTable(t.data(), 256);
    return t;
}

// Entry i as a colour reference (the table holds blue, green, red).
COLORREF Entry(const Table& t, int i)
{
    return RGB(t[3 * i + 2], t[3 * i + 1], t[3 * i]);
}

CGradient Design(COLORREF start, COLORREF end, int method)
{
    CGradient g;
    g.SetStartPegColour(start);
    g.SetEndPegColour(end);
    g.SetInterpolationMethod(method);
    return g;
}

// A ".psd" stream written field by field.
struct Psd
{
    QByteArray bytes;
    // Copies the value's memory as it is, so its type decides the number of bytes; the callers
    // cast integers to a 32 bit type for that reason. The bytes come out little-endian on a
    // little-endian machine. Returning the object allows chained calls.
    template <class T> Psd& Put(T v)
    {
        bytes.append(reinterpret_cast<const char*>(&v), sizeof(v));
        return *this;
    }
};

QByteArray Store(CGradient& g)
{
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    g.Serialize(ar);
    // The archive must be closed before the bytes are taken, so that what it still buffers reaches
    // the file.
    ar.Close();
    return mem.Data();
}

// An exception from Serialize passes through to the caller, which the test of refused files relies
// on.
void Load(CGradient& g, const QByteArray& bytes)
{
    CMemFile mem(bytes);
    CArchive ar(&mem, CArchive::load);
    g.Serialize(ar);
}

TEST(GradientTable, LinearGreyRampWithoutPegsIsTakenAtIOverCount)
{
    const Table t = TableOf(Design(RGB(0, 0, 0), RGB(255, 255, 255), CGradient::Linear));
    EXPECT_EQ(Entry(t, 0), RGB(0, 0, 0));
    // 255 x 128 / 256 is 127.5, and the fraction is cut off.
    EXPECT_EQ(Entry(t, 128), RGB(127, 127, 127));
    EXPECT_EQ(Entry(t, 255), RGB(254, 254, 254)); // 255 x 255/256, truncated
    // Blue, green, red order of a colour-table entry.
    const Table red = TableOf(Design(RGB(0, 0, 0), RGB(255, 0, 0), CGradient::Linear));
    EXPECT_EQ(red[3 * 128 + 0], 0);
    EXPECT_EQ(red[3 * 128 + 2], 127);
}

TEST(GradientTable, EveryMethodBetweenTwoColours)
{
    const COLORREF a = RGB(10, 100, 200), b = RGB(250, 0, 50);
    struct Case
    {
        int method;
        int entry;
        COLORREF expected;
    };
    // Entry 64 lies at 64 / 256 = 0.25. Linear blue is 200 x 0.75 + 50 x 0.25 = 162.5, stored as
    // 162. For Cosine the weight is (1 - 0.7071) / 2 = 0.146, so red is 10 + 240 x 0.146 = 45. The
    // flat methods give one colour whatever the entry.
    const Case cases[] = {
        {CGradient::Linear, 64, RGB(70, 75, 162)},   // a x 0.75 + b x 0.25
        {CGradient::Linear, 0, a},
        {CGradient::FlatStart, 200, a},
        {CGradient::FlatMid, 10, RGB(130, 50, 125)}, // integer halves
        {CGradient::FlatEnd, 10, b},
        {CGradient::Cosine, 64, RGB(45, 85, 178)},   // w = (1 - cos(pi / 4)) / 2
        {CGradient::Cosine, 0, a},
        {CGradient::Reverse, 64, RGB(190, 25, 87)},  // b x 0.75 + a x 0.25
        {CGradient::Reverse, 0, b},
    };
    for (const Case& c : cases) {
        const Table t = TableOf(Design(a, b, c.method));
        EXPECT_EQ(Entry(t, c.entry), c.expected) << "method " << c.method << " entry " << c.entry;
    }
}

TEST(GradientTable, HueMethodsTurnTheirWayRoundTheColourCircle)
{
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    const COLORREF green = RGB(0, 255, 0), magenta = RGB(255, 0, 255);
    struct Case
    {
        int method;
        COLORREF from, to, middle;
    };
    const Case cases[] = {
        {CGradient::HSLRedBlue, red, blue, green},     // hue 0 up to 2/3
        {CGradient::HSLRedBlue, blue, red, magenta},   // 2/3 up to 1
        {CGradient::HSLBlueRed, blue, red, green},     // 2/3 down to 0
        {CGradient::HSLShortest, red, blue, magenta},  // the short way is downward
        {CGradient::HSLLongest, red, blue, green},
        {CGradient::HSLShortest, red, green, RGB(255, 255, 0)},
    };
    for (const Case& c : cases) {
        const Table t = TableOf(Design(c.from, c.to, c.method));
        // Entry 128 is exactly halfway. From red at hue 0 up to blue at 2/3 it has hue 1/3, green;
        // from blue at 2/3 up to 1 it has 5/6, magenta.
        const COLORREF m = Entry(t, 128);
        // A difference of 1 is allowed for the rounding of the hue conversion; entry 0 must still
        // be the exact start colour.
        EXPECT_NEAR(GetRValue(m), GetRValue(c.middle), 1) << "method " << c.method;
        EXPECT_NEAR(GetGValue(m), GetGValue(c.middle), 1) << "method " << c.method;
        EXPECT_NEAR(GetBValue(m), GetBValue(c.middle), 1) << "method " << c.method;
        EXPECT_EQ(Entry(t, 0), c.from);
    }
}

TEST(GradientTable, QuantisationGivesPlateausColouredAtTheirCentres)
{
    CGradient g = Design(RGB(0, 0, 0), RGB(255, 255, 255), CGradient::Linear);
    g.SetQuantization(4);
    const Table t = TableOf(g);
    // Four steps give plateaus of 64 entries, coloured at 1/8, 3/8, 5/8 and 7/8 of the ramp: 255 /
    // 8 = 31.875 becomes 31, and 255 x 7/8 = 223.125 becomes 223.
    const int levels[4] = {31, 95, 159, 223};
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(Entry(t, i), RGB(levels[i / 64], levels[i / 64], levels[i / 64])) << i;
}

TEST(GradientTable, BackgroundReplacesEntryZeroOnly)
{
    CGradient g = Design(RGB(0, 0, 0), RGB(255, 255, 255), CGradient::Linear);
    g.InsertPeg(RGB(0, 255, 0), 0.5f);
    const Table plain = TableOf(g);
    g.SetBackgroundColour(RGB(12, 34, 56));
    g.SetUseBackground(true);
    const Table withBackground = TableOf(g);
    EXPECT_EQ(Entry(withBackground, 0), RGB(12, 34, 56));
    for (int i = 1; i < 256; ++i)
        ASSERT_EQ(Entry(withBackground, i), Entry(plain, i)) << i;
}

TEST(GradientTable, PegSegmentsPegAtZeroAndFlatEnd)
{
    CGradient g = Design(RGB(0, 0, 0), RGB(255, 255, 255), CGradient::Linear);
    // The peg at 0 leaves a first segment of no width, which must not lead to a division by zero.
    g.InsertPeg(RGB(200, 0, 0), 0.0f);
    g.InsertPeg(RGB(0, 0, 200), 0.5f);
    Table t = TableOf(g);
    EXPECT_EQ(Entry(t, 0), RGB(0, 0, 0));       // zero-width first segment: the start colour
    EXPECT_EQ(Entry(t, 64), RGB(100, 0, 100));  // halfway between the pegs
    EXPECT_EQ(Entry(t, 128), RGB(0, 0, 200));   // on the second peg
    // Entry 192 is at 0.75, halfway from the peg at 0.5 to the end: blue is (200 + 255) / 2 =
    // 227.5, cut to 227.
    EXPECT_EQ(Entry(t, 192), RGB(127, 127, 227));
    g.SetFlatEnd(true);
    t = TableOf(g);
    // The last peg is at 0.5, which is entry 128, so the flat part starts at 129; segments before
    // that peg keep their blend.
    for (int i = 129; i < 256; ++i)
        ASSERT_EQ(Entry(t, i), RGB(255, 255, 255)) << i;
    EXPECT_EQ(Entry(t, 64), RGB(100, 0, 100));
}

TEST(GradientFile, StoresTheBareLittleEndianLayout)
{
    CGradient g = Design(RGB(1, 2, 3), RGB(4, 5, 6), CGradient::HSLShortest);
    g.SetBackgroundColour(RGB(7, 8, 9));
    g.SetUseBackground(true);
    g.SetQuantization(16);
    g.InsertPeg(RGB(255, 0, 0), 0.75f);
    g.InsertPeg(RGB(0, 255, 0), 0.25f);
    Psd expected;
    // Background, start and end come first. A COLORREF has red in its lowest byte, so RGB(7, 8, 9)
    // is 0x090807.
    expected.Put(uint32_t(0x090807)).Put(uint32_t(0x030201)).Put(uint32_t(0x060504));
    // Four 32 bit numbers follow: the background switch, the quantisation, the method and the
    // number of pegs.
    expected.Put(int32_t(1)).Put(int32_t(16)).Put(int32_t(7)).Put(int32_t(2));
    // The peg at 0.25 was inserted last but is stored first, because inserting keeps the pegs
    // sorted.
    expected.Put(uint32_t(0x00FF00)).Put(0.25f).Put(uint32_t(0x0000FF)).Put(0.75f);
    const QByteArray stored = Store(g);
    // Seven header fields of 4 bytes make 28; a peg adds 4 for its colour and 4 for its position,
    // 44 in total.
    EXPECT_EQ(stored.size(), 28 + 8 * 2);
    EXPECT_EQ(stored.toHex(), expected.bytes.toHex());
    CGradient empty;
    EXPECT_EQ(Store(empty).size(), 28);
}

TEST(GradientFile, LoadsPegsInStoredOrderAndKeepsUnstoredFields)
{
    Psd file;
    file.Put(uint32_t(0)).Put(uint32_t(0)).Put(uint32_t(0xFFFFFF));
    file.Put(int32_t(0)).Put(int32_t(-1)).Put(int32_t(0)).Put(int32_t(2));
    file.Put(uint32_t(0x0000FF)).Put(0.75f).Put(uint32_t(0x00FF00)).Put(0.25f);
    CGradient g;
    g.SetPresetKind(3);
    g.SetFlatEnd(false);
    // Remembers the identifier of a peg that the load replaces; loaded pegs must get new ones, as
    // the file holds none.
    const int32_t before = g.InsertPeg(RGB(1, 1, 1), 0.5f) == 0 ? g.ReadPeg(0).GetID() : -1;
    Load(g, file.bytes);
    ASSERT_EQ(g.GetPegCount(), 2);
    EXPECT_EQ(g.ReadPeg(0).position, 0.75f);
    EXPECT_EQ(g.ReadPeg(1).position, 0.25f);
    EXPECT_NE(g.ReadPeg(0).GetID(), before);
    EXPECT_NE(g.ReadPeg(0).GetID(), g.ReadPeg(1).GetID());
    EXPECT_EQ(g.GetPresetKind(), 3);
    EXPECT_EQ(g.GetInterpolationMethod(), CGradient::Linear);
    // The first matching pair from index 0 upward decides.
    const Table t = TableOf(g);
    // The first peg is the one at 0.75, since loading does not sort: 0.5 / 0.75 = 2/3, and 255 x
    // 2/3 = 170.
    EXPECT_EQ(Entry(t, 128), RGB(170, 0, 0));     // start .. first peg (0.75)
    // Entry 224 is at 0.875, so its share past the peg at 0.25 is 0.625 / 0.75 = 5/6, and 255 x
    // 5/6 = 212.5 is cut to 212.
    EXPECT_EQ(Entry(t, 224), RGB(212, 255, 212)); // last peg (0.25) .. end
    EXPECT_EQ(Store(g), file.bytes);
}

TEST(GradientFile, RefusesBadCountsAndShortFilesWithoutChangingTheDesign)
{
    const auto header = [](int32_t count) {
        Psd f;
        f.Put(uint32_t(0x111111)).Put(uint32_t(0x222222)).Put(uint32_t(0x333333));
        f.Put(int32_t(1)).Put(int32_t(8)).Put(int32_t(9)).Put(count);
        return f;
    };
    struct Case
    {
        const char* what;
        QByteArray bytes;
        int cause;
    };
    Psd oneShort = header(2);
    // Two pegs are announced, but the second ends after its colour, with the position absent.
    oneShort.Put(uint32_t(5)).Put(0.5f).Put(uint32_t(6));
    const Case cases[] = {
        {"huge count", header(0x7FFFFFFF).Put(uint32_t(5)).Put(0.5f).bytes, CArchiveException::endOfFile},
        {"negative count", header(-1).bytes, CArchiveException::badIndex},
        {"peg cut short", oneShort.bytes, CArchiveException::endOfFile},
        {"header cut short", header(0).bytes.left(20), CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        CGradient g = Design(RGB(9, 9, 9), RGB(8, 8, 8), CGradient::Cosine);
        g.InsertPeg(RGB(1, 2, 3), 0.4f);
        // The stored bytes serve as a snapshot: comparing them afterwards covers colours, settings
        // and pegs at once, so a load that fails halfway must not have altered the design.
        const QByteArray before = Store(g);
        try {
            Load(g, c.bytes);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause) << c.what;
        }
        EXPECT_EQ(Store(g), before) << c.what;
    }
}

TEST(GradientPegs, EditingKeepsPegsSortedAndFindsThemByIdentifier)
{
    CGradient g;
    // InsertPeg returns the index the peg got after sorting, not the order of insertion.
    EXPECT_EQ(g.InsertPeg(RGB(1, 0, 0), 0.5f), 0);
    EXPECT_EQ(g.InsertPeg(RGB(2, 0, 0), 1.7f), 1); // clamped to 1
    EXPECT_EQ(g.ReadPeg(1).position, 1.0f);
    EXPECT_EQ(g.InsertPeg(RGB(3, 0, 0), -2.0f), 0);
    EXPECT_EQ(g.ReadPeg(0).position, 0.0f);
    const int32_t id = g.ReadPeg(0).GetID();
    // The pegs stand at 0, 0.5 and 1. Moving the first to 0.8 puts it at index 1, so a caller must
    // go on with the returned index; the identifier stays with the peg.
    EXPECT_EQ(g.ChangePeg(0, RGB(4, 0, 0), 0.8f), 1); // moved past the peg at 0.5
    EXPECT_EQ(g.ReadPeg(1).GetID(), id);
    EXPECT_EQ(g.ReadPeg(1).colour, RGB(4, 0, 0));
    // The start, end and background pegs are outside the sorted list. Changing one returns -1,
    // takes the colour and ignores the position.
    EXPECT_EQ(g.ChangePeg(CGradient::kStartPeg, RGB(5, 5, 5), 0.9f), -1);
    EXPECT_EQ(g.ChangePeg(CGradient::kEndPeg, RGB(6, 6, 6), 0.1f), -1);
    EXPECT_EQ(g.ChangePeg(CGradient::kBackgroundPeg, RGB(7, 7, 7), 0.1f), -1);
    EXPECT_EQ(g.ReadPeg(CGradient::kStartPeg).colour, RGB(5, 5, 5));
    EXPECT_EQ(g.ReadPeg(CGradient::kStartPeg).position, 0.0f);
    EXPECT_EQ(g.ReadPeg(CGradient::kEndPeg).position, 1.0f);
    EXPECT_EQ(g.ReadPeg(CGradient::kBackgroundPeg).colour, RGB(7, 7, 7));
    EXPECT_EQ(g.GetPegCount(), 3);
    // Removes the peg at 1.0; index 2 is then one past the end and must be refused below.
    g.DeletePeg(2);
    EXPECT_EQ(g.GetPegCount(), 2);
    EXPECT_THROW(g.DeletePeg(2), std::invalid_argument);
    EXPECT_THROW(g.DeletePeg(-1), std::invalid_argument);
    EXPECT_THROW(g.ReadPeg(2), std::invalid_argument);
    EXPECT_THROW(g.ReadPeg(-5), std::invalid_argument);
    EXPECT_THROW(g.ChangePeg(5, 0, 0.5f), std::invalid_argument);
    // The refused calls must leave the list as it was.
    EXPECT_EQ(g.GetPegCount(), 2);
}

TEST(GradientPresets, GiveTheirColoursAndSwitchToLinear)
{
    struct Case
    {
        int kind;
        COLORREF start, end;
    };
    const Case cases[] = {
        {1, RGB(0, 0, 0), RGB(255, 255, 255)},  {2, RGB(0, 0, 0), RGB(255, 63, 0)},
        {3, RGB(0, 0, 0), RGB(127, 255, 0)},    {4, RGB(255, 255, 255), RGB(65, 5, 250)},
        {5, RGB(0, 0, 0), RGB(255, 255, 42)},   {6, RGB(255, 255, 255), RGB(0, 0, 0)},
        {7, RGB(0, 0, 0), RGB(51, 51, 255)},
    };
    for (const Case& c : cases) {
        CGradient g;
        // The value 1 is none of the expected colours, so an output left unset is noticed.
        COLORREF start = 1, end = 1;
        ASSERT_TRUE(g.ApplyPresetKind(c.kind, start, end));
        EXPECT_EQ(start, c.start) << c.kind;
        EXPECT_EQ(end, c.end) << c.kind;
        EXPECT_EQ(g.GetInterpolationMethod(), CGradient::Linear);
    }
    CGradient g;
    g.SetBackgroundColour(RGB(9, 8, 7));
    g.SetUseBackground(true);
    COLORREF start = 0, end = 0;
    ASSERT_TRUE(g.ApplyPresetKind(4, start, end));
    // With the background in use the preset starts from the background colour, not from its own
    // white; the end colour is unchanged.
    EXPECT_EQ(start, RGB(9, 8, 7));
    EXPECT_EQ(end, RGB(65, 5, 250));
    // Kinds outside 1 to 7 are refused, and the method stays at Cosine, the one a new design has.
    for (int kind : {0, 8, -1}) {
        CGradient other;
        EXPECT_FALSE(other.ApplyPresetKind(kind, start, end));
        EXPECT_EQ(other.GetInterpolationMethod(), CGradient::Cosine);
    }
}

} // namespace
