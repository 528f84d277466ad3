#include "analysis/tools/EnhDialogs.h"

#include "acquisition/ui/ColorButton.h"
#include "acquisition/ui/Grid.h"
#include "acquisition/ui/KDFontDialog.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/tools/Commentaire.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/WindowDC.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace lanix {

namespace {

constexpr uint32_t DEF_BK_DLG_DEP = 555, DEF_BK_DLG_FIN = 556;

// The help button and the close button of a tool dialog, styled as the
// skinned base does (layout flags 6), and the plain fill of colour 556.
void StyleToolDialog(CSingleDialog& dlg, int helpId, int closeId, bool gradient, CTransparentButton* text = nullptr)
{
    // Button 1 is the close button, button 3 the help button.
    if (dlg.GetDlgItem(closeId))
        dlg.SubclassDlgItem(UINT(closeId), &dlg.m_buttons[0]);
    if (dlg.GetDlgItem(helpId))
        dlg.SubclassDlgItem(UINT(helpId), &dlg.m_buttons[2]);
    if (text && dlg.GetDlgItem(1046)) {
        dlg.SubclassDlgItem(1046, text);
        text->SetTextColor(ResourceColour(DEF_TEXT_COLOR_DLG_FUNC_BUTTON));
    }
    dlg.SetupButtons(6);
    const COLORREF end = ResourceColour(DEF_BK_DLG_FIN);
    dlg.SetBackgroundColors(gradient ? ResourceColour(DEF_BK_DLG_DEP) : end, end, false);
}

void ShowHelp(UINT templateId)
{
    if (CGelmoraApp* app = GetGelmoraApp())
        app->ShowHelpTopic(int(templateId));
}

QString AngleText(double angle) { return QString::asprintf("%5.2f", angle); }

} // namespace

CCommentaire& AnnotationStyle()
{
    if (CGelmoraApp* app = GetGelmoraApp())
        if (CCommentaire* style = app->GetDefaultAnnotation())
            return *style;
    static CCommentaire fallback;
    return fallback;
}

// ================================================================ CEnhCroppingDlg

IMPLEMENT_DYNAMIC(CEnhCroppingDlg, CSingleDialog)

BOOL CEnhCroppingDlg::Create(CWnd* pOwner)
{
    m_pOwner = pOwner;
    return CDialog::Create(IDD, pOwner);
}

BOOL CEnhCroppingDlg::OnInitDialog()
{
    CSingleDialog::OnInitDialog();
    StyleToolDialog(*this, IDC_HELP_BUTTON, IDC_CLOSE, false, &m_text);
    SetDlgItemText(IDC_TEXT, LoadText(264));
    ApplyPlacement();
    return TRUE;
}

BOOL CEnhCroppingDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_CLOSE:
            if (m_pOwner)
                m_pOwner->SendMessage(WM_ENHANCEMENT, EnhGroupParam(kEnhGroupCrop), EnhActionParam(kEnhCropToggle));
            return TRUE;
        case IDC_CROP:
            if (m_pOwner)
                m_pOwner->SendMessage(WM_ENHANCEMENT, EnhGroupParam(kEnhGroupCrop), EnhActionParam(kEnhCropDo));
            return TRUE;
        case IDC_HELP_BUTTON: ShowHelp(IDD); return TRUE;
        default: break;
        }
    }
    return CSingleDialog::OnCommand(wParam, lParam);
}

// ================================================================ CEnhRotateDlg

IMPLEMENT_DYNAMIC(CEnhRotateDlg, CSingleDialog)

CEnhRotateDlg::~CEnhRotateDlg() = default;

BOOL CEnhRotateDlg::Create(CWnd* pOwner)
{
    m_pOwner = pOwner;
    m_nTimer = 0;
    m_bSettingUp = true;
    return CDialog::Create(IDD, pOwner);
}

BOOL CEnhRotateDlg::OnInitDialog()
{
    CSingleDialog::OnInitDialog();
    StyleToolDialog(*this, IDC_HELP_BUTTON, IDC_CLOSE, false, &m_text);
    SetDlgItemText(IDC_TEXT, LoadText(265));
    Setup(1, 30.0, CRect(0, 0, 0, 0), 15.0);
    ApplyPlacement();
    return TRUE;
}

