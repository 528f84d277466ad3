/*
 * Supplies the capture panels with a shared host object and with helpers for numbers, painting and
 * styling. Panels reach the host through one global accessor, which falls back to a built-in
 * instance. The camera questions go on to the host's facade and have fixed answers when there is
 * none. Time helpers split milliseconds into parts, and a small placeholder parser puts such
 * numbers into texts. The painting helpers draw the parent's background into a child shifted to
 * its place, then invalidate the child so that it draws over it.
 */
#include "acquisition/hardware/PanelHost.h"
#include "acquisition/ui/ButtonST.h"

#include "acquisition/hardware/Carte.h"
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowDC.h"
#include "platform/ui/Wnd.h"

#include <algorithm>

namespace {

// Not owned. Null selects the default host.
CPanelHost* g_panelHost = nullptr;

const char* const kApertureTexts[13] = {"1.0", "1.1", "1.2", "1.4", "1.6", "1.8", "2.0",
                                        "2.4", "2.8", "3.3", "4.0", "5.0", "6.3"};

} // namespace

CPanelHost& PanelHost()
{
    // Built at the first call and kept until the program ends, so values stored in the default
    // host are still there after another host was installed and removed.
    static CPanelHost defaultHost;
    return g_panelHost ? *g_panelHost : defaultHost;
}

void SetPanelHost(CPanelHost* host)
{
    // References obtained earlier from PanelHost() still point to the previous host.
    g_panelHost = host;
}

bool CPanelHost::IsWhiteLightAllowed()
{
    CCarte* carte = Carte();
    if (!carte || !carte->IsCameraType12())
        return true;
    if (!carte->HasLightBoard())
        return false;
    // Tested before the 28x case, because light table 6 lifts the ban on board 7 only here: table
    // 6 with board 7 is allowed, table 5 with board 7 is not.
    if (carte->IsLateControllerFirmware())
        return carte->GetLightTableType() == 6 || carte->GetLightBoardType() != 7;
    if (carte->IsControllerFirmware28x())
        return carte->GetLightBoardType() != 7;
    return true;
}

void CPanelHost::FillApertureCombo(CComboBox& combo)
{
    // Emptying first keeps a second call from doubling the entries. The selection goes with them,
    // so the caller has to set it again.
    combo.ResetContent();
    const QStringList texts = m_apertureTexts.isEmpty()
        ? QStringList{"0.95", "1.4", "2", "2.8", "4", "5.6", "8", "11", "16"}
        : m_apertureTexts;
    for (const QString& text : texts)
        combo.AddString(text);
}

void CPanelHost::FillGainCombo(CComboBox& combo)
{
    combo.ResetContent();
    for (const QString& text : m_gainTexts)
        combo.AddString(text);
}

bool CPanelHost::IsCameraType12()
{
    return Carte() && Carte()->IsCameraType12();
}

bool CPanelHost::IsCameraType13()
{
    return Carte() && Carte()->IsCameraType13();
}

bool CPanelHost::IsCameraAbsent()
{
    return !Carte() || Carte()->IsCameraAbsent();
}

bool CPanelHost::GetSensorTemperature(float& celsius)
{
    // Without a facade the call is skipped and celsius keeps the caller's value.
    return Carte() && Carte()->GetSensorTemperature(celsius);
}

QString CPanelHost::GetApertureText(int index)
{
    // An index outside 0 to 12, such as -1 for no selection, gives "1.0".
    return QString::fromLatin1(index >= 0 && index < 13 ? kApertureTexts[index] : kApertureTexts[0]);
}

