#include "acquisition/protocols/editor/ProgrammedSeries.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

namespace {

std::vector<int32_t> ReadTimes(CArchive& ar)
{
    const uint32_t count = ar.ReadCount(sizeof(int32_t));
    if (count > uint32_t(SProgrammedSeries::kMaxImages))
        throw CArchiveException(CArchiveException::badSchema);
    std::vector<int32_t> times(count);
    for (int32_t& t : times) {
        ar >> t;
        if (t < 0)
            throw CArchiveException(CArchiveException::badSchema);
    }
    return times;
}

void WriteTimes(CArchive& ar, const std::vector<int32_t>& times)
{
    ar.WriteCount(uint32_t(times.size()));
    for (int32_t t : times)
        ar << t;
}

QString CauseText(const CException& e)
{
    if (dynamic_cast<const CFileException*>(&e))
        return QString::fromLocal8Bit(e.what());
    if (const auto* archive = dynamic_cast<const CArchiveException*>(&e))
        return archive->m_cause == CArchiveException::endOfFile ? QStringLiteral("the file is cut short")
                                                                : QStringLiteral("the file is damaged");
    return QStringLiteral("the file cannot be read");
}

} // namespace

void SProgrammedSeries::Serialize(CArchive& ar)
{
    if (!ar.IsLoading()) {
        ar << kVersion << imageCount;
        WriteTimes(ar, exposureTimes);
        WriteTimes(ar, waitTimes);
        ar << mode;
        return;
    }
    int32_t version = 0;
    SProgrammedSeries read;
    ar >> version >> read.imageCount;
    if (read.imageCount < 1 || read.imageCount > kMaxImages)
        throw CArchiveException(CArchiveException::badSchema);
    read.exposureTimes = ReadTimes(ar);
    read.waitTimes = ReadTimes(ar);
    ar >> read.mode;
    if (read.mode != 1 && read.mode != 2)
        throw CArchiveException(CArchiveException::badSchema);
    *this = std::move(read);
}

bool SProgrammedSeries::LoadFromFile(const QString& path, QString* error)
{
    try {
        CFile file(path, CFile::modeRead | CFile::typeBinary);
        CArchive ar(&file, CArchive::load);
        SProgrammedSeries read = *this;
        read.Serialize(ar);
        *this = std::move(read);
        return true;
    } catch (const CException& e) {
        if (error)
            *error = CauseText(e);
        return false;
    }
}

bool SProgrammedSeries::SaveToFile(const QString& path, QString* error) const
{
    SProgrammedSeries copy = *this;
    CFileException cause;
    const bool saved = SaveFileSafely(
        path,
        [&](CFile& file) {
            CArchive ar(&file, CArchive::store);
            copy.Serialize(ar);
            ar.Close();
        },
        &cause);
    if (!saved && error)
        *error = QString::fromLocal8Bit(cause.what());
    return saved;
}