void CEnhRotateDlg::Setup(int direction, double maxAngle, const CRect& imageRect, double angle)
{
    CheckRadioButton(IDC_VERTICAL, IDC_HORIZONTAL, direction == 1 ? IDC_VERTICAL : IDC_HORIZONTAL);
    m_tracker.SetHorizontalReference(direction != 1);
    m_dMaxAngle = maxAngle;
    m_tracker.SetLimit(maxAngle);
    if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_SPIN)))
        spin->SetRange32(-int(maxAngle), int(maxAngle));
    m_bSettingUp = true;
    WriteAngle(angle);
    m_tracker.SetBounds(imageRect.left, imageRect.top, imageRect.right, imageRect.bottom);
    m_tracker.SetNotifyWindow(this);
}

void CEnhRotateDlg::WriteAngle(double angle) { SetDlgItemText(IDC_ANGLE, AngleText(angle)); }

double CEnhRotateDlg::ReadAngle() const
{
    bool ok = false;
    const double value = GetDlgItemText(IDC_ANGLE).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

void CEnhRotateDlg::StartTimer(UINT ms)
{
    StopTimer();
    m_nTimer = SetTimer(kAngleTimer, ms);
}

void CEnhRotateDlg::StopTimer()
{
    if (m_nTimer) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
}

void CEnhRotateDlg::Report(int action)
{
    if (m_pOwner)
        m_pOwner->SendMessage(WM_ENHANCEMENT, EnhGroupParam(kEnhGroupRotation),
                              EnhActionParam(action) | (action == kEnhRotateRepaint ? 1 : 0));
}

void CEnhRotateDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kAngleTimer) {
        CSingleDialog::OnTimer(nIDEvent);
        return;
    }
    StopTimer();
    double angle = ReadAngle();
    if (std::fabs(angle) > m_dMaxAngle) {
        angle = angle < 0 ? -m_dMaxAngle : m_dMaxAngle;
        WriteAngle(angle);   // a change of its own: the timer runs again
    }
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_ANGLE))) {
        const int end = int(edit->GetWindowText().size());
        edit->SetSel(end, end);
    }
    m_tracker.SetAngle(std::clamp(angle, -m_dMaxAngle, m_dMaxAngle));
    Report(kEnhRotateRepaint);
}

void CEnhRotateDlg::SpinStep(int delta)
{
    const double angle = std::clamp(ReadAngle() + delta, -m_dMaxAngle, m_dMaxAngle);
    WriteAngle(angle);
    m_tracker.SetAngle(angle);
    Report(kEnhRotateRepaint);
    m_bSpinStep = true;
}

void CEnhRotateDlg::ApplyDirection(bool vertical)
{
    CheckRadioButton(IDC_VERTICAL, IDC_HORIZONTAL, vertical ? IDC_VERTICAL : IDC_HORIZONTAL);
    m_tracker.SetHorizontalReference(!vertical);
    m_tracker.SetAngle(std::clamp(ReadAngle(), -m_dMaxAngle, m_dMaxAngle));
    Report(kEnhRotateRepaint);
}

BOOL CEnhRotateDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_ANGLE && code == EN_CHANGE) {
        // 750 ms after typing; at once for what the dialog itself wrote.
        StartTimer(m_bSettingUp || m_bSpinStep ? 1 : kTypingDelay);
        m_bSettingUp = false;
        m_bSpinStep = false;
        return TRUE;
    }
    if (code != BN_CLICKED)
        return CSingleDialog::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_CLOSE: Report(kEnhRotateToggle); return TRUE;
    case IDC_ROTATE: Report(kEnhRotateDo); return TRUE;
    case IDC_UNDO: Report(kEnhRotateUndo); return TRUE;
    case IDC_VERTICAL:
    case IDC_LABEL_VERTICAL: ApplyDirection(true); return TRUE;
    case IDC_HORIZONTAL:
    case IDC_LABEL_HORIZONTAL: ApplyDirection(false); return TRUE;
    case IDC_HELP_BUTTON: ShowHelp(IDD); return TRUE;
    default: return CSingleDialog::OnCommand(wParam, lParam);
    }
}

LRESULT CEnhRotateDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ANGLE_TRACKER_MOVED: WriteAngle(m_tracker.GetAngle()); return 0;
    case WM_SHOWWINDOW:
        // The tracker's notice of a drag comes as a show message without a state.
        if (wParam == 0 && lParam == 0 && m_tracker.IsDragging()) {
            WriteAngle(m_tracker.GetAngle());
            return 0;
        }
        break;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->idFrom == UINT_PTR(IDC_SPIN) && hdr->code == UDN_DELTAPOS) {
            SpinStep(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
            return 1;   // the value lives in the edit field, not in the spin button
        }
        break;
    }
    default: break;
    }
    return CSingleDialog::WindowProc(message, wParam, lParam);
}

