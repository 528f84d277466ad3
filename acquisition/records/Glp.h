#pragma once
// The GLP record in the form of the older side file: what the image is, how it
// was acquired and what was done to it, with its lists of values. It carries
// the GLP part of the clipboard hand-over block (memory form) and reads the
// older ".STA" side files.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct SRecordRect
{
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const SRecordRect&) const = default;
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

class CArchive;
class CByteReader;
class CByteWriter;

class CVal
{
public:
    explicit CVal(int32_t value = 0) : m_nValue(value) {}
    virtual ~CVal() = default;
    int32_t m_nValue;
};

// A list of values with a cursor.
class ClistVal
{
public:
    virtual ~ClistVal() = default;
    void RemoveAll();
    void AddValue(int32_t value);
    // Iteration: GetFirst starts at the head; each returns false when no value is left.
    bool GetFirst(int32_t& value);
    bool GetNext(int32_t& value);
    int Count() const { return int(m_values.size()); }
    const std::vector<int32_t>& Values() const { return m_values; }
    bool operator==(const ClistVal& o) const { return m_values == o.m_values; }

    // Memory form: int32 count, then the values. Throws CArchiveException when
    // the form runs past the reader's end or the count is negative.
    void ReadFromMemory(CByteReader& in);
    void WriteToMemory(CByteWriter& out) const;
    // Side-file form: int32 byte count B, then B / 4 values (B a multiple of 4).
    void ReadFromFile(CByteReader& in);

private:
    std::vector<int32_t> m_values;
    size_t m_cursor = 0;
};

class CGLP
{
public:
    CGLP();
    virtual ~CGLP() = default;

    int32_t GetMemorySize() const;
    // Writes the memory form (GetMemorySize bytes) at destination.
    void WriteToMemory(uint8_t* destination) const;
    QByteArray MemoryForm() const;
    // Reads a memory form of at most size bytes; false (the record as far as
    // it got) when a count or length runs past them.
    bool ReadFromMemory(const uint8_t* source, size_t size, size_t* used = nullptr);
    void ReadFromMemory(CByteReader& in);

    // Reads base + ".STA" (shows text 136 or 137 through the record services).
    void ReadSideFile(const QString& basePath);

    QString FormatDuration(int32_t value) const;
    bool HasNoAcquisitionData() const { return m_nIntegrated == 0 && m_nExposureTime == 1; }
    void SetExposureTime(int32_t value) { m_nExposureTime = value; }

    QString GetTitle() const { return m_strTitle; }
    QString GetComments() const { return m_strComments; }
    QString GetDate() const { return m_strDate; }
    QString GetTime() const { return m_strTime; }
    QString GetObjectDistance() const { return m_strObjectDistance; }
    QString GetIrisAperture() const { return m_strIrisAperture; }
    QString GetFocalLength() const { return m_strFocalLength; }
    QString GetImageName() const { return m_strImageName; }

    int32_t m_nSummed = 0;
    QString m_strSeries;
    QString m_strVersionTag;
    int32_t m_nVignetting = 0;
    QString m_strVignetting;
    int32_t m_nLongExposure = 0;
    QString m_strTitle;
    QString m_strComments;
    QString m_strDate;
    QString m_strTime;
    QString m_strObjectDistance;
    QString m_strIrisAperture;
    QString m_strFocalLength;
    int32_t m_nIntegrated = 0;
    int32_t m_nExposureTime = 1;
    int32_t m_nNegative = 0;
    int32_t m_nGain = 94;
    int32_t m_nOffset = 125;
    int32_t m_nInversion = 0;
    SRecordRect m_crop;
    QString m_strImageName;
    ClistVal m_currentContrast;
    ClistVal m_currentBrightness;
    ClistVal m_loadedContrast;
    ClistVal m_loadedBrightness;
    ClistVal m_currentMovements;
    ClistVal m_loadedMovements;
    int32_t m_nSideFileValue = 0;

    // (added for the analysis files of version 1)
    // Archive form (little-endian, texts in the archive's text form, lists as
    // the count form then int32 values): the version tag; the long-exposure
    // flag; title, comments, date, time, object distance, iris aperture, focal
    // length; integrated flag, exposure time, negative flag, gain, offset,
    // inversion flag; the cropping rectangle (left, top, right, bottom); image
    // name; the six lists (current contrast, current brightness, loaded
    // contrast, loaded brightness, current movements, loaded movements); then,
    // as the tag's number says (the side file's rule): from 1.16 the side-file
    // value, from 1.17 the vignetting text, from 1.18 the series text. The
    // vignetting and summed flags follow from their texts. A tag that is not
    // "BP" and a number (d.dd) is refused (CArchiveException badSchema);
    // storing writes the record's tag, or "BP1.20" when it has none of that form.
    void Serialize(CArchive& ar);
};

// The duration text of an exposure time: tenths of a second with the
// long-exposure flag ("%d h %d min %d sec %d msec"), else milliseconds
// ("%d min %d sec %d msec").
QString FormatRecordDuration(int32_t value, bool longExposure);
