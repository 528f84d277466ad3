#include "acquisition/workflow/Commentaire.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstring>

namespace {

// A hand-made record, field by field.
QByteArray Record(int version, const char* text, uint32_t shape = 0x00FF00)
{
    QByteArray b;
    auto raw = [&b](const auto v) { b.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
    raw(uint8_t(version));
    raw(uint8_t(std::strlen(text)));
    b.append(text);
    raw(uint32_t(0x0000FF)); // text colour
    raw(uint8_t(2));         // orientation
    raw(int32_t(50)), raw(int32_t(60));   // position: the frame's corner
    raw(uint8_t(0)), raw(uint8_t(0)), raw(int32_t(900));
    QByteArray face("Arial");
    face.resize(32, '\0');
    b.append(face);
    raw(int32_t(-20)), raw(uint8_t(0)), raw(int32_t(-900)), raw(uint8_t(7)), raw(uint8_t(36)), raw(uint8_t(3));
    raw(uint8_t(0)), raw(uint8_t(1)), raw(int32_t(400)), raw(int32_t(0));
    raw(uint8_t(0));                      // font set
    raw(int32_t(1)), raw(int32_t(3));     // kind, direction
    for (int32_t v : {1, 2, 3, 4})        // drawn box
        raw(v);
    raw(int32_t(640)), raw(int32_t(480));
    for (int32_t v : {50, 60, 90, 100})   // frame rectangle
        raw(v);
    raw(int16_t(-1)), raw(int16_t(2)), raw(1.5), raw(2.0);
    if (version == 2)
        raw(shape);
    return b;
}

TEST(AnnotationRecord, ReadsAndWritesByteForByte)
{
    const QByteArray bytes = Record(2, "Lane 1");
    EXPECT_EQ(bytes.size(), 148 + 6);
    CCommentaire note;
    CMemFile in(bytes);
    CArchive ar(&in, CArchive::load);
    ASSERT_TRUE(note.SerializeEx(ar, 0));
    EXPECT_EQ(note.GetText(), QStringLiteral("Lane 1"));
    EXPECT_EQ(note.GetCaret(), 6);
    EXPECT_EQ(note.GetTextColor(), 0x0000FFu);
    EXPECT_EQ(note.GetBackColor(), 0x00FF00u);
    EXPECT_EQ(note.GetLogFont().FaceName(), QStringLiteral("Arial"));
    EXPECT_EQ(note.GetLogFont().lfUnderline, 1);
    EXPECT_EQ(note.GetType(), 1);
    EXPECT_EQ(note.GetFrame().offsetX, -1);
    EXPECT_EQ(note.GetFrame().boundWidth, 640);   // the frame keeps the image's bounds
    EXPECT_EQ(note.GetFrame().right, 90);
    EXPECT_EQ(note.GetPositionX(), 50);
    EXPECT_FALSE(note.HasFont());

    CMemFile out;
    CArchive store(&out, CArchive::store);
    note.SerializeEx(store, 0);
    store.Close();
    EXPECT_EQ(out.Data(), bytes);
}

TEST(AnnotationRecord, VersionsAndDamage)
{
    CCommentaire v1(0x123456);
    CMemFile in(Record(1, "x"));
    CArchive ar(&in, CArchive::load);
    ASSERT_TRUE(v1.SerializeEx(ar, 1));
    EXPECT_EQ(v1.GetBackColor(), 0x123456u); // a version-1 record keeps the default shape colour
    EXPECT_TRUE(v1.HasFont());                // forced

    for (int version : {0, 3, 255}) {
        QByteArray bad = Record(2, "x");
        bad[0] = char(version);
        CCommentaire note;
        CMemFile f(bad);
        CArchive a(&f, CArchive::load);
        EXPECT_FALSE(note.SerializeEx(a, 0));
        EXPECT_EQ(note.GetText(), QString());
    }
    const QByteArray full = Record(2, "Lane 1");
    for (qsizetype n = 1; n < full.size(); n += 7) {
        CCommentaire note;
        CMemFile f(full.left(n));
        CArchive a(&f, CArchive::load);
        EXPECT_THROW(note.SerializeEx(a, 0), CArchiveException) << n;
    }
}

TEST(AnnotationRecord, DefaultsAndOrientation)
{
    CCommentaire note;
    EXPECT_EQ(note.GetLogFont().FaceName(), QStringLiteral("Arial"));
    EXPECT_EQ(note.GetTextColor(), CCommentaire::kDefaultColour);
    EXPECT_EQ(note.GetPositionX(), 10);
    note.SetOrientation(2);
    EXPECT_EQ(note.GetLogFont().lfEscapement, 900);
    note.SetOrientation(1);
    EXPECT_EQ(note.GetLogFont().lfEscapement, 0);
    LOGFONT f;
    f.lfEscapement = 450;
    note.SetFont(f);
    EXPECT_EQ(note.GetLogFont().lfEscapement, 450); // orientation 1 keeps the given escapement
    note.SetOrientation(3);
    note.SetFont(f);
    EXPECT_EQ(note.GetLogFont().lfEscapement, -900);
}

} // namespace
