// The work sides of the function pane (Edit, Analyse) and the navigation
// strip of the Edit side.
#include "acquisition/document/CapturePanels.h"

#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageOpList.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/ui/BitmapSlider.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TrackerKeys.h"
#include "acquisition/ui/TransparentControls.h"
#include "acquisition/ui/UndoHistory.h"
#include "platform/gdi/Bitmap.h"
#include "platform/resources/Resources.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>
#include <iterator>

IMPLEMENT_DYNAMIC(CDlgNavigEdit, CBDialog)

namespace {

constexpr UINT kKeyColour = 147;
constexpr UINT kLabelColour = 380;
// The rotation menu's pictures: a strip of 16 x 16 pictures, one per item
// in the menu's order, on magenta.
constexpr UINT kRotationIcons = 388;
constexpr int kIconSide = 16;
constexpr QRgb kIconKey = 0xFFFF00FF;
// Right 3: the image may be processed.
constexpr int kProcessRight = 3;

struct SEditTool
{
    UINT id;
    WPARAM code;
};
constexpr SEditTool kEditTools[] = {
    {CDlgEdit::IDC_TEXT, 7},     {CDlgEdit::IDC_CROP, 8},      {CDlgEdit::IDC_PSEUDO_COLOR, 9},
    {CDlgEdit::IDC_PUBLISH, 10}, {CDlgEdit::IDC_POSITIVE, 20},
};
// Buttons with a tool state but no plain code.
constexpr UINT kStateOnly[] = {CDlgEdit::IDC_ROTATION, CDlgEdit::IDC_RESET};

CRect ChildRect(CWnd& parent, CWnd& child)
{
    CRect rc;
    child.GetWindowRect(&rc);
    parent.ScreenToClient(&rc);
    return rc;
}

} // namespace

// ================================================================ Edit side

CDlgEdit::CDlgEdit(CWnd* pParent) : CDlgSidePanel(187, 1, pParent) {}

CDlgEdit::~CDlgEdit()
{
    CloseHistory();
    if (GetSafeHwnd())
        DestroyWindow();
}

WPARAM CDlgEdit::CodeOf(UINT id)
{
    for (const SEditTool& tool : kEditTools)
        if (tool.id == id)
            return tool.code;
    return 0;
}

bool CDlgEdit::RotationRequest(UINT command, UINT& message, WPARAM& wParam)
{
    message = WM_IMAGE_PROCESS_COMMAND;
    switch (command) {
    case ID_ROTATE_LEFT: wParam = 30; return true;
    case ID_ROTATE_RIGHT: wParam = 0; return true;
    case ID_MIRROR_HORIZONTAL: wParam = 2; return true;
    case ID_MIRROR_VERTICAL: wParam = 1; return true;
    case ID_ROTATE_ANGLE:
        message = WM_PANEL_FUNCTION;
        wParam = 23;
        return true;
    default: return false;
    }
}

CBitmapSlider* CDlgEdit::GetSlider(UINT id)
{
    if (id == IDC_BRIGHTNESS)
        return m_pBrightness.get();
    if (id == IDC_CONTRAST)
        return m_pContrast.get();
    return nullptr;
}

BOOL CDlgEdit::OnInitDialog()
{
    CDlgSidePanel::OnInitDialog();
    TakeTitlePlate(IDC_TITLE);
    // The tools read as one list: one caption size for all, that of the
    // longest one clear of its arrow.
    std::vector<CButtonST*> tools;
    for (const SEditTool& tool : kEditTools)
        if (CButtonST* button = TakeButton(tool.id)) {
            StyleToggleButton(*button, false, false);
            tools.push_back(button);
        }
    for (UINT id : kStateOnly)
        if (CButtonST* button = TakeButton(id)) {
            StyleToggleButton(*button, false, false);
            tools.push_back(button);
        }
    EvenCaptionSizes(tools);
    if (CButtonST* positive = Button(IDC_POSITIVE))
        positive->ShowWindow(SW_HIDE);

    const COLORREF label = oz::toolkit::SkinColour(kLabelColour);
    for (auto [id, slot] : {std::pair{IDC_BRIGHTNESS_LABEL, &m_pBrightnessLabel},
                            std::pair{IDC_CONTRAST_LABEL, &m_pContrastLabel}}) {
        auto text = std::make_unique<CTransparentStatic>();
        if (SubclassDlgItem(id, text.get())) {
            text->SetTextColor(label);
            text->SetFont(15, true);
            *slot = std::move(text);
        }
    }
    const COLORREF key = oz::toolkit::SkinColour(kKeyColour);
    for (auto [id, slot] : {std::pair{IDC_BRIGHTNESS, &m_pBrightness}, std::pair{IDC_CONTRAST, &m_pContrast}}) {
        auto slider = std::make_unique<CBitmapSlider>();
        if (!SubclassDlgItem(id, slider.get()))
            continue;
        slider->SetBitmapChannel(383, 389, TRUE, key);
        slider->SetBitmapThumb(215, 216, TRUE);
        slider->DrawFocusRect(FALSE);
        slider->SetRange(0, 100);
        slider->SetPos(50);
        slider->SetMargin(10, 0, 10, 0);
        *slot = std::move(slider);
    }
    if (SubclassDlgItem(IDC_PROGRESS, &m_progress))
        m_progress.ShowWindow(SW_HIDE);
    return TRUE;
}

