// Text widths are kept per font and text: every font's own width comes back,
// whatever was measured before it, and drawing agrees with measuring.
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(TextWidths, EachFontKeepsItsOwnWidthsWhateverWasMeasuredBefore)
{
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(0xFFFFFFFFu);
    CBitmap bitmap;
    bitmap.Attach(image);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    struct Face
    {
        const char* face;
        int height, weight;
        BYTE italic;
    } faces[] = {{"Arial", 14, FW_NORMAL, 0}, {"Arial", 20, FW_NORMAL, 0}, {"Arial", 14, FW_BOLD, 0},
                 {"Arial", 14, FW_NORMAL, 1}, {"Courier New", 14, FW_NORMAL, 0}, {"Times New Roman", 14, FW_NORMAL, 0}};
    const QString text = QStringLiteral("1250.000 Lane AB");
    std::vector<CFont> fonts(std::size(faces));
    std::vector<int> first;
    for (size_t i = 0; i < fonts.size(); ++i) {
        fonts[i].CreateFont(faces[i].height, 0, 0, 0, faces[i].weight, faces[i].italic, 0, 0, ANSI_CHARSET, 0, 0, 0, 0,
                            QString::fromLatin1(faces[i].face));
        dc.SelectObject(&fonts[i]);
        first.push_back(int(dc.GetTextExtent(text).cx));
    }
    // The larger, the bold and the fixed-pitch fonts measure differently from the first.
    EXPECT_GT(first[1], first[0]);
    EXPECT_NE(first[2], first[0]);
    EXPECT_NE(first[4], first[0]);
    // Measured again in the reverse order, every font gives its first answer,
    // and the text's first part stays narrower than the whole.
    for (size_t i = fonts.size(); i-- > 0;) {
        SCOPED_TRACE(faces[i].face);
        dc.SelectObject(&fonts[i]);
        EXPECT_EQ(int(dc.GetTextExtent(text).cx), first[i]);
        EXPECT_LT(int(dc.GetTextExtent(text.left(4)).cx), first[i]);
    }
    // A drawn text covers the width measured for it.
    dc.SelectObject(&fonts[0]);
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(RGB(255, 0, 0));
    dc.TextOut(0, 0, text);
    int red = 0;
    for (int x = 0; x < 200; ++x)
        red += dc.GetPixel(x, 1) == RGB(255, 0, 0) ? 1 : 0;
    EXPECT_EQ(red, first[0]);
}

} // namespace
