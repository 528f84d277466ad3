#pragma once
// Helpers of the molecular-weight tests: archive bytes, little-endian
// fixtures, the string table and synthetic images.
#include "analysis/mw/MwAnalyse.h"
#include "analysis/tools/AnalysisTexts.h"

#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "platform/core/Archive.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/core/File.h"
#include "platform/texts/StringTable.h"

#include <QByteArray>
#include <QDir>
#include <QImage>

#include <cstring>
#include <functional>
#include <memory>

namespace mwtest {

inline QByteArray Stored(const std::function<void(CArchive&)>& write)
{
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    write(ar);
    ar.Close();
    return mem.Data();
}

template <class F> void Loaded(const QByteArray& bytes, F read)
{
    CMemFile mem(bytes);
    CArchive ar(&mem, CArchive::load);
    read(ar);
}

// Little-endian fixture builder.
struct Bytes
{
    QByteArray b;
    Bytes& i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.append(char(uint32_t(v) >> (8 * i)));
        return *this;
    }
    Bytes& i16(int16_t v)
    {
        b.append(char(uint16_t(v) & 0xFF)).append(char(uint16_t(v) >> 8));
        return *this;
    }
    Bytes& u8(uint8_t v)
    {
        b.append(char(v));
        return *this;
    }
    Bytes& f64(double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i)
            b.append(char(u >> (8 * i)));
        return *this;
    }
    Bytes& str(const char* s)
    {
        b.append(char(std::strlen(s))).append(s);
        return *this;
    }
    Bytes& zeros(int n)
    {
        b.append(QByteArray(n, 0));
        return *this;
    }
};

// Lanix's string table, installed for the texts the records show.
// A frame of count lanes over a 400 x 300 gel that the analysis does not
// hold (its size only); true when the lanes were laid.
inline bool LayFrameLanes(lanix::CMwAnalyse& a, const lanix::MwRect& rect, int count, bool horizontal = false)
{
    a.SetImage(nullptr, 400, 300);
    a.frame.SetBounds(400, 300);
    a.frame.rect = rect;
    a.frame.horizontal = horizontal ? 1 : 0;
    a.frame.laneCount = count;
    return a.frame.BuildLanes(a, true, true) == 1;
}

// The matching page's band matrix of every lane against lane 1 (the lanes'
// bands given, the reference lines as a plain scale); the block, valid
// when it could be computed.
inline lanix::CMwDendroParam& ComputeBandMatrix(lanix::CMwAnalyse& a)
{
    a.rf.frontLine = 1000;
    a.rf.frontValue = 1000;
    a.group = 2;
    a.step = 3;
    lanix::CMwDendroParam& block = a.secondMatching;
    block.laneSelection.assign(a.lanes.size(), 1);
    block.master.markerLane = 1;
    block.view = 0;
    block.lanesBeside = 0;
    block.Compute(a, true);
    return block;
}

inline void InstallTexts()
{
    static oz::CStringTable table;
    static bool loaded = false;
    if (!loaded) {
        table.Load(QDir(qEnvironmentVariable("OZ_SOURCE_DIR")).filePath("resources/texts/lanix.ENU.texts"));
        loaded = true;
    }
    lanix::SetTextTable(&table);
}

// An 8- or 16-bit grey image filled by a function of (x, y).
inline std::unique_ptr<CDib> MakeImage(int width, int height, int bits, const std::function<int(int, int)>& value)
{
    auto dib = std::make_unique<CDib>();
    if (!dib->CreateImage(0, bits, bits == 8 ? 255 : 65535, width, height))
        return nullptr;
    CDibOpen px(dib.get(), false);
    if (!px.Open())
        return nullptr;
    std::vector<int32_t> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[size_t(x)] = value(x, y);
        px.PutRow(0, y, width, row.data());
    }
    px.Close();
    return dib;
}

inline int PixelAt(CDib& dib, int x, int y)
{
    CDibOpen px(&dib, false);
    px.Open();
    int32_t v = 0;
    px.GetRow(x, y, 1, &v);
    px.Close();
    return v;
}

// A picture of one colour with a memory context drawing into it.
struct Canvas
{
    Canvas(int w, int h, QRgb fill = 0xFF000000u)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(fill);
        bitmap.Attach(image);
        dc.CreateCompatibleDC(nullptr);
        old = dc.SelectObject(&bitmap);
    }
    ~Canvas() { dc.SelectObject(old); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    void Save(const char* name)
    {
        if (const QByteArray folder = qgetenv("OZ_SCREENSHOTS"); !folder.isEmpty())
            bitmap.m_image.save(QString::fromUtf8(folder) + QLatin1Char('/') + QLatin1String(name));
    }
    // Pixels of the box [l, r) x [t, b) of the colour.
    int Count(int l, int t, int r, int b, COLORREF colour)
    {
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                n += dc.GetPixel(x, y) == colour ? 1 : 0;
        return n;
    }
    CBitmap bitmap;
    CDC dc;
    CBitmap* old = nullptr;
};

} // namespace mwtest
