/*
 * Turns clicks, menu picks, key presses and typed text into changes of the program's one
 * annotation style and request codes sent to the parent window. Most actions arrive in OnCommand,
 * colour picks in WindowProc and keys in PreTranslateMessage. An action that changes the style
 * writes it first and sends the request afterwards, so the receiver already finds the new values.
 * Text put into the edit by the program runs under m_settingText, which keeps it from being
 * reported as typing. The controls are attached in OnInitDialog, so methods that can run earlier
 * test for the window first.
 */
#include "acquisition/workflow/DlgTextEditor.h"

#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/ColorButton.h"
#include "acquisition/ui/KDFontDialog.h"
#include "acquisition/ui/SuperTooltip.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TransparentControls.h"
#include "acquisition/workflow/AnnotationStyleEnv.h"
#include "acquisition/workflow/Commentaire.h"
#include "acquisition/workflow/DlgSymbolEditor.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogDefs.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WinMessages.h"
#include "platform/ui/WindowDC.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace {
constexpr UINT kImageProcessCommand = WM_USER + 5;
constexpr WPARAM kTextRequest = 18;

// The bar's requests to the view.
enum : int {
    // Codes 10 to 12 stand in kOrientations and 13 to 18 are computed in OnCommand, so a new
    // request must keep clear of those as well.
    kSetFont = 0, kSetColours = 2, kSelectAll = 5, kFullName = 7, kShortName = 8, kHorizontal = 9,
    kSaveTemplate = 19, kLoadTemplate = 20, kDelete = 21, kSymbol = 22, kArrow = 23, kRectangle = 24,
    kShapeColour = 25, kTextChanged = 27, kKeyLeft = 29, kKeyUp = 30, kKeyDown = 31, kKeyRight = 32,
    kUnselectAll = 33
};

// The font description: read-only, its text on the light ground of colour
// definition 392 (the edit's own face would be the system's).
class CFontDescriptionField : public CEdit
{
protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, oz::toolkit::SkinColour(392));
        rc.DeflateRect(3, 1);
        CFont* font = GetFont();
        // Without a font of its own the field is drawn in the font the context already has, and
        // there is nothing to select back afterwards.
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.DrawText(GetWindowText(), &rc, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (old)
            dc.SelectObject(old);
    }
    // OnPaint fills the whole client rectangle itself, so erasing first would only add flicker.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
};

// The kit buttons: id, picture (179 for the text buttons), tool-tip text.
struct KitButton
{
    int id;
    UINT bitmap;
    uint32_t tip;
};
// Entry i belongs to m_buttons[i], so the size here and the size of that array must change
// together. A tip of 0 lets the button keep its caption; any other value blanks the caption and
// becomes the text of the hover tip.
constexpr std::array<KitButton, 18> kKit = {{
    {CDlgTextEditor::IDC_INSERT_DATE, 179, 0},  {CDlgTextEditor::IDC_INSERT_TIME, 179, 0},
    {CDlgTextEditor::IDC_INSERT_NAME, 179, 0},  {CDlgTextEditor::IDC_ORIENTATION, 179, 0},
    {CDlgTextEditor::IDC_SELECT, 179, 0},       {1363, 405, 360},
    {1364, 406, 361},                           {1365, 407, 362},
    {1366, 408, 363},                           {1367, 409, 364},
    {1368, 410, 365},                           {CDlgTextEditor::IDC_DELETE, 179, 0},
    {CDlgTextEditor::IDC_SYMBOL, 179, 0},       {CDlgTextEditor::IDC_ARROW, 411, 366},
    {CDlgTextEditor::IDC_RECTANGLE, 412, 367},  {CDlgTextEditor::IDC_MODIFY_FONT, 179, 0},
    {CDlgTextEditor::IDC_LOAD_TEMPLATE, 179, 0}, {CDlgTextEditor::IDC_SAVE_TEMPLATE, 179, 0},
}};

