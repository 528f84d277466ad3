#include "analysis/tools/EnhFunctionFormView.h"

#include "acquisition/document/ImageOpList.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TransparentControls.h"
#include "acquisition/ui/UndoHistory.h"
#include "analysis/app/SkinnedDialog.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/SelectFunction.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/EnhDialogs.h"
#include "analysis/tools/GlpViewer.h"
#include "analysis/workspace/FormImageView.h"
#include "platform/gdi/Dc.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Folders.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/services/CommonDialogs.h"

#include <algorithm>

namespace lanix {

namespace {

constexpr uint32_t DEF_COLBK_DLG = 550, DEF_COUL_FOND_FORMIMAGEVIEW = 448;
// The square that a function's 16-pixel picture is centred in.
constexpr int kIconBox = 20;
constexpr COLORREF kMagenta = 0xFF00FF;

struct ButtonInfo
{
    UINT id;
    int right;   // -1: none
    UINT icon;
};
constexpr ButtonInfo kButtons[18] = {
    {1136, 0, 365},  {1169, 3, 380}, {1277, 3, 385}, {1274, 3, 372}, {1292, 0, 370}, {1293, 3, 379},
    {1298, 3, 373},  {1284, -1, 374}, {1223, 3, 375}, {1224, 3, 369}, {1273, 3, 381}, {1275, 3, 378},
    {1276, 0, 377},  {1291, 3, 382}, {1281, 3, 387}, {1282, 3, 376}, {1283, 3, 386}, {1300, 0, 371}};

const ButtonInfo* InfoOf(UINT id)
{
    for (const ButtonInfo& b : kButtons)
        if (b.id == id)
            return &b;
    return nullptr;
}

} // namespace

IMPLEMENT_DYNCREATE(CEnhFunctionFormView, CKDFormView)

CEnhFunctionFormView::CEnhFunctionFormView() : CKDFormView(IDD) {}

CEnhFunctionFormView::~CEnhFunctionFormView() = default;

CImageDoc* CEnhFunctionFormView::GetDocument() const { return dynamic_cast<CImageDoc*>(m_pDocument); }

QStringList CEnhFunctionFormView::UndoHistoryLines(CImageOpList& ops)
{
    QStringList lines;
    CImageOpRecord* op = nullptr;
    const QString rotation = QStringLiteral("Image Rotation");
    for (bool more = ops.GetFirst(op); more && op; more = ops.GetNext(op)) {
        QString text;
        switch (op->m_kind) {
        case kOpPseudoColor: text = QStringLiteral("Pseudo colors"); break;
        case kOpInversion: text = QStringLiteral("Image inversion"); break;
        case kOpRotation:
            text = QString::asprintf("%s (%8.2f", rotation.toLatin1().constData(), op->m_value / 100.0) +
                   QStringLiteral("\u00b0)");
            break;
        case kOpRotate90: text = rotation + QStringLiteral(" (90\u00b0)"); break;
        case kOpMirrorHorizontal: text = QStringLiteral("Horizontal mirror"); break;
        case kOpMirrorVertical: text = QStringLiteral("Vertical mirror"); break;
        case kOpBrightness: text = QStringLiteral("Brightness (%1%)").arg(op->m_value); break;
        case kOpContrast: text = QStringLiteral("Contrast (%1%)").arg(op->m_value); break;
        default: continue;
        }
        lines.prepend(text);
    }
    return lines;
}

// ---------------------------------------------------------------- controls

int CEnhFunctionFormView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CKDFormView::OnCreate(lpCreateStruct) == -1)
        return -1;
    CreateControls();
    return 0;
}

