// The image information texts: everything an image's record knows, laid out
// in the user's language, as a text file, as the part of the audit export
// that follows its actions, and as one-line rows of a print grid.
#include "acquisition/records/ImageRecord.h"
#include "acquisition/records/RecordServices.h"

#include "platform/core/Codepage.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

namespace {

QString T(uint32_t n) { return RecordText(n); }

QString F(const char* format, std::initializer_list<QString> args)
{
    // printf-like filling of %s and %d with texts, in order.
    QString out;
    auto it = args.begin();
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && it != args.end()) {
            out += *it++;
            ++p;
        } else {
            out += QLatin1Char(*p);
        }
    }
    return out;
}

QString N(int32_t v) { return QString::number(v); }

QString RectText(const SRecordRect& r)
{
    return QStringLiteral("(%1, %2, %3,%4)").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
}

// Comment lines: cut at every LF, CR dropped; the part after the last LF
// counts only when it is not empty.
QStringList CommentLines(const QString& comments)
{
    QString text = comments;
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString ModeText(const CImageRecord& r, bool withSeries)
{
    switch (r.GetAcquisitionMode()) {
    case 1: return T(184);
    case 2: return T(185);
    case 3: {
        QString text = T(186);
        if (withSeries && !r.GetSeriesPosition().isEmpty()) {
            text += F("\r\n      %s %s ", {T(187), r.GetSeriesPosition()});
            if (r.IsSummed())
                text += T(188);
        }
        return text;
    }
    default: return T(189);
    }
}

QString ResolutionText(int32_t code)
{
    switch (code) {
    case 1: return T(191);
    case 2: return T(192) + QStringLiteral(" 2x2");
    case 3: return T(192) + QStringLiteral(" 3x3");
    case 4: return T(192) + QStringLiteral(" 4x4");
    case 5: return T(192) + QStringLiteral(" 8x8");
    case 6: return T(193);
    case 7: return T(194);
    default: return T(189);
    }
}

QString DepthText(int32_t code)
{
    static const int bits[] = {8, 12, 14, 16, -1, 10};
    if (code >= 0 && code <= 5 && bits[code] > 0)
        return QStringLiteral("%1 %2 ").arg(bits[code]).arg(T(197));
    return T(189);
}

QString ExposureModeText(int32_t mode) { return T(mode == 0 ? 199 : mode == 1 ? 198 : 189); }

// The lighting name of the texts for a code, empty for the codes that have none.
QString LightingName(const CImageRecord& r, int32_t code)
{
    const bool type4 = RecordServices().GetStoredTableType() == 4;
    const uint8_t epi = r.GetEpiModuleKind();
    switch (code) {
    case 1: return T(206);
    case 2: return T(207);
    case 3: return T(208);
    case 4:
    case 5: return T(209);
    case 6: return T(210);
    case 7: return r.GetBlueEpiText();
    case 8: return epi == 1 ? T(681) : epi != 2 ? T(334) : type4 ? T(334) : r.GetStoredTableText();
    case 9: return epi == 1 ? T(682) : epi != 2 ? T(335) : type4 ? T(680) : T(684);
    case 10: return epi == 1 ? T(680) : epi != 2 ? T(336) : type4 ? T(336) : T(685);
    case 11: return T(610);
    case 13: return T(859);
    case 14: return T(863);
    default: return QString();
    }
}

QString FocalLength(const CImageRecord& r)
{
    return RecordServices().HasMotorizedZoom() ? T(134) : r.GetFocalLength();
}

QString NimbraRow(const CImageRecord& r)
{
    CRecordServices& cabinet = RecordServices();
    if (cabinet.IsLateControllerFirmware() && cabinet.GetFilterSlotCount() < 6)
        return F("   %s\r\n", {T(537)});
    return F("   %s: %s\r\n", {T(537), r.GetNimbraText()});
}

} // namespace

QString CImageRecord::GetLightingText() const
{
    const int32_t code = m_nLightingCode;
    if (code == 4 || code == 5) {
        CRecordServices& cabinet = RecordServices();
        if (m_nTrayPosition == 5) {
            const QString table = cabinet.GetLightTableType() == 2 ? T(536)
                                  : cabinet.IsControllerFirmware28x() ? T(508)
                                                                      : T(535);
            return QStringLiteral("%1 (%2)").arg(table, T(507));
        }
        return cabinet.IsControllerFirmware28x() ? T(508) : T(209);
    }
    if (code == 12)
        return T(301);
    const QString name = LightingName(*this, code);
    return name.isEmpty() ? T(261) : name;
}

