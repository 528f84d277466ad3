// Parsers of templates in resource-script notation.
#include "platform/resources/ResourceScript.h"

#include "platform/resources/Resources.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <limits>
#include <optional>

namespace oz::res {

namespace {

// The table is built once, on the first call, and only read after that. Keys are in upper case
// because Tokenise and ResourceConstant turn names to upper case before they look them up. Values
// have 64 bits so that WS_POPUP stays positive while IDC_STATIC stays -1.
const QHash<QString, int64_t>& Constants()
{
    static const QHash<QString, int64_t> table = [] {
        QHash<QString, int64_t> t;
        // Some names share a value because the meaning of a bit depends on the window: WS_GROUP
        // and WS_MINIMIZEBOX are both 0x00020000. Others are sums and must stay in step with their
        // parts: LBS_STANDARD, 0xA00003, is WS_BORDER, WS_VSCROLL, LBS_SORT and LBS_NOTIFY
        // together.
        const std::pair<const char*, int64_t> entries[] = {
            // window styles
            {"WS_OVERLAPPED", 0}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000}, {"WS_MINIMIZE", 0x20000000},
            {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000}, {"WS_CLIPSIBLINGS", 0x04000000},
            {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000}, {"WS_CAPTION", 0x00C00000},
            {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000},
            {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000}, {"WS_THICKFRAME", 0x00040000},
            {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000}, {"WS_MINIMIZEBOX", 0x00020000},
            {"WS_MAXIMIZEBOX", 0x00010000}, {"WS_OVERLAPPEDWINDOW", 0x00CF0000}, {"WS_POPUPWINDOW", 0x80880000},
            {"WS_EX_DLGMODALFRAME", 0x1}, {"WS_EX_NOPARENTNOTIFY", 0x4}, {"WS_EX_TOPMOST", 0x8},
            {"WS_EX_ACCEPTFILES", 0x10}, {"WS_EX_TRANSPARENT", 0x20}, {"WS_EX_TOOLWINDOW", 0x80},
            {"WS_EX_WINDOWEDGE", 0x100}, {"WS_EX_CLIENTEDGE", 0x200}, {"WS_EX_CONTEXTHELP", 0x400},
            {"WS_EX_RIGHT", 0x1000}, {"WS_EX_CONTROLPARENT", 0x10000}, {"WS_EX_STATICEDGE", 0x20000},
            {"WS_EX_APPWINDOW", 0x40000},
            // dialog styles
            {"DS_ABSALIGN", 0x1}, {"DS_SYSMODAL", 0x2}, {"DS_3DLOOK", 0x4}, {"DS_FIXEDSYS", 0x8},
            {"DS_NOFAILCREATE", 0x10}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80},
            {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200}, {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800},
            {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000}, {"DS_SHELLFONT", 0x48},
            // buttons
            {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2}, {"BS_AUTOCHECKBOX", 0x3},
            {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5}, {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7},
            {"BS_USERBUTTON", 0x8}, {"BS_AUTORADIOBUTTON", 0x9}, {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20},
            {"BS_RIGHTBUTTON", 0x20}, {"BS_TEXT", 0x0}, {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80}, {"BS_LEFT", 0x100},
            {"BS_RIGHT", 0x200}, {"BS_CENTER", 0x300}, {"BS_TOP", 0x400}, {"BS_BOTTOM", 0x800},
            {"BS_VCENTER", 0xC00}, {"BS_PUSHLIKE", 0x1000}, {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000},
            {"BS_FLAT", 0x8000},
            // edits
            {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4}, {"ES_UPPERCASE", 0x8},
            {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
            {"ES_NOHIDESEL", 0x100}, {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
            {"ES_NUMBER", 0x2000},
            // statics
            {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3}, {"SS_BLACKRECT", 0x4},
            {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7}, {"SS_GRAYFRAME", 0x8},
            {"SS_WHITEFRAME", 0x9}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_OWNERDRAW", 0xD},
            {"SS_BITMAP", 0xE}, {"SS_ETCHEDHORZ", 0x10}, {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12},
            {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100}, {"SS_CENTERIMAGE", 0x200}, {"SS_SUNKEN", 0x1000},
            // combo boxes, list boxes, scroll bars
            {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3}, {"CBS_OWNERDRAWFIXED", 0x10},
            {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40}, {"CBS_OEMCONVERT", 0x80},
            {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200}, {"CBS_NOINTEGRALHEIGHT", 0x400},
            {"CBS_DISABLENOSCROLL", 0x800}, {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_NOREDRAW", 0x4},
            {"LBS_MULTIPLESEL", 0x8}, {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20},
            {"LBS_HASSTRINGS", 0x40}, {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100},
            {"LBS_MULTICOLUMN", 0x200}, {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800},
            {"LBS_DISABLENOSCROLL", 0x1000}, {"LBS_NOSEL", 0x4000}, {"LBS_STANDARD", 0xA00003},
            {"SBS_HORZ", 0x0}, {"SBS_VERT", 0x1},
            // common controls
            {"TBS_AUTOTICKS", 0x1}, {"TBS_VERT", 0x2}, {"TBS_HORZ", 0x0}, {"TBS_TOP", 0x4}, {"TBS_BOTTOM", 0x0},
            {"TBS_LEFT", 0x4}, {"TBS_RIGHT", 0x0}, {"TBS_BOTH", 0x8}, {"TBS_NOTICKS", 0x10},
            {"TBS_ENABLESELRANGE", 0x20}, {"TBS_FIXEDLENGTH", 0x40}, {"TBS_NOTHUMB", 0x80}, {"TBS_TOOLTIPS", 0x100},
            {"UDS_WRAP", 0x1}, {"UDS_SETBUDDYINT", 0x2}, {"UDS_ALIGNRIGHT", 0x4}, {"UDS_ALIGNLEFT", 0x8},
            {"UDS_AUTOBUDDY", 0x10}, {"UDS_ARROWKEYS", 0x20}, {"UDS_HORZ", 0x40}, {"UDS_NOTHOUSANDS", 0x80},
            {"PBS_SMOOTH", 0x1}, {"PBS_VERTICAL", 0x4}, {"PBS_MARQUEE", 0x8}, {"LVS_ICON", 0x0}, {"LVS_REPORT", 0x1},
            {"LVS_SMALLICON", 0x2}, {"LVS_LIST", 0x3}, {"LVS_SINGLESEL", 0x4}, {"LVS_SHOWSELALWAYS", 0x8},
            {"LVS_SORTASCENDING", 0x10}, {"LVS_SORTDESCENDING", 0x20}, {"LVS_SHAREIMAGELISTS", 0x40},
            {"LVS_NOLABELWRAP", 0x80}, {"LVS_AUTOARRANGE", 0x100}, {"LVS_EDITLABELS", 0x200},
            {"LVS_OWNERDRAWFIXED", 0x400}, {"LVS_ALIGNLEFT", 0x800}, {"LVS_OWNERDATA", 0x1000},
            {"LVS_NOSCROLL", 0x2000}, {"LVS_NOCOLUMNHEADER", 0x4000}, {"LVS_NOSORTHEADER", 0x8000},
            {"TVS_HASBUTTONS", 0x1}, {"TVS_HASLINES", 0x2}, {"TVS_LINESATROOT", 0x4}, {"TVS_EDITLABELS", 0x8},
            {"TVS_DISABLEDRAGDROP", 0x10}, {"TVS_SHOWSELALWAYS", 0x20}, {"TVS_CHECKBOXES", 0x100},
            {"TVS_FULLROWSELECT", 0x1000}, {"TCS_TABS", 0x0}, {"TCS_BOTTOM", 0x2}, {"TCS_FLATBUTTONS", 0x8},
            {"TCS_BUTTONS", 0x100}, {"TCS_MULTILINE", 0x200}, {"TCS_FIXEDWIDTH", 0x400}, {"TCS_TOOLTIPS", 0x4000},
            {"TCS_FOCUSNEVER", 0x8000},
            // dialog results and the static id
            {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5}, {"IDYES", 6},
            {"IDNO", 7}, {"IDCLOSE", 8}, {"IDHELP", 9}, {"IDC_STATIC", -1},
            // virtual keys
            {"VK_BACK", 0x08}, {"VK_TAB", 0x09}, {"VK_RETURN", 0x0D}, {"VK_SHIFT", 0x10}, {"VK_CONTROL", 0x11},
            {"VK_MENU", 0x12}, {"VK_PAUSE", 0x13}, {"VK_ESCAPE", 0x1B}, {"VK_SPACE", 0x20}, {"VK_PRIOR", 0x21},
            {"VK_NEXT", 0x22}, {"VK_END", 0x23}, {"VK_HOME", 0x24}, {"VK_LEFT", 0x25}, {"VK_UP", 0x26},
            {"VK_RIGHT", 0x27}, {"VK_DOWN", 0x28}, {"VK_INSERT", 0x2D}, {"VK_DELETE", 0x2E}, {"VK_HELP", 0x2F},
            {"VK_MULTIPLY", 0x6A}, {"VK_ADD", 0x6B}, {"VK_SUBTRACT", 0x6D}, {"VK_DECIMAL", 0x6E},
            {"VK_DIVIDE", 0x6F},
        };
        for (const auto& [name, value] : entries)
            t.insert(QString::fromLatin1(name), value);
        // VK_NUMPAD0 is 0x60 and VK_NUMPAD9 is 0x69, just below VK_MULTIPLY.
        for (int i = 0; i < 10; ++i)
            t.insert(QStringLiteral("VK_NUMPAD%1").arg(i), 0x60 + i);
        // Function keys count from 1, hence the offset of 0x6F: VK_F1 is 0x70 and VK_F24 is 0x87.
        for (int i = 1; i <= 24; ++i)
            t.insert(QStringLiteral("VK_F%1").arg(i), 0x6F + i);
        return t;
    }();
    return table;
}

// Keywords, options and constants all come out as Name. The tokeniser knows no reserved words; the
// parser decides by position what a name means.
enum class Tok { End, Number, String, Name, Comma, Pipe };

// Which field counts depends on kind: number for Number, text for String and Name. The line is
// kept for error messages.
struct Token
{
    Tok kind = Tok::End;
    int64_t number = 0;
    QString text;   // string contents or name (upper case)
    int line = 0;
};

// Thrown by the tokeniser and the parser and turned into a message by Run, so it does not leave
// this file. It is not derived from std::exception, so a handler for that type would not catch it.
class ParseError
{
public:
    ParseError(int line, QString what) : line(line), what(std::move(what)) {}
    int line;
    QString what;
};

// Splits the whole text in one pass and closes the list with an End token, which lets the parser
// look at the current token without a bounds check. Lines are counted only where the main loop
// meets a line break; comments therefore stop in front of it and texts may not contain one.
std::vector<Token> Tokenise(const QString& s)
{
    std::vector<Token> out;
    int line = 1;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c == u'\n') {
            ++line;
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // Lines with # are skipped like comments, so a #define or #include left in a template has
        // no effect.
        if ((c == u'/' && i + 1 < n && s[i + 1] == u'/') || c == u'#') {
            while (i < n && s[i] != u'\n')
                ++i;
            continue;
        }
        Token t;
        t.line = line;
        if (c == u',') {
            t.kind = Tok::Comma;
            ++i;
        } else if (c == u'|') {
            t.kind = Tok::Pipe;
            ++i;
        } else if (c == u'"') {
            t.kind = Tok::String;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar d = s[i];
                // Without this check a forgotten quote would swallow the following lines, and the
                // error would be reported far from its cause.
                if (d == u'\n')
                    throw ParseError(line, QStringLiteral("a text runs past the end of its line"));
                if (d == u'"') {
                    // A doubled quote stands for one quote inside the text: "a""b" reads as a"b.
                    if (i + 1 < n && s[i + 1] == u'"') {
                        t.text += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                // A backslash as the very last character has nothing to escape; it is taken as
                // text and the input then fails as not closed.
                if (d == u'\\' && i + 1 < n) {
                    const QChar e = s[i + 1];
                    if (e == u'n') t.text += u'\n';
                    else if (e == u't') t.text += u'\t';
                    else if (e == u'\\') t.text += u'\\';
                    else if (e == u'"') t.text += u'"';
                    else if (e == u'a') t.text += QChar(8);   // right-aligned part of a menu text
                    else throw ParseError(line, QStringLiteral("unknown escape \\%1").arg(e));
                    i += 2;
                    continue;
                }
                t.text += d;
                ++i;
            }
            if (!closed)
                throw ParseError(line, QStringLiteral("a text is not closed"));
        } else if (c.isDigit() || ((c == u'-' || c == u'+') && i + 1 < n && s[i + 1].isDigit())) {
            // A sign counts only with a digit directly behind it, so "-5" is one number while "-
            // 5" is rejected at the sign.
            t.kind = Tok::Number;
            bool negative = false;
            if (c == u'-' || c == u'+') {
                negative = c == u'-';
                ++i;
            }
            qsizetype start = i;
            int base = 10;
            // A digit is certain to stand here, so s[i] is in range. A leading zero alone doesn't
            // mean octal: 010 is ten. After 0x with no digits the conversion below gets an empty
            // string and fails.
            if (s[i] == u'0' && i + 1 < n && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
                base = 16;
                i += 2;
                start = i;
            }
            while (i < n && (s[i].isDigit() || (base == 16 && QStringLiteral("abcdefABCDEF").contains(s[i]))))
                ++i;
            bool ok = false;
            const uint64_t v = s.mid(start, i - start).toULongLong(&ok, base);
            // The limit is on the size without the sign, so numbers from -4294967295 to 4294967295
            // get through here; Ranged narrows them for each use.
            if (!ok || v > 0xFFFFFFFFull)
                throw ParseError(line, QStringLiteral("a number is not valid or too large"));
            // One suffix letter is dropped, so 10L is ten. With 10UL the second letter is still
            // there and the next check rejects it.
            if (i < n && (s[i] == u'L' || s[i] == u'l' || s[i] == u'U' || s[i] == u'u'))
                ++i;
            // Keeps something like 12abc from being read as a number followed by a name.
            if (i < n && (s[i].isLetterOrNumber() || s[i] == u'_'))
                throw ParseError(line, QStringLiteral("a number runs into a name"));
            t.number = negative ? -int64_t(v) : int64_t(v);
        } else if (c.isLetter() || c == u'_') {
            t.kind = Tok::Name;
            const qsizetype start = i;
            while (i < n && (s[i].isLetterOrNumber() || s[i] == u'_'))
                ++i;
            // Upper case makes keywords and constants match however they are written, so "begin"
            // works as BEGIN.
            t.text = s.mid(start, i - start).toUpper();
        } else {
            throw ParseError(line, QStringLiteral("unexpected character '%1'").arg(c));
        }
        out.push_back(std::move(t));
    }
    // The End token carries the last line, so a complaint about text that stops too early points
    // to the end of the input.
    Token end;
    end.line = line;
    out.push_back(end);
    return out;
}

// A cursor over the tokens with a look-ahead of one. Accept moves on only when the token fits, so
// alternatives can be tried one after another; Expect and the reading methods throw instead. The
// constructor can throw too, so a Parser has to be built inside the try block of Run.
class Parser
{
public:
    explicit Parser(QByteArrayView text)
    {
        auto decoder = QStringDecoder(QStringDecoder::Utf8);
        // The conversion to QString is what runs the decoder, so hasError has a meaning only after
        // this line.
        QString s = decoder.decode(text);
        if (decoder.hasError())
            throw ParseError(1, QStringLiteral("the text is not UTF-8"));
        // A byte order mark left in the text would reach Tokenise as an unexpected character.
        if (s.startsWith(QChar(0xFEFF)))
            s.remove(0, 1);
        m_tokens = Tokenise(s);
    }

    // The tokens don't change after construction, so the reference stays valid while the cursor
    // moves.
    const Token& Peek() const { return m_tokens[m_at]; }
    bool AtEnd() const { return Peek().kind == Tok::End; }
    Token Next()
    {
        Token t = m_tokens[m_at];
        // The cursor stays on the End token however often Next is called, which keeps Peek in
        // range.
        if (t.kind != Tok::End)
            ++m_at;
        return t;
    }
    // Reports the line of the token not yet taken, so callers fail before they consume the one
    // they object to.
    [[noreturn]] void Fail(const QString& what) const { throw ParseError(Peek().line, what); }

    // The name must be given in upper case, as the tokens hold it. A quoted "END" is a String and
    // does not match the keyword.
    bool IsName(const char* name) const { return Peek().kind == Tok::Name && Peek().text == QLatin1String(name); }
    bool Accept(const char* name)
    {
        if (!IsName(name))
            return false;
        Next();
        return true;
    }
    void Expect(const char* name)
    {
        if (!Accept(name))
            Fail(QStringLiteral("%1 expected").arg(QLatin1String(name)));
    }
    bool AcceptComma()
    {
        if (Peek().kind != Tok::Comma)
            return false;
        Next();
        return true;
    }
    void ExpectComma()
    {
        if (!AcceptComma())
            Fail(QStringLiteral("a comma expected"));
    }
    QString String()
    {
        if (Peek().kind != Tok::String)
            Fail(QStringLiteral("a text in double quotes expected"));
        return Next().text;
    }
    // One number or constant name.
    int64_t Term()
    {
        // Fail does not return, so the paths that end in it need no return value. A name that is
        // not in the table is reported by name, to make a misspelt constant easy to find.
        const Token& t = Peek();
        if (t.kind == Tok::Number)
            return Next().number;
        if (t.kind == Tok::Name && Constants().contains(t.text))
            return Constants().value(Next().text);
        if (t.kind == Tok::Name)
            Fail(QStringLiteral("unknown name %1").arg(t.text));
        Fail(QStringLiteral("a number or a name expected"));
    }
    // Terms joined by "|", each added to base or, after NOT, taken away from it.
    int64_t Over(int64_t base)
    {
        // Terms are applied from left to right. Over a base of 0x50000000, "NOT WS_VISIBLE |
        // WS_BORDER" first clears 0x10000000 and then adds 0x00800000, which gives 0x40800000. For
        // the same bit the last mention wins.
        int64_t v = base;
        for (;;) {
            const bool negate = Accept("NOT");
            const int64_t term = Term();
            v = negate ? (v & ~term) : (v | term);
            if (Peek().kind != Tok::Pipe)
                return v;
            Next();
        }
    }
    // Over a base of zero a NOT at the start has nothing to take away, so it adds nothing.
    int64_t Value() { return Over(0); }
    int64_t Ranged(int64_t lo, int64_t hi, const char* what)
    {
        // The line is noted before the value is read, because the cursor then stands behind it,
        // perhaps on the next line.
        const int line = Peek().line;
        const int64_t v = Value();
        if (v < lo || v > hi)
            throw ParseError(line, QStringLiteral("%1 out of range").arg(QLatin1String(what)));
        return v;
    }
    // The range covers signed and unsigned spellings of the same 32 bits: -1 and 0xFFFFFFFF give
    // the same result after the cast.
    uint32_t Style() { return uint32_t(Ranged(INT32_MIN, UINT32_MAX, "a style")); }
    int16_t Coordinate() { return int16_t(Ranged(-32768, 32767, "a position or size")); }
    // An id may be negative as well: IDC_STATIC becomes 0xFFFFFFFF here, and ParseControl's cast
    // to int32_t makes it -1 again.
    uint32_t Id32() { return uint32_t(Ranged(INT32_MIN, UINT32_MAX, "an id")); }
    uint32_t ResourceNumber()
    {
        // Only a plain number will do; a constant's name or terms joined by "|" are not taken as a
        // template number.
        if (Peek().kind != Tok::Number)
            Fail(QStringLiteral("the template's number expected"));
        const int64_t v = Next().number;
        if (v < 1 || v > 0xFFFF)
            throw ParseError(Peek().line, QStringLiteral("a template number is 1 to 65535"));
        return uint32_t(v);
    }
    bool AtValue() const
    {
        return Peek().kind == Tok::Number || (Peek().kind == Tok::Name && (Constants().contains(Peek().text) || Peek().text == u"NOT"));
    }
    // Called last by each template parser, so leftovers behind the final END are an error and not
    // silently ignored.
    void ExpectEnd()
    {
        if (!AtEnd())
            Fail(QStringLiteral("text after the end of the template"));
    }

private:
    std::vector<Token> m_tokens;
    // Stays below the size of m_tokens, since Next does not pass the End token.
    size_t m_at = 0;
};

// The same values as in the table above, as compile-time constants for the shorthand rows and the
// default styles.
constexpr uint32_t kChild = 0x40000000, kVisible = 0x10000000, kTabStop = 0x00010000, kGroup = 0x00020000,
                   kBorder = 0x00800000;

// One keyword that stands for a window class with preset styles. Where hasText is false the
// statement begins with the id, as for an edit field or a list box.
struct Shorthand
{
    const char* keyword;
    const char* className;
    uint32_t style;
    bool hasText;
};

// Each style joins the type bits of its class with the general ones; DEFPUSHBUTTON is button type
// 1 plus a tab stop. Keywords are compared as whole names, so the order of the rows doesn't
// matter, although AUTOCHECKBOX contains CHECKBOX.
const Shorthand kShorthands[] = {
    {"LTEXT", "Static", 0x0 | kGroup, true},          {"RTEXT", "Static", 0x2 | kGroup, true},
    {"CTEXT", "Static", 0x1 | kGroup, true},          {"PUSHBUTTON", "Button", 0x0 | kTabStop, true},
    {"DEFPUSHBUTTON", "Button", 0x1 | kTabStop, true}, {"CHECKBOX", "Button", 0x2 | kTabStop, true},
    {"AUTOCHECKBOX", "Button", 0x3 | kTabStop, true}, {"RADIOBUTTON", "Button", 0x4, true},
    {"AUTORADIOBUTTON", "Button", 0x9, true},         {"STATE3", "Button", 0x5 | kTabStop, true},
    {"AUTO3STATE", "Button", 0x6 | kTabStop, true},   {"GROUPBOX", "Button", 0x7, true},
    {"PUSHBOX", "Button", 0xA | kTabStop, true},      {"ICON", "Static", 0x3, true},
    {"EDITTEXT", "Edit", 0x0 | kBorder | kTabStop, false}, {"COMBOBOX", "ComboBox", 0x1 | kTabStop, false},
    {"LISTBOX", "ListBox", 0x1 | kBorder, false},     {"SCROLLBAR", "ScrollBar", 0x0, false},
};

// Styles added to a statement's own (base); NOT takes one away.
uint32_t StyleOver(Parser& p, int64_t base) { return uint32_t(p.Over(base)); }

// Reads one statement in one of two forms. CONTROL names its class and gives the style before the
// position; the shorthands take the class from the table and may add styles after the size. Fields
// that a statement leaves out keep the defaults of DialogControl.
DialogControl ParseControl(Parser& p)
{
    DialogControl c;
    if (p.Accept("CONTROL")) {
        // A number in place of the text, such as an icon's resource number, is kept as decimal
        // digits: 101 becomes "101", and a constant is stored by its value.
        c.text = p.Peek().kind == Tok::String ? p.String() : QString::number(p.Value());
        p.ExpectComma();
        c.id = int32_t(p.Id32());
        p.ExpectComma();
        c.className = p.String();
        if (c.className.isEmpty())
            p.Fail(QStringLiteral("a control class expected"));
        p.ExpectComma();
        // The style is laid over child and visible, so a control is hidden by writing NOT
        // WS_VISIBLE, not by leaving WS_VISIBLE out.
        c.style = StyleOver(p, kChild | kVisible);
        p.ExpectComma();
        c.x = p.Coordinate();
        p.ExpectComma();
        c.y = p.Coordinate();
        p.ExpectComma();
        c.cx = p.Coordinate();
        p.ExpectComma();
        c.cy = p.Coordinate();
        if (p.AcceptComma())
            c.exStyle = p.Style();
        // The help id can only follow an extended style; a single value after the height is taken
        // as the extended style.
        if (p.AcceptComma())
            c.helpId = p.Id32();
        return c;
    }
    // Accept takes the keyword only on a match, so rows that don't fit leave the cursor in place.
    // If none fits, the error below points at the unknown statement.
    for (const Shorthand& s : kShorthands) {
        if (!p.Accept(s.keyword))
            continue;
        c.className = QString::fromLatin1(s.className);
        if (s.hasText) {
            c.text = p.Peek().kind == Tok::String ? p.String() : QString::number(p.Value());
            p.ExpectComma();
        }
        c.id = int32_t(p.Id32());
        p.ExpectComma();
        c.x = p.Coordinate();
        p.ExpectComma();
        c.y = p.Coordinate();
        // An ICON may end after its position. Once a comma follows, both width and height are
        // required.
        const bool sizeOptional = QLatin1String(s.keyword) == QLatin1String("ICON");
        if (!sizeOptional || p.Peek().kind == Tok::Comma) {
            p.ExpectComma();
            c.cx = p.Coordinate();
            p.ExpectComma();
            c.cy = p.Coordinate();
        }
        // The preset styles have to be in place before the statement's own are applied, or NOT
        // would have nothing to remove. An EDITTEXT starts at 0x50810000; with NOT WS_BORDER it
        // ends at 0x50010000.
        c.style = kChild | kVisible | s.style;
        if (p.AcceptComma())
            c.style = StyleOver(p, c.style);
        if (p.AcceptComma())
            c.exStyle = p.Style();
        return c;
    }
    p.Fail(QStringLiteral("a control statement expected"));
}

// Reads the head, the options in whatever order they come, then the controls up to END. An option
// given twice overwrites the first. It fills d as it goes, and Run passes the result on only if
// the whole text was read.
void ParseDialog(Parser& p, DialogTemplate& d)
{
    d.id = p.ResourceNumber();
    if (p.Accept("DIALOGEX"))
        d.extended = true;
    else if (p.Accept("DIALOG"))
        d.extended = false;
    else
        p.Fail(QStringLiteral("DIALOGEX expected"));
    d.x = p.Coordinate();
    p.ExpectComma();
    d.y = p.Coordinate();
    p.ExpectComma();
    d.cx = p.Coordinate();
    p.ExpectComma();
    d.cy = p.Coordinate();
    // Coordinate also serves positions, which may be negative, so the size needs its own check.
    // Zero is accepted.
    if (d.cx < 0 || d.cy < 0)
        p.Fail(QStringLiteral("a dialog has no negative size"));
    // The help id is checked for form and range but not kept.
    if (p.AcceptComma())
        p.Id32();   // help id
    bool styleGiven = false;
    // The loop ends at the first token that is not an option, which has to be BEGIN.
    for (;;) {
        if (p.Accept("STYLE")) {
            d.style = p.Style();
            styleGiven = true;
        } else if (p.Accept("EXSTYLE")) {
            d.exStyle = p.Style();
        } else if (p.Accept("CAPTION")) {
            d.caption = p.String();
        } else if (p.Accept("MENU")) {
            d.menu = p.Peek().kind == Tok::String ? p.String() : QString::number(p.Value());
        } else if (p.Accept("CLASS")) {
            d.className = p.String();
        } else if (p.Accept("FONT")) {
            d.pointSize = int16_t(p.Ranged(1, 999, "a point size"));
            p.ExpectComma();
            d.faceName = p.String();
            // The optional parts nest: italic can be given only after a weight, and a character
            // set only after italic.
            if (p.AcceptComma()) {
                d.weight = int16_t(p.Ranged(0, 1000, "a font weight"));
                if (p.AcceptComma()) {
                    d.italic = p.Ranged(0, 1, "an italic flag") != 0;
                    if (p.AcceptComma())
                        d.charSet = uint8_t(p.Ranged(0, 255, "a character set"));
                }
            }
        } else if (p.Accept("LANGUAGE") || p.Accept("CHARACTERISTICS") || p.Accept("VERSION")) {
            // One or two values are read to get past the statement; the template doesn't keep
            // them.
            p.Value();
            if (p.AcceptComma())
                p.Value();
        } else {
            break;
        }
    }
    // The flag is needed because STYLE 0 is a valid choice that must not be replaced by the
    // default, 0x80880000.
    if (!styleGiven)
        d.style = 0x80000000u | 0x00800000u | 0x00080000u;   // WS_POPUP | WS_BORDER | WS_SYSMENU
    // The implied bits are added after the loop because STYLE assigns the whole value: a CAPTION
    // or FONT written before it would otherwise lose its bit.
    if (!d.caption.isEmpty())
        d.style |= 0x00C00000u;   // a caption implies WS_CAPTION
    if (!d.faceName.isEmpty())
        d.style |= 0x40;   // DS_SETFONT
    if (!p.Accept("BEGIN"))
        p.Fail(QStringLiteral("BEGIN expected"));
    // END is only looked at here and taken by Expect below. The check for the end of the text
    // gives a missing END its own message instead of a complaint about a control.
    while (!p.IsName("END")) {
        if (p.AtEnd())
            p.Fail(QStringLiteral("END expected"));
        d.controls.push_back(ParseControl(p));
        // Bounds what one template can build up: 4096 controls pass and the next one fails.
        if (d.controls.size() > 4096)
            p.Fail(QStringLiteral("too many controls"));
    }
    p.Expect("END");
    p.ExpectEnd();
}

// Reads options for as long as commas follow, so a comma with no option behind it is an error.
// Naming an option twice changes nothing.
uint32_t MenuFlags(Parser& p)
{
    uint32_t flags = 0;
    while (p.AcceptComma()) {
        if (p.Accept("GRAYED")) flags |= kMenuGrayed;
        else if (p.Accept("INACTIVE")) flags |= kMenuInactive;
        else if (p.Accept("CHECKED")) flags |= kMenuChecked;
        else if (p.Accept("MENUBARBREAK")) flags |= kMenuBarBreak;
        else if (p.Accept("MENUBREAK")) flags |= kMenuBreak;
        else if (p.Accept("HELP")) flags |= kMenuHelp;
        else p.Fail(QStringLiteral("a menu option expected"));
    }
    return flags;
}

// Reads one BEGIN to END block and calls itself for each POPUP. The menu's own items are at depth
// 0; the depth limit keeps the recursion, and with it the stack, bounded, so popups can nest 16
// deep and the 17th fails.
void ParseMenuItems(Parser& p, std::vector<MenuItem>& items, int depth)
{
    if (depth > 16)
        p.Fail(QStringLiteral("menus nest too deep"));
    if (!p.Accept("BEGIN"))
        p.Fail(QStringLiteral("BEGIN expected"));
    // Each call takes the END of its own block, so an inner popup can't close the outer one.
    while (!p.Accept("END")) {
        if (p.AtEnd())
            p.Fail(QStringLiteral("END expected"));
        MenuItem item;
        if (p.Accept("MENUITEM")) {
            // A separator has neither text nor id nor options.
            if (p.Accept("SEPARATOR")) {
                item.separator = true;
            } else {
                item.text = p.String();
                p.ExpectComma();
                item.id = p.Id32();
                item.flags = MenuFlags(p);
            }
        } else if (p.Accept("POPUP")) {
            item.popup = true;
            item.text = p.String();
            // A popup's options stand between its text and its BEGIN, so they must be read before
            // the recursion. It has no id of its own.
            item.flags = MenuFlags(p);
            ParseMenuItems(p, item.children, depth + 1);
        } else {
            p.Fail(QStringLiteral("MENUITEM or POPUP expected"));
        }
        items.push_back(std::move(item));
    }
}

// Runs a parse function over the text and turns a ParseError into false and a message. The
// template is built in a local object and moved to out only on success, so a failed parse leaves
// out as it was. Other exceptions pass through.
template <class T, class Fn>
bool Run(QByteArrayView text, T& out, QString* error, Fn parse)
{
    try {
        Parser p(text);
        T result;
        parse(p, result);
        out = std::move(result);
        return true;
    } catch (const ParseError& e) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(e.line).arg(e.what);
        return false;
    }
}

// Finds the file of a numbered template, reads it and hands it to one of the Parse functions. Here
// too out changes only when all checks have passed, and error may be null.
template <class T, class Fn>
bool LoadFile(const char* kind, const char* extension, unsigned id, T& out, QString* error, Fn parse)
{
    const QString path = FindResourceFile(QString::fromLatin1(kind), id, QString::fromLatin1(extension));
    QFile file(path);
    // No path and a file that can't be opened give the same message.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1 %2 not found").arg(QLatin1String(kind)).arg(id);
        return false;
    }
    // The size is checked before the file is read, so an oversized one is not pulled into memory;
    // the limit is 4194304 bytes.
    if (file.size() > 4 * 1024 * 1024) {
        if (error)
            *error = QStringLiteral("%1: the file is too large").arg(path);
        return false;
    }
    // A message of its own is needed because the caller's error may be null and because the path
    // is put in front of the reason.
    QString message;
    T result;
    // The bytes live only until this call returns. That is enough, because the parser decodes them
    // into strings of its own.
    if (!parse(file.readAll(), result, &message)) {
        if (error)
            *error = path + QStringLiteral(", ") + message;
        return false;
    }
    // The number inside the text must agree with the one asked for, so a file copied under another
    // number and not edited is rejected rather than loaded as the wrong template.
    if (result.id != id) {
        if (error)
            *error = QStringLiteral("%1: the template is number %2").arg(path).arg(result.id);
        return false;
    }
    out = std::move(result);
    return true;
}

} // namespace