void CEnhFunctionFormView::CreateControls()
{
    oz::res::DialogTemplate form;
    if (!oz::res::LoadDialogTemplate(IDD, form))
        return;
    const LOGFONT lf = oz::ui::TemplateFont(form);
    m_pFormFont = std::make_unique<CFont>();
    m_pFormFont->CreateFontIndirect(&lf);
    const CSize units = oz::ui::DialogBaseUnits(lf);
    for (const auto& control : form.controls) {
        const UINT id = UINT(uint16_t(control.id));
        const CRect rc = oz::ui::DialogUnitsToPixels(control.x, control.y, control.cx, control.cy, units);
        const DWORD style = (control.style | WS_CHILD | WS_VISIBLE);
        CWnd* made = nullptr;
        if (id == IDC_EDIT_CONTRAST || id == IDC_EDIT_BRIGHTNESS) {
            auto& edit = m_pEdits[id == IDC_EDIT_CONTRAST ? 0 : 1];
            edit = std::make_unique<CEdit>();
            if (edit->CreateEx(control.exStyle | WS_EX_CLIENTEDGE, QStringLiteral("Edit"), QString(), style, rc, this, id))
                made = edit.get();
        } else if (id == IDC_TRACK_CONTRAST || id == IDC_TRACK_BRIGHTNESS) {
            auto& track = m_pTracks[id == IDC_TRACK_CONTRAST ? 0 : 1];
            track = std::make_unique<CSliderCtrl>();
            if (track->Create(style, rc, this, id))
                made = track.get();
        } else if (id == IDC_LABEL_CONTRAST || id == IDC_LABEL_BRIGHTNESS) {
            auto& label = m_pLabels[id == IDC_LABEL_CONTRAST ? 0 : 1];
            label = std::make_unique<CTransparentButton>();
            if (label->Create(control.text, WS_CHILD | WS_VISIBLE | BS_LEFT, rc, this, id)) {
                label->SetTextColor(ResourceColour(DEF_TEXT_COLOR_DLG_FUNC_BUTTON));
                made = label.get();
            }
        } else if (id == IDC_GROUP) {
            m_pGroup = std::make_unique<CTransparentGroupBox>();
            if (m_pGroup->Create(control.text, style, rc, this, id)) {
                m_pGroup->SetTextColour(ResourceColour(DEF_TEXT_COLOR_DLG_FUNC_BUTTON));
                made = m_pGroup.get();
            }
        } else if (id == IDC_PROGRESS) {
            m_pProgress = std::make_unique<CProgressCtrl>();
            if (m_pProgress->Create(style & ~WS_VISIBLE, rc, this, id))
                made = m_pProgress.get();
        } else {
            for (size_t i = 0; i < kButtonIds.size(); ++i) {
                if (kButtonIds[i] != id)
                    continue;
                m_buttons[i] = std::make_unique<CButtonST>();
                if (m_buttons[i]->CreateEx(control.exStyle, QStringLiteral("Button"), control.text, style, rc, this,
                                           id))
                    made = m_buttons[i].get();
            }
        }
        if (made)
            made->SetFont(m_pFormFont.get(), FALSE);
    }
    for (CSliderCtrl* track : {ContrastTrack(), BrightnessTrack()})
        if (track) {
            track->SetRange(0, 100);
            track->SetPos(50);
        }
    if (m_pProgress)
        m_pProgress->ShowWindow(SW_HIDE);
    StyleButtons();
}

CButtonST* CEnhFunctionFormView::GetButton(UINT id) const
{
    for (size_t i = 0; i < kButtonIds.size(); ++i)
        if (kButtonIds[i] == id)
            return m_buttons[i].get();
    return nullptr;
}

void CEnhFunctionFormView::StyleButtons()
{
    const COLORREF text = ResourceColour(DEF_TEXT_COLOR_DLG_FUNC_BUTTON);
    for (size_t b = 0; b < m_buttons.size(); ++b) {
        CButtonST* button = m_buttons[b].get();
        if (!button)
            continue;
        button->SetFlat(TRUE, FALSE);
        button->SetCaptionOverFace(true);
        for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
            button->SetColor(i, text, FALSE);
        // The function's picture at the left of the face, the caption beside it.
        if (const ButtonInfo* info = InfoOf(kButtonIds[b]))
            button->SetOverlayIcon(oz::res::LoadIconResource(info->icon), kIconBox, kIconBox);
    }
    HighlightFunctionButton(0, false);
}

