#include "acquisition/hardware/kinetics/KineticsData.h"

#include "acquisition/hardware/series/ImageCapture.h"
#include "acquisition/hardware/sheet/MiniExcel.h"

#include "platform/core/Codepage.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <algorithm>
#include <cstdio>

int32_t KineticsData::Maximum() const
{
    int32_t maximum = 0;
    for (const int32_t v : values)
        maximum = std::max(maximum, v);
    return maximum;
}

KineticsData ComputeKineticsData(const CListImageCapture& images, const std::function<int64_t(const QString&)>& exposureOf)
{
    KineticsData data;
    int64_t sum = 0;
    for (int i = 1; i <= images.GetCount(); ++i) {
        const CImageCapture* image = images.GetAt(i);
        data.names << image->GetPath();
        data.values.push_back(image->GetDisplayHigh());
        if (exposureOf)
            sum += exposureOf(image->GetPath());
        data.times.push_back(static_cast<int32_t>(std::clamp<int64_t>(sum / 100, INT32_MIN, INT32_MAX)));
    }
    return data;
}

int32_t ValueLabelStep(int32_t maximum)
{
    if (maximum <= 1000)
        return maximum / 4;
    return maximum / 1000 * 1000 / 4;
}

std::vector<TimeLabel> LayoutTimeLabels(const std::vector<int>& barCentres, const std::vector<int>& textWidths)
{
    const size_t count = std::min(barCentres.size(), textWidths.size());
    const bool twoRows = count >= 6 && count <= 20;
    std::vector<TimeLabel> labels(count);
    int lastRight = 0;
    for (size_t i = 0; i < count; ++i) {
        TimeLabel& label = labels[i];
        label.left = barCentres[i] - textWidths[i] / 2;
        if (label.left <= lastRight)
            continue;
        label.drawn = true;
        if (twoRows) {
            label.top = i % 2 ? 16 : 4;
            lastRight = 0;
        } else {
            label.top = 4;
            lastRight = label.left + textWidths[i];
        }
    }
    return labels;
}

QByteArray FormatKineticsTime(int32_t time)
{
    char text[64];
    std::snprintf(text, sizeof text, "%5.1f", time * 0.1);
    return QByteArray(text);
}

QByteArray KineticsTextTable(const KineticsData& data, const QString& timeHeading, const QString& valueHeading)
{
    QByteArray t = ToAnsi(timeHeading);
    QByteArray v = ToAnsi(valueHeading);
    if (t.size() % 2)
        t += ' ';
    if (v.size() % 2)
        v += ' ';
    const QByteArray ten(10, ' ');
    QByteArray out = "|" + ten + t + ten + "|" + ten + v + ten + "|\r\n";
    auto cell = [](const QByteArray& heading, const QByteArray& text) {
        const qsizetype half = heading.size() / 2 + 10;
        const qsizetype left = half - text.size();
        return "|" + QByteArray(left > 0 ? left : 0, ' ') + text + QByteArray(half, ' ');
    };
    for (int i = 0; i < data.Count(); ++i) {
        out += cell(t, FormatKineticsTime(data.times[size_t(i)]));
        out += cell(v, QByteArray::number(data.values[size_t(i)]));
        out += "|\r\n";
    }
    return out;
}

bool SaveKineticsText(const QString& path, const KineticsData& data, const QString& timeHeading,
                      const QString& valueHeading, CFileException* error)
{
    const QByteArray text = KineticsTextTable(data, timeHeading, valueHeading);
    return SaveFileSafely(path, [&](CFile& file) { file.Write(text.constData(), size_t(text.size())); }, error);
}

void FillKineticsSheet(miniexcel::excelSheet& sheet, const KineticsData& data, const QString& timeHeading,
                       const QString& valueHeading)
{
    constexpr uint32_t allBorders = 0x78;
    auto heading = [&](uint32_t column, const QString& text) {
        miniexcel::excelValue& cell = sheet.Cell(0, column);
        cell.SetText(text);
        cell.SetAlignment(2);
        cell.SetBorder(allBorders);
    };
    heading(0, timeHeading);
    heading(1, valueHeading);
    const double tenth = static_cast<double>(0.1f); // the factor the files have always carried
    for (int i = 0; i < data.Count(); ++i) {
        miniexcel::excelValue& time = sheet.Cell(uint32_t(i) + 1, 0);
        time.SetNumber(data.times[size_t(i)] * tenth);
        time.SetAlignment(2);
        time.SetBorder(allBorders);
        miniexcel::excelValue& value = sheet.Cell(uint32_t(i) + 1, 1);
        value.SetNumber(data.values[size_t(i)]);
        value.SetAlignment(3);
        value.SetBorder(allBorders);
    }
}

bool KineticsSheetFits(const KineticsData& data)
{
    return miniexcel::excelSheet::Fits(uint64_t(data.Count()) + 1, 2);
}

bool SaveKineticsSheet(const QString& path, const KineticsData& data, const QString& timeHeading,
                       const QString& valueHeading, CFileException* error)
{
    if (!KineticsSheetFits(data))
        return false;
    miniexcel::excelSheet sheet;
    FillKineticsSheet(sheet, data, timeHeading, valueHeading);
    return sheet.Save(path, error);
}
