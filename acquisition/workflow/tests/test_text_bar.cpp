// The annotation text bar's requests to the view and its changes of the
// program's annotation style; the symbol chooser's font list and grid.
#include "acquisition/workflow/AnnotationStyleEnv.h"
#include "acquisition/workflow/Commentaire.h"
#include "acquisition/workflow/DlgSymbolEditor.h"
#include "acquisition/workflow/DlgTextEditor.h"
#include "acquisition/ui/ColorButton.h"
#include "acquisition/ui/Grid.h"
#include "platform/resources/Resources.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/OwnerDraw.h"

#include <QColor>
#include <QDir>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {

// The view: records each request with the style's face name at that moment.
class TextBarView : public CWnd
{
public:
    // The request is recorded before the message goes on to CWnd, and codes and faces grow
    // together, so the same index in both describes the same request. The face is read while the
    // bar is still inside its send, which is how a test can see a font that the style holds only
    // for that moment.
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_USER + 5 && w == 18) {
            codes.push_back(int(l));
            faces.push_back(oz::annotation::DefaultStyle().GetLogFont().FaceName());
        }
        return CWnd::WindowProc(msg, w, l);
    }
    std::vector<int> codes;
    std::vector<QString> faces;
};

// A bar whose choosers answer as the test says.
class ScriptedTextBar : public CDlgTextEditor
{
public:
    // Both answers start as IDCANCEL, so a chooser that a test has not scripted counts as
    // dismissed.
    INT_PTR fontAnswer = IDCANCEL;
    LOGFONT fontChosen;
    INT_PTR symbolAnswer = IDCANCEL;
    QString symbolText;
    QString symbolFace;

protected:
    // The style is overwritten whatever the answer is, so after IDCANCEL it already holds
    // fontChosen. A bar that merely ignored the cancelled result would leave the wrong font in the
    // style.
    INT_PTR RunFontDialog(LOGFONT& font) override
    {
        font = fontChosen;   // the dialog applies the choice while it is open
        oz::annotation::DefaultStyle().SetFont(fontChosen);
        return fontAnswer;
    }
    // Fills the editor's public fields as a user's pick would, without opening a window. The
    // fields are filled on IDCANCEL too, so the bar has to go by the answer and not by whether a
    // text was chosen.
    INT_PTR RunSymbolEditor(CDlgSymbolEditor& editor) override
    {
        editor.m_chosenText = symbolText;
        editor.m_font.SetFaceName(symbolFace);
        editor.m_font.lfCharSet = SYMBOL_CHARSET;
        return symbolAnswer;
    }
};

// A negative height asks for the character height rather than the cell height, so -20 means
// characters 20 units high. The weight 700 is bold.
LOGFONT Face(const QString& face, int height)
{
    LOGFONT font;
    font.SetFaceName(face);
    font.lfHeight = height;
    font.lfWeight = 700;
    return font;
}

// The program's default style is this fixture's own member while a test runs, so what the bar
// changes through DefaultStyle() can be read straight from style.
class TextBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* src = std::getenv("OZ_SOURCE_DIR");
        const QString root = QString::fromLocal8Bit(src ? src : ".");
        oz::res::SetResourcesFolder(root + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        oz::SetTextsFolder(root + QStringLiteral("/resources/texts"));
        // The style is installed and given its font before the bar is created, so the bar starts
        // from Arial at -20. The font tests compare against exactly these two values.
        oz::annotation::SetDefaultStyle(&style);
        style.SetFont(Face(QStringLiteral("Arial"), -20));
        // A failed ASSERT here ends SetUp and keeps the test body from running, but TearDown still
        // runs.
        ASSERT_TRUE(view.CreateEx(0, QString(), QStringLiteral("view"), WS_OVERLAPPED | WS_VISIBLE,
                                  CRect(0, 0, 1100, 500), nullptr, 0));
        // Fixed texts replace the clock, so the inserted lines can be compared exactly. The date
        // begins with a space and the time does not, yet the expected lines have a single space
        // after both labels.
        bar.m_currentDate = [] { return QStringLiteral(" 18 December 2026"); };
        bar.m_currentTime = [] { return QStringLiteral("10:15"); };
        bar.m_glpDate = [] { return QStringLiteral("12/17/2026"); };
        ASSERT_TRUE(bar.CreateBar(&view));
        bar.PlaceInView(&view);
    }
    // The bar goes before the view that is its parent, and the default style is taken back before
    // the member it points to is destroyed.
    void TearDown() override
    {
        bar.DestroyWindow();
        view.DestroyWindow();
        oz::annotation::SetDefaultStyle(nullptr);
        oz::res::SetResourcesFolder(QString());
    }
    // SendMessage returns only after the bar has handled the command, so a test can check codes
    // and style on the next line without waiting. The high word is 0, as for a menu item or a
    // button click.
    void Command(int id) { bar.SendMessage(WM_COMMAND, WPARAM(id), 0); }
    // Hands the key straight to PreTranslateMessage, the step that sees keys before they are
    // dispatched. The message names no target window, as the rest of MSG stays zero.
    void Key(WPARAM key)
    {
        MSG msg{};
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        bar.PreTranslateMessage(&msg);
    }

    // Members are destroyed in reverse order, so the bar goes first, then the view, and the style
    // outlives both.
    CCommentaire style{0x00FFFFFFu};
    TextBarView view;
    ScriptedTextBar bar;
};

} // namespace

