#include "analysis/shell/LoadOldData.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLane.h"
#include "analysis/od_colony/ColCntAnalyse.h"
#include "analysis/od_colony/Colony.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/Analyse.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/services/Services.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace lanix {

namespace {

// Raised when a side file ends before the record being read.
struct SideFileEnd
{
};

// Little-endian reading of a side file up to its declared size.
class CSideReader
{
public:
    CSideReader(const QByteArray& bytes, size_t limit) : m_data(bytes.constData()), m_size(limit) {}

    void Need(size_t n) const
    {
        if (n > m_size - m_pos)
            throw SideFileEnd{};
    }
    uint8_t U8()
    {
        Need(1);
        return uint8_t(m_data[m_pos++]);
    }
    uint16_t U16()
    {
        Need(2);
        const auto v = uint16_t(uint8_t(m_data[m_pos]) | uint8_t(m_data[m_pos + 1]) << 8);
        m_pos += 2;
        return v;
    }
    uint32_t U32()
    {
        Need(4);
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | uint8_t(m_data[m_pos + size_t(i)]);
        m_pos += 4;
        return v;
    }
    double F32()
    {
        const uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return double(f);
    }
    void Skip(size_t n)
    {
        Need(n);
        m_pos += n;
    }
    // A u16 length, then that many bytes.
    QString String()
    {
        const uint16_t n = U16();
        Need(n);
        QString text = QString::fromLatin1(m_data + m_pos, qsizetype(n));
        m_pos += n;
        return text;
    }
    void SkipString() { Skip(U16()); }
    void SkipStrings(int n)
    {
        for (int i = 0; i < n; ++i)
            SkipString();
    }
    // A u16 count, then the items read by one call each.
    template <typename F> void List(F item)
    {
        const uint16_t n = U16();
        for (uint16_t i = 0; i < n; ++i)
            item();
    }
    template <typename T, typename R> std::vector<T> ListOf(R read)
    {
        std::vector<T> values;
        List([&] { values.push_back(T(read())); });
        return values;
    }
    std::vector<MwPoint> Points()
    {
        std::vector<MwPoint> points;
        List([&] {
            MwPoint p;
            p.x = U16();
            p.y = U16();
            points.push_back(p);
        });
        return points;
    }
    template <typename T> std::vector<T> U8s() { return ListOf<T>([this] { return U8(); }); }
    template <typename T> std::vector<T> U16s() { return ListOf<T>([this] { return U16(); }); }
    template <typename T> std::vector<T> U32s() { return ListOf<T>([this] { return U32(); }); }
    std::vector<double> F32s() { return ListOf<double>([this] { return F32(); }); }

private:
    const char* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The header shared by both side files; the version character or 0 when the
// file is refused. Version characters are compared as bytes below.
uint8_t CheckHeader(const QByteArray& bytes, int width, int height, char kind, int highestVersion, size_t& limit)
{
    if (bytes.size() < 10)
        return 0;
    CSideReader header(bytes, size_t(bytes.size()));
    const uint32_t declared = header.U32();
    const uint8_t version = header.U8();
    const uint8_t letter = header.U8();
    const uint16_t w = header.U16();
    const uint16_t h = header.U16();
    if (declared < 10 || declared > uint32_t(bytes.size()))
        return 0;
    if (version < '0' || version - '0' > highestVersion || letter != uint8_t(kind))
        return 0;
    if (w != width || h != height)
        return 0;
    limit = declared;
    return version;
}

int16_t ClampOffset(uint32_t value, int extent)
{
    const int64_t v = int64_t(int32_t(value));
    return int16_t(std::clamp<int64_t>(v, -extent, extent));
}

void ReadMwLane(CSideReader& in, uint8_t v, CMwLaneParam& lane)
{
    lane.firstBorder = in.Points();
    lane.secondBorder = in.Points();
    lane.profile = v > '7' ? in.U32s<uint32_t>() : in.U8s<uint32_t>();
    lane.bandPositions = in.U16s<uint16_t>();
    lane.savedBandPositions = in.U16s<uint16_t>();
    if (v <= '2')
        return;
    lane.spotLimits = in.U16s<uint16_t>();
    lane.spotFlags = v > '8' ? in.U16s<uint16_t>() : in.U8s<uint16_t>();
    lane.backgroundLevel = int32_t(v > '7' ? in.U32() : in.U8());
    lane.spotVolumes = in.U32s<uint32_t>();
    lane.spotMaxima = v > '7' ? in.U32s<uint32_t>() : in.U8s<uint32_t>();
    lane.spotPixelCounts = in.U32s<uint32_t>();
    lane.spotQuantities = in.F32s();
    lane.referenceSpots = v > '8' ? in.U16s<uint16_t>() : in.U8s<uint16_t>();
    lane.referenceVolume = int32_t(in.U32());
    lane.referenceQuantity = in.F32();
}

// The second half of the outline goes to the second border, in reverse.
void SplitOutline(std::vector<MwPoint>& outline, CMwLaneParam& lane)
{
    if (outline.size() < 3)
        return;
    if (outline.size() % 2 == 1)
        outline.push_back({outline.back().x + 1, outline.back().y + 1});
    const size_t n = outline.size();
    for (size_t i = 0; i < n / 2; ++i) {
        lane.firstBorder.push_back(outline[i]);
        lane.secondBorder.push_back(outline[n - 1 - i]);
    }
    outline.clear();
}

void ReadOdLane(CSideReader& in, uint8_t v, COdAnalyse& analysis, CMwLaneParam& lane)
{
    const uint8_t shape = in.U8();
    in.U8();
    const int x1 = in.U16();
    int y1 = in.U16();
    const int x2 = in.U16();
    const int y2 = in.U16();
    if (y2 < y1)
        y1 = 0;
    std::vector<MwPoint>& outline = analysis.rects.freeFormPoints;
    outline.clear();
    in.List([&] {
        MwPoint p;
        p.x = in.U16();
        p.y = in.U16();
        if (p.x >= 65000)
            p.x = 0;
        if (p.y >= 65000)
            p.y = 0;
        outline.push_back(p);
    });
    if (shape == 1)
        outline = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    SplitOutline(outline, lane);
    (void)(v > '9' ? in.U32() : in.U8());
    in.List([&] { in.Skip(4); });
    const std::vector<uint16_t> limits = in.U16s<uint16_t>();
    for (size_t i = 0; i < limits.size(); ++i) {
        lane.spotLimits.push_back(limits[i]);
        if (i > 0 && i + 1 < limits.size())
            lane.spotLimits.push_back(uint16_t(limits[i] + 2));
    }
    lane.spotFlags = v > 'b' ? in.U16s<uint16_t>() : in.U8s<uint16_t>();
    lane.backgroundLevel = int32_t(v > '9' ? in.U32() : in.U8());
    lane.spotVolumes = in.U32s<uint32_t>();
    lane.spotMaxima = v > '9' ? in.U32s<uint32_t>() : in.U8s<uint32_t>();
    lane.spotPixelCounts = in.U32s<uint32_t>();
    lane.spotQuantities = in.F32s();
    lane.referenceSpots = v > 'b' ? in.U16s<uint16_t>() : in.U8s<uint16_t>();
    lane.referenceVolume = int32_t(in.U32());
    lane.referenceQuantity = in.F32();
    lane.profile = v > '9' ? in.U32s<uint32_t>() : in.U8s<uint32_t>();
    lane.bandPositions = in.U16s<uint16_t>();
    in.List([&] { in.Skip(4); });
}

void ReportDamaged(const QString& path)
{
    CGelmoraApp* app = GetGelmoraApp();
    oz::CMessageBoxRequest box;
    box.text = app ? app->LoadText(281) : QString();
    if (box.text.isEmpty())
        box.text = path;
    box.caption = app ? app->GetProductName() : QString();
    box.type = MB_OK | MB_ICONERROR;
    box.textId = 281;
    oz::MessageBoxService().Show(box);
}

bool ReadWhole(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Side files are small; a huge one is no side file of this program.
    if (file.size() > (qint64(1) << 30))
        return false;
    bytes = file.readAll();
    return true;
}

} // namespace

QString CLoadOldData::SidePath(const QString& imagePath, const char* extension)
{
    const qsizetype dot = imagePath.lastIndexOf(QLatin1Char('.'));
    return (dot >= 0 ? imagePath.left(dot) : imagePath) + QLatin1String(extension);
}

CLoadOldData::Result CLoadOldData::ReadMwSide(const QByteArray& bytes, int width, int height, CMwAnalyse& a)
{
    size_t limit = 0;
    const uint8_t v = CheckHeader(bytes, width, height, 'M', 50, limit);
    if (v == 0)
        return Result::Refused;
    CSideReader in(bytes, limit);
    try {
        in.Skip(10);
        in.SkipStrings(4);
        a.frame.laneCount = std::max<int32_t>(1, in.U16());
        in.U8();
        // Set: lanes side by side along x, which the frame calls vertical.
        a.frame.horizontal = in.U8() ? 0 : 1;
        in.U16(); // lane width: the frame derives it from its rectangle and lane count
        MwRect r;
        r.left = in.U16();
        r.top = in.U16();
        r.right = in.U16();
        r.bottom = in.U16();
        a.frame.SetBounds(width, height);
        a.frame.SetRect(r);
        a.smiling.FreeBuffers();
        a.smiling.originLine = in.Points();
        a.smiling.endLine = in.Points();
        CDetectParamType& d = a.detection.mwParams;
        d.sensitivity = in.U16();
        d.slope = in.U16();
        d.height = in.U16();
        d.width = in.U16();
        d.filter = in.U8();
        in.U8();
        a.migration.Clear();
        a.migration.markerLanes = in.U16s<uint16_t>();
        a.marker.markerLane = int32_t(in.U16()) + 1;
        in.U8();
        a.marker.assignmentMode = int8_t(in.U8());
        a.marker.values = in.F32s();
        a.marker.bandOfValue = in.U8s<int32_t>();
        a.rf.originLine = in.U16();
        a.rf.frontLine = in.U16();
        a.DeleteAllLanes();
        in.List([&] {
            auto lane = std::make_unique<CMwLaneParam>();
            ReadMwLane(in, v, *lane);
            if (v > '5')
                lane->backgroundSubtraction = uint8_t(in.U16() & 0xFF);
            a.lanes.push_back(std::move(lane));
        });
        if (v > '1') {
            in.List([&] { in.SkipString(); });
            in.SkipStrings(3);
        }
        if (v > '2') {
            a.background.method = in.U8();
            a.background.rollingBall.ballSize = int16_t(in.U16());
            a.reference.mode = in.U8();
            a.reference.referenceLane = int16_t(in.U16() + 1);
        }
        if (v > '3')
            in.SkipStrings(3);
        if (v > '4')
            in.SkipStrings(8);
        if (v > '6') {
            a.frame.slantX = ClampOffset(in.U32(), width);
            a.frame.slantY = ClampOffset(in.U32(), height);
        }
        if (v > '9')
            a.reference.units[0] = in.String();
        if (v > 'a') {
            a.calibration.referenceLane = int16_t(in.U16() + 1);
            a.calibration.curveType = in.U8();
            a.calibration.reversedOrder = in.U8();
            in.Skip(16);
            a.calibration.knownValues.values = in.F32s();
            in.Skip(6 * 8 + 2 + 2 * 8);
            in.List([&] { in.Skip(4); });
            in.SkipString();
        }
    } catch (const SideFileEnd&) {
        return Result::Damaged;
    }
    return Result::Read;
}

CLoadOldData::Result CLoadOldData::ReadOdSide(const QByteArray& bytes, int width, int height, COdAnalyse& a)
{
    size_t limit = 0;
    const uint8_t v = CheckHeader(bytes, width, height, 'D', 52, limit);
    if (v == 0)
        return Result::Refused;
    CSideReader in(bytes, limit);
    try {
        in.Skip(10);
        in.SkipStrings(4);
        in.U16();
        a.background.method = in.U8();
        a.background.rollingBall.ballSize = int16_t(in.U16());
        a.reference.mode = in.U8();
        a.reference.referenceLane = int16_t(in.U16() + 1);
        a.calibration.referenceLane = int16_t(in.U16() + 1);
        a.calibration.curveType = in.U8();
        a.calibration.reversedOrder = in.U8();
        in.Skip(16);
        a.calibration.knownValues.values = in.F32s();
        in.Skip(6 * 8 + 2 + 2 * 8);
        in.List([&] { in.Skip(4); });
        in.SkipString();
        in.Skip(2 + 2);
        in.List([&] { in.Skip(4); });
        a.marker.bandOfValue = in.U8s<int32_t>();
        in.Skip(1 + 2 + 2);
        a.DeleteAllLanes();
        in.List([&] {
            auto lane = std::make_unique<CMwLaneParam>();
            ReadOdLane(in, v, a, *lane);
            if (v > '5')
                lane->backgroundSubtraction = uint8_t(in.U16() & 0xFF);
            a.lanes.push_back(std::move(lane));
        });
        if (v > '1') {
            in.List([&] { in.String(); });
            in.SkipStrings(3);
        }
        if (v > '2')
            in.SkipStrings(3);
        if (v > '4')
            in.SkipStrings(8);
        if (v > 'a')
            in.U8();
        if (v > 'c')
            a.reference.units[0] = in.String();
    } catch (const SideFileEnd&) {
        return Result::Damaged;
    }
    return Result::Read;
}

void CLoadOldData::ReadColonyArchive(CArchive& ar, CColCntAnalyse& a, CDib& image)
{
    int32_t version = 1;
    ar >> version;
    uint8_t drawing = 0;
    ar >> a.showNumbers >> a.selectionMode >> a.cutLineMode >> drawing >> a.exclusionDeleting >> a.exclusionEditing >>
        a.storedInt1;
    a.drawingMode = drawing;
    QString imageName, ignored;
    ar >> imageName >> ignored >> ignored;
    uint8_t skipped[8];
    ar.ReadExact(skipped, sizeof skipped);
    int32_t number = 0;
    ar >> number;
    for (int i = 0; i < 13; ++i)
        ar >> ignored;
    (void)ar.ReadStringArray();
    ar >> ignored >> ignored;
    ar.ReadExact(a.storedBytes.data(), a.storedBytes.size());
    ar >> a.storedInt2;
    SerializeCountPointArray(ar, a.storedPoints);
    ar >> a.storedInt3 >> a.busy;
    for (int32_t* w : {&a.useGreenLow, &a.useGreenHigh, &a.useRedLow, &a.useRedHigh}) {
        if (version == 1) {
            uint8_t b = 0;
            ar >> b;
            *w = b;
        } else {
            ar >> *w;
        }
    }
    a.filterLimits.SerializeWithVersion(ar, version);
    for (uint32_t* maximum : {&a.filterLimits.maxArea, &a.filterLimits.maxVolume, &a.filterLimits.maxPerimeter})
        if (*maximum == 0)
            *maximum = 999999999u;
    for (double* maximum : {&a.filterLimits.maxEccentricity, &a.filterLimits.maxCompacity})
        if (*maximum == 0.0)
            *maximum = 1.0;
    a.area.SerializeOld(ar);
    ar >> a.greenLow >> a.greenHigh >> a.redLow >> a.redHigh;
    a.greenList.SerializeWithVersion(ar, version);
    a.redList.SerializeWithVersion(ar, version);
    a.exclusions.Serialize(ar);
    a.manualList.SerializeWithVersion(ar, version);
    a.MarkRejectingLimitsSet();
    image.Serialize(ar, false);
    if (imageName.contains(QLatin1String(".KD")))
        if (CBaseDib* buffer = image.GetImage())
            buffer->Set12Bit(true);
}

bool CLoadOldData::LoadMwFiles(CImageDoc& doc, const QString& imagePath)
{
    int width = 0, height = 0;
    doc.GetImageSize(width, height);
    QByteArray bytes;
    if (!ReadWhole(SidePath(imagePath, ".MWS"), bytes))
        return false;
    auto analysis = std::make_unique<CMwAnalyse>();
    analysis->SetImage(doc.GetImage(), width, height);
    if (CMwAnalyse* old = doc.GetAnalyse()->mw.get()) {
        analysis->workingFolder = old->workingFolder;
        analysis->imageFileName = old->imageFileName;
    }
    const Result result = ReadMwSide(bytes, width, height, *analysis);
    if (result == Result::Damaged)
        ReportDamaged(imagePath);
    if (result != Result::Read)
        return false;
    doc.GetAnalyse()->mw = std::move(analysis);
    return true;
}

bool CLoadOldData::LoadOdFiles(CImageDoc& doc, const QString& imagePath)
{
    int width = 0, height = 0;
    doc.GetImageSize(width, height);
    QByteArray bytes;
    if (!ReadWhole(SidePath(imagePath, ".ODS"), bytes))
        return false;
    auto analysis = std::make_unique<COdAnalyse>();
    analysis->SetImage(doc.GetImage(), width, height);
    if (COdAnalyse* old = doc.GetAnalyse()->od.get()) {
        analysis->workingFolder = old->workingFolder;
        analysis->imageFileName = old->imageFileName;
        analysis->odMode = old->odMode;
    }
    const Result result = ReadOdSide(bytes, width, height, *analysis);
    if (result == Result::Damaged)
        ReportDamaged(imagePath);
    if (result != Result::Read)
        return false;
    doc.GetAnalyse()->od = std::move(analysis);
    return true;
}

bool CLoadOldData::LoadColonyFile(CImageDoc& doc, const QString& path)
{
    auto analysis = std::make_unique<CColCntAnalyse>();
    auto image = std::make_unique<CDib>();
    if (CColCntAnalyse* old = doc.GetAnalyse()->colonies.get()) {
        analysis->workingFolder = old->workingFolder;
        analysis->imageFileName = old->imageFileName;
    }
    try {
        CFile file(path, CFile::modeRead | CFile::typeBinary);
        CArchive ar(&file, CArchive::load, 4096);
        ReadColonyArchive(ar, *analysis, *image);
    } catch (const CException&) {
        ReportDamaged(path);
        return false;
    }
    if (!image->GetImage())
        return false;
    doc.m_pImage = std::move(image);
    doc.BuildDisplayImages();
    analysis->SetImage(doc.m_pImage.get(), doc.m_pImage->GetWidth(), doc.m_pImage->GetHeight());
    doc.GetAnalyse()->colonies = std::move(analysis);
    return true;
}

} // namespace lanix