namespace oz::panel {

void SplitExposureTime(int32_t ms, int& minutes, int& seconds, int& tenths)
{
    // Divisions truncate: 61250 ms gives 1 minute, 1 second and 2 tenths, and the last 50 ms are
    // dropped.
    minutes = ms / 60000;
    seconds = (ms % 60000) / 1000;
    tenths = (ms % 1000) / 100;
    // Keeps a short exposure from showing as zero: 80 ms would give 0, 0, 0 and becomes 1 tenth.
    if (minutes == 0 && seconds == 0 && tenths == 0)
        tenths = 1;
}

void SplitExposureTimeMs(int32_t ms, int& minutes, int& seconds, int& milliseconds)
{
    minutes = ms / 60000;
    seconds = (ms % 60000) / 1000;
    milliseconds = std::max(ms % 1000, 40);
}

namespace {

// One placeholder: "%" [flags] [width] conversion, filled by `value`; the
// zero flag and the width pad as printf does. minDigits > 0 forces zero
// padding to that many digits when the placeholder asks for less.
QString FillOne(const QString& spec, long long value, int minDigits)
{
    // The spec starts with "%" and ends with its conversion letter, so both scans run from 1 and
    // stop before the last character.
    bool zero = false, left = false, plus = false;
    int i = 1;
    for (; i < spec.size() - 1; ++i) {
        const QChar c = spec[i];
        if (c == u'0')
            zero = true;
        else if (c == u'-')
            left = true;
        else if (c == u'+')
            plus = true;
        else
            break;
    }
    int width = 0;
    for (; i < spec.size() - 1 && spec[i].isDigit(); ++i)
        width = width * 10 + spec[i].digitValue();
    const bool unsignedForm = spec.back() == u'u';
    // The unsigned form keeps the low 32 bits, so -1 reads 4294967295.
    QString digits = unsignedForm ? QString::number(static_cast<unsigned long long>(static_cast<uint32_t>(value)))
                                  : QString::number(value < 0 ? -value : value);
    const QString sign = !unsignedForm && value < 0 ? QStringLiteral("-") : plus ? QStringLiteral("+") : QString();
    // Skipped when the zero flag and width already give enough digits. With minDigits 3, the value
    // 40 under "%02d" becomes "040" here, while "%03d" gets its zero from the width step below.
    if (minDigits > 0 && digits.size() < minDigits && !(zero && width >= minDigits + sign.size())) {
        digits = digits.rightJustified(minDigits, u'0');
    }
    QString body = sign + digits;
    // Left alignment wins over the zero flag. Zeros go between sign and digits: -42 under "%05d"
    // gives "-0042".
    if (body.size() < width) {
        if (left)
            body = body.leftJustified(width, u' ');
        else if (zero)
            body = sign + digits.rightJustified(width - sign.size(), u'0');
        else
            body = body.rightJustified(width, u' ');
    }
    return body;
}

QString Fill(const QString& text, std::initializer_list<long long> values, int padIndex, int padDigits)
{
    // Built in one pass, so inserted text is never scanned again for placeholders.
    QString out;
    auto next = values.begin();
    int index = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < text.size() && QStringLiteral("0-+ ").contains(text[j]))
            ++j;
        while (j < text.size() && text[j].isDigit())
            ++j;
        // Length letters are accepted but removed before FillOne, which expects only flags, width
        // and conversion.
        if (j < text.size() && text[j] == u'l')
            ++j;
        if (j < text.size() && (text[j] == u'd' || text[j] == u'i' || text[j] == u'u') && next != values.end()) {
            QString spec = text.mid(i, j - i + 1);
            spec.remove(u'l');
            out += FillOne(spec, *next++, index == padIndex ? padDigits : 0);
            ++index;
            i = j;
        } else {
            // Only the "%" is copied; the following passes copy the rest as plain text. An unknown
            // conversion or one left without a value therefore stays as written.
            out += text[i];
        }
    }
    return out;
}

} // namespace

QString FormatNumbers(const QString& text, std::initializer_list<long long> values)
{
    return Fill(text, values, -1, 0);
}

QString FormatMinutesSeconds(const QString& text, int minutes, int seconds, int fraction, int fractionDigits)
{
    // Index 2, counted from 0 over the filled placeholders, is the fraction; only that one is
    // padded.
    return Fill(text, {minutes, seconds, fraction}, 2, fractionDigits);
}

QString FormatRemaining(int seconds)
{
    // 125 seconds gives 2 and 5, shown as "02 min 05 sec".
    const int s = std::max(seconds, 0);
    return FormatNumbers(oz::toolkit::LoadText(289), {s / 60, s % 60});
}

} // namespace oz::panel

