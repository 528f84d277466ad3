#include "analysis/od_colony/CalibCurveElement.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

namespace lanix {

void SerializeCalibAssignment(CArchive& ar, std::vector<CCalibCurveElement>& list)
{
    if (ar.IsStoring()) {
        ar << int32_t(1) << int32_t(list.size());
        for (const CCalibCurveElement& e : list)
            ar << uint8_t(1) << e.value << e.lane << e.spot;
        return;
    }
    list.clear();
    int32_t version = 0;
    ar >> version;
    if (version > 1)
        return;
    int32_t count = 0;
    ar >> count;
    if (count <= 0)
        return;
    ar.CheckCount(uint64_t(count), 13);
    list.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        uint8_t elementVersion;
        CCalibCurveElement e;
        ar >> elementVersion >> e.value >> e.lane >> e.spot;
        list.push_back(e);
    }
}

bool LoadCalibAssignment(const QString& path, std::vector<CCalibCurveElement>& list)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead))
        return false;
    std::vector<CCalibCurveElement> read;
    try {
        CArchive ar(&file, CArchive::load);
        SerializeCalibAssignment(ar, read);
    } catch (const CException&) {
        return false;
    }
    list = std::move(read);
    return true;
}

bool SaveCalibAssignment(const QString& path, const std::vector<CCalibCurveElement>& list)
{
    return SaveFileSafely(path, [&](CFile& file) {
        CArchive ar(&file, CArchive::store);
        std::vector<CCalibCurveElement> copy = list;
        SerializeCalibAssignment(ar, copy);
        ar.Close();
    });
}

} // namespace lanix