void CEnhFunctionFormView::HighlightFunctionButton(UINT id, bool on)
{
    // Frame 368 for the active function, 366 hovered and 367 otherwise (the
    // frames' insides are transparent: the face colour shows the same states).
    const COLORREF normal = RGB(21, 91, 153), hover = RGB(40, 120, 190), active = RGB(226, 140, 30);
    const UINT previous = m_nHighlighted;
    m_nHighlighted = on ? id : 0;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        CButtonST* button = m_buttons[i].get();
        if (!button)
            continue;
        const bool lit = on && kButtonIds[i] == id;
        button->SetColor(CButtonST::BTNST_COLOR_BK_IN, lit ? active : hover, FALSE);
        button->SetColor(CButtonST::BTNST_COLOR_BK_OUT, lit ? active : normal, FALSE);
        button->SetColor(CButtonST::BTNST_COLOR_BK_FOCUS, lit ? active : normal, FALSE);
        if (lit || kButtonIds[i] == previous || !button->HasBitmap())
            button->SetBitmaps(lit ? 368 : 366, kMagenta, lit ? 368 : 367, kMagenta);
        if (button->GetSafeHwnd())
            button->Invalidate();
    }
}

void CEnhFunctionFormView::ApplyDialogFont()
{
    CGelmoraApp* app = GetGelmoraApp();
    CFont* font = app ? app->GetDialogFont() : nullptr;
    if (!font)
        return;
    for (auto& button : m_buttons)
        if (button && button->GetSafeHwnd())
            button->SetFont(font, TRUE);
    for (CWnd* w : std::initializer_list<CWnd*>{m_pEdits[0].get(), m_pEdits[1].get(), m_pLabels[0].get(),
                                                 m_pLabels[1].get(), m_pGroup.get()})
        if (w && w->GetSafeHwnd())
            w->SetFont(font, TRUE);
}

void CEnhFunctionFormView::OnInitialUpdate()
{
    CKDFormView::OnInitialUpdate();
    if (!m_buttons[0])
        CreateControls();
    CGelmoraApp* app = GetGelmoraApp();
    if (app && !app->Is96DpiDialogs())
        ApplyDialogFont();
    const bool first = m_background[0].LoadBitmap(321);
    const bool second = m_background[1].LoadBitmap(322);
    if (!first && !second)
        SetBackgroundColor(app ? app->GetDefaultColour(DEF_COLBK_DLG) : RGB(17, 17, 18));
    SetScrollSizes(MM_TEXT, CSize(0, 0));
    SetContrast(50);
    SetBrightness(50);
    m_bProgrammatic = false;
    if (app)
        if (CMainFrame* frame = app->GetMainFrame())
            frame->MaximizeActiveChild();
    HighlightFunctionButton(0, false);
    (void)DEF_COUL_FOND_FORMIMAGEVIEW;
}

BOOL CEnhFunctionFormView::OnEraseBkgnd(CDC* pDC)
{
    if (m_background[0].IsNull() && m_background[1].IsNull())
        return CKDFormView::OnEraseBkgnd(pDC);
    CRect client;
    GetClientRect(&client);
    CDC memory;
    memory.CreateCompatibleDC(pDC);
    int left = 0;
    if (!m_background[1].IsNull()) {
        const CSize size = m_background[1].GetBitmapDimension();
        CBitmap* old = memory.SelectObject(&m_background[1]);
        pDC->StretchBlt(0, 0, size.cx, client.Height() + 1, &memory, 0, 0, size.cx, size.cy, SRCCOPY);
        memory.SelectObject(old);
        left = size.cx;
    }
    if (!m_background[0].IsNull()) {
        const CSize size = m_background[0].GetBitmapDimension();
        CBitmap* old = memory.SelectObject(&m_background[0]);
        pDC->StretchBlt(left, 0, std::max(1024, client.Width() - left), client.Height() + 1, &memory, 0, 0, size.cx,
                        size.cy, SRCCOPY);
        memory.SelectObject(old);
    }
    return TRUE;
}

