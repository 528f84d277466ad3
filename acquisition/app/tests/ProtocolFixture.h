#pragma once
// Hand-made protocol file streams, field by field, for every version.
#include "AppTestUtil.h"

struct SProtocolFixture
{
    int version = 12;
    int kind = 0;
    int previewSensitivity = 0, exposureSensitivity = 0;
    int exposureTime = 800;
    int autoMode = 0, exposureMode = 0;
    int presetCount = 7;
    int type13Aperture = 3;
    int extraPresetValues = 0; // values written beyond the count (a lying count)
};

// The stream of a protocol file of that version.
inline QByteArray ProtocolStream(const SProtocolFixture& f)
{
    CBytes b;
    b.u8(f.version).i32(f.kind);
    // preview group: aperture, exposure, filter position, lighting, sensitivity, extended
    b.u8(2).i32(40).u8(1).i32(2).i32(f.previewSensitivity).flag(false);
    b.flag(true); // display grid
    b.u8(6).i32(f.exposureTime).u8(3).i32(0).i32(f.exposureSensitivity).flag(true);
    b.i32(3500).i32(120).i32(11).i32(9).f64(0.75).i32(3);
    b.i16(3).i32(500).i32(1000).i32(1500); // serial exposure times
    b.i16(3).i32(0).i32(0).i32(0);        // serial wait times
    b.f64(1.5).flag(true).flag(true).flag(false);
    for (int i = 0; i < 256; ++i)
        b.u8(255 - i).u8(i).u8(i / 2);
    b.i32(2).i32(0).str("Alice").str("Gel").i32(1).str("c:\\KDImages").i32(12).str("c:\\KDConf").str("IM")
        .str("note").flag(true).flag(false).i32(0x00C8C8C8).i32(2).i32(4).i32(2).i32(40).i32(f.autoMode)
        .i32(f.exposureMode).i32(0).flag(false).i32(500).i32(500).i32(500).i32(500).i32(2).i32(1).flag(false);
    if (f.version >= 2)
        b.i32(77);
    if (f.version >= 3)
        b.i32(2).i32(1).u8(1);
    if (f.version >= 4) {
        b.flag(false).i32(f.presetCount);
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < f.presetCount + f.extraPresetValues; ++i)
                b.i32(k == 0 ? 10 + i : 90 - i);
    }
    if (f.version >= 5)
        b.flag(true).i32(20).flag(false).flag(true).i32(150).flag(true).flag(true).i32(2).i32(900).flag(false);
    if (f.version >= 6)
        b.i32(110);
    if (f.version >= 7)
        b.flag(true).i32(5);
    if (f.version >= 8)
        for (int i = 0; i < 7; ++i)
            b.i32(300 + i);
    if (f.version >= 9)
        b.flag(false);
    if (f.version >= 10)
        b.i32(4).i32(6);
    if (f.version >= 11)
        b.i32(2);
    if (f.version >= 12)
        b.i32(f.type13Aperture).i32(1);
    return b.data();
}