BOOL CEnhRotateDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN)
        return TRUE;
    // Escape goes to the standard key handling here (the skinned base would swallow it).
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE)
        return CBDialog::PreTranslateMessage(pMsg);
    return CSingleDialog::PreTranslateMessage(pMsg);
}

void CEnhRotateDlg::OnDestroy()
{
    StopTimer();
    CSingleDialog::OnDestroy();
}

void CEnhRotateDlg::DrawTracker(CDC* pDC, double zoom, int offsetX, int offsetY) const
{
    if (!pDC || zoom <= 0)
        return;
    const CRect r = m_tracker.GetRect();
    const auto view = [&](int v, int offset) { return int(std::lround(v * zoom)) - offset; };
    const CRect bounds(view(r.left, offsetX), view(r.top, offsetY), view(r.right, offsetX), view(r.bottom, offsetY));
    const CPoint c = m_tracker.GetCentre();
    m_tracker.Draw(pDC, bounds, CPoint(view(c.x, offsetX), view(c.y, offsetY)));
}

// ================================================================ CEnhSymbolDlg

namespace {

class CSymbolGrid : public CGridCtrl
{
public:
    explicit CSymbolGrid(CEnhSymbolDlg& owner) : m_owner(owner) {}

protected:
    void OnLButtonDblClk(UINT nFlags, CPoint point) override
    {
        CGridCtrl::OnLButtonDblClk(nFlags, point);
        const CCellID cell = GetFocusCell();
        if (cell.row >= 0 && cell.col >= 0)
            m_owner.SelectCell(cell.row, cell.col, true);
    }

private:
    CEnhSymbolDlg& m_owner;
};

} // namespace

IMPLEMENT_DYNAMIC(CEnhSymbolDlg, CSingleDialog)

CEnhSymbolDlg::CEnhSymbolDlg(CWnd* pParent) : CSingleDialog(IDD, pParent) {}
CEnhSymbolDlg::~CEnhSymbolDlg() = default;

bool CEnhSymbolDlg::CellOf(int code, int& row, int& column)
{
    row = code % 17;
    column = code / 17;
    return code >= 0 && code < 256 && row < kRows && column < kColumns;
}

BOOL CEnhSymbolDlg::OnInitDialog()
{
    CSingleDialog::OnInitDialog();
    SetupButtons(7);
    SetBackgroundColors(ResourceColour(DEF_BK_DLG_FIN), ResourceColour(DEF_BK_DLG_FIN), false);
    CRect rc(8, 8, 328, 118);
    if (CWnd* place = GetDlgItem(IDC_GRID)) {
        place->GetWindowRect(&rc);
        ScreenToClient(&rc);
        place->DestroyWindow();
    }
    m_pGrid = std::make_unique<CSymbolGrid>(*this);
    m_pGrid->Create(rc, this, IDC_GRID);
    m_pGrid->SetEditable(false);
    m_pGrid->SetRowCount(kRows);
    m_pGrid->SetColumnCount(kColumns);
    m_pGrid->SetFixedRowCount(0);
    m_pGrid->SetFixedColumnCount(0);
    if (m_bFont)
        m_pGrid->SetFont(m_font);
    for (int code = 0; code < 256; ++code) {
        int row = 0, column = 0;
        if (CellOf(code, row, column))
            m_pGrid->SetItemText(row, column, QString(QChar(code)));
    }
    return TRUE;
}

void CEnhSymbolDlg::SelectCell(int row, int column, bool close)
{
    if (m_pGrid)
        m_strSymbol = m_pGrid->GetItemText(row, column);
    if (close)
        EndDialog(IDOK);
}

BOOL CEnhSymbolDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* nm = reinterpret_cast<const NM_GRIDVIEW*>(lParam);
    if (wParam == IDC_GRID && nm && nm->hdr.code == GVN_SELCHANGED && nm->iRow >= 0 && nm->iColumn >= 0) {
        SelectCell(nm->iRow, nm->iColumn, false);
        return TRUE;
    }
    return CSingleDialog::OnNotify(wParam, lParam, pResult);
}

// ================================================================ CEnhCommentDlg

IMPLEMENT_DYNAMIC(CEnhCommentDlg, CSingleDialog)

CEnhCommentDlg::CEnhCommentDlg() : CSingleDialog(IDD, nullptr) {}
CEnhCommentDlg::~CEnhCommentDlg() = default;

BOOL CEnhCommentDlg::Create(CWnd* pOwner)
{
    m_pOwner = pOwner;
    return CDialog::Create(IDD, pOwner);
}