namespace oz::panel {

void PostToParent(CWnd& wnd, UINT message, WPARAM wParam)
{
    // Posted rather than sent, so the caller's handler goes on before the parent reacts.
    if (CWnd* parent = wnd.GetParent())
        parent->PostMessage(message, wParam, 0);
}

void RedrawChild(CWnd& child)
{
    if (!child.GetSafeHwnd())
        return;
    CWnd* parent = child.GetParent();
    if (parent) {
        CRect rc;
        child.GetWindowRect(&rc);
        parent->ScreenToClient(&rc);
        parent->InvalidateRect(&rc, TRUE);
    }
    child.Invalidate();
}

void PaintBackgroundUnder(CWnd& child, const std::function<void(CDC*)>& paint)
{
    CWnd* parent = child.GetParent();
    if (!parent || !child.GetSafeHwnd())
        return;
    CRect rc;
    child.GetWindowRect(&rc);
    parent->ScreenToClient(&rc);
    {
        CClientDC dc(&child);
        // Lets paint use the parent's coordinates: for a child at (30, 40), the parent's point
        // (30, 40) lands on the child's (0, 0).
        dc.SetViewportOrg(-rc.left, -rc.top);
        paint(&dc);
    }
    // FALSE leaves out the erase, which would wipe the background just painted.
    child.Invalidate(FALSE);
}

void PaintPanelBackground(CBDialog& panel, CDC* dc)
{
    CRect rc;
    panel.GetClientRect(&rc);
    const int W = rc.Width(), H = rc.Height();
    panel.PaintGradient(dc, W, H);
    CBitmap& bitmap = panel.GetBackgroundBitmap();
    if (bitmap.IsNull())
        return;
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(&bitmap);
    if (!old)
        return;   // the bitmap is in use by another context
    // A step of at least 1 keeps the tiling loops from running forever on a zero size.
    const int bw = std::max(1, bitmap.Width()), bh = std::max(1, bitmap.Height());
    for (int y = 0; y < H; y += bh)
        for (int x = 0; x < W; x += bw)
            dc->BitBlt(x, y, bw, bh, &mem, 0, 0, SRCCOPY);
    // The bitmap must leave this context, or the next SelectObject on it fails and only the
    // gradient is drawn.
    mem.SelectObject(old);
}

void RepaintOverBackground(CBDialog& panel, CWnd& child)
{
    if (child.GetSafeHwnd())
        PaintBackgroundUnder(child, [&panel](CDC* dc) { PaintPanelBackground(panel, dc); });
}

std::unique_ptr<CFont> GiveArialFont(CWnd& wnd, int pixels, CWnd* fontSource)
{
    CWnd& source = fontSource ? *fontSource : wnd;
    LOGFONT lf{};
    if (CFont* current = source.GetFont())
        lf = current->GetLogFont();
    lf.SetFaceName(QStringLiteral("Arial"));
    // A negative height asks for character height rather than cell height.
    lf.lfHeight = -pixels;
    lf.lfWidth = 0;
    lf.lfWeight = FW_NORMAL;
    lf.lfQuality = ANTIALIASED_QUALITY;
    auto font = std::make_unique<CFont>();
    if (!font->CreateFontIndirect(&lf))
        return nullptr;
    // The window does not own the font: the caller must keep the returned pointer as long as the
    // window uses it. When creation fails, the window keeps its old font.
    wnd.CWnd::SetFont(font.get(), TRUE);
    return font;
}

void StyleCapturePanel(CBDialog& panel, CButtonST& title, CButtonST& icon, bool transparentIcon, CButtonST& preview,
                       CButtonST& start, CButtonST& setup)
{
    panel.SetBackgroundMode(0);
    panel.SetBackgroundBitmap(341);
    const COLORREF titleColour = oz::toolkit::SkinColour(226);
    panel.StyleButton(title, titleColour, 0, 0, 14);
    panel.StyleButton(icon, titleColour, 0, 587, 14);
    if (transparentIcon)
        icon.SetTransparentBackground(true);
    CRect iconRect, titleRect;
    icon.GetWindowRect(&iconRect);
    panel.ScreenToClient(&iconRect);
    title.GetWindowRect(&titleRect);
    panel.ScreenToClient(&titleRect);
    // Only the left edge changes: an icon ending at x = 40 puts the title at 40 with its own top
    // and size. Both rectangles are in panel coordinates by now, as MoveWindow needs for a child.
    title.MoveWindow(iconRect.right, titleRect.top, titleRect.Width(), titleRect.Height());
    panel.StyleButtonRow(preview, start, setup);
}

} // namespace oz::panel