// The orientation commands: the style's orientation and the request.
struct OrientationCommand
{
    int command;
    uint8_t orientation;
    int request;
};
constexpr std::array<OrientationCommand, 4> kOrientations = {{
    {CDlgTextEditor::ID_HORIZONTAL, CCommentaire::kHorizontal, 9},
    {CDlgTextEditor::ID_CLOCKWISE, CCommentaire::kDownward, 10},
    {CDlgTextEditor::ID_COUNTER_CLOCKWISE, CCommentaire::kUpward, 11},
    {CDlgTextEditor::ID_STACKED, CCommentaire::kStacked, 12},
}};

// Handed out by reference: whatever the bar sets here is seen by everyone who reads the default
// style.
CCommentaire& Style()
{
    return oz::annotation::DefaultStyle();
}
} // namespace

IMPLEMENT_DYNAMIC(CDlgTextEditor, CBDialog)

CDlgTextEditor::CDlgTextEditor(CWnd* pParent) : CBDialog(IDD, pParent, 220)
{
    // Default sources for the insertions. They are public members, so an owner can replace them;
    // an empty one makes the insertion carry its label alone.
    m_currentDate = [] { return QLatin1Char(' ') + QLocale::system().toString(QDate::currentDate(), QLocale::LongFormat); };
    m_currentTime = [] { return QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat); };
}