// Looks a name up in the parser's own table, in upper or lower case. For an unknown name, value is
// left untouched.
bool ResourceConstant(const QString& name, int64_t& value)
{
    const auto it = Constants().find(name.toUpper());
    if (it == Constants().end())
        return false;
    value = *it;
    return true;
}

// On failure out is unchanged and error, if given, holds the line and the reason; the other Parse
// functions work the same way through Run.
bool ParseDialogTemplate(QByteArrayView text, DialogTemplate& out, QString* error)
{
    return Run(text, out, error, ParseDialog);
}

bool ParseMenuTemplate(QByteArrayView text, MenuTemplate& out, QString* error)
{
    return Run(text, out, error, [](Parser& p, MenuTemplate& m) {
        m.id = p.ResourceNumber();
        // Both keywords lead to the same grammar; the template doesn't record which was used.
        if (!p.Accept("MENU") && !p.Accept("MENUEX"))
            p.Fail(QStringLiteral("MENU expected"));
        ParseMenuItems(p, m.items, 0);
        p.ExpectEnd();
    });
}

// Each entry is a key, a command and options. VIRTKEY comes after the key whose meaning it
// changes, so the key's text is kept until the options have been read.
bool ParseAcceleratorTable(QByteArrayView text, AcceleratorTable& out, QString* error)
{
    return Run(text, out, error, [](Parser& p, AcceleratorTable& t) {
        t.id = p.ResourceNumber();
        p.Expect("ACCELERATORS");
        p.Expect("BEGIN");
        while (!p.Accept("END")) {
            if (p.AtEnd())
                p.Fail(QStringLiteral("END expected"));
            Accelerator a;
            QString keyText;
            bool isText = false;
            if (p.Peek().kind == Tok::String) {
                keyText = p.String();
                isText = true;
                // A caret and a letter make a control character, counted from A as 1: "^C" and
                // "^c" both give 3. A caret alone is an ordinary single character and goes to the
                // next branch.
                if (keyText.size() == 2 && keyText[0] == u'^' && keyText[1].isLetter()) {
                    a.key = uint16_t(keyText[1].toUpper().unicode() - u'A' + 1);   // a control character
                } else if (keyText.size() == 1) {
                    a.key = keyText[0].unicode();
                } else {
                    p.Fail(QStringLiteral("an accelerator key is one character"));
                }
            } else {
                // Without quotes the key is a number or a constant, so VK_F5 gives 0x74.
                a.key = uint16_t(p.Ranged(0, 0xFFFF, "a key"));
            }
            p.ExpectComma();
            a.command = p.Id32();
            // The options are read in turn and ASCII takes VIRTKEY back, so of these two the last
            // one counts.
            while (p.AcceptComma()) {
                if (p.Accept("VIRTKEY")) a.flags |= kAccelVirtKey;
                else if (p.Accept("ASCII")) a.flags &= uint8_t(~kAccelVirtKey);
                else if (p.Accept("NOINVERT")) a.flags |= kAccelNoInvert;
                else if (p.Accept("SHIFT")) a.flags |= kAccelShift;
                else if (p.Accept("CONTROL")) a.flags |= kAccelControl;
                else if (p.Accept("ALT")) a.flags |= kAccelAlt;
                else p.Fail(QStringLiteral("an accelerator option expected"));
            }
            // A virtual key given as a character is that key's code (upper case).
            if ((a.flags & kAccelVirtKey) && isText && keyText.size() == 1)
                a.key = QChar(a.key).toUpper().unicode();
            t.entries.push_back(a);
        }
        p.ExpectEnd();
    });
}