// ---------------------------------------------------------------- values

void CEnhFunctionFormView::SetContrast(int percent) { SetValue(0, percent); }

void CEnhFunctionFormView::SetBrightness(int percent) { SetValue(1, percent); }

// which: 0 contrast, 1 brightness.
void CEnhFunctionFormView::SetValue(int which, int percent)
{
    m_bProgrammatic = true;
    if (CSliderCtrl* track = m_pTracks[size_t(which)].get()) {
        track->SetRange(0, 100);
        track->SetPos(50);
    }
    if (CEdit* edit = m_pEdits[size_t(which)].get())
        edit->SetWindowText(QString::number(percent));
    (which == 0 ? m_nContrast : m_nBrightness) = uint8_t(std::clamp(percent, 0, 100));
    m_bProgrammatic = false;
}

void CEnhFunctionFormView::StartValueTimer(int kind)
{
    if (m_bProgrammatic)
        return;
    m_nPendingKind = kind;
    StopValueTimer();
    m_nTimer = SetTimer(kValueTimer, kValueDelay);
}

void CEnhFunctionFormView::StopValueTimer()
{
    if (m_nTimer) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
}

// which: 0 contrast, 1 brightness.
void CEnhFunctionFormView::OnValueEdit(int which)
{
    CEdit* edit = m_pEdits[size_t(which)].get();
    CSliderCtrl* track = m_pTracks[size_t(which)].get();
    if (!edit || !track)
        return;
    bool ok = false;
    const int value = edit->GetWindowText().trimmed().toInt(&ok);
    if (!ok && !edit->GetWindowText().trimmed().isEmpty())
        return;
    if (value < 0 || value > 100) {
        const bool was = m_bProgrammatic;
        m_bProgrammatic = true;
        edit->SetWindowText(QString::number(track->GetPos()));
        edit->SetSel(2, 2);
        m_bProgrammatic = was;
        return;
    }
    track->SetPos(value);
    (which == 0 ? m_nContrast : m_nBrightness) = uint8_t(value);
    StartValueTimer(which == 0 ? 2 : 1);
}

void CEnhFunctionFormView::OnValueScroll(int which, UINT code)
{
    CEdit* edit = m_pEdits[size_t(which)].get();
    CSliderCtrl* track = m_pTracks[size_t(which)].get();
    if (!edit || !track)
        return;
    const bool was = m_bProgrammatic;
    m_bProgrammatic = true;   // the edit's change must not start the timer
    edit->SetWindowText(QString::number(track->GetPos()));
    m_bProgrammatic = was;
    StopValueTimer();
    (which == 0 ? m_nContrast : m_nBrightness) = uint8_t(track->GetPos());
    if (code == SB_THUMBPOSITION || code == SB_ENDSCROLL)
        StartValueTimer(which == 0 ? 2 : 1);
}

void CEnhFunctionFormView::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kValueTimer) {
        CKDFormView::OnTimer(nIDEvent);
        return;
    }
    StopValueTimer();
    if (!HasRight(3))
        return;
    if (m_nPendingKind == 1)
        SendToView(9, m_nBrightness);
    else if (m_nPendingKind == 2)
        SendToView(10, m_nContrast);
    m_nPendingKind = 0;
}

// ---------------------------------------------------------------- progress

void CEnhFunctionFormView::ShowProgress(int count)
{
    if (!m_pProgress)
        return;
    m_pProgress->SetRange32(1, std::max(1, count));
    m_pProgress->SetPos(1);
    m_pProgress->SetStep(1);
    m_pProgress->ShowWindow(SW_SHOW);
}

void CEnhFunctionFormView::StepProgress()
{
    if (m_pProgress)
        m_pProgress->StepIt();
}