TEST_F(TextBar, EachCommandSendsItsRequest)
{
    struct Case
    {
        int command;
        int code;
    };
    // The six commands from 1363 to 1368 map to their number less 1350: 1363 sends 13 and 1368
    // sends 18.
    const Case cases[] = {
        {CDlgTextEditor::ID_SELECT_ALL, 5},   {CDlgTextEditor::ID_UNSELECT_ALL, 33},
        {CDlgTextEditor::ID_FULL_NAME, 7},    {CDlgTextEditor::ID_SHORT_NAME, 8},
        {1363, 13}, {1364, 14}, {1365, 15}, {1366, 16}, {1367, 17}, {1368, 18},
        {CDlgTextEditor::IDC_ARROW, 23},      {CDlgTextEditor::IDC_RECTANGLE, 24},
        {CDlgTextEditor::IDC_SAVE_TEMPLATE, 19}, {CDlgTextEditor::IDC_LOAD_TEMPLATE, 20},
        {CDlgTextEditor::IDC_DELETE, 21},
    };
    for (const Case& c : cases) {
        // Clearing before each command makes the comparison below strict: exactly one request, and
        // no second one alongside it.
        view.codes.clear();
        Command(c.command);
        EXPECT_EQ(view.codes, std::vector<int>{c.code}) << "command " << c.command;
    }
    view.codes.clear();
    Command(CDlgTextEditor::ID_SELECT_OBJECTS);
    EXPECT_TRUE(view.codes.empty()) << "\"Select objects\" only toggles the bar's mode";
    EXPECT_TRUE(bar.IsSelectMode());
}

// The bar stands on the bottom bars' dark picture, stretched over it.
TEST_F(TextBar, StandsOnTheStretchedBarPicture)
{
    EXPECT_EQ(bar.GetBackgroundMode(), 5);
}

TEST_F(TextBar, OrientationsSetTheStyleAndSendNineToTwelve)
{
    const std::pair<int, uint8_t> cases[] = {{CDlgTextEditor::ID_CLOCKWISE, CCommentaire::kDownward},
                                             {CDlgTextEditor::ID_COUNTER_CLOCKWISE, CCommentaire::kUpward},
                                             {CDlgTextEditor::ID_STACKED, CCommentaire::kStacked},
                                             {CDlgTextEditor::ID_HORIZONTAL, CCommentaire::kHorizontal}};
    for (const auto& [command, orientation] : cases)
        Command(command);
    // The codes have gathered over all four commands, so their order is that of the table:
    // clockwise 10, counter-clockwise 11, stacked 12 and horizontal 9.
    EXPECT_EQ(view.codes, (std::vector<int>{10, 11, 12, 9}));
    EXPECT_EQ(style.GetOrientation(), CCommentaire::kHorizontal);
    // Horizontal was the last command of the loop. One more change shows that the style follows
    // each command and does not simply rest at horizontal.
    Command(CDlgTextEditor::ID_STACKED);
    EXPECT_EQ(style.GetOrientation(), CCommentaire::kStacked);
}