// The buttons are stored as a plain list of command numbers in the order they are written, with 0
// for a separator. That is why a BUTTON's command must be at least 1.
bool ParseToolbarTemplate(QByteArrayView text, ToolbarTemplate& out, QString* error)
{
    return Run(text, out, error, [](Parser& p, ToolbarTemplate& t) {
        t.id = p.ResourceNumber();
        p.Expect("TOOLBAR");
        // The size in the head holds for all buttons; the statements below carry no size of their
        // own.
        t.width = int(p.Ranged(1, 256, "a button width"));
        p.ExpectComma();
        t.height = int(p.Ranged(1, 256, "a button height"));
        p.Expect("BEGIN");
        while (!p.Accept("END")) {
            if (p.AtEnd())
                p.Fail(QStringLiteral("END expected"));
            if (p.Accept("SEPARATOR"))
                t.commands.push_back(0);
            else if (p.Accept("BUTTON"))
                t.commands.push_back(uint32_t(p.Ranged(1, 0xFFFF, "a command")));
            else
                p.Fail(QStringLiteral("BUTTON or SEPARATOR expected"));
        }
        p.ExpectEnd();
    });
}

// The loaders differ only in folder, extension and parse function. LoadFile takes the template
// type from out, so that type and the parse function must belong together.
bool LoadDialogTemplate(unsigned id, DialogTemplate& out, QString* error)
{
    return LoadFile("dialogs", "dlg", id, out, error, ParseDialogTemplate);
}

bool LoadMenuTemplate(unsigned id, MenuTemplate& out, QString* error)
{
    return LoadFile("menus", "menu", id, out, error, ParseMenuTemplate);
}

bool LoadAcceleratorTable(unsigned id, AcceleratorTable& out, QString* error)
{
    return LoadFile("accelerators", "acc", id, out, error, ParseAcceleratorTable);
}

bool LoadToolbarTemplate(unsigned id, ToolbarTemplate& out, QString* error)
{
    return LoadFile("toolbars", "toolbar", id, out, error, ParseToolbarTemplate);
}

} // namespace oz::res