void CEnhFunctionFormView::HideProgress()
{
    if (m_pProgress)
        m_pProgress->ShowWindow(SW_HIDE);
}

// ---------------------------------------------------------------- commands

CWnd* CEnhFunctionFormView::ImageView() const
{
    if (m_pTargetView)
        return m_pTargetView;
    auto* frame = dynamic_cast<CImageEnhSplitter*>(GetParentFrame());
    return frame ? static_cast<CWnd*>(frame->GetImageView()) : nullptr;
}

LRESULT CEnhFunctionFormView::SendToView(WPARAM wParam, LPARAM lParam)
{
    CWnd* view = ImageView();
    return view ? view->SendMessage(WM_ENHANCEMENT, wParam, lParam) : 0;
}

bool CEnhFunctionFormView::HasRight(int right) const
{
    if (right < 0)
        return true;
    CGelmoraApp* app = GetGelmoraApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    return !frame || frame->CheckUserRight(right, true);
}

void CEnhFunctionFormView::CloseToolDialogs(int keep)
{
    auto* view = dynamic_cast<CFormImageView*>(ImageView());
    if (view) {
        if (keep != kKeepCrop && view->GetCropDialog())
            SendToView(EnhGroupParam(kEnhGroupCrop), EnhActionParam(kEnhCropToggle));
        if (keep != kKeepRotation && view->GetRotateDialog())
            SendToView(EnhGroupParam(kEnhGroupRotation), EnhActionParam(kEnhRotateToggle));
        if (keep != kKeepText && view->GetCommentDialog())
            SendToView(EnhGroupParam(kEnhGroupText), EnhActionParam(kEnhTextToggle));
    }
    HighlightFunctionButton(0, false);
}

void CEnhFunctionFormView::OnFunctionButton(UINT id)
{
    const ButtonInfo* info = InfoOf(id);
    if (!info || !HasRight(info->right))
        return;
    switch (id) {
    case IDC_SAVE:
        CloseToolDialogs(kKeepNone);
        HighlightFunctionButton(id, true);
        SendToView(6, 0);
        break;
    case IDC_PRINT: CloseToolDialogs(kKeepNone); SendToView(7, 0); break;
    case IDC_UNDO: CloseToolDialogs(kKeepNone); OpenUndoHistory(); break;
    case IDC_CANCEL_ALL: CloseToolDialogs(kKeepNone); SendToView(4, 0); break;
    case IDC_SAVE_TEMPLATE: OnTemplate(false); break;
    case IDC_LOAD_TEMPLATE: OnTemplate(true); break;
    case IDC_GLP: CloseToolDialogs(kKeepNone); OnGlp(); break;
    case IDC_HELP_BUTTON:
        if (CGelmoraApp* app = GetGelmoraApp())
            app->ShowHelpTopic(int(IDD));
        break;
    case IDC_HOME:
        CloseToolDialogs(kKeepNone);
        HighlightFunctionButton(id, true);
        // Home leaves the program as the analysis panel's Home tab does: the
        // main window's close asks first about what is not saved.
        if (CGelmoraApp* app = GetGelmoraApp())
            if (CMainFrame* frame = app->GetMainFrame())
                frame->PostMessage(WM_CLOSE);
        break;
    case IDC_TEXT:
        CloseToolDialogs(kKeepText);
        HighlightFunctionButton(id, true);
        SendToView(EnhGroupParam(kEnhGroupText), EnhActionParam(kEnhTextToggle));
        break;
    case IDC_PSEUDO:
        HighlightFunctionButton(id, true);
        SendToView(3, 0);
        break;
    case IDC_INVERSION: CloseToolDialogs(kKeepNone); SendToView(5, 0); break;
    case IDC_CROP:
        CloseToolDialogs(kKeepCrop);
        HighlightFunctionButton(id, true);
        SendToView(EnhGroupParam(kEnhGroupCrop), EnhActionParam(kEnhCropToggle));
        break;
    case IDC_ROTATION:
        CloseToolDialogs(kKeepRotation);
        HighlightFunctionButton(id, true);
        SendToView(EnhGroupParam(kEnhGroupRotation), EnhActionParam(kEnhRotateToggle));
        break;
    case IDC_ROTATE90: CloseToolDialogs(kKeepNone); SendToView(0, 0); break;
    case IDC_MIRROR_H: CloseToolDialogs(kKeepNone); SendToView(2, 0); break;
    case IDC_MIRROR_V: CloseToolDialogs(kKeepNone); SendToView(1, 0); break;
    case IDC_ANALYSE:
        CloseToolDialogs(kKeepNone);
        HighlightFunctionButton(id, true);
        OnAnalyse();
        break;
    default: break;
    }
}