TEST_F(TextBar, InsertionsAddALineBreakOnlyAfterExistingText)
{
    // The edit is empty here, so the first insertion gets no line break. The next two each put
    // \r\n in front of their label, and the space that ends every insertion stays before the
    // break.
    Command(CDlgTextEditor::ID_CURRENT_DATE);
    EXPECT_EQ(bar.GetText(), QStringLiteral("Date: 18 December 2026 "));
    Command(CDlgTextEditor::ID_CURRENT_TIME);
    Command(CDlgTextEditor::ID_GLP_DATE);
    EXPECT_EQ(bar.GetText(), QStringLiteral("Date: 18 December 2026 \r\nTime: 10:15 \r\nGLP Date: 12/17/2026 "));
    // 27 is also the request for typing in the edit. If an insertion let the edit's own change
    // notice through as well, there would be six codes here instead of three.
    EXPECT_EQ(view.codes, (std::vector<int>{27, 27, 27})) << "each insertion reaches the image once";
}

TEST_F(TextBar, TextColourChangesBothShapeColourOnlyItsOwn)
{
    // The message carries the colour in its first parameter and the button's control id in the
    // second, so one message serves both colour buttons. A COLORREF keeps red in its low byte:
    // 0x0000FF is red and 0x00FF00 is green.
    bar.SendMessage(CColorButton::CPN_SELENDOK, WPARAM(0x0000FF), CDlgTextEditor::IDC_TEXT_COLOUR);
    EXPECT_EQ(style.GetTextColor(), 0x0000FFu);
    bar.SendMessage(CColorButton::CPN_SELENDOK, WPARAM(0x00FF00), CDlgTextEditor::IDC_SHAPE_COLOUR);
    EXPECT_EQ(style.GetBackColor(), 0x00FF00u);
    // The text must still have the red of the first step after the shape has turned green.
    EXPECT_EQ(style.GetTextColor(), 0x0000FFu);
    EXPECT_EQ(view.codes, (std::vector<int>{2, 25}));
}

TEST_F(TextBar, ArrowKeysAndDelete)
{
    // The text is there so that its removal by Delete can be seen. Setting it must send no
    // request, or the list of four codes below would be longer.
    bar.SetText(QStringLiteral("abc"));
    for (WPARAM key : {WPARAM(VK_LEFT), WPARAM(VK_UP), WPARAM(VK_RIGHT), WPARAM(VK_DOWN)})
        Key(key);
    // The codes do not run in the order of the keys: left is 29, up 30, right 32 and down 31.
    EXPECT_EQ(view.codes, (std::vector<int>{29, 30, 32, 31}));
    view.codes.clear();
    Key(VK_DELETE);
    EXPECT_EQ(view.codes, std::vector<int>{21});
    EXPECT_TRUE(bar.GetText().isEmpty()) << "the edit is emptied whatever the view answered";
}

TEST_F(TextBar, ModifyFontKeepsTheStyleOnCancelAndSendsZeroOnOk)
{
    bar.fontChosen = Face(QStringLiteral("Courier New"), -30);
    bar.fontAnswer = IDCANCEL;
    Command(CDlgTextEditor::IDC_MODIFY_FONT);
    // The scripted dialog has already written Courier New at -30 into the style, so finding Arial
    // at -20 here proves that the bar put the earlier font back.
    EXPECT_EQ(style.GetLogFont().FaceName(), QStringLiteral("Arial"));
    EXPECT_EQ(style.GetLogFont().lfHeight, -20);
    EXPECT_TRUE(view.codes.empty());

    bar.fontAnswer = IDOK;
    Command(CDlgTextEditor::IDC_MODIFY_FONT);
    EXPECT_EQ(style.GetLogFont().FaceName(), QStringLiteral("Courier New"));
    EXPECT_EQ(view.codes, std::vector<int>{0});
    // The description gives the size in points. At 96 dots per inch a height of 30 pixels is 30 *
    // 72 / 96 = 22.5 points, shown as 23.
    EXPECT_EQ(bar.GetDlgItem(CDlgTextEditor::IDC_FONT_DESCRIPTION)->GetWindowText(),
              QStringLiteral("Courier New Size: 23"));
}

TEST_F(TextBar, SymbolGivesTheChosenFaceForItsRequestOnly)
{
    bar.symbolText = QStringLiteral("J");
    bar.symbolFace = QStringLiteral("Wingdings");
    bar.symbolAnswer = IDCANCEL;
    // The editor has a text and a face to offer even though it was cancelled, so an empty list
    // shows that the bar looked at the answer first.
    Command(CDlgTextEditor::IDC_SYMBOL);
    EXPECT_TRUE(view.codes.empty());

    bar.symbolAnswer = IDOK;
    Command(CDlgTextEditor::IDC_SYMBOL);
    // ASSERT rather than EXPECT, because the next check takes the front of faces, which has an
    // entry only if a request arrived.
    ASSERT_EQ(view.codes, std::vector<int>{22});
    EXPECT_EQ(view.faces.front(), QStringLiteral("Wingdings")) << "the view reads the symbol font from the style";
    EXPECT_EQ(bar.GetText(), QStringLiteral("J"));
    // The bar has to put the symbol font into the style, send request 22 and then restore the
    // font, in that order. Restoring it earlier would make the view read Arial during the request,
    // and leaving it out would give later annotations the symbol font.
    EXPECT_EQ(style.GetLogFont().FaceName(), QStringLiteral("Arial")) << "the style gets its font back";
    EXPECT_EQ(style.GetLogFont().lfHeight, -20);
}

