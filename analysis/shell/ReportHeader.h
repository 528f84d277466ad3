#pragma once
// The report header of an analysis document: a title and text blocks, each
// for one kind of result page, drawn at the top of a printed page, with a
// page footer at the bottom. Nothing in the program fills it yet, so pages
// carry none of it; the drawing keeps its layout for when it is filled.
#include <QString>

#include <cstdint>
#include <vector>

class CDC;
class CFont;

namespace lanix {

struct CPublishInfo
{
    static constexpr uint8_t kPrintBit = 2;
    uint8_t flags = 0;
    QString text;         // lines separated by "\r\n"
    uint8_t pageKind = 0; // the result page the block belongs to
};

// The part of the page still free, in the printer's device units.
struct SPageRegion
{
    int left = 0;
    int y = 0;
    int right = 0;
    int bottom = 0;
};

class CReportHeader
{
public:
    void DrawTitle(CDC* dc, SPageRegion& region);
    void DrawBlocks(CDC* dc, SPageRegion& region, uint8_t pageKind);
    void DrawFooters(CDC* dc, SPageRegion& region, uint8_t pageKind, CFont* font);

    uint8_t m_nCurrentPage = 1;
    uint8_t m_nPageCount = 1;
    QString m_strTitle;
    bool m_bTitleDrawn = false;
    std::vector<CPublishInfo> m_blocks;

    static const char* SampleText() { return "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ"; }

private:
    void DrawBlock(CDC* dc, SPageRegion& region, const CPublishInfo& block, uint8_t pageKind);
    void DrawFooter(CDC* dc, SPageRegion& region, const CPublishInfo& block, uint8_t pageKind, CFont* font);
};

} // namespace lanix