BOOL CEnhCommentDlg::OnInitDialog()
{
    CSingleDialog::OnInitDialog();
    StyleToolDialog(*this, IDC_HELP_BUTTON, IDC_CLOSE, true);
    m_pColour = std::make_unique<CColorButton>();
    if (GetDlgItem(IDC_COLOUR))
        SubclassDlgItem(IDC_COLOUR, m_pColour.get());
    CCommentaire& style = AnnotationStyle();
    RefreshFonts();
    RefreshFontText();
    static const int radios[3] = {IDC_ORIENT_0, IDC_ORIENT_1, IDC_ORIENT_2};
    CheckRadioButton(IDC_ORIENT_1, IDC_ORIENT_2, radios[std::min<int>(style.GetOrientation(), 2)]);
    if (auto* colour = dynamic_cast<CColorButton*>(GetDlgItem(IDC_COLOUR)))
        colour->SetColor(style.GetColor());
    RefreshFonts();
    ApplyPlacement();
    return TRUE;
}

QString CEnhCommentDlg::GetCommentText() const { return GetDlgItemText(IDC_COMMENT); }

void CEnhCommentDlg::WriteComment(const QString& text)
{
    // The multi-line field raises no change for what the dialog writes itself.
    m_bWriting = true;
    SetDlgItemText(IDC_COMMENT, text);
    m_bWriting = false;
}

void CEnhCommentDlg::Report(int action)
{
    if (m_pOwner)
        m_pOwner->SendMessage(WM_ENHANCEMENT, EnhGroupParam(kEnhGroupText), EnhActionParam(action));
}

void CEnhCommentDlg::ShowAnnotation(const CCommentaire& annotation)
{
    WriteComment(annotation.GetText());
    if (auto* colour = dynamic_cast<CColorButton*>(GetDlgItem(IDC_COLOUR)))
        colour->SetColor(annotation.GetColor());
    static const int radios[3] = {IDC_ORIENT_0, IDC_ORIENT_1, IDC_ORIENT_2};
    for (int i = 0; i < 3; ++i)
        CheckDlgButton(radios[i], annotation.GetOrientation() == i ? BST_CHECKED : BST_UNCHECKED);
    RefreshFonts(const_cast<CCommentaire&>(annotation).GetFont());
    RefreshFontText();
    MoveCaretToEnd();
}

void CEnhCommentDlg::RefreshFonts(CFont* pFont)
{
    CGelmoraApp* app = GetGelmoraApp();
    if (app && !app->Is96DpiDialogs())
        if (CFont* dialogFont = app->GetDialogFont())
            SendMessageToDescendants(WM_SETFONT, WPARAM(dialogFont), FALSE);
    LOGFONT lf{};
    if (pFont && pFont->GetSafeHandle()) {
        pFont->GetLogFont(&lf);
    } else {
        CCommentaire& style = AnnotationStyle();
        if (!style.HasFont()) {
            LOGFONT own{};
            GetDialogFont()->GetLogFont(&own);
            style.SetFont(own);
        }
        lf = style.GetLogFont();
    }
    lf.lfHeight = -16;
    lf.lfEscapement = 0;
    lf.lfOrientation = 0;
    auto font = std::make_unique<CFont>();
    font->CreateFontIndirect(&lf);
    if (CWnd* edit = GetDlgItem(IDC_COMMENT))
        edit->SetFont(font.get(), TRUE);
    m_pCommentFont = std::move(font);   // the previous field font goes now
    Invalidate();
}

QString CEnhCommentDlg::FontDescription(const LOGFONT& font, int pixelsPerInch)
{
    return QStringLiteral("%1 %2 %3").arg(font.FaceName(), LoadText(272)).arg(-MulDiv(72, font.lfHeight, pixelsPerInch));
}

void CEnhCommentDlg::RefreshFontText()
{
    CClientDC dc(this);
    SetDlgItemText(IDC_FONT_TEXT, FontDescription(AnnotationStyle().GetLogFont(), dc.GetDeviceCaps(LOGPIXELSY)));
}

QString CEnhCommentDlg::AppendLine(const QString& text, const QString& line)
{
    return text.isEmpty() ? line : text + QStringLiteral("\r\n") + line;
}

void CEnhCommentDlg::AppendAndReport(const QString& line)
{
    WriteComment(AppendLine(GetCommentText(), line));
    Report(kEnhTextChanged);
    MoveCaretToEnd();
}

void CEnhCommentDlg::MoveCaretToEnd()
{
    auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_COMMENT));
    if (!edit)
        return;
    edit->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    edit->SendMessage(WM_LBUTTONUP, 0, 0);
    edit->SetFocus();
    const int end = int(edit->GetWindowText().size());
    edit->SetSel(end, end);
}

