#pragma once
// The clipboard hand-over of the displayed image with its GLP record, its
// acquisition record and its display settings to the analysis program, under
// the registered format "Image Capture to Image Analysis" (block version 7
// written, 1 to 7 read).
#include "acquisition/image/HandOverPaste.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class CBaseDib;
class CImageRecord;
struct HWND__;
using HWND = HWND__*;

class CKDDataExchange
{
public:
    // Direction 0: "Image Capture to Image Analysis", 1: "Image Analysis to
    // Image Capture"; any other registers nothing (format 0).
    explicit CKDDataExchange(uint8_t direction);
    virtual ~CKDDataExchange() = default;

    unsigned GetFormat() const { return m_format; }
    bool IsAvailable() const;
    void CopyToClipboard(HWND owner, uint8_t handOverFlag, const CBaseDib& image, const CImageRecord& record,
                         int32_t low, int32_t high, float gamma, uint8_t paletteKind, uint8_t sharpen,
                         uint8_t inverted);
    // 1 when the clipboard held a block of the format (the clipboard is then
    // emptied; a damaged block changes no output), 0 otherwise.
    int PasteFromClipboard(HWND owner, uint8_t& handOverFlag, CBaseDib& image, CImageRecord& record,
                           uint8_t& depth, uint8_t& paletteKind, uint8_t& sharpen, uint8_t& inverted);
    bool GetOptionalFields(int32_t& low, int32_t& high, float& gamma) const;
    // Whether the last block read was whole (false: damaged, nothing taken).
    bool LastBlockWasRead() const { return m_bLastRead; }

    // The block itself, for the clipboard and for tests.
    static QByteArray BuildBlock(uint8_t handOverFlag, const CBaseDib& image, const CImageRecord& record,
                                 int32_t low, int32_t high, float gamma, uint8_t paletteKind, uint8_t sharpen,
                                 uint8_t inverted);
    // Reads a block of size bytes; false (no output changed) when a length
    // points past its end.
    bool ReadBlock(const uint8_t* block, size_t size, uint8_t& handOverFlag, CBaseDib& image, CImageRecord& record,
                   uint8_t& depth, uint8_t& paletteKind, uint8_t& sharpen, uint8_t& inverted);
    // The clipboard's type name of a registered format name.
    static QString MimeType(const QString& formatName);

private:
    unsigned m_format = 0;
    QString m_name;
    bool m_bOptional = false;
    int32_t m_nLow = 0;
    int32_t m_nHigh = 0;
    float m_fGamma = 1.0f;
    bool m_bLastRead = false;
};

// The displayed image's paste of the hand-over block through CKDDataExchange.
class CRecordHandOverPaste : public CHandOverPaste
{
public:
    bool Paste(HWND owner, uint8_t& handOverFlag, CImportImage& target, CImageRecord* record, uint8_t& depth,
               uint8_t& paletteKind, uint8_t& sharpen, uint8_t& inverted, bool& hasWindow,
               DisplayWindow& window) override;
};

// Installs one CRecordHandOverPaste as the displayed image's paste.
void InstallRecordHandOverPaste();
