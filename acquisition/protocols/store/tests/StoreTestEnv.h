#pragma once
// What the store tests share: hand-made definition files, field by field.
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/tests/AppTestUtil.h"
#include "acquisition/protocols/store/PlexaStudioDef.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <vector>

// A cabinet whose lens kind is scripted as well.
class CStoreCabinet : public CTestCabinet
{
public:
    bool lensKind4 = false;
    bool HasLensKind4() override { return lensKind4; }
};

// An 8-bit grey packed bitmap of w x h pixels of one value, as a DIB block
// (byte count, then the bytes).
inline QByteArray DibBlock(int w, int h, int value)
{
    CBytes dib;
    dib.i32(40).i32(w).i32(h).i16(1).i16(8).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
    for (int i = 0; i < 256; ++i)
        dib.u8(i).u8(i).u8(i).u8(0);
    const int stride = (w + 3) / 4 * 4;
    for (int i = 0; i < stride * h; ++i)
        dib.u8(value);
    CBytes block;
    block.i32(dib.size()).bytes(dib.data());
    return block.data();
}

struct SDefinitionFixture
{
    int version = 2;
    const char* name = "Gel red";
    const char* information = "About it";
    int light = 0, filter = 0, optics = 0;
    const char* protocolName = "Stored";
};

inline QByteArray DefinitionBytes(const SDefinitionFixture& f)
{
    CAcqProtocol protocol;
    protocol.SetName(QString::fromLatin1(f.protocolName));
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        protocol.Serialize(ar);
        ar.Close();
    }
    CBytes b;
    b.i32(f.version).bytes(DibBlock(4, 2, 10)).bytes(mem.Data()).bytes(DibBlock(6, 3, 200));
    b.i16(1).i32(f.light).i16(1).i32(f.filter).i16(1).i32(f.optics);
    b.i16(3).str("Headline").str("First paragraph").str("Second");
    b.str(f.name);
    if (f.version > 1)
        b.str(f.information);
    return b.data();
}

// A definition read from the bytes of a fixture.
inline void ReadDefinition(const SDefinitionFixture& f, CPlexaStudioDef& def)
{
    CMemFile mem(DefinitionBytes(f));
    CArchive ar(&mem, CArchive::load);
    def.Serialize(ar);
}