CDlgTextEditor::~CDlgTextEditor()
{
    // The window goes while the subclassed controls are still alive, since members are destroyed
    // only after this body has run.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CDlgTextEditor::CreateBar(CWnd* pView)
{
    // Stored before the creation, because OnInitDialog already runs inside Create.
    m_pParentWnd = pView;
    return CDialog::Create(IDD, pView);
}

// Needs the dialog's controls to exist, as each object is attached to one of them. When attaching
// fails, a kit button's slot stays null and the font field is dropped, but the colour buttons
// remain as objects without a window; that is why ShowAnnotation tests both the pointer and its
// handle.
void CDlgTextEditor::StyleControls()
{
    SetBarBackground();
    // Light texts and lines: they stand on the dark background picture.
    const COLORREF text = oz::toolkit::SkinColour(456);
    const COLORREF key = oz::toolkit::SkinColour(147);
    m_title = std::make_unique<CTransparentStatic>();
    if (SubclassDlgItem(IDC_TITLE, m_title.get())) {
        m_title->SetTextColor(text);
        m_title->SetFont(16, true);
    }
    m_group = std::make_unique<CTransparentGroupBox>();
    if (SubclassDlgItem(IDC_GROUP, m_group.get()))
    {
        m_group->SetLineColor(text);
        m_group->m_bSeparator = false;   // a frame, no line across the row
    }
    for (auto* hint : {&m_hintSelect, &m_hintArrow}) {
        *hint = std::make_unique<CTransparentStatic>();
        if (SubclassDlgItem(UINT(hint == &m_hintSelect ? IDC_HINT_SELECT : IDC_HINT_ARROW), hint->get()))
            (*hint)->SetTextColor(text);
    }
    m_fontField = std::make_unique<CFontDescriptionField>();
    if (!SubclassDlgItem(IDC_FONT_DESCRIPTION, m_fontField.get()))
        m_fontField.reset();
    m_textColour = std::make_unique<CColorButton>();
    m_shapeColour = std::make_unique<CColorButton>();
    if (SubclassDlgItem(IDC_TEXT_COLOUR, m_textColour.get()))
        m_textColour->SetColor(Style().GetTextColor());
    if (SubclassDlgItem(IDC_SHAPE_COLOUR, m_shapeColour.get()))
        m_shapeColour->SetColor(Style().GetBackColor());
    for (size_t i = 0; i < kKit.size(); ++i) {
        auto button = std::make_unique<CButtonST>();
        if (!SubclassDlgItem(UINT(kKit[i].id), button.get()))
            continue;
        if (!oz::res::LoadBitmapResource(kKit[i].bitmap).isNull()) {
            button->SetBitmaps(kKit[i].bitmap, key);
            // Picture 179 is shared by the text buttons, which keep the size the dialog gives
            // them; an icon button takes the size of its picture.
            if (kKit[i].bitmap != 179)
                button->SizeToContent();
        }
        button->SetFlat(TRUE, FALSE);
        // The bar's picture shows around the icons and behind the texts.
        button->DrawTransparent();
        SetButtonTextColor(*button, text);
        if (kKit[i].tip != 0)
            button->SetWindowText(QString());
        // Only an attached button gets here, so a null slot means the control was not there, and
        // the tip loop below tests for it.
        m_buttons[i] = std::move(button);
    }
    // The icon buttons name what they do when the mouse rests on them.
    m_pTips = std::make_unique<CXSuperTooltip>();
    if (m_pTips->Create(this)) {
        for (size_t i = 0; i < kKit.size(); ++i)
            if (kKit[i].tip != 0 && m_buttons[i])
                m_pTips->AddTool(m_buttons[i].get(), {QString(), oz::toolkit::LoadText(kKit[i].tip), 0});
    } else {
        // Without a tip window the pointer must be null, since PreTranslateMessage relays messages
        // to whatever it finds there.
        m_pTips.reset();
    }
}

BOOL CDlgTextEditor::OnInitDialog()
{
    CBDialog::OnInitDialog();
    StyleControls();
    // The text edit lives out of sight; the typing goes into it.
    if (CWnd* edit = GetDlgItem(IDC_TEXT)) {
        edit->MoveWindow(1280, 1000, 200, 10);
        // Changing the edit's text raises EN_CHANGE, which OnCommand would pass on as typing. The
        // flag is up only around the call, here and in SetText.
        m_settingText = true;
        edit->SetWindowText(m_text);
        m_settingText = false;
    }
    ShowFontDescription();
    return TRUE;
}

void CDlgTextEditor::PlaceInView(CWnd* pView, int bottom)
{
    DockToBottom(pView, bottom);
}

// While the window exists the edit holds the valid text: typing does not update m_text, which
// keeps only what SetText was last given.
QString CDlgTextEditor::GetText() const
{
    if (GetSafeHwnd())
        if (CWnd* edit = GetDlgItem(IDC_TEXT))
            return edit->GetWindowText();
    return m_text;
}

// Stores the text for the time without a window and shows it when there is one. The view hears
// nothing of it; a caller that wants it told sends kTextChanged itself, as Insert does.
void CDlgTextEditor::SetText(const QString& text)
{
    m_text = text;
    if (GetSafeHwnd())
        if (CWnd* edit = GetDlgItem(IDC_TEXT)) {
            m_settingText = true;
            edit->SetWindowText(text);
            m_settingText = false;
        }
}

void CDlgTextEditor::FocusTextEnd()
{
    if (!GetSafeHwnd())
        return;
    if (CWnd* edit = GetDlgItem(IDC_TEXT)) {
        const int end = edit->GetWindowTextLength();
        // Equal start and end set the caret behind the last character with nothing selected, so
        // further typing appends instead of replacing.
        edit->SendMessage(EM_SETSEL, WPARAM(end), LPARAM(end));
        edit->SetFocus();
    }
}

void CDlgTextEditor::ShowAnnotation(const CCommentaire* pAnnotation)
{
    if (!pAnnotation)
        return;
    SetText(pAnnotation->GetText());
    if (m_textColour && m_textColour->GetSafeHwnd())
        m_textColour->SetColor(pAnnotation->GetTextColor());
    if (m_shapeColour && m_shapeColour->GetSafeHwnd())
        m_shapeColour->SetColor(pAnnotation->GetBackColor());
    // Passing the annotation's font explicitly keeps both calls from reading or filling the
    // style's font; only the bar's own copy and the description change.
    SetBarFont(&pAnnotation->GetLogFont());
    ShowFontDescription(&pAnnotation->GetLogFont());
    FocusTextEnd();
}

// Supplies a usable font even when the dialog has none: Tahoma for an empty face and -11 for a
// zero height, which is about 8 points at 96 dots per inch.
LOGFONT CDlgTextEditor::DialogFont() const
{
    LOGFONT font;
    if (CFont* own = GetFont())
        own->GetLogFont(&font);
    if (font.FaceName().isEmpty())
        font.SetFaceName(QStringLiteral("Tahoma"));
    if (font.lfHeight == 0)
        font.lfHeight = -11;
    return font;
}

void CDlgTextEditor::GiveStyleAFont()
{
    if (!Style().HasFont())
        Style().SetFont(DialogFont());
}

// Describes the given font, or the style's when none is given. In the second case a style without
// a font receives one first, and this happens even before the window exists.
void CDlgTextEditor::ShowFontDescription(const LOGFONT* pFont)
{
    if (!pFont && !Style().HasFont()) {
        LOGFONT font = DialogFont();
        // Heights are negative here, so a greater value means smaller letters: -11 is raised to
        // -55, while -60 stays as it is.
        if (font.lfHeight > -55)
            font.lfHeight = -55;
        Style().SetFont(font);
    }
    const LOGFONT& font = pFont ? *pFont : Style().GetLogFont();
    if (!GetSafeHwnd())
        return;
    if (CWnd* field = GetDlgItem(IDC_FONT_DESCRIPTION)) {
        CClientDC dc(this);
        const int perInch = dc.GetDeviceCaps(LOGPIXELSY) > 0 ? dc.GetDeviceCaps(LOGPIXELSY) : 96;
        // Converts the height to points with rounding: -55 at 96 dots per inch gives 72 x 55 / 96
        // = 41.25, shown as 41.
        const int points = -MulDiv(72, font.lfHeight, perInch);
        field->SetWindowText(QStringLiteral("%1 %2 %3").arg(font.FaceName(), oz::toolkit::LoadText(369)).arg(points));
    }
}

// Takes the given font, else the style's, else the dialog's, which then becomes the style's too.
// m_fontFromDialog is 1 only in that last case; ChooseSymbol reads it to decide whether the bar
// font is renewed from the style.
void CDlgTextEditor::SetBarFont(const LOGFONT* pFont)
{
    if (pFont) {
        m_barFont = *pFont;
        m_fontFromDialog = 0;
    } else if (!Style().HasFont()) {
        m_barFont = DialogFont();
        m_fontFromDialog = 1;
        Style().SetFont(m_barFont);
    } else {
        m_barFont = Style().GetLogFont();
        m_fontFromDialog = 0;
    }
    if (GetSafeHwnd())
        Invalidate();
}

void CDlgTextEditor::Send(int code)
{
    // SendMessage returns only when the view has dealt with the request. ChooseSymbol relies on
    // this, because it puts the style's font back right afterwards.
    if (CWnd* view = GetParent())
        view->SendMessage(kImageProcessCommand, kTextRequest, LPARAM(code));
}

void CDlgTextEditor::ShowMenu(int buttonId, UINT menuId)
{
    CMenu menu;
    if (!menu.LoadMenu(menuId))
        return;
    // A menu resource usually wraps its popup in a bar; without a submenu the loaded menu itself
    // is shown.
    CMenu* popup = menu.GetSubMenu(0) ? menu.GetSubMenu(0) : &menu;
    CRect place;
    if (CWnd* button = GetDlgItem(buttonId))
        button->GetWindowRect(&place);
    // The bar is the owner, so the picked command comes back through OnCommand. The menu opens
    // along the lower edge of its button.
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, place.left, place.bottom, this);
}

