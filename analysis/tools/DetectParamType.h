#pragma once
// The five band-detection values, stored with the analysis and in detection
// parameter files (".DTP": five lines "%d", sensitivity, slope, height,
// width, enhancement filter).
#include <QByteArray>
#include <QString>

#include <cstdint>

class CArchive;

namespace lanix {

class CDetectParamType
{
public:
    static constexpr int32_t kDefaultSensitivity = 100;
    static constexpr int32_t kDefaultSlope = 4;
    static constexpr int32_t kDefaultHeight = 30;
    static constexpr int32_t kDefaultWidth = 3;
    static constexpr int32_t kDefaultFilter = 0;

    // Five ints in the order sensitivity, slope, height, width, filter.
    void Serialize(CArchive& ar);
    // False (values unchanged) when the file cannot be opened. A file of
    // fewer than five lines resets all five values to the defaults.
    bool LoadFile(const QString& path);
    // The reading of LoadFile from the file's bytes.
    void ParseFile(const QByteArray& bytes);
    // False when the file cannot be written; the old file then stays.
    bool SaveFile(const QString& path);
    void SetDefaults();

    QString fileLoaded;
    QString fileSaved;
    int32_t sensitivity = kDefaultSensitivity;
    int32_t slope = kDefaultSlope;
    int32_t height = kDefaultHeight;
    int32_t width = kDefaultWidth;
    int32_t filter = kDefaultFilter;
};

// The template files of the analysis kinds, in the order of the reset dialog.
enum class TemplateKind { MolecularWeight, OdRectangles, OdFreeForm, OdGrid, Colonies };
QString TemplateFileName(TemplateKind kind);
// Deletes the template files of the ticked kinds from the folder, in the
// order above; a missing or read-only file is left alone.
void DeleteTemplates(const QString& workingFolder, const bool ticked[5]);

} // namespace lanix