void CDlgEdit::PostToPane(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (CWnd* pane = GetParent())
        pane->PostMessage(message, wParam, lParam);
}

BOOL CDlgEdit::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        if (const WPARAM code = CodeOf(id); code != 0) {
            PostToPane(WM_PANEL_FUNCTION, code, 0);
            return TRUE;
        }
        UINT message = 0;
        WPARAM request = 0;
        switch (id) {
        case IDC_TITLE: return TRUE;   // the title plate does nothing
        case IDC_ROTATION: ShowRotationMenu(); return TRUE;
        case IDC_RESET: OnReset(); return TRUE;
        default:
            if (RotationRequest(id, message, request)) {   // an item of the rotation menu
                OnRotationCommand(id);
                return TRUE;
            }
            break;
        }
    }
    return CDlgSidePanel::OnCommand(wParam, lParam);
}

void CDlgEdit::ShowRotationMenu()
{
    CMenu menu;
    if (!menu.LoadMenu(IDM_ROTATION))
        return;
    CMenu* popup = menu.GetSubMenu(0) ? menu.GetSubMenu(0) : &menu;
    const QImage strip = oz::res::LoadBitmapResource(kRotationIcons).convertToFormat(QImage::Format_ARGB32);
    for (int i = 0; i < popup->GetMenuItemCount() && (i + 1) * kIconSide <= strip.width(); ++i) {
        QImage icon = strip.copy(i * kIconSide, 0, kIconSide, std::min(kIconSide, strip.height()));
        for (int y = 0; y < icon.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(icon.scanLine(y));
            for (int x = 0; x < icon.width(); ++x)
                if (row[x] == kIconKey)
                    row[x] = 0;
        }
        // The menu keeps its own copy of the picture.
        const CBitmap bitmap(std::move(icon));
        popup->SetMenuItemBitmaps(UINT(i), MF_BYPOSITION, &bitmap, &bitmap);
    }
    CRect place;
    if (CButtonST* button = Button(IDC_ROTATION))
        button->GetWindowRect(&place);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, place.left, place.bottom, this);
}

void CDlgEdit::OnRotationCommand(UINT command)
{
    UINT message = 0;
    WPARAM request = 0;
    if (!RotationRequest(command, message, request))
        return;
    if (!ImageFrameHost().CheckUserRight(kProcessRight, true))
        return;
    PostToPane(message, request, 0);
}

void CDlgEdit::CloseHistory()
{
    if (m_pHistory) {
        CUndoHistoryPopup* popup = m_pHistory;
        m_pHistory = nullptr;
        if (popup->GetSafeHwnd())
            popup->DestroyWindow();   // deletes itself
        else
            delete popup;
    }
}

