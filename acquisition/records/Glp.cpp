#include "acquisition/records/Glp.h"

#include "acquisition/records/ByteStream.h"
#include "acquisition/records/RecordServices.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cstring>

void ClistVal::RemoveAll()
{
    m_values.clear();
    m_cursor = 0;
}

void ClistVal::AddValue(int32_t value) { m_values.push_back(value); }

bool ClistVal::GetFirst(int32_t& value)
{
    m_cursor = 0;
    return GetNext(value);
}

bool ClistVal::GetNext(int32_t& value)
{
    if (m_cursor >= m_values.size())
        return false;
    value = m_values[m_cursor++];
    return true;
}

void ClistVal::ReadFromMemory(CByteReader& in)
{
    RemoveAll();
    const int32_t n = in.Count(4);
    for (int32_t i = 0; i < n; ++i)
        m_values.push_back(in.I32());
}

void ClistVal::WriteToMemory(CByteWriter& out) const
{
    out.I32(int32_t(m_values.size()));
    for (int32_t v : m_values)
        out.I32(v);
}

void ClistVal::ReadFromFile(CByteReader& in)
{
    RemoveAll();
    const int32_t bytes = in.I32();
    if (bytes < 0 || bytes % 4 != 0 || size_t(bytes) > in.Left())
        throw CArchiveException(CArchiveException::badIndex);
    for (int32_t i = 0; i < bytes / 4; ++i)
        m_values.push_back(in.I32());
}

QString FormatRecordDuration(int32_t value, bool longExposure)
{
    if (longExposure) {
        const int32_t s = value / 10;
        const int32_t h = s / 3600;
        const int32_t m = (s - 3600 * h) / 60;
        const int32_t sec = s - 3600 * h - 60 * m;
        return QString::asprintf("%d h %d min %d sec %d msec", h, m, sec, (value % 10) * 100);
    }
    return QString::asprintf("%d min %d sec %d msec", value / 60000, (value % 60000) / 1000, value % 1000);
}

CGLP::CGLP()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_strDate = now.toString(QStringLiteral("MM/dd/yy"));
    m_strTime = now.toString(QStringLiteral("HH:mm:ss"));
    m_strVersionTag = QStringLiteral("BP1.20");
}

QString CGLP::FormatDuration(int32_t value) const { return FormatRecordDuration(value, m_nLongExposure == 1); }

int32_t CGLP::GetMemorySize() const { return int32_t(MemoryForm().size()); }

QByteArray CGLP::MemoryForm() const
{
    CByteWriter w;
    for (int32_t v : {m_nLongExposure, m_nIntegrated, m_nExposureTime, m_nNegative, m_nGain, m_nOffset, m_nInversion})
        w.I32(v);
    for (const QString* s : {&m_strTitle, &m_strComments, &m_strDate, &m_strTime, &m_strObjectDistance,
                             &m_strIrisAperture, &m_strFocalLength, &m_strImageName})
        w.Text(*s);
    for (const ClistVal* l : {&m_currentContrast, &m_currentBrightness, &m_loadedContrast, &m_loadedBrightness,
                              &m_currentMovements, &m_loadedMovements})
        l->WriteToMemory(w);
    return w.bytes;
}

void CGLP::WriteToMemory(uint8_t* destination) const
{
    const QByteArray form = MemoryForm();
    std::memcpy(destination, form.constData(), size_t(form.size()));
}

void CGLP::ReadFromMemory(CByteReader& in)
{
    for (int32_t* v : {&m_nLongExposure, &m_nIntegrated, &m_nExposureTime, &m_nNegative, &m_nGain, &m_nOffset,
                       &m_nInversion})
        *v = in.I32();
    for (QString* s : {&m_strTitle, &m_strComments, &m_strDate, &m_strTime, &m_strObjectDistance, &m_strIrisAperture,
                       &m_strFocalLength, &m_strImageName})
        *s = in.Text();
    for (ClistVal* l : {&m_currentContrast, &m_currentBrightness, &m_loadedContrast, &m_loadedBrightness,
                        &m_currentMovements, &m_loadedMovements})
        l->ReadFromMemory(in);
}

bool CGLP::ReadFromMemory(const uint8_t* source, size_t size, size_t* used)
{
    CByteReader in(source, size);
    try {
        ReadFromMemory(in);
    } catch (const CArchiveException&) {
        return false;
    }
    if (used)
        *used = in.Offset();
    return true;
}

void CGLP::ReadSideFile(const QString& basePath)
{
    m_strImageName = basePath;
    const QString path = basePath + QStringLiteral(".STA");
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        RecordServices().ShowMessage(136);
        return;
    }
    const QByteArray data = file.readAll();
    const bool readError = file.error() != QFileDevice::NoError;
    file.close();
    if (readError) {
        RecordServices().ShowMessage(136);
        return;
    }

    static const std::array<const char*, 6> tags{"BP1.00", "BP1.16", "BP1.17", "BP1.18", "BP1.19", "BP1.20"};
    static const std::array<int, 6> hundredths{100, 116, 117, 118, 119, 120};
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    int tagIndex = -1;
    if (data.size() >= 11) {
        for (size_t i = 0; i < tags.size(); ++i)
            if (std::memcmp(bytes, tags[i], 7) == 0) // six characters and the NUL
                tagIndex = int(i);
    }
    if (tagIndex < 0) {
        RecordServices().ShowMessage(137);
        return;
    }
    CByteReader in(bytes, size_t(data.size()));
    in.Skip(7);
    const uint32_t stored = uint32_t(in.I32());
    if (stored != uint32_t(uint64_t(data.size()) & 0xFFFFFFFFu)) {
        RecordServices().ShowMessage(137);
        return;
    }

    // Read into a copy: a damaged file gives nothing.
    CGLP r = *this;
    try {
        r.m_nLongExposure = (tagIndex >= 1 && tagIndex <= 4) ? 1 : 0;
        r.m_strVersionTag = tagIndex == 5 ? QStringLiteral("BP1.20") : QStringLiteral("BP1.19");
        for (QString* s : {&r.m_strTitle, &r.m_strComments, &r.m_strDate, &r.m_strTime, &r.m_strObjectDistance,
                           &r.m_strIrisAperture, &r.m_strFocalLength})
            *s = in.Text();
        for (int32_t* v : {&r.m_nIntegrated, &r.m_nExposureTime, &r.m_nNegative, &r.m_nGain, &r.m_nOffset,
                           &r.m_nInversion}) {
            if (in.I32() != 4)
                throw CArchiveException(CArchiveException::badIndex);
            *v = in.I32();
        }
        if (in.I32() != 16)
            throw CArchiveException(CArchiveException::badIndex);
        r.m_crop.left = in.I32();
        r.m_crop.top = in.I32();
        r.m_crop.right = in.I32();
        r.m_crop.bottom = in.I32();
        r.m_strImageName = in.Text();
        r.m_loadedContrast.ReadFromFile(in);
        r.m_loadedBrightness.ReadFromFile(in);
        r.m_loadedMovements.ReadFromFile(in);
        const int v = hundredths[size_t(tagIndex)];
        if (v >= 116)
            r.m_nSideFileValue = in.I32();
        if (v >= 117)
            r.m_strVignetting = in.Text();
        r.m_nVignetting = r.m_strVignetting.isEmpty() ? 0 : 1;
        if (v >= 118)
            r.m_strSeries = in.Text();
        r.m_nSummed = r.m_strSeries.isEmpty() ? 0 : 1;
    } catch (const CArchiveException&) {
        RecordServices().ShowMessage(137);
        return;
    }
    *this = r;
}