QString CImageRecord::ReportText(bool auditExport, const QString* imageName) const
{
    const CImageRecord& r = *this;
    QString s;
    s += F("%s\r\n\r\n", {T(139)});
    s += F("%s\r\n", {T(178)});
    s += F("   %s %s\r\n", {T(140), r.GetTitle()});
    s += F("   %s\r\n", {T(141)});
    for (const QString& line : CommentLines(r.GetComments()))
        s += F("     %s %s \r\n", {QStringLiteral(" "), line});
    s += F("   %s %s\r\n", {T(142), r.GetDateText()});
    s += F("   %s %s\r\n", {T(143), r.GetTimeText()});
    s += F("   %s %s\r\n", {T(144), imageName ? *imageName : r.GetImageName()});
    s += QStringLiteral("\r\n");
    if (!r.GetSoftwareText().isEmpty())
        s += F("   %s %s\r\n", {T(179), r.GetSoftwareText()});
    if (r.IsCommentsInserted())
        s += F("   %s\r\n", {T(180)});
    s += QStringLiteral("\r\n");
    s += F("%s \r\n", {T(145)}) + QStringLiteral("\r\n");
    const bool darkroom = r.GetLightingBoard() != 0;
    if (!r.HasAcquisitionInfo()) {
        s += F("   %s \r\n", {T(148)});
    } else {
        s += F("%s\r\n", {T(181)});
        s += F("   %s %s\r\n", {T(150), r.GetIrisAperture()});
        if (!r.GetObjectDistance().isEmpty())
            s += F("   %s %s\r\n", {T(149), r.GetObjectDistance()});
        s += F("   %s %s\r\n", {T(151), FocalLength(r)});
        s += F("   %s: %d\r\n", {T(834), N(r.GetFocusValue())}) + QStringLiteral("\r\n");
        s += F("%s\r\n", {T(182)});
        if (r.IsLive())
            s += F("   %s \r\n", {T(147)});
        else
            s += F("   %s : %s\r\n", {T(146), r.GetExposureText()});
        s += F("   %s ", {T(183)}) + ModeText(r, true) + QStringLiteral(" \r\n");
        s += F("   %s \r\n", {T(r.IsPositive() ? 153 : 152)});
        s += F("   %s ", {T(190)}) + ResolutionText(r.GetResolutionCode()) + QStringLiteral(" \r\n");
        s += F("   %s ", {T(195)}) + DepthText(r.GetPixelDepthCode()) + QStringLiteral(" \r\n");
        s += F("   %s ", {T(196)}) + ExposureModeText(r.GetExposureMode()) + QStringLiteral(" \r\n");
        if (r.IsExtendedResolution())
            s += F("   %s\r\n", {T(200)});
        if (!r.GetVignettingText().isEmpty())
            s += F("   %s : %s\r\n", {T(201), r.GetVignettingText()});
        if (!r.GetSensorArea().IsEmpty())
            s += F("   %s : %s\r\n", {T(202), RectText(r.GetSensorArea())});
        if (!r.GetConfigName().isEmpty())
            s += F("   %s %s\r\n", {T(203), r.GetConfigName()});
        if (!r.GetCameraInformation().isEmpty())
            s += F("   %s %s\r\n", {T(204), r.GetCameraInformation()});
        s += F("   %s %s\r\n", {T(509), r.GetTrayPositionText()});
        s += F("   %s: %s\r\n", {T(510), r.GetApplicationName()});
        s += F("   %s: %s\r\n", {T(517), r.GetAutoModeText()});
        s += F("   %s: %s\r\n", {T(522), r.GetUsbStatusText()});
        s += F("   %s: %s\r\n", {T(519), r.GetImagingSystemText()});
        s += F("   %s: %s\r\n", {T(521), r.GetCameraSerialText()});
        s += F("   %s: %s\r\n", {T(523), r.GetUsbCodingText()});
        if (darkroom) {
            for (int i = 0; i < 6; ++i)
                s += F("   %s %d: %s\r\n", {T(302), N(i + 1), r.GetFilterName(i)});
            s += F("   %s: %s\r\n", {T(526), r.GetTransilluminationText()});
            s += F("   %s: %s\r\n", {T(528), r.GetTrayCalibrationText()});
        } else {
            s += F("   %s: %s\r\n", {T(530), r.GetLensConfigurationText()});
        }
        s += F("   %s: %s\r\n", {T(525), r.GetEpiLightText()});
        if (auditExport)
            s += NimbraRow(r);
    }
    if (darkroom) {
        s += F("   %s\r\n", {T(205)});
        const QString name = LightingName(r, r.GetLightingCode());
        s += name.isEmpty() ? F("   %s\r\n", {T(261)}) : F("      %s\r\n", {name});
        if (!r.GetFilterText().isEmpty())
            s += F("   %s\r\n      %s\r\n", {T(213), r.GetFilterText()});
    }
    s += QStringLiteral("\r\n") + F("%s \r\n", {T(156)}) + QStringLiteral("\r\n");
    s += F("   %s %s\r\n\r\n", {T(157), T(r.IsInverted() ? 158 : 159)});
    if (r.m_contrast.Count())
        s += F("   %s \r\n", {T(160)}) + r.m_contrast.FileForm();
    if (r.m_brightness.Count())
        s += F("   %s \r\n", {T(161)}) + r.m_brightness.FileForm();
    const SRecordRect crop = r.GetCropRect();
    if (!crop.IsEmpty())
        s += F("   %s: %d, %d, %d, %d\r\n", {T(162), N(crop.left), N(crop.top), N(crop.right), N(crop.bottom)});
    if (r.m_movements.Count())
        s += F("   %s \r\n", {T(163)}) + r.m_movements.FileForm();
    if (r.m_others.Count()) {
        s += F("   %s \r\n", {T(214)});
        for (const COtherTreatment& t : r.m_others.Entries())
            s += t.FileForm();
    }
    return s;
}