void CEnhCommentDlg::SelectOrientation(int orientation)
{
    static const int radios[3] = {IDC_ORIENT_0, IDC_ORIENT_1, IDC_ORIENT_2};
    for (int i = 0; i < 3; ++i)
        CheckDlgButton(radios[i], i == orientation ? BST_CHECKED : BST_UNCHECKED);
    AnnotationStyle().SetOrientation(uint8_t(orientation));
    if (orientation == 2)
        Report(kEnhTextFont);
    Report(kEnhTextOrientation);
}

void CEnhCommentDlg::OnModifyFont()
{
    CCommentaire& style = AnnotationStyle();
    const LOGFONT saved = style.GetLogFont();
    LOGFONT working = saved;
    CKDFontDialog dlg(&working, CF_SCREENFONTS, nullptr, this);
    dlg.m_pTarget = this;
    if (dlg.DoModal() == IDOK) {
        LOGFONT chosen{};
        dlg.GetCurrentFont(&chosen);
        style.SetFont(chosen);
    } else {
        style.SetFont(saved);
    }
    RefreshFonts();
    RefreshFontText();
    Report(kEnhTextFont);
}

void CEnhCommentDlg::OnAddSymbol()
{
    CEnhSymbolDlg picker(this);
    picker.SetLogFont(AnnotationStyle().GetLogFont());
    const INT_PTR result = m_runSymbolPicker ? m_runSymbolPicker(picker) : picker.DoModal();
    if (result == IDOK) {
        WriteComment(GetCommentText() + picker.GetSymbol());
        Report(kEnhTextChanged);
    }
    MoveCaretToEnd();
}

BOOL CEnhCommentDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_COMMENT && code == EN_CHANGE) {
        if (!m_bWriting)
            Report(kEnhTextChanged);
        return TRUE;
    }
    if (code != BN_CLICKED)
        return CSingleDialog::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_DATE: AppendAndReport(LoadText(239) + CGelmoraApp::GetDateText() + QLatin1Char(' ')); return TRUE;
    case IDC_TIME: AppendAndReport(LoadText(240) + CGelmoraApp::GetTimeText() + QLatin1Char(' ')); return TRUE;
    case IDC_SHORT_NAME: {
        const QFileInfo info(m_strPath);
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        AppendAndReport(LoadText(241) + QStringLiteral(" %1%2 ").arg(info.completeBaseName(), suffix));
        return TRUE;
    }
    case IDC_LONG_NAME: AppendAndReport(LoadText(241) + QLatin1Char(' ') + m_strPath + QLatin1Char(' ')); return TRUE;
    case IDC_CLOSE: Report(kEnhTextToggle); return TRUE;
    case IDC_CLEAR:
        WriteComment(QString());
        Report(kEnhTextChanged);
        MoveCaretToEnd();
        return TRUE;
    case IDC_NEW:
        WriteComment(QString());
        Report(kEnhTextNew);
        MoveCaretToEnd();
        return TRUE;
    case IDC_DELETE:
        Report(kEnhTextDelete);
        MoveCaretToEnd();
        return TRUE;
    case IDC_MODIFY_FONT: OnModifyFont(); MoveCaretToEnd(); return TRUE;
    case IDC_SYMBOL: OnAddSymbol(); return TRUE;
    case IDC_ORIENT_0:
    case IDC_LABEL_0: SelectOrientation(0); MoveCaretToEnd(); return TRUE;
    case IDC_ORIENT_1:
    case IDC_LABEL_1: SelectOrientation(1); MoveCaretToEnd(); return TRUE;
    case IDC_ORIENT_2:
    case IDC_LABEL_2: SelectOrientation(2); MoveCaretToEnd(); return TRUE;
    case IDC_HELP_BUTTON: ShowHelp(IDD); return TRUE;
    default: return CSingleDialog::OnCommand(wParam, lParam);
    }
}

LRESULT CEnhCommentDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == CColorButton::CPN_SELENDOK) {
        AnnotationStyle().SetColor(COLORREF(wParam));
        Report(kEnhTextColour);
        MoveCaretToEnd();
        return 0;
    }
    if (message == WM_FONT_APPLIED) {
        if (CKDFontDialog* dlg = CKDFontDialog::Current()) {
            LOGFONT lf{};
            dlg->GetCurrentFont(&lf);
            AnnotationStyle().SetFont(lf);
        }
        RefreshFonts();
        RefreshFontText();
        Report(kEnhTextFont);
        return 0;
    }
    return CSingleDialog::WindowProc(message, wParam, lParam);
}

} // namespace lanix
