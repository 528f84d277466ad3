// The report header: a fresh header draws nothing; a block of another page
// only keeps its place; a printable block and its footer are drawn.
#include "analysis/shell/ReportHeader.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

struct PageSurface
{
    QImage page{800, 1100, QImage::Format_RGB32};
    CPainterDC dc{&page};
    PageSurface() { page.fill(Qt::white); }
    int Inked() const
    {
        int n = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                n += (page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
        return n;
    }
};

int SampleHeight(CDC& dc)
{
    CFont font;
    font.CreateFont(-175, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, QStringLiteral("Arial"));
    CFont* old = dc.SelectObject(&font);
    const int h = dc.GetTextExtent(QString::fromLatin1(lanix::CReportHeader::SampleText())).cy;
    dc.SelectObject(old);
    return h;
}

} // namespace

TEST(ReportHeader, AFreshHeaderDrawsNothing)
{
    PageSurface s;
    lanix::CReportHeader header;
    lanix::SPageRegion region{50, 10, 750, 900};
    header.DrawTitle(&s.dc, region);
    header.DrawBlocks(&s.dc, region, 1);
    header.DrawFooters(&s.dc, region, 1, nullptr);
    EXPECT_EQ(region.y, 10);
    EXPECT_EQ(region.bottom, 900);
    EXPECT_EQ(s.Inked(), 0);
}

TEST(ReportHeader, BlocksOfOtherPagesKeepTheirPlaceAndPrintedOnesAreDrawn)
{
    PageSurface s;
    lanix::CReportHeader header;
    header.m_blocks.push_back({lanix::CPublishInfo::kPrintBit, QStringLiteral("Other page"), 2});
    lanix::SPageRegion region{50, 10, 750, 200};
    header.DrawBlocks(&s.dc, region, 1);
    const int step = SampleHeight(s.dc) + 60;
    EXPECT_EQ(region.y, 10 + step);
    EXPECT_EQ(region.bottom, 200 + step);
    EXPECT_EQ(s.Inked(), 0);

    header.m_blocks.push_back({lanix::CPublishInfo::kPrintBit, QStringLiteral("Gel 17\r\nLadder in lane 1"), 1});
    header.m_strTitle = QStringLiteral("Report");
    lanix::SPageRegion page{50, 10, 750, 200};
    header.DrawTitle(&s.dc, page);
    EXPECT_TRUE(header.m_bTitleDrawn);
    const int afterTitle = page.y;
    EXPECT_GT(afterTitle, 10);
    header.DrawBlocks(&s.dc, page, 1);
    EXPECT_GT(page.y, afterTitle + step + 60) << "two lines and the margins";
    EXPECT_GT(s.Inked(), 0);
    const int bottom = page.bottom;
    header.DrawFooters(&s.dc, page, 1, nullptr);
    EXPECT_LT(page.bottom, bottom) << "the footer takes its line from the bottom";
}