void CDlgTextEditor::ColourChosen(int buttonId, COLORREF colour)
{
    if (buttonId == IDC_TEXT_COLOUR) {
        Style().SetTextColor(colour);
        Send(kSetColours);
    } else {
        // Any button other than the text colour's counts as the shape colour's.
        Style().SetBackColor(colour);
        Send(kShapeColour);
    }
}

// Appends label and value as a new line and leaves a trailing blank for further typing. With "A"
// in the edit, label "Date" and value " 3 May" the text becomes "A", a line break, then "Date 3
// May ". An empty value leaves just the label and one blank.
void CDlgTextEditor::Insert(const QString& label, const QString& value)
{
    QString text = GetText();
    if (!text.isEmpty())
        text += QStringLiteral("\r\n");
    // The date text comes with its own leading blank; the others get one.
    const bool blank = !value.isEmpty() && !value.startsWith(QLatin1Char(' '));
    text += label + (blank ? QStringLiteral(" ") : QString()) + value + QLatin1Char(' ');
    SetText(text);
    // SetText stayed silent, so the view is told here, once, with the complete text already in the
    // edit.
    Send(kTextChanged);
    FocusTextEnd();
}

INT_PTR CDlgTextEditor::RunFontDialog(LOGFONT& font)
{
    CKDFontDialog dialog(&font, CF_SCREENFONTS, nullptr, this);
    dialog.m_pTarget = this;
    const INT_PTR answer = dialog.DoModal();
    // The caller's font changes only on OK; after any other answer it is still what was passed in.
    if (answer == IDOK)
        font = dialog.m_lf;
    return answer;
}

