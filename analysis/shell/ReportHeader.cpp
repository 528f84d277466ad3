#include "analysis/shell/ReportHeader.h"

#include "analysis/shell/GelmoraApp.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"

#include <QStringList>

namespace lanix {

namespace {

bool MakeArial(CFont& font, int height, int weight)
{
    return font.CreateFont(-height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0, QStringLiteral("Arial")) != FALSE;
}

} // namespace

void CReportHeader::DrawTitle(CDC* dc, SPageRegion& region)
{
    if (m_strTitle.isEmpty() || m_bTitleDrawn || !dc)
        return;
    CFont font;
    MakeArial(font, 75, 700);
    CFont* old = dc->SelectObject(&font);
    const CSize size = dc->GetTextExtent(m_strTitle);
    dc->TextOut(region.left + (region.right - region.left - size.cx) / 2, 30, m_strTitle);
    dc->SelectObject(old);
    region.y += 2 * size.cy + 30;
    m_bTitleDrawn = true;
}

void CReportHeader::DrawBlocks(CDC* dc, SPageRegion& region, uint8_t pageKind)
{
    for (const CPublishInfo& block : m_blocks)
        DrawBlock(dc, region, block, pageKind);
}

void CReportHeader::DrawFooters(CDC* dc, SPageRegion& region, uint8_t pageKind, CFont* font)
{
    for (const CPublishInfo& block : m_blocks)
        DrawFooter(dc, region, block, pageKind, font);
}

void CReportHeader::DrawBlock(CDC* dc, SPageRegion& region, const CPublishInfo& block, uint8_t pageKind)
{
    if (!dc)
        return;
    CFont font;
    MakeArial(font, 175, 400);
    CFont* old = dc->SelectObject(&font);
    if (block.pageKind == pageKind && (block.flags & CPublishInfo::kPrintBit) && !block.text.isEmpty()) {
        const int start = region.y;
        region.y += 30;
        for (const QString& line : block.text.split(QStringLiteral("\r\n"))) {
            dc->TextOut(region.left + 100, region.y, line);
            region.y += dc->GetTextExtent(line.isEmpty() ? QStringLiteral(" ") : line).cy;
        }
        region.y += 30;
        const int used = region.y - start;
        if (region.bottom + used < dc->GetDeviceCaps(VERTRES))
            region.bottom += used;
    } else if (!block.text.isEmpty()) {
        // A block of another page only keeps its place.
        const int height = dc->GetTextExtent(QString::fromLatin1(SampleText())).cy + 60;
        region.y += height;
        region.bottom += height;
    }
    dc->SelectObject(old);
}

void CReportHeader::DrawFooter(CDC* dc, SPageRegion& region, const CPublishInfo& block, uint8_t pageKind, CFont* font)
{
    if (!dc || block.pageKind != pageKind || !(block.flags & CPublishInfo::kPrintBit))
        return;
    CFont own;
    if (!font) {
        MakeArial(own, 40, 700);
        font = &own;
    }
    CFont* old = dc->SelectObject(font);
    CGelmoraApp* app = GetGelmoraApp();
    QString text = app ? app->LoadText(193) : QStringLiteral("Page %d of %d");
    text.replace(text.indexOf(QStringLiteral("%d")), 2, QString::number(m_nCurrentPage));
    text.replace(text.indexOf(QStringLiteral("%d")), 2, QString::number(m_nPageCount));
    const int line = dc->GetTextExtent(block.text.isEmpty() ? QString::fromLatin1(SampleText()) : block.text).cy;
    dc->TextOut(region.left + 200, dc->GetDeviceCaps(VERTRES) - line, text);
    region.bottom -= line;
    dc->SelectObject(old);
}

} // namespace lanix
