#pragma once
// Reading of the older analysis files into a freshly opened document: a
// molecular-weight analysis kept beside its ".MWI" image in a ".MWS" side
// file, an optical-density analysis beside its ".ODI" image in an ".ODS"
// side file, and a colony count kept with its image in one ".CCI" archive.
// Nothing is ever written in these forms.
//
// Every reader works on a new analysis and gives it to the document only when
// the whole file was read: a short, damaged or foreign file leaves the
// document as it was.
#include <QByteArray>
#include <QString>

class CArchive;
class CDib;

namespace lanix {

class CImageDoc;
class CMwAnalyse;
class COdAnalyse;
class CColCntAnalyse;

class CLoadOldData
{
public:
    // The result of the byte readers: accepted, refused by the header (no
    // message: wrong kind, version or image size), or damaged past the header.
    enum class Result { Read, Refused, Damaged };

    // The side file beside the document's image (path of the ".MWI" or ".ODI"
    // image); the document's image must be loaded. False leaves the document
    // as it was; a damaged side file is reported with text 281.
    bool LoadMwFiles(CImageDoc& doc, const QString& imagePath);
    bool LoadOdFiles(CImageDoc& doc, const QString& imagePath);
    // The ".CCI" file: the colony analysis and the image; false (the
    // document as it was, text 281) when it cannot be read whole.
    bool LoadColonyFile(CImageDoc& doc, const QString& path);

    // The path of the side file: everything from the image path's last dot on
    // replaced by the extension.
    static QString SidePath(const QString& imagePath, const char* extension);

    // The readers on the bytes of a side file, into an analysis whose image
    // size is width x height.
    static Result ReadMwSide(const QByteArray& bytes, int width, int height, CMwAnalyse& analysis);
    static Result ReadOdSide(const QByteArray& bytes, int width, int height, COdAnalyse& analysis);
    // The ".CCI" archive into a colony analysis and an image; archive errors
    // pass to the caller.
    static void ReadColonyArchive(CArchive& ar, CColCntAnalyse& analysis, CDib& image);
};

} // namespace lanix