INT_PTR CDlgTextEditor::RunSymbolEditor(CDlgSymbolEditor& editor)
{
    return editor.DoModal();
}

// The dialog works on a copy. OK stores that copy in the style; any other answer writes back the
// font held before, and no request goes out. The bar's font and description are refreshed before
// the view is told.
void CDlgTextEditor::ModifyFont()
{
    GiveStyleAFont();
    const LOGFONT kept = Style().GetLogFont();
    LOGFONT working = kept;
    const INT_PTR answer = RunFontDialog(working);
    if (answer == IDOK)
        Style().SetFont(working);
    else
        Style().SetFont(kept);
    SetBarFont();
    ShowFontDescription();
    if (answer == IDOK)
        Send(kSetFont);
}

// Lends the style a symbol font for the length of one request. The style's own font is saved first
// and put back at the end, whether or not a symbol was chosen.
void CDlgTextEditor::ChooseSymbol()
{
    const LOGFONT kept = Style().GetLogFont();
    if (!m_fontFromDialog)
        m_barFont = kept;
    CDlgSymbolEditor editor(this);
    if (CWnd* button = GetDlgItem(IDC_SYMBOL)) {
        CRect symbol, me;
        button->GetWindowRect(&symbol);
        GetWindowRect(&me);
        // The chooser opens to the left of the symbol button, its bottom level with the bar's;
        // both values are screen coordinates.
        editor.m_placeRight = symbol.left;
        editor.m_placeBottom = me.bottom;
    }
    if (RunSymbolEditor(editor) == IDOK) {
        // Only face, character set and pitch come from the chosen font; height, weight and the
        // rest stay those of the bar's font.
        LOGFONT chosen = m_barFont;
        chosen.SetFaceName(editor.m_font.FaceName());
        chosen.lfCharSet = editor.m_font.lfCharSet;
        chosen.lfPitchAndFamily = editor.m_font.lfPitchAndFamily;
        // The view gives the new annotation the style's font while the request runs.
        Style().SetFont(chosen);
        // Set before the request, so that GetText already answers with the symbol while the view
        // handles it.
        SetText(editor.m_chosenText);
        Send(kSymbol);
    }
    Style().SetFont(kept);
}

void CDlgTextEditor::DeleteObject()
{
    // The request goes first; emptying the edit afterwards is silent, so the view gets no text
    // change on top of the deletion.
    Send(kDelete);
    SetText(QString());
}

