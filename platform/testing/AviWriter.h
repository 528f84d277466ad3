#pragma once
// For tests: writes small AVI movie files (one video stream, an index) from
// pictures, uncompressed (8-bit with a palette of the pictures' colours,
// 24-bit, 32-bit) or as motion-JPEG frames.
//
//   oz::test::AviSpec spec;
//   spec.frames = oz::test::SolidFrames(4, 4, {0xFF0000, 0x00FF00, 0x0000FF});
//   const QByteArray file = oz::test::MakeAvi(spec);
#include <QBuffer>
#include <QColor>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace oz::test {

struct AviSpec
{
    int bits = 24;              // 8, 24 or 32; 0: motion JPEG
    uint32_t rate = 10;         // frames a second = rate / scale
    uint32_t scale = 1;
    std::vector<QImage> frames; // all of one size; a null picture gives an empty chunk
    bool recordLists = false;   // wrap each frame in a "rec " list
};

namespace avi_detail {

inline void Put32(QByteArray& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}
inline void Put16(QByteArray& out, uint16_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}
inline QByteArray Chunk(const char* id, const QByteArray& data)
{
    QByteArray out(id, 4);
    Put32(out, uint32_t(data.size()));
    out += data;
    if (data.size() & 1)
        out.append('\0');
    return out;
}
inline QByteArray List(const char* type, const QByteArray& children)
{
    return Chunk("LIST", QByteArray(type, 4) + children);
}

} // namespace avi_detail

// Pictures of one colour each (0xRRGGBB).
inline std::vector<QImage> SolidFrames(int width, int height, std::initializer_list<uint32_t> colours)
{
    std::vector<QImage> frames;
    for (uint32_t c : colours) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(QColor::fromRgb(0xFF000000u | c));
        frames.push_back(picture);
    }
    return frames;
}

inline QByteArray MakeAvi(const AviSpec& spec)
{
    using namespace avi_detail;
    int width = 0, height = 0;
    for (const QImage& f : spec.frames)
        if (!f.isNull()) {
            width = f.width();
            height = f.height();
            break;
        }
    const bool jpeg = spec.bits == 0;
    const int bits = jpeg ? 24 : spec.bits;
    std::vector<QRgb> palette;
    if (bits == 8)
        for (const QImage& f : spec.frames)
            for (int y = 0; y < f.height(); ++y)
                for (int x = 0; x < f.width(); ++x)
                    if (std::find(palette.begin(), palette.end(), f.pixel(x, y) | 0xFF000000u) == palette.end() &&
                        palette.size() < 256)
                        palette.push_back(f.pixel(x, y) | 0xFF000000u);
    const int stride = (width * bits + 31) / 32 * 4;

    QByteArray movi, index;
    const char* frameId = jpeg ? "00dc" : "00db";
    for (const QImage& f : spec.frames) {
        QByteArray data;
        if (!f.isNull() && jpeg) {
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            f.save(&buffer, "JPEG", 100);
        } else if (!f.isNull()) {
            data.fill('\0', qsizetype(stride) * height);
            for (int y = 0; y < height; ++y) {
                char* row = data.data() + qsizetype(height - 1 - y) * stride;   // bottom row first
                for (int x = 0; x < width; ++x) {
                    const QRgb c = f.pixel(x, y) | 0xFF000000u;
                    if (bits == 8) {
                        row[x] = char(std::find(palette.begin(), palette.end(), c) - palette.begin());
                    } else {
                        char* p = row + x * (bits / 8);
                        p[0] = char(qBlue(c));
                        p[1] = char(qGreen(c));
                        p[2] = char(qRed(c));
                    }
                }
            }
        }
        const qsizetype offset = movi.size() + 4;   // from the "movi" type
        const QByteArray chunk = Chunk(frameId, data);
        movi += spec.recordLists ? List("rec ", chunk) : chunk;
        index += QByteArray(frameId, 4);
        Put32(index, 0x10);
        Put32(index, uint32_t(offset));
        Put32(index, uint32_t(data.size()));
    }

    QByteArray avih;
    Put32(avih, uint32_t(1000000ull * spec.scale / (spec.rate ? spec.rate : 1)));   // microseconds a frame
    Put32(avih, 0);
    Put32(avih, 0);
    Put32(avih, 0x10);   // has an index
    Put32(avih, uint32_t(spec.frames.size()));
    Put32(avih, 0);
    Put32(avih, 1);      // streams
    Put32(avih, 0);
    Put32(avih, uint32_t(width));
    Put32(avih, uint32_t(height));
    for (int i = 0; i < 4; ++i)
        Put32(avih, 0);

    QByteArray strh("vids", 4);
    strh += jpeg ? QByteArray("MJPG", 4) : QByteArray(4, '\0');
    Put32(strh, 0);          // flags
    Put16(strh, 0);          // priority
    Put16(strh, 0);          // language
    Put32(strh, 0);          // initial frames
    Put32(strh, spec.scale);
    Put32(strh, spec.rate);
    Put32(strh, 0);          // start
    Put32(strh, uint32_t(spec.frames.size()));
    Put32(strh, 0);
    Put32(strh, 0xFFFFFFFFu);
    Put32(strh, 0);
    Put16(strh, 0);
    Put16(strh, 0);
    Put16(strh, uint16_t(width));
    Put16(strh, uint16_t(height));

    QByteArray strf;
    Put32(strf, 40);
    Put32(strf, uint32_t(width));
    Put32(strf, uint32_t(height));
    Put16(strf, 1);
    Put16(strf, uint16_t(bits));
    strf += jpeg ? QByteArray("MJPG", 4) : QByteArray(4, '\0');
    Put32(strf, uint32_t(stride * height));
    Put32(strf, 0);
    Put32(strf, 0);
    Put32(strf, uint32_t(palette.size()));
    Put32(strf, 0);
    for (QRgb c : palette) {
        strf.append(char(qBlue(c)));
        strf.append(char(qGreen(c)));
        strf.append(char(qRed(c)));
        strf.append('\0');
    }

    const QByteArray hdrl =
        List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf)));
    const QByteArray body = QByteArray("AVI ", 4) + hdrl + List("movi", movi) + Chunk("idx1", index);
    return Chunk("RIFF", body);
}

inline bool WriteAvi(const QString& path, const AviSpec& spec)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(MakeAvi(spec)) >= 0;
}

} // namespace oz::test