bool CImageRecord::BuildReportText(const QString& path, const QString* imageName) const
{
    const QByteArray bytes = ToAnsi(ReportText(false, imageName));
    const bool saved = SaveFileSafely(path, [&](CFile& file) { file.Write(bytes.constData(), size_t(bytes.size())); });
    if (!saved)
        RecordServices().ShowMessage(138);
    return saved;
}

void CImageRecord::WriteReportText(CFile& file, const QString* imageName) const
{
    const QByteArray bytes = ToAnsi(ReportText(true, imageName));
    file.Write(bytes.constData(), size_t(bytes.size()));
}

void CImageRecord::FillReportGrid(CTextRowSink& grid, const QString* imageName) const
{
    const CImageRecord& r = *this;
    auto row = [&](const QString& text) { grid.AppendTextRow(text); };
    row(T(178));
    row(F("   %s %s", {T(140), r.GetTitle()}));
    row(F("   %s", {T(141)}));
    for (const QString& line : CommentLines(r.GetComments()))
        row(F("     %s %s ", {QStringLiteral(" "), line}));
    const bool audit = RecordServices().IsAuditModeOn();
    row(F("   %s %s", {T(audit ? 853 : 142), r.GetDateText()}));
    row(F("   %s %s", {T(audit ? 854 : 143), r.GetTimeText()}));
    row(F("   %s %s", {T(144), imageName ? *imageName : r.GetImageName()}));
    row(QString());
    if (!r.GetSoftwareText().isEmpty())
        row(F("   %s %s", {T(179), r.GetSoftwareText()}));
    if (r.IsCommentsInserted())
        row(F("   %s", {T(180)}));
    row(QString());
    row(F("%s ", {T(145)}));
    row(QString());
    const bool darkroom = r.GetLightingBoard() != 0;
    if (!r.HasAcquisitionInfo()) {
        row(F("   %s", {T(148)}));
    } else {
        row(F("%s", {T(181)}));
        row(F("   %s %s", {T(150), r.GetIrisAperture()}));
        if (!r.GetObjectDistance().isEmpty())
            row(F("   %s %s", {T(149), r.GetObjectDistance()}));
        row(F("   %s %s", {T(151), FocalLength(r)}));
        row(F("   %s: %d", {T(834), N(r.GetFocusValue())}));
        row(QString());
        row(F("%s", {T(182)}));
        row(r.IsLive() ? F("   %s ", {T(147)}) : F("   %s : %s", {T(146), r.GetExposureText()}));
        if (r.GetAcquisitionMode() == 3 && !r.GetSeriesPosition().isEmpty())
            row(F("      %s %s ", {T(187), r.GetSeriesPosition()}) + (r.IsSummed() ? T(188) : QString()));
        row(F("   %s ", {T(183)}) + ModeText(r, false));
        row(F("   %s ", {T(r.IsPositive() ? 153 : 152)}));
        row(F("   %s ", {T(190)}) + ResolutionText(r.GetResolutionCode()));
        row(F("   %s ", {T(195)}) + DepthText(r.GetPixelDepthCode()));
        row(F("   %s ", {T(196)}) + ExposureModeText(r.GetExposureMode()));
        if (r.IsExtendedResolution())
            row(F("   %s", {T(200)}));
        if (!r.GetVignettingText().isEmpty())
            row(F("   %s : %s", {T(201), r.GetVignettingText()}));
        if (!r.GetSensorArea().IsEmpty())
            row(F("   %s : %s", {T(202), RectText(r.GetSensorArea())}));
        if (!r.GetConfigName().isEmpty())
            row(F("   %s %s", {T(203), r.GetConfigName()}));
        if (!r.GetCameraInformation().isEmpty())
            row(F("   %s %s", {T(204), r.GetCameraInformation()}));
        row(F("   %s %s", {T(509), r.GetTrayPositionText()}));
        row(F("   %s: %s", {T(510), r.GetApplicationName()}));
        row(F("   %s: %s", {T(517), r.GetAutoModeText()}));
        row(F("   %s: %s", {T(522), r.GetUsbStatusText()}));
        row(F("   %s: %s", {T(519), r.GetImagingSystemText()}));
        row(F("   %s: %s", {T(521), r.GetCameraSerialText()}));
        row(F("   %s: %s", {T(523), r.GetUsbCodingText()}));
        if (darkroom) {
            for (int i = 0; i < 6; ++i)
                row(F("   %s %d: %s", {T(302), N(i + 1), r.GetFilterName(i)}));
            row(F("   %s: %s", {T(526), r.GetTransilluminationText()}));
            row(F("   %s: %s", {T(528), r.GetTrayCalibrationText()}));
        } else {
            row(F("   %s: %s", {T(530), r.GetLensConfigurationText()}));
        }
        row(F("   %s: %s", {T(525), r.GetEpiLightText()}));
        QString nimbra = NimbraRow(r);
        nimbra.chop(2);
        row(nimbra);
    }
    if (darkroom) {
        row(F("   %s", {T(205)}));
        const QString name = LightingName(r, r.GetLightingCode());
        row(name.isEmpty() ? F("   %s", {T(212)}) : F("      %s", {name}));
        if (!r.GetFilterText().isEmpty())
            row(F("   %s      %s", {T(213), r.GetFilterText()}));
    }
    row(QString());
    row(F("%s ", {T(156)}));
    row(QString());
    row(F("   %s %s", {T(157), T(r.IsInverted() ? 158 : 159)}));
    row(QString());
    if (r.m_contrast.Count()) {
        row(F("   %s ", {T(160)}));
        r.m_contrast.AddGridRows(grid);
    }
    if (r.m_brightness.Count()) {
        row(F("   %s ", {T(161)}));
        r.m_brightness.AddGridRows(grid);
    }
    const SRecordRect crop = r.GetCropRect();
    if (!crop.IsEmpty())
        row(F("   %s: %d, %d, %d, %d", {T(162), N(crop.left), N(crop.top), N(crop.right), N(crop.bottom)}));
    if (r.m_movements.Count()) {
        row(F("   %s ", {T(163)}));
        r.m_movements.AddGridRows(grid);
    }
    if (r.m_others.Count()) {
        row(F("   %s", {T(214)}));
        for (const COtherTreatment& t : r.m_others.Entries())
            t.AddGridRows(grid);
    }
}