BOOL CDlgTextEditor::PreTranslateMessage(MSG* pMsg)
{
    if (m_pTips)
        m_pTips->RelayEvent(pMsg);
    // These keys are not swallowed: after the request the message still takes its normal way, so
    // the edit's caret can move as well.
    if (pMsg->message == WM_KEYDOWN) {
        switch (pMsg->wParam) {
        case VK_LEFT: Send(kKeyLeft); break;
        case VK_UP: Send(kKeyUp); break;
        case VK_RIGHT: Send(kKeyRight); break;
        case VK_DOWN: Send(kKeyDown); break;
        case VK_DELETE: DeleteObject(); break;
        default: break;
        }
    }
    return CBDialog::PreTranslateMessage(pMsg);
}

LRESULT CDlgTextEditor::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == CColorButton::CPN_SELENDOK) {
        // The colour button's message carries the picked colour in wParam and the button's id in
        // lParam.
        ColourChosen(int(lParam), COLORREF(wParam));
        return 0;
    }
    return CBDialog::WindowProc(message, wParam, lParam);
}

BOOL CDlgTextEditor::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = int(LOWORD(wParam));
    const int code = int(HIWORD(wParam));
    if (id == IDC_TEXT) {
        // The edit's other notifications end here too, without a request.
        if (code == EN_CHANGE && !m_settingText)
            Send(kTextChanged);
        return TRUE;
    }
    for (const OrientationCommand& o : kOrientations)
        if (id == o.command) {
            Style().SetOrientation(o.orientation);
            Send(o.request);
            return TRUE;
        }
    if (id >= 1363 && id <= 1368) {
        // The ids run in step with the request codes: 1363 gives 13, 1366 gives 16 and 1368 gives
        // 18. Renumbering the buttons would shift the requests.
        Send(13 + (id - 1363));
        return TRUE;
    }
    switch (id) {
    // Just flips the flag and sends nothing; the view asks for it through IsSelectMode.
    case ID_SELECT_OBJECTS: m_selectMode = m_selectMode ? 0 : 1; return TRUE;
    case ID_SELECT_ALL: Send(kSelectAll); return TRUE;
    case ID_UNSELECT_ALL: Send(kUnselectAll); return TRUE;
    case ID_FULL_NAME: Send(kFullName); return TRUE;
    case ID_SHORT_NAME: Send(kShortName); return TRUE;
    case ID_CURRENT_DATE:
        Insert(oz::toolkit::LoadText(142), m_currentDate ? m_currentDate() : QString());
        return TRUE;
    case ID_CURRENT_TIME:
        Insert(oz::toolkit::LoadText(370), m_currentTime ? m_currentTime() : QString());
        return TRUE;
    case ID_GLP_DATE:
    case ID_GLP_TIME: {
        QString glp = oz::toolkit::LoadText(436);
        // The blanks inside the text are dropped before a single one joins it to the date or time
        // label.
        glp.remove(QLatin1Char(' '));
        const bool date = id == ID_GLP_DATE;
        const auto& source = date ? m_glpDate : m_glpTime;
        Insert(glp + QLatin1Char(' ') + oz::toolkit::LoadText(date ? 142 : 370), source ? source() : QString());
        return TRUE;
    }
    case IDC_INSERT_DATE: ShowMenu(id, 388); return TRUE;
    case IDC_INSERT_TIME: ShowMenu(id, 389); return TRUE;
    case IDC_INSERT_NAME: ShowMenu(id, 386); return TRUE;
    case IDC_ORIENTATION: ShowMenu(id, 387); return TRUE;
    case IDC_SELECT: ShowMenu(id, 385); return TRUE;
    case IDC_DELETE: DeleteObject(); return TRUE;
    case IDC_SYMBOL: ChooseSymbol(); return TRUE;
    case IDC_ARROW: Send(kArrow); return TRUE;
    case IDC_RECTANGLE: Send(kRectangle); return TRUE;
    case IDC_MODIFY_FONT: ModifyFont(); return TRUE;
    case IDC_LOAD_TEMPLATE: Send(kLoadTemplate); return TRUE;
    case IDC_SAVE_TEMPLATE: Send(kSaveTemplate); return TRUE;
    case IDC_CLOSE:
        if (m_closePanel)
            m_closePanel();
        return TRUE;
    default: break;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
