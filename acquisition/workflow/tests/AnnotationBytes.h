/*
 * Builds annotation data as raw bytes, so tests can feed a reader input that no production writer
 * made. An appender adds values one after another without padding, in the machine's byte order;
 * the record and the text object are both composed by chaining its calls, so the call order is the
 * layout.
 */
#pragma once
// Hand-made annotation records and lists, written field by field from the
// record layout (not by the annotation's own writer).
#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace annotation_bytes {

struct Bytes
{
    QByteArray b;
    // The argument's type sets the number of bytes written, which is why the callers cast even
    // plain zeros.
    template <class T> Bytes& operator()(T v)
    {
        b.append(reinterpret_cast<const char*>(&v), sizeof(v));
        return *this;
    }
    // One length byte, then the characters without a terminator, so a text may have at most 255
    // bytes.
    Bytes& Text(const char* text)
    {
        (*this)(uint8_t(std::strlen(text)));
        b.append(text);
        return *this;
    }
};

struct Record
{
    int version = 2;
    const char* text = "";
    uint32_t textColour = 0x0000FF;
    uint8_t orientation = 0;
    int32_t x = 10, y = 20;
    int32_t height = -20;
    int32_t kind = 0, direction = 0;
    int32_t box[4] = {0, 0, 0, 0};
    int32_t bounds[2] = {640, 480};
    int32_t frame[4] = {0, 0, 0, 0};
    uint32_t shapeColour = 0x00FF00;

    // With an empty text, version 1 gives 144 bytes and version 2 gives 148.
    QByteArray Make() const
    {
        Bytes r;
        r(uint8_t(version)).Text(text)(textColour)(orientation)(x)(y);
        r(uint8_t(0))(uint8_t(0))(int32_t(0));   // character set, clip precision, escapement
        QByteArray face("Arial");
        // The face name fills a fixed 32-byte field, padded with zeros.
        face.resize(32, '\0');
        r.b.append(face);
        r(height)(uint8_t(0))(int32_t(0))(uint8_t(7))(uint8_t(36))(uint8_t(3))(uint8_t(0))(uint8_t(0))(int32_t(400))(
            int32_t(0));
        r(uint8_t(1))(kind)(direction);   // font set, kind, direction
        for (int32_t v : box)
            r(v);
        r(bounds[0])(bounds[1]);
        for (int32_t v : frame)
            r(v);
        r(int16_t(0))(int16_t(0))(1.0)(1.0);
        if (version == 2)
            r(shapeColour);
        return r.b;
    }
};

// A text object of the older list form.
inline QByteArray TextObject(int32_t version, const int32_t rect[4], int32_t horizontal, uint8_t sizeCode,
                             uint8_t colourCode, const char* text, const char* face, uint8_t charSet)
{
    Bytes r;
    r(version);
    for (int i = 0; i < 4; ++i)
        r(rect[i]);
    r(horizontal)(sizeCode)(colourCode).Text(text).Text(face)(charSet)(int32_t(1));
    if (version > 1)
        r(uint8_t(0));
    return r.b;
}

} // namespace annotation_bytes
