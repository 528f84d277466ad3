/*
 * Checks the list of operations applied to an image: its sums, its iteration and its archive form.
 * Put builds byte sequences by hand, while Store and Load run the list's Serialize over a memory
 * file. Comparing Store's result with handmade bytes, and loading such bytes back, tests writing
 * and reading separately, so a mistake made the same way in both would still show.
 */
#include "acquisition/document/ImageOpList.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Appends the value's bytes as they lie in memory. Callers name the type because its size decides
// how many bytes are written: a plain literal would take four where the form has one.
template <class T> void Put(std::vector<uint8_t>& b, T v)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + sizeof(T));
}

std::vector<uint8_t> Store(CImageOpList& list)
{
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        list.Serialize(ar);
        // An archive buffers its output, so it is closed before the length is taken; otherwise
        // bytes could be missing.
        ar.Close();
    }
    std::vector<uint8_t> out(size_t(mem.GetLength()));
    mem.SeekToBegin();
    mem.Read(out.data(), UINT(out.size()));
    return out;
}

void Load(CImageOpList& list, const std::vector<uint8_t>& bytes)
{
    CMemFile mem;
    mem.Write(bytes.data(), UINT(bytes.size()));
    mem.SeekToBegin();
    CArchive ar(&mem, CArchive::load);
    // An archive exception passes through to the caller, which the refusal test relies on.
    list.Serialize(ar);
}

} // namespace

TEST(ImageOpList, RotationSumsAndPseudoColourCount)
{
    CImageOpList list;
    list.AddItem(kOpRotation, 1550, nullptr);
    list.AddItem(kOpRotate90, -1, nullptr);
    list.AddItem(kOpRotate90Back, -1, nullptr);
    // Rotation values are hundredths of a degree: 1550 gives 15.5, and the two quarter-turn
    // records together add 90. Null sums the whole list, while a record stops the sum just before
    // it.
    EXPECT_DOUBLE_EQ(list.SumValues(nullptr), 105.5);
    CImageOpRecord* first = nullptr;
    ASSERT_TRUE(list.GetFirst(first));
    EXPECT_DOUBLE_EQ(list.SumValues(first), 0.0);
    CImageOpRecord* second = nullptr;
    ASSERT_TRUE(list.GetNext(second));
    EXPECT_DOUBLE_EQ(list.SumValues(second), 15.5);
    // SumValues leaves the iteration where it was.
    CImageOpRecord* third = nullptr;
    ASSERT_TRUE(list.GetNext(third));
    EXPECT_EQ(third->m_kind, kOpRotate90Back);
    CImageOpRecord* untouched = third;
    // At the end GetNext returns false and leaves the caller's pointer alone.
    EXPECT_FALSE(list.GetNext(untouched));
    EXPECT_EQ(untouched, third);

    CImageOpList colours;
    for (uint8_t k : {kOpPseudoColor, kOpRotation, kOpPseudoColor})
        colours.AddItem(k, 0, nullptr);
    EXPECT_EQ(colours.CountPseudoColor(), 2);
    colours.RemoveLast();
    EXPECT_EQ(colours.CountPseudoColor(), 1);
    colours.RemoveAll();
    CImageOpRecord* none = nullptr;
    EXPECT_FALSE(colours.GetFirst(none));
    EXPECT_FALSE(colours.GetLast(none));
}

TEST(ImageOpList, ArchiveFormBothRecordVersions)
{
    // Written form: list version 1, count 2, then version-2 records.
    std::vector<uint8_t> expected;
    Put<int32_t>(expected, 1);
    Put<int32_t>(expected, 2);
    Put<int32_t>(expected, 2);
    Put<uint8_t>(expected, kOpCrop);
    Put<int32_t>(expected, -1);
    for (int32_t v : {1, 2, 30, 40})
        Put<int32_t>(expected, v);
    Put<uint8_t>(expected, 0); // empty text
    Put<int32_t>(expected, 2);
    Put<uint8_t>(expected, kOpArtefacts);
    Put<int32_t>(expected, -1);
    for (int i = 0; i < 4; ++i)
        Put<int32_t>(expected, 0);
    // Text is stored as a length byte followed by its characters, so an empty text is a single
    // zero.
    Put<uint8_t>(expected, 5);
    for (char c : std::string("3 4 5"))
        Put<uint8_t>(expected, uint8_t(c));

    CImageOpList list;
    list.AddItemRect(kOpCrop, 1, 2, 30, 40);
    const QString params = "3 4 5";
    list.AddItem(kOpArtefacts, -1, &params);
    EXPECT_EQ(Store(list), expected);

    CImageOpList back;
    Load(back, expected);
    ASSERT_EQ(back.GetCount(), 2);
    CImageOpRecord* r = nullptr;
    ASSERT_TRUE(back.GetFirst(r));
    EXPECT_EQ(r->m_rect.right, 30);
    ASSERT_TRUE(back.GetNext(r));
    EXPECT_EQ(r->m_text, "3 4 5");

    // The analysis program's version-1 records: kind and value only.
    std::vector<uint8_t> v1;
    Put<int32_t>(v1, 7); // list version ignored
    Put<int32_t>(v1, 2);
    Put<int32_t>(v1, 1);
    Put<uint8_t>(v1, kOpBrightness);
    Put<int32_t>(v1, 65);
    Put<int32_t>(v1, 1);
    Put<uint8_t>(v1, kOpRotation);
    Put<int32_t>(v1, -2500);
    CImageOpList old;
    Load(old, v1);
    ASSERT_EQ(old.GetCount(), 2);
    ASSERT_TRUE(old.GetFirst(r));
    EXPECT_EQ(r->m_value, 65);
    // Fields that version 1 lacks come back as zero and empty.
    EXPECT_EQ(r->m_rect.right, 0);
    EXPECT_TRUE(r->m_text.isEmpty());
    // Only the rotation counts: -2500 gives -25, and the brightness value 65 is left out.
    EXPECT_DOUBLE_EQ(old.SumValues(nullptr), -25.0);
}

TEST(ImageOpList, ShortOrOversizedArchivesAreRefused)
{
    std::vector<uint8_t> bytes;
    Put<int32_t>(bytes, 1);
    Put<int32_t>(bytes, 1000000); // far more records than bytes
    Put<int32_t>(bytes, 1);
    CImageOpList list;
    EXPECT_THROW(Load(list, bytes), CArchiveException);
    // Six bytes end in the middle of the record count.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 6);
    EXPECT_THROW(Load(list, cut), CArchiveException);
}
