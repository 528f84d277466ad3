// The lens calibration page: per sample position one to three autofocus runs
// of the image view, the focus position kept from them stored in the
// controller as that position's focus limit; the fast mode derives the other
// positions' limits from tray 1. Without a controller the page only lets the
// user say which manual lens is fitted.
#include "acquisition/app/SettingsPages.h"

#include "acquisition/app/CabinetAccess.h"
#include "acquisition/app/DlgSettings.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/app/TextFormat.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "platform/gdi/Dc.h"
#include "platform/services/Services.h"
#include "platform/ui/WindowDC.h"

#include <QDebug>

#include <cstdlib>

namespace {

QString T(UINT id)
{
    CTessaroApp* app = GetTessaroApp();
    return app ? app->LoadText(id) : QString();
}

int TrayPosition()
{
    bool refresh = true;
    return AppCabinet().GetTrayPosition(refresh);
}

// Offsets of the other positions' focus limits from tray 1's in the fast mode.
constexpr int kFastOffsets[4] = {429, 740, 967, 1448};
// Added to tray 1's best position for the conversion screen's limit: screen kind 1 takes the
// first, kind 2 the second, so 1000 gives 2436 or 2380.
constexpr int kThinScreenOffset = 1436, kThickScreenOffset = 1380;

} // namespace

void CSettings_LensCalibration::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
}

CDlgSettings* CSettings_LensCalibration::SettingsWindow() const
{
    // Null when the parent is another kind of window, so callers test the result.
    return dynamic_cast<CDlgSettings*>(GetParent());
}

BOOL CSettings_LensCalibration::OnInitDialog()
{
    CBDialog::OnInitDialog();
    CCabinetAccess& cab = AppCabinet();
    CTessaroApp* app = GetTessaroApp();
    m_bConversionScreen = false;
    const bool connected = cab.ConnectController();
    // The calibration controls need both a connected controller and lighting control.
    const bool visible = cab.HasLightingControl() && connected;
    const bool fixed = cab.HasFixedLens();
    const int show = visible ? SW_SHOW : SW_HIDE;
    for (UINT id : {IDC_AUTOFOCUS, IDC_SCREEN_AUTOFOCUS, IDC_STEP1, IDC_STEP2, IDC_STEP3, IDC_CHECK_POSITION,
                    IDC_POSITION_TEXT, IDC_POSITION_GROUP, kValueTexts[0], kValueTexts[4], kValueTexts[5]})
        if (CWnd* w = GetDlgItem(int(id)))
            ShowWindowIfChanged(w, show);
    for (UINT id : kPositionBoxes)
        if (CWnd* w = GetDlgItem(int(id)))
            ShowWindowIfChanged(w, show);
    // Indexes 1 to 3 are trays 2 to 4. With a fixed lens their limits are hidden and their boxes
    // disabled.
    for (int i = 1; i <= 3; ++i) {
        if (CWnd* w = GetDlgItem(int(kValueTexts[i])))
            ShowWindowIfChanged(w, visible && !fixed ? SW_SHOW : SW_HIDE);
        if (CWnd* w = GetDlgItem(int(kPositionBoxes[i])))
            w->EnableWindow(!fixed);
    }
    auto move = [this](UINT id, int dx, int dy) {
        if (CWnd* w = GetDlgItem(int(id))) {
            // The rectangle comes in screen coordinates but MoveWindow expects the page's, hence
            // the conversion.
            CRect rc;
            w->GetWindowRect(&rc);
            ScreenToClient(&rc);
            rc.OffsetRect(dx, dy);
            w->MoveWindow(&rc);
        }
    };
    // Without a controller only the choice of manual lens remains. The early return also keeps the
    // focus table from being read.
    if (!connected) {
        for (UINT id : {IDC_STEP1, IDC_CALIBRATION})
            if (CWnd* w = GetDlgItem(int(id)))
                ShowWindowIfChanged(w, SW_HIDE);
        const bool lens38 = app && app->m_bLens38mm;
        CheckRadioButton(int(IDC_LENS_38), int(IDC_LENS_50), lens38 ? int(IDC_LENS_38) : int(IDC_LENS_50));
        for (UINT id : {IDC_MANUAL_GROUP, IDC_LENS_38, IDC_LENS_50})
            move(id, 0, 20);
        return TRUE;
    }
    m_strStatus.clear();
    for (UINT id : {IDC_MANUAL_GROUP, IDC_LENS_38, IDC_LENS_50}) {
        if (CWnd* w = GetDlgItem(int(id))) {
            ShowWindowIfChanged(w, SW_HIDE);
            CRect rc;
            w->GetWindowRect(&rc);
            w->MoveWindow(5, 5, rc.Width(), rc.Height());
        }
    }
    for (UINT id : {IDC_STEP1, IDC_AUTOFOCUS, IDC_STEP2})
        move(id, 0, -30);
    ShowFocusLimits();
    // The fast mode is offered and ticked by default, except with a fixed lens.
    if (CWnd* fast = GetDlgItem(int(IDC_FAST))) {
        ShowWindowIfChanged(fast, !fixed ? show : SW_HIDE);
        CheckDlgButton(int(IDC_FAST), !fixed ? BST_CHECKED : BST_UNCHECKED);
    }
    return TRUE;
}

