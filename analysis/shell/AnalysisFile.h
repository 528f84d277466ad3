#pragma once
// The analysis file (".ANA") and the template (".Par"): the layout of a
// whole analysis document and of its analysis body.
//
// Analysis file, version 4 written, 1 to 4 read (little-endian):
//   int32 version; int32 flag + start buffer of the enhancement; the image;
//   int32 flag + start record of the enhancement; the image record;
//   int32 flag + source image; the analysis body;
//   int32 palette code (from version 3); byte audit mode and, when 1, the
//   audit record without image (from version 4). Version 1 keeps both
//   records as GLP records (their archive form), read into image records.
// Analysis body (the whole template): byte type, the analysis, then, when
// the analysis's body result is non-zero, the document extras: annotations,
// int32 palette count + entries, image operations, and an optional block of
// pseudo-colour designs (byte version 1, int32 count, the designs).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class CArchive;

namespace lanix {

class CImageDoc;

constexpr int32_t kAnalysisFileVersion = 4;

enum class AnalysisReadResult { Read, Refused };

// The outcome of reading an analysis file.
struct SAnalysisRead
{
    int32_t version = 0;
    // The pseudo-colour designs read with the extras, in order (".psd" form).
    std::vector<QByteArray> designs;
};

// Writes the whole file. designs: the document's pseudo-colour designs in order.
void WriteAnalysisFile(CArchive& ar, CImageDoc& doc, bool auditMode, const std::vector<QByteArray>& designs);
// Reads a whole file into the document; the document changes only when the
// whole file was read. Refused: an audit mode other than the current one,
// a file older than version 4 in the audit mode, an unknown version.
// Damaged files throw the archive's exception (the document is unchanged).
AnalysisReadResult ReadAnalysisFile(CArchive& ar, CImageDoc& doc, bool auditMode, SAnalysisRead& read);

// The analysis body alone; parameters: the template's parameter form.
void WriteAnalysisBody(CArchive& ar, CImageDoc& doc, bool parameters, const std::vector<QByteArray>& designs);
// Reads a template into the document's analysis (the document changes only
// when the whole body was read).
void ReadTemplateBody(CArchive& ar, CImageDoc& doc, std::vector<QByteArray>& designs);

// The mode message (wParam of the main frame's mode switch) that shows an
// analysis of this type and optical-density kind; -1 for none.
int ModeForLoadedAnalysis(int type, int odKind);

} // namespace lanix