void CDlgEdit::OnReset()
{
    if (!ImageFrameHost().CheckUserRight(kProcessRight, true))
        return;
    CImagesDoc* doc = ImageFrameHost().GetActiveImageDocument();
    if (!doc || !doc->GetCurrentImage())
        return;
    // An area or region being drawn keeps the history closed.
    if (doc->GetCurrentAreaTracker() || doc->GetCurrentTracker(1))
        return;
    CImageOpList& steps = doc->GetCurrentOperations();
    if (steps.GetCount() == 0)
        return;
    CloseHistory();
    CButtonST* reset = Button(IDC_RESET);
    if (!reset)
        return;
    const CRect under = ChildRect(*this, *reset);

    // The chosen line goes to the active image view as the number of steps to undo.
    oz::toolkit::Env().activeImageView = []() -> CWnd* { return ImageFrameHost().GetActiveImageView(); };
    auto* popup = new CUndoHistoryPopup();   // deletes itself when it closes
    popup->m_width = under.Width();
    popup->SetOwnerPointer(&m_pHistory);
    popup->SetItems(HistoryLines(steps));
    LOGFONT lf = reset->GetFont() ? reset->GetFont()->GetLogFont() : LOGFONT{};
    lf.SetFaceName(QStringLiteral("Arial"));
    lf.lfHeight = -10;
    lf.lfWeight = FW_NORMAL;
    lf.lfQuality = ANTIALIASED_QUALITY;
    m_pHistoryFont = std::make_unique<CFont>();
    m_pHistoryFont->CreateFontIndirect(&lf);
    m_pHistory = popup;
    if (!popup->Show(CPoint(under.left, under.bottom), CPoint(under.right, under.bottom), this, IDC_RESET, FALSE,
                     m_pHistoryFont.get())) {
        m_pHistory = nullptr;
        delete popup;
    }
}

void CDlgEdit::SetButtonState(UINT id, bool on)
{
    if (!Button(id) || id == IDC_TITLE)
        return;
    SetToggleFace(id, on);
    if (id == IDC_PSEUDO_COLOR)
        EnableSliders(!on);
}

bool CDlgEdit::IsButtonOn(UINT id) const
{
    return IsToggleOn(id);
}

void CDlgEdit::EnableSliders(bool enable)
{
    for (CBitmapSlider* slider : {m_pBrightness.get(), m_pContrast.get()})
        if (slider)
            slider->Enable(enable ? TRUE : FALSE);
}

void CDlgEdit::SetSliderPos(UINT id, int pos)
{
    if (CBitmapSlider* slider = GetSlider(id))
        slider->SetPos(pos);
}

void CDlgEdit::StartProgress(int count)
{
    if (!m_progress.GetSafeHwnd())
        return;
    m_progress.SetRange32(1, std::max(count, 1));
    m_progress.SetStep(1);
    m_progress.SetPos(1);
    m_progress.ShowWindow(SW_SHOW);
}

void CDlgEdit::StepProgress()
{
    if (m_progress.GetSafeHwnd())
        m_progress.StepIt();
}

void CDlgEdit::HideProgress()
{
    if (m_progress.GetSafeHwnd())
        m_progress.ShowWindow(SW_HIDE);
}

void CDlgEdit::RedrawBelowReset()
{
    CWnd* parent = GetParent();
    CButtonST* reset = Button(IDC_RESET);
    if (!parent || !reset || !reset->GetSafeHwnd())
        return;
    CRect button;
    reset->GetWindowRect(&button);
    parent->ScreenToClient(&button);
    CRect client;
    parent->GetClientRect(&client);
    const CRect band(button.left, button.bottom, button.right, client.bottom);
    if (!band.IsRectEmpty())
        parent->RedrawWindow(&band, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

BOOL CDlgEdit::PreTranslateMessage(MSG* pMsg)
{
    if (oz::toolkit::TrackerDirectionOfKey(*pMsg) >= 0)
        oz::toolkit::PostTrackerMoveForKey(*pMsg, ImageFrameHost().GetActiveImageView(), WM_IMAGE_PROCESS_COMMAND);
    return CDlgSidePanel::PreTranslateMessage(pMsg);
}

LRESULT CDlgEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == CBitmapSlider::WM_BITMAPSLIDER_MOVING) {
        if (UINT(wParam) == IDC_BRIGHTNESS)
            Invalidate();
        else if (m_pContrast && m_pContrast->GetSafeHwnd())
            m_pContrast->Invalidate();
        return 0;
    }
    if (message == CBitmapSlider::WM_BITMAPSLIDER_MOVED) {
        if (UINT(wParam) == IDC_BRIGHTNESS || UINT(wParam) == IDC_CONTRAST)
            PostToPane(WM_IMAGE_PROCESS_COMMAND, UINT(wParam) == IDC_BRIGHTNESS ? 9 : 10, lParam);
        return 0;
    }
    return CDlgSidePanel::WindowProc(message, wParam, lParam);
}

void CDlgEdit::OnLButtonDown(UINT nFlags, CPoint point)
{
    SetFocus();
    CDlgSidePanel::OnLButtonDown(nFlags, point);
}

