// The GLP record's archive form (the records inside analysis files of version 1).
#include "acquisition/records/Glp.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"

#include <array>
#include <optional>

namespace {

// The tag's number in hundredths ("BP1.17" -> 117); none when the tag is not
// "BP" followed by d.dd.
std::optional<int> TagHundredths(const QString& tag)
{
    if (tag.size() != 6 || !tag.startsWith(QLatin1String("BP")) || tag[3] != QLatin1Char('.'))
        return std::nullopt;
    int value = 0;
    for (int i : {2, 4, 5}) {
        if (!tag[i].isDigit() || tag[i].unicode() > '9')
            return std::nullopt;
        value = value * 10 + (tag[i].unicode() - '0');
    }
    return value;
}

void StoreList(CArchive& ar, const ClistVal& list)
{
    ar.WriteIntArray(list.Values());
}

void LoadList(CArchive& ar, ClistVal& list)
{
    const std::vector<int32_t> values = ar.ReadIntArray();
    list.RemoveAll();
    for (int32_t v : values)
        list.AddValue(v);
}

} // namespace

void CGLP::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        const std::array<const QString*, 7> texts{&m_strTitle,          &m_strComments,     &m_strDate,
                                                  &m_strTime,           &m_strObjectDistance, &m_strIrisAperture,
                                                  &m_strFocalLength};
        const std::array<const ClistVal*, 6> lists{&m_currentContrast,  &m_currentBrightness, &m_loadedContrast,
                                                   &m_loadedBrightness, &m_currentMovements,  &m_loadedMovements};
        const QString tag = TagHundredths(m_strVersionTag) ? m_strVersionTag : QStringLiteral("BP1.20");
        const int version = *TagHundredths(tag);
        ar << tag << m_nLongExposure;
        for (const QString* t : texts)
            ar << *t;
        ar << m_nIntegrated << m_nExposureTime << m_nNegative << m_nGain << m_nOffset << m_nInversion;
        ar << m_crop.left << m_crop.top << m_crop.right << m_crop.bottom;
        ar << m_strImageName;
        for (const ClistVal* l : lists)
            StoreList(ar, *l);
        if (version >= 116)
            ar << m_nSideFileValue;
        if (version >= 117)
            ar << m_strVignetting;
        if (version >= 118)
            ar << m_strSeries;
        return;
    }

    // Loading: everything is read into a copy, which replaces the record
    // only when the whole form was read.
    CGLP r(*this);
    QString tag;
    ar >> tag;
    const std::optional<int> version = TagHundredths(tag);
    if (!version)
        throw CArchiveException(CArchiveException::badSchema);
    r.m_strVersionTag = tag;
    ar >> r.m_nLongExposure;
    const std::array<QString*, 7> into{&r.m_strTitle,          &r.m_strComments,       &r.m_strDate,       &r.m_strTime,
                                       &r.m_strObjectDistance, &r.m_strIrisAperture, &r.m_strFocalLength};
    for (QString* t : into)
        ar >> *t;
    ar >> r.m_nIntegrated >> r.m_nExposureTime >> r.m_nNegative >> r.m_nGain >> r.m_nOffset >> r.m_nInversion;
    ar >> r.m_crop.left >> r.m_crop.top >> r.m_crop.right >> r.m_crop.bottom;
    ar >> r.m_strImageName;
    for (ClistVal* l : {&r.m_currentContrast, &r.m_currentBrightness, &r.m_loadedContrast, &r.m_loadedBrightness,
                        &r.m_currentMovements, &r.m_loadedMovements})
        LoadList(ar, *l);
    if (*version >= 116)
        ar >> r.m_nSideFileValue;
    if (*version >= 117)
        ar >> r.m_strVignetting;
    if (*version >= 118)
        ar >> r.m_strSeries;
    r.m_nVignetting = r.m_strVignetting.isEmpty() ? 0 : 1;
    r.m_nSummed = r.m_strSeries.isEmpty() ? 0 : 1;
    *this = r;
}