void CEnhFunctionFormView::OpenUndoHistory()
{
    CImageDoc* doc = GetDocument();
    if (!doc || doc->m_pImageOps->GetCount() == 0)
        return;
    // The drop-down hands its choice to the active image view; in this
    // program that is the main frame, which forwards it to this panel.
    oz::toolkit::Env().activeImageView = []() -> CWnd* {
        CGelmoraApp* app = GetGelmoraApp();
        return app ? app->GetMainFrame() : nullptr;
    };
    auto* popup = new CUndoHistoryPopup();   // deletes itself when it closes
    m_pUndoPopup = popup;
    popup->SetOwnerPointer(&m_pUndoPopup);
    popup->SetItems(UndoHistoryLines(*doc->m_pImageOps));
    // Under the button, as wide as it: the popup places itself in this
    // panel's client coordinates.
    CRect r;
    if (CButtonST* undo = GetButton(IDC_UNDO)) {
        undo->GetWindowRect(&r);
        ScreenToClient(&r);
    }
    popup->m_width = r.Width();
    CFont arial;
    CGelmoraApp* app = GetGelmoraApp();
    CFont* font = app ? app->GetDialogFont() : nullptr;
    if (!app || app->Is96DpiDialogs() || !font) {
        LOGFONT lf{};
        lf.lfHeight = -12;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = ANSI_CHARSET;
        lf.lfPitchAndFamily = FF_SWISS;
        lf.SetFaceName(QStringLiteral("Arial"));
        arial.CreateFontIndirect(&lf);
        font = &arial;
    }
    // At least as wide as the button, and as wide as its longest line with
    // the margins and a scroll bar, so that no line is cut.
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CFont* old = dc.SelectObject(font);
        int widest = 0;
        for (const QString& line : popup->m_items)
            widest = std::max(widest, int(dc.GetTextExtent(line).cx));
        widest = std::max(widest, int(dc.GetTextExtent(LoadText(CUndoHistoryPopup::kStatusText)).cx));
        dc.SelectObject(old);
        popup->m_width = std::max(popup->m_width, widest + 16 + GetSystemMetrics(SM_CXVSCROLL));
    }
    if (!popup->Show(CPoint(r.left, r.bottom), CPoint(r.right, r.bottom), this, 0, FALSE, font)) {
        m_pUndoPopup = nullptr;
        delete popup;
    }
}

void CEnhFunctionFormView::UndoActions(int n)
{
    if (m_pUndoPopup && m_pUndoPopup->GetSafeHwnd())
        SetFocus();
    if (n > 0) {
        SendToView(8, n);
        Invalidate();
    }
}

