#include "acquisition/hardware/kinetics/KineticsPicture.h"

#include "acquisition/hardware/kinetics/KineticsData.h"

#include "acquisition/ui/ToolkitEnv.h"

#include "platform/core/File.h"
#include "platform/core/SafeSave.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SystemTables.h"

#include <QImage>

#include <algorithm>

namespace {

// A vertical two-colour gradient, colourA on the top row.
void gradient(CDC& dc, const KineticsBar& bar, COLORREF colourA, COLORREF colourB)
{
    const int rows = bar.bottom - bar.top;
    for (int r = 0; r < rows; ++r) {
        auto mix = [&](int a, int b) { return rows > 1 ? a + (b - a) * r / (rows - 1) : a; };
        dc.FillSolidRect(bar.left, bar.top + r, bar.right - bar.left, 1,
                         RGB(mix(GetRValue(colourA), GetRValue(colourB)), mix(GetGValue(colourA), GetGValue(colourB)),
                             mix(GetBValue(colourA), GetBValue(colourB))));
    }
}

void put16(QByteArray& out, uint32_t v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

} // namespace

std::vector<KineticsBar> PaintKineticsChart(CDC& dc, int left, int top, int right, int bottom, const KineticsData& data)
{
    std::vector<KineticsBar> bars;
    dc.MoveTo(left, bottom);
    dc.LineTo(left, top);
    dc.MoveTo(left, bottom);
    dc.LineTo(right, bottom);
    const int count = data.Count();
    if (count == 0)
        return bars;
    const int width = right - left;
    const int height = bottom - top;
    const int slot = width / count;
    const int32_t maximum = data.Maximum();
    // With every value 0 the bars have no height (and nothing divides by 0).
    const double scale = maximum > 0 ? double(height) / maximum : 0.0;

    dc.SetBkMode(TRANSPARENT);
    const int32_t step = ValueLabelStep(maximum);
    const int pixels = height / 4;
    for (int k = 0; k < 4; ++k) {
        dc.MoveTo(left - 10, bottom - k * pixels);
        dc.LineTo(left, bottom - k * pixels);
        const QString text = QString::number((k + 1) * step);
        const CSize extent = dc.GetTextExtent(text);
        const int y = bottom - (k + 1) * pixels;
        dc.TextOut(left - 10 - extent.cx, y - extent.cy / 2, text);
    }

    const COLORREF start = oz::toolkit::SkinColour(kKineticStartColour);
    const COLORREF end = oz::toolkit::SkinColour(kKineticEndColour);
    for (int i = 0; i < count; ++i) {
        const int slotLeft = left + i * slot;
        KineticsBar bar{slotLeft + slot / 3, bottom - int(data.values[size_t(i)] * scale), slotLeft + slot, bottom};
        gradient(dc, bar, start, end);
        bars.push_back(bar);
    }

    std::vector<int> centres, widths;
    std::vector<QString> texts;
    for (int i = 0; i < count; ++i) {
        texts.push_back(QString::fromLatin1(FormatKineticsTime(data.times[size_t(i)])));
        centres.push_back((bars[size_t(i)].left + bars[size_t(i)].right) / 2);
        widths.push_back(dc.GetTextExtent(texts.back()).cx);
    }
    const std::vector<TimeLabel> labels = LayoutTimeLabels(centres, widths);
    for (int i = 0; i < count; ++i) {
        const TimeLabel& label = labels[size_t(i)];
        if (!label.drawn)
            continue;
        dc.MoveTo(centres[size_t(i)], bottom);
        dc.LineTo(centres[size_t(i)], bottom + label.top);
        dc.TextOut(label.left, bottom + label.top, texts[size_t(i)]);
    }
    return bars;
}

CRect KineticsPictureLayout::Capture() const
{
    return CRect(valueHeading.left, valueHeading.top, timeHeading.right, timeHeading.bottom);
}

QImage RenderKineticsPicture(const KineticsPictureLayout& layout, const KineticsData& data,
                             const QString& valueHeading, const QString& timeHeading, CFont* font)
{
    const CRect capture = layout.Capture();
    if (capture.IsRectEmpty())
        return QImage();
    QImage image(capture.Width(), capture.Height(), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(ColorRefToRgb(GetSysColor(COLOR_BTNFACE)));
    CPainterDC dc(&image);
    CFont* oldFont = font ? dc.SelectObject(font) : nullptr;
    auto shifted = [&](const CRect& r) {
        return CRect(r.left - capture.left, r.top - capture.top, r.right - capture.left, r.bottom - capture.top);
    };
    // The headings as their static controls draw them.
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    CRect value = shifted(layout.valueHeading), time = shifted(layout.timeHeading);
    dc.DrawText(valueHeading, &value, DT_LEFT | DT_WORDBREAK);
    dc.DrawText(timeHeading, &time, DT_RIGHT | DT_WORDBREAK);
    // The chart as the window paints it.
    dc.SetTextColor(RGB(0, 0, 0));
    const CRect area = shifted(layout.chart);
    PaintKineticsChart(dc, area.left, area.top, area.right, area.bottom, data);
    if (oldFont)
        dc.SelectObject(oldFont);
    return image;
}

QByteArray EncodeBmp24(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const uint32_t stride = (uint32_t(image.width()) * 3 + 3) & ~3u;
    const uint32_t pixels = stride * uint32_t(image.height());
    QByteArray out;
    out.reserve(int(54 + pixels));
    out.append("BM", 2);
    put32(out, 0); // file size: left 0
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, uint32_t(image.width()));
    put32(out, uint32_t(image.height()));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0); // uncompressed
    put32(out, pixels);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = image.height() - 1; y >= 0; --y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            out.append(char(qBlue(row[x])));
            out.append(char(qGreen(row[x])));
            out.append(char(qRed(row[x])));
        }
        out.append(QByteArray(int(stride - uint32_t(image.width()) * 3), '\0'));
    }
    return out;
}

bool SaveKineticsPicture(const QString& path, const QImage& picture, CFileException* error)
{
    const QByteArray bytes = EncodeBmp24(picture);
    return SaveFileSafely(path, [&](CFile& file) { file.Write(bytes.constData(), size_t(bytes.size())); }, error);
}