TEST_F(TextBar, LooksReadableOnItsBackground)
{
    const QImage shot = CWindowDriver::Capture(&bar);
    ASSERT_FALSE(shot.isNull());
    // The picture is written only when the variable names a folder; the checks themselves work on
    // the image in memory.
    if (const char* out = std::getenv("OZ_CAPTURE_DIR"))
        CWindowDriver::SaveCapture(&bar, QString::fromLocal8Bit(out) + QStringLiteral("/text_bar.png"));
    CRect r;
    bar.GetClientRect(&r);
    EXPECT_EQ(shot.width(), r.Width());
    // Where a control paints no background of its own, the bar's picture
    // shows: inside the frame of the group, beside a hint's text, around an icon.
    const QImage& picture = bar.BackingStore();
    // Turns an offset within a control into a point of the bar. An offset of zero or more counts
    // from the left or top edge, a negative one from the right or bottom: (-3, 5) is three pixels
    // in from the right edge and five below the top. The right and bottom edges lie just outside
    // the rectangle, so (-1, -1) is the last pixel inside it.
    const auto inBar = [this](int id, int dx, int dy) {
        CRect rc;
        bar.GetDlgItem(id)->GetWindowRect(&rc);
        bar.ScreenToClient(&rc);
        return CPoint(dx >= 0 ? rc.left + dx : rc.right + dx, dy >= 0 ? rc.top + dy : rc.bottom + dy);
    };
    const struct
    {
        const char* where;
        CPoint at;
    } shows[] = {
        {"inside the group", inBar(CDlgTextEditor::IDC_GROUP, -40, -10)},
        {"beside the hint's text", inBar(CDlgTextEditor::IDC_HINT_SELECT, -3, 5)},
        {"at an icon's corner", inBar(1363, 0, 0)},
        {"at an arrow icon's corner", inBar(CDlgTextEditor::IDC_ARROW, -1, -1)},
    };
    // The mask drops the alpha byte that QImage::pixel puts on top, so only red, green and blue
    // are compared.
    for (const auto& s : shows)
        EXPECT_EQ(oz::test::PixelAt(shot, s.at.x, s.at.y), picture.pixel(s.at.x, s.at.y) & 0xFFFFFFu) << s.where;
    // The title and the hints are written in the light text colour.
    for (int id : {CDlgTextEditor::IDC_TITLE, CDlgTextEditor::IDC_HINT_SELECT}) {
        CRect rc;
        bar.GetDlgItem(id)->GetWindowRect(&rc);
        bar.ScreenToClient(&rc);
        // Lightness runs from 0 to 255, and a pixel above 200 counts as text. More than 20 such
        // pixels are required, so a few stray bright ones do not pass for a caption.
        int light = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                light += QColor(shot.pixel(x, y)).lightness() > 200 ? 1 : 0;
        EXPECT_GT(light, 20) << "text " << id << " reads light on the dark picture";
    }
}

// ---------------------------------------------------------------- symbol chooser