void CEnhFunctionFormView::OnTemplate(bool load)
{
    CImageDoc* doc = GetDocument();
    if (!doc)
        return;
    const UINT id = load ? IDC_LOAD_TEMPLATE : IDC_SAVE_TEMPLATE;
    HighlightFunctionButton(id, true);
    CGelmoraApp* app = GetGelmoraApp();
    oz::CFileDialogRequest request;
    request.open = load;
    request.flags = oz::OFN_HIDEREADONLY | (load ? 0 : oz::OFN_OVERWRITEPROMPT);
    request.filter = LoadText(286);
    if (!load)
        request.defaultExt = QStringLiteral("Par");
    request.initialFolder = app ? app->GetImageFolder() : QString();
    request.filterIndex = 0;
    oz::CFileDialogAnswer answer;
    if (oz::CommonDialogService().File(request, answer) && !answer.paths.isEmpty() && !answer.paths.front().isEmpty()) {
        const QString path = answer.paths.front();
        if (load) {
            doc->LoadTemplateArchive(path);
            doc->LogAuditAction(QString(), path, 42);
            doc->m_strTemplatePath = path;
            SendToView(26, 0);
        } else {
            doc->SaveTemplateArchive(path);
            doc->LogAuditAction(QString(), path, 43);
        }
    }
    HighlightFunctionButton(0, false);
}

void CEnhFunctionFormView::OnGlp()
{
    // The record's dialog opens over the right half of the panel.
    HighlightFunctionButton(IDC_GLP, true);
    if (CImageDoc* doc = GetDocument()) {
        CRect r;
        GetWindowRect(&r);
        r.left = (r.left + r.right) / 2;
        ShowGLPViewer(doc->GetImageRecord(), r, this);
    }
    HighlightFunctionButton(0, false);
}

void CEnhFunctionFormView::OnAnalyse()
{
    if (m_pSelectFunction && m_pSelectFunction->GetSafeHwnd())
        m_pSelectFunction->DestroyWindow();
    m_pSelectFunction = std::make_unique<CSelectFunction>(this);
    m_pSelectFunction->SetCurrentFunction(CSelectFunction::Enhancement);
    m_pSelectFunction->Create(this);
    m_pSelectFunction->ShowDialog(SW_SHOW);
    // Over the panel's own buttons, not under them.
    if (m_pSelectFunction->GetSafeHwnd())
        m_pSelectFunction->BringWindowToTop();
}

// ---------------------------------------------------------------- messages

BOOL CEnhFunctionFormView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == EN_CHANGE && (id == IDC_EDIT_CONTRAST || id == IDC_EDIT_BRIGHTNESS)) {
        // A value the panel writes itself moves the trackbar too; only the
        // timer waits for the user's own changes.
        OnValueEdit(id == IDC_EDIT_CONTRAST ? 0 : 1);
        return TRUE;
    }
    if (code == BN_CLICKED && InfoOf(id)) {
        OnFunctionButton(id);
        return TRUE;
    }
    return CKDFormView::OnCommand(wParam, lParam);
}

LRESULT CEnhFunctionFormView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HSCROLL || message == WM_VSCROLL) {
        const HWND from = HWND(lParam);
        for (int which = 0; which < 2; ++which)
            if (m_pTracks[size_t(which)] && from && m_pTracks[size_t(which)]->GetSafeHwnd() == from) {
                OnValueScroll(which, LOWORD(wParam));
                return 0;
            }
    }
    return CKDFormView::WindowProc(message, wParam, lParam);
}

void CEnhFunctionFormView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_pUndoPopup && m_pUndoPopup->GetSafeHwnd())
        m_pUndoPopup->DestroyWindow();
    if (!m_bMouseSeen) {
        m_bMouseSeen = true;
        SetFocus();
    }
    CKDFormView::OnMouseMove(nFlags, point);
}

BOOL CEnhFunctionFormView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    if (auto* view = dynamic_cast<CFormImageView*>(ImageView()))
        return view->ImageControl().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(nFlags, uint16_t(zDelta)),
                                                MAKELPARAM(pt.x, pt.y)) != 0;
    return CKDFormView::OnMouseWheel(nFlags, zDelta, pt);
}

void CEnhFunctionFormView::OnDestroy()
{
    if (m_pSelectFunction && m_pSelectFunction->GetSafeHwnd())
        m_pSelectFunction->DestroyWindow();
    StopValueTimer();
    CKDFormView::OnDestroy();
}

} // namespace lanix