void CDlgEdit::OnMouseMove(UINT nFlags, CPoint point)
{
    CloseHistory();
    CDlgSidePanel::OnMouseMove(nFlags, point);
}

void CDlgEdit::OnPaint()
{
    CPaintDC dc(this);   // the title plate names the side
}

// ================================================================ navigation strip

CDlgNavigEdit::CDlgNavigEdit(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CDlgNavigEdit::~CDlgNavigEdit()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

void CDlgNavigEdit::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CAPTURE, m_btnCapture);
    DDX_Control(pDX, IDC_ANALYSE, m_btnAnalyse);
}

BOOL CDlgNavigEdit::Create(CWnd* pParent)
{
    if (!CBDialog::Create(IDD, pParent))
        return FALSE;
    SetBackgroundMode(0);
    SetBackgroundBitmap(197);
    const COLORREF text = oz::toolkit::SkinColour(449);
    StyleFaceButton(m_btnCapture, 198, text, 12, true);
    StyleFaceButton(m_btnAnalyse, 390, text, 12, true);
    return TRUE;
}

BOOL CDlgNavigEdit::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (id == IDC_CAPTURE || id == IDC_ANALYSE)) {
        for (CWnd* w = GetParent(); w; w = w->GetParent())
            if (auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, w)) {
                frame->SendMessage(WM_NAVIGATE, id == IDC_CAPTURE ? 0 : 3, 0);
                break;
            }
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}

// ================================================================ Analyse side

namespace {

struct SAnalysis
{
    UINT id;
    int subCode;
};
// Top to bottom as the side shows them.
constexpr SAnalysis kAnalyses[] = {
    {CDlgAnalyse::IDC_MOLECULAR_WEIGHT, 0}, {CDlgAnalyse::IDC_QUANTIFICATION, 3}, {CDlgAnalyse::IDC_COLONIES, 1},
    {CDlgAnalyse::IDC_DISTANCE, 2},         {CDlgAnalyse::IDC_SEND, 50},
};

} // namespace

CDlgAnalyse::~CDlgAnalyse()
{
    if (m_nGuardTimer != 0 && GetSafeHwnd())
        KillTimer(m_nGuardTimer);
    m_nGuardTimer = 0;
    if (GetSafeHwnd())
        DestroyWindow();
}

int CDlgAnalyse::SubCodeOf(UINT id)
{
    for (const SAnalysis& analysis : kAnalyses)
        if (analysis.id == id)
            return analysis.subCode;
    return -1;
}

BOOL CDlgAnalyse::OnInitDialog()
{
    CDlgSidePanel::OnInitDialog();
    auto title = std::make_unique<CButtonST>();
    if (SubclassDlgItem(IDC_TITLE, title.get())) {
        StyleTitleButton(*title, 201);
        title->SetCaptionOffset(0);   // the plate is one line high: its caption sits on it
        title->DrawTransparent();
        m_buttons.push_back(std::move(title));
    }
    for (const SAnalysis& analysis : kAnalyses) {
        auto button = std::make_unique<CButtonST>();
        if (!SubclassDlgItem(analysis.id, button.get()))
            continue;
        StyleToggleButton(*button, false, false);
        m_buttons.push_back(std::move(button));
    }
    return TRUE;
}

BOOL CDlgAnalyse::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        if (id == IDC_TITLE)
            return TRUE;
        if (const int subCode = SubCodeOf(id); subCode >= 0) {
            if (m_nGuardTimer != 0)
                return TRUE;   // a click within the guard's time is dropped
            m_nGuardTimer = SetTimer(kGuardTimer, kGuardMs, nullptr);
            if (CWnd* pane = GetParent())
                pane->PostMessage(WM_PANEL_FUNCTION, 19, LPARAM(subCode));
            return TRUE;
        }
    }
    return CDlgSidePanel::OnCommand(wParam, lParam);
}

void CDlgAnalyse::OnTimer(UINT_PTR nIDEvent)
{
    if (m_nGuardTimer != 0 && nIDEvent == m_nGuardTimer) {
        KillTimer(m_nGuardTimer);
        m_nGuardTimer = 0;
    }
    CDlgSidePanel::OnTimer(nIDEvent);
}

void CDlgAnalyse::OnPaint()
{
    CPaintDC dc(this);   // the title plate names the side
}
