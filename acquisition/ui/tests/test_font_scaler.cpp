// The dialog font scaler: new font from the template at a factor, layout from
// the template's items until the first control out of order, restore.
#include "acquisition/ui/DialogFontScaler.h"
#include "platform/resources/ResourceScript.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Dialog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sibling order matters to the tests below: the buttons are created in template order, A, B, C. C
// also differs from the others in width, height and row, so a mix-up of controls shows in its
// rectangle.
const char* const kWithFont = R"(
9001 DIALOGEX 0, 0, 160, 80
STYLE DS_SETFONT | WS_POPUP | WS_CAPTION
FONT 8, "Tahoma", 400, 0
BEGIN
    PUSHBUTTON "A",1,10,10,40,14
    PUSHBUTTON "B",2,60,10,40,14
    PUSHBUTTON "C",3,10,40,90,20
END
)";

// There is no FONT line here, so face, size and weight must come from the scaler's own defaults.
const char* const kWithoutFont = R"(
9002 DIALOG 0, 0, 100, 40
STYLE WS_POPUP | WS_CAPTION
BEGIN
    PUSHBUTTON "A",1,4,4,40,14
END
)";

struct ScalerTest : ::testing::Test
{
    QTemporaryDir dir;
    // Each template becomes a file named by its id, in the folder that matches the program name
    // set at the end. The QFile closes at the end of each turn, so the text is on disk before a
    // test looks it up.
    void SetUp() override
    {
        QDir().mkpath(dir.path() + QStringLiteral("/dialogs/scaler"));
        for (auto [id, text] : {std::pair{9001, kWithFont}, std::pair{9002, kWithoutFont}}) {
            QFile f(dir.path() + QStringLiteral("/dialogs/scaler/%1.dlg").arg(id));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        oz::res::SetResourcesFolder(dir.path());
        oz::res::SetResourceProgram(QStringLiteral("scaler"));
    }
    // Both settings outlive the fixture, while the temporary folder is deleted with it; left as
    // they are, later tests would look for resources in a folder that is gone.
    void TearDown() override
    {
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
    }
    // The id must exist in the dialog, as the control is used unchecked. The result is in client
    // pixels, the space Expected computes in.
    static CRect RectOf(CWnd* dlg, int id)
    {
        CRect rc;
        dlg->GetDlgItem(id)->GetWindowRect(&rc);
        dlg->ScreenToClient(&rc);
        return rc;
    }
};

oz::res::DialogTemplate Parse(const char* text)
{
    oz::res::DialogTemplate t;
    EXPECT_TRUE(oz::res::ParseDialogTemplate(QByteArray(text), t));
    return t;
}

// Horizontal units are quarters of the base width, vertical ones eighths of the base height.
// Position and size are rounded separately and then added: with a base width of 7, x 10 gives 18
// and width 90 gives 158, so the right edge is 176, where rounding the sum would give 175.
CRect Expected(int x, int y, int cx, int cy, CSize b)
{
    const auto s = [](int v, int base, int d) { return int(double(v) * base / d + 0.5); };
    return CRect(s(x, b.cx, 4), s(y, b.cy, 8), s(x, b.cx, 4) + s(cx, b.cx, 4), s(y, b.cy, 8) + s(cy, b.cy, 8));
}

} // namespace

TEST_F(ScalerTest, ScalesFontAndLayoutAndRestoresTheFontOnly)
{
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(Parse(kWithFont)));
    CFont* original = dlg.GetFont();
    CDialogFontScaler scaler;
    scaler.Scale(nullptr, &dlg, 9001, 120.0);
    ASSERT_TRUE(scaler.IsScaled());
    EXPECT_EQ(scaler.GetNewFont()->GetLogFont().lfHeight, -13);   // 8 * 120 / 72 = 13.3
    EXPECT_EQ(scaler.GetNewFont()->GetLogFont().FaceName(), QStringLiteral("Tahoma"));
    LOGFONT lf = scaler.GetNewFont()->GetLogFont();
    // The base comes from the scaled font itself, so the expected pixels follow whatever metrics
    // the machine's font has.
    const CSize base = oz::ui::DialogBaseUnits(lf);
    EXPECT_EQ(RectOf(&dlg, 1), Expected(10, 10, 40, 14, base));
    EXPECT_EQ(RectOf(&dlg, 3), Expected(10, 40, 90, 20, base));
    EXPECT_EQ(dlg.GetDlgItem(2)->GetFont(), scaler.GetNewFont());
    CRect client;
    dlg.GetClientRect(&client);
    EXPECT_EQ(client.Width(), int(160.0 * base.cx / 4 + 0.5));
    const CRect scaled = RectOf(&dlg, 3);
    scaler.Restore();
    EXPECT_FALSE(scaler.IsScaled());
    EXPECT_EQ(dlg.GetFont(), original);
    EXPECT_EQ(dlg.GetDlgItem(3)->GetFont(), original);
    EXPECT_EQ(RectOf(&dlg, 3), scaled);   // positions stay
    dlg.DestroyWindow();
}

TEST_F(ScalerTest, TheWalkStopsAtTheFirstControlOutOfOrder)
{
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(Parse(kWithFont)));
    // Sibling order A, C, B: A and B are found in turn, C (before B) is not.
    dlg.GetDlgItem(2)->SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Taken after the reordering and before scaling, so only the scaler could change it.
    const CRect before = RectOf(&dlg, 3);
    CDialogFontScaler scaler;
    scaler.Scale(nullptr, &dlg, 9001, 144.0);
    const CSize base = oz::ui::DialogBaseUnits(scaler.GetNewFont()->GetLogFont());
    EXPECT_EQ(RectOf(&dlg, 1), Expected(10, 10, 40, 14, base));
    EXPECT_EQ(RectOf(&dlg, 2), Expected(60, 10, 40, 14, base));
    EXPECT_EQ(RectOf(&dlg, 3), before);
    EXPECT_NE(dlg.GetDlgItem(3)->GetFont(), scaler.GetNewFont());
    EXPECT_EQ(dlg.GetFont(), scaler.GetNewFont());   // the dialog keeps the new font
    dlg.DestroyWindow();
}

TEST_F(ScalerTest, TahomaEightWithoutAFontAndTwiceRestoresTheFirst)
{
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(Parse(kWithoutFont)));
    CFont* original = dlg.GetFont();
    CDialogFontScaler scaler;
    scaler.Scale(nullptr, &dlg, 9002, 96.0);
    // 8 * 96 / 72 = 10.67, rounded to 11; negative because it is a character height.
    EXPECT_EQ(scaler.GetNewFont()->GetLogFont().lfHeight, -11);
    EXPECT_EQ(scaler.GetNewFont()->GetLogFont().FaceName(), QStringLiteral("Tahoma"));
    EXPECT_EQ(scaler.GetNewFont()->GetLogFont().lfWeight, 400);
    scaler.Scale(nullptr, &dlg, 9002, 192.0);   // restores the first scaling's fonts first
    // 8 * 192 / 72 = 21.33: computed from the template's 8 points, not from the font already
    // scaled.
    EXPECT_EQ(scaler.GetNewFont()->GetLogFont().lfHeight, -21);
    scaler.Restore();
    EXPECT_EQ(dlg.GetFont(), original);
    // A template that is missing changes nothing.
    scaler.Scale(nullptr, &dlg, 4242, 96.0);
    EXPECT_FALSE(scaler.IsScaled());
    EXPECT_EQ(dlg.GetFont(), original);
    dlg.DestroyWindow();
}