void CSettings_LensCalibration::ShowFocusLimits()
{
    // The table has seven entries, of which the page shows the first six.
    int limits[7] = {};
    AppCabinet().ReadTrayFocusTable(limits);
    for (int i = 0; i < 6; ++i)
        SetDlgItemText(int(kValueTexts[i]), QString::number(limits[i]));
}

void CSettings_LensCalibration::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 0, 0));
    // StartTrial and OnAutofocusDone set this text and then invalidate the page, which brings the
    // drawing here.
    dc.TextOut(5, client.bottom - 30, m_strStatus);
}

void CSettings_LensCalibration::OnManualLens(bool lens38)
{
    CTessaroApp* app = GetTessaroApp();
    if (AfxMessageBox(T(341), MB_OKCANCEL | MB_ICONERROR) == IDOK) {
        if (app)
            app->m_bLens38mm = lens38;
    } else if (app) {
        // The click has already moved the radio button, so a cancelled question sets it back to
        // the stored lens.
        CheckRadioButton(int(IDC_LENS_38), int(IDC_LENS_50), app->m_bLens38mm ? int(IDC_LENS_38) : int(IDC_LENS_50));
    }
}

void CSettings_LensCalibration::OnCheckPosition()
{
    const int p = TrayPosition();
    // Positions 1 to 4 use texts 503 to 506, so tray 3 shows 505. Position 5 uses 508, and any
    // other result keeps 502.
    UINT text = 502;
    if (p >= 1 && p <= 4)
        text = 502 + UINT(p);
    else if (p == 5)
        text = 508;
    SetDlgItemText(int(IDC_POSITION_TEXT), T(text));
}

int CSettings_LensCalibration::TrialsNeeded() const
{
    CCabinetAccess& cab = AppCabinet();
    // Three trials are the rule. Only camera type 12 gets by with fewer: one with a fixed lens,
    // two in the fast mode.
    if (!cab.IsCameraType12())
        return 3;
    if (cab.HasFixedLens())
        return 1;
    return m_bFast ? 2 : 3;
}