TEST_F(TextBar, SymbolListShowsSymbolFacesWithTheirScriptWhenListedTwice)
{
    CFontComboBox fonts;
    ASSERT_TRUE(fonts.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 200, 200), &view, 1380));
    // Only the families with the symbol character set are to stay. Dingbats comes once as Western
    // and once as Symbol, so its kept entry carries the script in its name, while Wingdings comes
    // once and keeps the bare name. Marks, with character set 77, and Arial are left out.
    const std::vector<SFontFamilyEntry> families = {
        {QStringLiteral("Dingbats"), QStringLiteral("Western"), ANSI_CHARSET, 2, TRUETYPE_FONTTYPE},
        {QStringLiteral("Dingbats"), QStringLiteral("Symbol"), SYMBOL_CHARSET, 2, TRUETYPE_FONTTYPE},
        {QStringLiteral("Wingdings"), QStringLiteral("Symbol"), SYMBOL_CHARSET, 2, TRUETYPE_FONTTYPE},
        {QStringLiteral("Marks"), QStringLiteral("Mac"), 77, 2, TRUETYPE_FONTTYPE},
        {QStringLiteral("Arial"), QStringLiteral("Western"), ANSI_CHARSET, 2, TRUETYPE_FONTTYPE},
    };
    fonts.FillFromFamilies(families);
    ASSERT_EQ(fonts.GetCount(), 2);
    EXPECT_EQ(fonts.GetLBText(0), QStringLiteral("Dingbats (Symbol)"));
    EXPECT_EQ(fonts.GetLBText(1), QStringLiteral("Wingdings"));
    // GetEntry can answer null, so the pointer is checked before the two lines that use it.
    ASSERT_NE(fonts.GetEntry(1), nullptr);
    EXPECT_EQ(fonts.GetEntry(1)->charSet, SYMBOL_CHARSET);
    EXPECT_EQ(fonts.GetEntry(1)->fontType, 768);
    // The list draws its own items: the chosen face's name in the edit part.
    fonts.TakeOwnerDraw();
    EXPECT_EQ(oz::ui::OwnerDrawOf(&fonts), &fonts);
    // A selection is needed before the capture, as the closed list draws the chosen item.
    fonts.SetCurSel(1);
    fonts.ShowWindow(SW_SHOW);
    const QImage drawn = oz::test::CWindowDriver::Capture(&fonts);
    // Counts dark pixels, leaving out three at the edges and 24 on the right, so that the frame
    // and the drop-down arrow are not taken for the name.
    int ink = 0;
    for (int y = 3; y < drawn.height() - 3; ++y)
        for (int x = 3; x < drawn.width() - 24; ++x)
            ink += qGray(drawn.pixel(x, y)) < 80;
    EXPECT_GT(ink, 10) << "the face's name is written";
    // Filling again replaces the entries: an empty list of families leaves none of the earlier two
    // behind.
    fonts.FillFromFamilies({});
    EXPECT_EQ(fonts.GetCount(), 0);
    fonts.DestroyWindow();
}

TEST_F(TextBar, SymbolGridHoldsEveryCodeAndOkWithoutAPickIsEmpty)
{
    CDlgSymbolEditor editor(&view);
    ASSERT_TRUE(editor.Create(CDlgSymbolEditor::IDD, &view));
    CGridCtrl* grid = editor.Grid();
    ASSERT_NE(grid, nullptr);
    // One flag for each cell, numbered row by row. Two codes that shared a cell would set the same
    // flag, and the count below would fall short of 255. Code 0 is not part of the check.
    std::vector<bool> seen(256, false);
    for (int code = 1; code < 256; ++code) {
        const int row = CDlgSymbolEditor::RowOf(code), col = CDlgSymbolEditor::ColumnOf(code);
        ASSERT_TRUE(grid->IsValid(row, col)) << "code " << code;
        EXPECT_EQ(grid->GetItemText(row, col), QString(QChar(code)));
        seen[size_t(row * CDlgSymbolEditor::kColumns + col)] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 255) << "no two codes share a cell";
    // Nothing is chosen until a cell is picked, so OK at this point would hand back an empty text.
    EXPECT_TRUE(editor.m_chosenText.isEmpty());
    // 74 is the character code of J, so the cell found through RowOf and ColumnOf must give that
    // letter.
    editor.PickCell(CDlgSymbolEditor::RowOf(74), CDlgSymbolEditor::ColumnOf(74), false);
    EXPECT_EQ(editor.m_chosenText, QStringLiteral("J"));
    EXPECT_EQ(editor.m_font.lfHeight, -15);
    EXPECT_EQ(editor.m_font.lfWeight, 400);
    // The entry may be null, for instance when the list has no selection, and the face is then not
    // compared. A LOGFONT holds at most 31 characters of a face name and its terminator, hence the
    // cut of the expected name.
    if (const SFontEntry* entry = editor.Fonts().GetEntry(editor.Fonts().GetCurSel())) {
        EXPECT_EQ(editor.m_font.FaceName(), entry->faceName.left(31)) << "the face, without the script";
    }
    if (const char* out = std::getenv("OZ_CAPTURE_DIR"))
        CWindowDriver::SaveCapture(&editor, QString::fromLocal8Bit(out) + QStringLiteral("/symbol_editor.png"));
    editor.DestroyWindow();
}