void CSettings_LensCalibration::OnStartCalibration(bool conversionScreen)
{
    CTessaroApp* app = GetTessaroApp();
    CCabinetAccess& cab = AppCabinet();
    if ((app && app->IsActionDenied(0)) || !cab.IsCameraReady())
        return;
    if (conversionScreen) {
        const int p = TrayPosition();
        // A conversion screen run is refused while the cabinet reports one of the trays 1 to 4.
        if (p >= 1 && p <= 4) {
            oz::MessageBoxService().Show({T(580), app ? app->GetCabinetName() : QString(), MB_OK, 580});
            return;
        }
    }
    m_bFast = false;
    const int p = TrayPosition();
    if (!cab.HasFixedLens() && IsDlgButtonChecked(int(IDC_FAST)) == BST_CHECKED) {
        m_bFast = true;
        int kind = 0;
        // The screen kind is asked only at tray 1, because only a fast run there derives the other
        // positions' limits.
        if (p == 1 && SettingsPrompts().chooseConversionScreen && SettingsPrompts().chooseConversionScreen(kind))
            m_nScreenKind = kind;
    }
    m_bConversionScreen = conversionScreen;
    // OnAutofocusDone collects results in these members from run to run, so they are cleared
    // before the first trial.
    m_nTrials = 0;
    m_nBestPosition = 0;
    m_bNoStore = false;
    m_bRunning = true;
    StartTrial();
}

void CSettings_LensCalibration::StartTrial()
{
    const int p = TrayPosition();
    m_strStatus = FormatIntegers(T(338), {p, m_nTrials + 1, TrialsNeeded()});
    Invalidate();
    // Paints the status line now, before the autofocus is started.
    UpdateWindow();
    CTessaroApp* app = GetTessaroApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    CImageView* view = frame ? frame->GetActiveImageView() : nullptr;
    if (!view)
        return;
    if (CImageFrame* imageFrame = frame->GetActiveImageFrame())
        if (CFunctionDialog* panel = imageFrame->GetFunctionDialog())
            panel->SendMessage(WM_PANEL_FUNCTION, 3, 1);
    if (CDlgSettings* settings = SettingsWindow())
        settings->m_bCalibrationBusy = true;
    // Only posted: the method returns at once, and the sequence goes on when OnAutofocusDone is
    // called with the result.
    view->PostMessage(WM_ACQUISITION_COMMAND, 2, 0);
}

// Starts from the highest trial and drops it when it lies more than 150 from both others. Trials
// 1000, 1400 and 1010 have 1400 as best; it is 400 and 390 away from the others, so the result
// becomes 1010, the larger of the remaining two. With fewer than three trials there is no majority
// to judge by, and the highest value stands.
int CSettings_LensCalibration::ChooseBestPosition(int best, const int t[3], int count)
{
    if (count < 3)
        return best;
    const int d12 = std::abs(t[0] - t[1]), d13 = std::abs(t[0] - t[2]), d23 = std::abs(t[1] - t[2]);
    if (d12 > 150) {
        if (d13 > 150 && best == t[0])
            best = std::max(t[1], t[2]);
        if (d23 > 150 && best == t[1])
            best = std::max(t[0], t[2]);
    }
    if (d13 > 150 && d23 > 150 && best == t[2])
        best = std::max(t[0], t[1]);
    return best;
}

void CSettings_LensCalibration::OnAutofocusDone(bool completed, int endIndex)
{
    // An autofocus run that no calibration of this page started is not a step.
    if (!m_bRunning)
        return;
    CCabinetAccess& cab = AppCabinet();
    // An end index of 0 or more ends the calibration early: m_bNoStore stops further trials and
    // keeps the best position out of this position's limit. An index of 3 sets the trial count to
    // 2 before this result is counted.
    if (endIndex >= 0) {
        m_nTrials = uint8_t(std::max(endIndex - 1, 0));
        m_strStatus.clear();
        Invalidate();
        m_bNoStore = true;
    }
    int p = TrayPosition();
    if (completed) {
        m_strStatus.clear();
        Invalidate();
        // The conversion screen is reported as position 5 but has its own box and table entry, the
        // sixth.
        if (m_bConversionScreen && p == 5)
            p = 6;
        if (p >= 1 && p <= 6)
            CheckDlgButton(int(kPositionBoxes[p - 1]), BST_CHECKED);
    }
    // Without a sample position there is no limit to read the trial from:
    // the trial counts with the best position so far.
    int limits[7] = {};
    // The result of a trial is not passed in; it is read from the position's entry in the
    // controller's table.
    cab.ReadTrayFocusTable(limits);
    const int value = p >= 1 && p <= 7 ? limits[p - 1] : m_nBestPosition;
    // The array holds three trials, so a later count must not write past its end.
    if (m_nTrials < 3)
        m_anTrialPositions[m_nTrials] = value;
    ++m_nTrials;
    m_nBestPosition = std::max(m_nBestPosition, value);
    const int n = TrialsNeeded();
    // StartTrial only posts the next run, so this call ends here and the next result enters the
    // method anew.
    if (!m_bNoStore && m_nTrials < n) {
        StartTrial();
        return;
    }
    // Cleared before the message box below, whose message loop could otherwise let a late
    // autofocus result in as another trial.
    m_bRunning = false;
    m_nBestPosition = ChooseBestPosition(m_nBestPosition, m_anTrialPositions, n);
    // Positions count from 1 and table entries from 0. This replaces the last trial's value with
    // the chosen one.
    if (!m_bNoStore && p >= 1 && p <= 7)
        cab.SetTrayFocus(uint8_t(p - 1), m_nBestPosition);
    ShowFocusLimits();
    QString message = FormatIntegers(T(339), {p});
    QString trace = QStringLiteral(">%1< Tray : %2 ").arg(QString()).arg(p);
    for (int i = 0; i < n && i < 3; ++i) {
        // After an early end each trial is shown as -1 instead of a position.
        const int shown = m_bNoStore ? -1 : m_anTrialPositions[i];
        message += QStringLiteral(" Essai %1 ==>%2 ").arg(i + 1).arg(shown);
        trace += QStringLiteral(" test %1 =>%2 ").arg(i + 1).arg(shown);
    }
    AfxMessageBox(message, MB_OK);
    qDebug().noquote() << trace;
    // A fast run at tray 1 fills the other entries by fixed offsets: a best position of 1000 gives
    // 1429, 1740, 1967 and 2448 for entries 1 to 4.
    if (p == 1 && m_bFast) {
        for (int i = 0; i < 4; ++i)
            cab.SetTrayFocus(uint8_t(i + 1), m_nBestPosition + kFastOffsets[i]);
        if (m_nScreenKind == 1)
            cab.SetTrayFocus(5, m_nBestPosition + kThinScreenOffset);
        else if (m_nScreenKind == 2)
            cab.SetTrayFocus(5, m_nBestPosition + kThickScreenOffset);
        ShowFocusLimits();
    }
}

BOOL CSettings_LensCalibration::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (id) {
        case IDC_AUTOFOCUS: OnStartCalibration(false); return TRUE;
        case IDC_SCREEN_AUTOFOCUS: OnStartCalibration(true); return TRUE;
        case IDC_CHECK_POSITION: OnCheckPosition(); return TRUE;
        case IDC_LENS_38: OnManualLens(true); return TRUE;
        case IDC_LENS_50: OnManualLens(false); return TRUE;
        default: break;
        }
        // Reached by clicks on controls other than those handled above; a control that is no tray
        // box goes on to the base class.
        for (int i = 0; i < 4; ++i) {
            if (id == kPositionBoxes[i]) {
                // Only the calibration ticks the tray boxes: a click is undone.
                CheckDlgButton(int(id), IsDlgButtonChecked(int(id)) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
                return TRUE;
            }
        }
    }
    return CBDialog::OnCommand(wParam, lParam);
}

void CSettings_LensCalibration::OnLButtonDown(UINT nFlags, CPoint point)
{
    CBDialog::OnLButtonDown(nFlags, point);
    // The base class handles the press first, and a page without a parent has nothing to drag.
    if (CWnd* parent = GetParent())
        DragByCaption(*this, *parent, point);
}
