#include "acquisition/protocols/editor/DlgProgrammedMode.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/hardware/CabinetAccess.h"
#include "acquisition/hardware/PanelHost.h"
#include "acquisition/protocols/editor/ExposureTimes.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "acquisition/ui/SpinEdits.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>

using oz::protocols::ProtocolCabinet;
using oz::protocols::ProtocolHome;

IMPLEMENT_DYNAMIC(CConfigVideo_ProgrammedMode, CBDialog)

namespace oz::protocols {
namespace {
ProgrammedModeRunner g_runner;
} // namespace

void SetProgrammedModeRunner(ProgrammedModeRunner runner)
{
    g_runner = std::move(runner);
}

INT_PTR RunProgrammedModeDialog(CConfigVideo_ProgrammedMode& dialog)
{
    return g_runner ? g_runner(dialog) : dialog.DoModal();
}
} // namespace oz::protocols

namespace {
bool SeriesType12()
{
    return ProtocolCabinet().IsCameraType12();
}

bool RightDenied()
{
    CAppHome* home = ProtocolHome();
    return home && home->IsActionDenied(0);
}

QString SeriesFolder()
{
    CAppHome* home = ProtocolHome();
    return (home && home->m_pProtocol) ? home->m_pProtocol->GetSettingsFolder() : QString();
}

QString AskSeriesPath(bool open)
{
    oz::CFileDialogRequest request;
    request.open = open;
    request.filter = oz::toolkit::LoadText(323);
    request.filterIndex = 0;
    request.initialFolder = SeriesFolder();
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return QString();
    QString path = answer.paths.front();
    if (!path.contains(QStringLiteral(".Vpm"), Qt::CaseSensitive))
        path += QStringLiteral(".Vpm");
    return path;
}
} // namespace

CConfigVideo_ProgrammedMode::CConfigVideo_ProgrammedMode(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

BOOL CConfigVideo_ProgrammedMode::OnInitDialog()
{
    CBDialog::OnInitDialog();
    CRect me;
    GetWindowRect(&me);
    MoveWindow(m_anchor.x - 4 - me.Width(), m_anchor.y + 15 - me.Height(), me.Width(), me.Height(), FALSE);
    if (auto* mode = dynamic_cast<CComboBox*>(GetDlgItem(IDC_MODE))) {
        mode->ResetContent();
        mode->AddString(oz::toolkit::LoadText(313));
        mode->AddString(oz::toolkit::LoadText(312));
        mode->SetCurSel(m_series.mode == 1 ? 1 : 0);
    }
    const bool type12 = SeriesType12();
    const std::pair<int, int> spins[] = {{1063, 60}, {1064, 59}, {1066, type12 ? 9 : 965},
                                         {1068, 60}, {1070, 59}, {1072, type12 ? 9 : 965}};
    const int buddies[] = {IDC_EXP_MIN, IDC_EXP_SEC, IDC_EXP_THIRD, IDC_WAIT_MIN, IDC_WAIT_SEC, IDC_WAIT_THIRD};
    for (size_t i = 0; i < std::size(spins); ++i) {
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(spins[i].first))) {
            spin->SetBuddy(GetDlgItem(buddies[i]));
            spin->SetRange32(0, spins[i].second);
        }
    }
    if (!type12) {
        SetDlgItemText(IDC_THIRD_LABEL, oz::toolkit::LoadText(678));
        for (int id : std::initializer_list<int>{IDC_EXP_MIN, 1063, IDC_WAIT_MIN, 1068})
            if (CWnd* w = GetDlgItem(id))
                w->EnableWindow(FALSE);
    }
    // The table: a header row over one row per image, in the skin's colours.
    m_table.CreateInPlaceOf(*this, IDC_TABLE);
    m_table.SetEditable(false);
    m_table.SetColumnCount(3);
    m_table.SetFixedRowCount(1);
    for (int c = 0; c < 3; ++c)
        m_table.SetColumnWidth(c, kColumnWidths[c]);
    SetDlgItemText(IDC_COUNT, QString::number(m_series.imageCount));
    SetImageCount(m_series.imageCount);
    ShowEditors(false);
    return TRUE;
}

void CConfigVideo_ProgrammedMode::ShowEditors(bool show)
{
    for (int id : std::initializer_list<int>{1260, 1261, 1262, 1263, 1264, IDC_EXP_MIN, 1063, IDC_EXP_SEC, 1064, IDC_EXP_THIRD, 1066,
                   IDC_WAIT_MIN, 1068, IDC_WAIT_SEC, 1070, IDC_WAIT_THIRD, 1072})
        if (CWnd* w = GetDlgItem(id))
            ShowWindowIfChanged(w, show ? SW_SHOW : SW_HIDE);
}

void CConfigVideo_ProgrammedMode::SetImageCount(int32_t n)
{
    // The rows a smaller count leaves out are kept while the dialog is open:
    // a count typed digit by digit passes through smaller ones ("1" on the
    // way to "10"), and a larger count gives them back before new rows
    // repeat the last one.
    const auto keep = [](std::vector<int32_t>& kept, const std::vector<int32_t>& shown) {
        if (kept.size() < shown.size())
            kept.resize(shown.size());
        std::copy(shown.begin(), shown.end(), kept.begin());
    };
    keep(m_keptExposures, m_series.exposureTimes);
    keep(m_keptWaits, m_series.waitTimes);
    m_series.imageCount = oz::protocols::BoundImageCount(n);
    const auto take = [count = size_t(m_series.imageCount)](std::vector<int32_t>& shown, const std::vector<int32_t>& kept) {
        shown.assign(kept.begin(), kept.begin() + std::ptrdiff_t(std::min(count, kept.size())));
        oz::protocols::ResizeSeries(shown, int32_t(count));
    };
    take(m_series.exposureTimes, m_keptExposures);
    take(m_series.waitTimes, m_keptWaits);
    if (m_nSelected >= m_series.imageCount)
        m_nSelected = -1;
    RebuildTable();
}

QString CConfigVideo_ProgrammedMode::CellText(int row, int col) const
{
    if (row < 0 || row >= int(m_series.exposureTimes.size()) || row >= int(m_series.waitTimes.size()))
        return QString();
    if (col == 0)
        return QString::number(row + 1);
    const bool type12 = SeriesType12();
    const bool exposure = col == 1;
    const int32_t ms = exposure ? m_series.exposureTimes[size_t(row)] : m_series.waitTimes[size_t(row)];
    const auto f = oz::protocols::SplitSeriesTime(ms, !exposure, type12);
    return oz::panel::FormatMinutesSeconds(oz::toolkit::LoadText(286), f.minutes, f.seconds, f.third, type12 ? 1 : 3);
}

QString CConfigVideo_ProgrammedMode::RowText(int row) const
{
    if (row < 0 || row >= int(m_series.exposureTimes.size()) || row >= int(m_series.waitTimes.size()))
        return QString();
    return QStringList{CellText(row, 0), CellText(row, 1), CellText(row, 2)}.join(QLatin1Char('\t'));
}

void CConfigVideo_ProgrammedMode::RebuildTable()
{
    if (!m_table.GetSafeHwnd())
        return;
    const COLORREF back = oz::toolkit::SkinColour(453), text = oz::toolkit::SkinColour(452);
    m_table.SetRowCount(m_series.imageCount + 1);
    for (int c = 0; c < 3; ++c)
        m_table.SetItemText(0, c, oz::toolkit::LoadText(320 + uint32_t(c)));
    for (int row = 0; row < m_series.imageCount; ++row)
        for (int c = 0; c < 3; ++c) {
            m_table.SetItemText(row + 1, c, CellText(row, c));
            m_table.SetItemBkColour(row + 1, c, back);
            m_table.SetItemFgColour(row + 1, c, text);
            m_table.SetItemFormat(row + 1, c, c == 0 ? DT_CENTER : DT_LEFT);
        }
    MarkSelectedRow();
    m_table.Invalidate();
    ShowEditors(m_nSelected >= 0);
}

void CConfigVideo_ProgrammedMode::MarkSelectedRow()
{
    if (m_nSelected >= 0 && m_nSelected < m_series.imageCount)
        m_table.SetSelectedRange(m_nSelected + 1, 0, m_nSelected + 1, 2);
    else
        m_table.ClearSelection();
}

void CConfigVideo_ProgrammedMode::SelectRow(int row)
{
    if (row < 0 || row >= m_series.imageCount) {
        m_nSelected = -1;
        ShowEditors(false);
        return;
    }
    m_nSelected = row;
    MarkSelectedRow();
    WriteEditor(false, m_series.exposureTimes[size_t(row)]);
    WriteEditor(true, m_series.waitTimes[size_t(row)]);
    // The editors now hold this row's times: a time typed for it is compared
    // with those, not with the one typed for the row before (the same wait
    // typed for two rows in turn is taken for both).
    m_lastExposure = m_series.exposureTimes[size_t(row)];
    m_lastWait = m_series.waitTimes[size_t(row)];
    ShowEditors(true);
}

void CConfigVideo_ProgrammedMode::WriteEditor(bool wait, int32_t ms)
{
    const bool type12 = SeriesType12();
    const auto f = oz::protocols::SplitSeriesTime(ms, wait, type12);
    const int ids[3] = {wait ? IDC_WAIT_MIN : IDC_EXP_MIN, wait ? IDC_WAIT_SEC : IDC_EXP_SEC,
                        wait ? IDC_WAIT_THIRD : IDC_EXP_THIRD};
    const int spins[3] = {wait ? 1068 : 1063, wait ? 1070 : 1064, wait ? 1072 : 1066};
    const int values[3] = {f.minutes, f.seconds, f.third};
    m_bUpdating = true;
    for (int i = 0; i < 3; ++i) {
        SetDlgItemText(ids[i], QString::number(values[i]));
        if (!type12)
            if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(spins[i])))
                spin->SetPos32(values[i]);
    }
    m_bUpdating = false;
}

void CConfigVideo_ProgrammedMode::ApplyTime(bool wait, bool fromSpin)
{
    if (m_bUpdating)
        return;
    const bool type12 = SeriesType12();
    oz::protocols::STimeFields f;
    f.minutes = GetDlgItemInt(wait ? IDC_WAIT_MIN : IDC_EXP_MIN);
    f.seconds = GetDlgItemInt(wait ? IDC_WAIT_SEC : IDC_EXP_SEC);
    f.third = GetDlgItemInt(wait ? IDC_WAIT_THIRD : IDC_EXP_THIRD);
    int32_t t = oz::protocols::ReadSeriesTime(f, type12, fromSpin && !wait);
    int32_t& last = wait ? m_lastWait : m_lastExposure;
    if (t == last)
        return;
    last = t;
    bool rewrite = false;
    if (!wait && t < 100) {
        t = 100;
        rewrite = true;
    }
    if (!type12 && t > oz::protocols::kMaxSerialMs) {
        t = oz::protocols::kMaxSerialMs;
        rewrite = true;
    }
    if (m_nSelected >= 0 && m_nSelected < m_series.imageCount) {
        std::vector<int32_t>& times = wait ? m_series.waitTimes : m_series.exposureTimes;
        if (times[size_t(m_nSelected)] != t) {
            times[size_t(m_nSelected)] = t;
            RebuildTable();
            rewrite = true;
        }
    }
    if (rewrite)
        WriteEditor(wait, t);
    m_bImmediate = false;
}

void CConfigVideo_ProgrammedMode::OnLoad()
{
    if (RightDenied())
        return;
    const QString path = AskSeriesPath(true);
    if (path.isEmpty())
        return;
    QString error;
    if (!m_series.LoadFromFile(path, &error)) {
        oz::MessageBoxService().Show({error, QStringLiteral("Acquisition software"), MB_OK, 0});
        return;
    }
    m_nSelected = -1;
    if (auto* mode = dynamic_cast<CComboBox*>(GetDlgItem(IDC_MODE)))
        mode->SetCurSel(m_series.mode == 1 ? 1 : 0);
    // A loaded series brings its own rows.
    m_keptExposures.clear();
    m_keptWaits.clear();
    SetDlgItemText(IDC_COUNT, QString::number(m_series.imageCount));
    SetImageCount(m_series.imageCount);
    ShowEditors(false);
}

void CConfigVideo_ProgrammedMode::OnSave()
{
    if (RightDenied())
        return;
    const QString path = AskSeriesPath(false);
    if (path.isEmpty())
        return;
    QString error;
    if (!m_series.SaveToFile(path, &error))
        oz::MessageBoxService().Show({error, QStringLiteral("Acquisition software"), MB_OK, 0});
}

BOOL CConfigVideo_ProgrammedMode::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        if (id == IDC_LOAD) {
            OnLoad();
            return TRUE;
        }
        if (id == IDC_SAVE) {
            OnSave();
            return TRUE;
        }
        if (id == 1244) {
            if (CAppHome* home = ProtocolHome())
                home->ShowHelpTopic(258);
            return TRUE;
        }
    }
    if (code == CBN_SELCHANGE && id == IDC_MODE) {
        if (auto* mode = dynamic_cast<CComboBox*>(GetDlgItem(IDC_MODE)))
            m_series.mode = mode->GetCurSel() == 1 ? 1 : 2;
        return TRUE;
    }
    if (code == EN_CHANGE) {
        if (id == IDC_COUNT && !m_bUpdating) {
            const int n = int(GetDlgItemInt(IDC_COUNT));
            if (n >= 1 && n <= 99)
                SetImageCount(n);
            else
                SetDlgItemText(IDC_COUNT, QString::number(oz::protocols::BoundImageCount(n)));
            return TRUE;
        }
        if (id == IDC_EXP_MIN || id == IDC_EXP_SEC || id == IDC_EXP_THIRD) {
            if (m_bImmediate) {
                ApplyTime(false, true);
            } else if (!m_bUpdating) {
                KillTimer(kExposureTimer);
                SetTimer(kExposureTimer, 500);
            }
            return TRUE;
        }
        if ((id == IDC_WAIT_MIN || id == IDC_WAIT_SEC || id == IDC_WAIT_THIRD) && !m_bUpdating) {
            KillTimer(kWaitTimer);
            SetTimer(kWaitTimer, 500);
            return TRUE;
        }
    }
    return CBDialog::OnCommand(wParam, lParam);
}

void CConfigVideo_ProgrammedMode::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kExposureTimer || nIDEvent == kWaitTimer) {
        KillTimer(nIDEvent);
        ApplyTime(nIDEvent == kWaitTimer, false);
        return;
    }
    CBDialog::OnTimer(nIDEvent);
}

BOOL CConfigVideo_ProgrammedMode::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // A click on a data row selects its image; the header row selects nothing.
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == UINT_PTR(IDC_TABLE) && hdr->code == GVN_SELCHANGED) {
        const CCellRange picked = m_table.GetSelectedCellRange();
        const int focus = m_table.GetFocusCell().row;
        const bool onData = picked.IsValid() && picked.minRow >= 1 && picked.minRow == picked.maxRow;
        if (onData && picked.minRow != m_nSelected + 1)
            SelectRow(picked.minRow - 1);
        else if (!onData && picked.IsValid() && focus >= picked.minRow && focus <= picked.maxRow && focus >= 1)
            SelectRow(focus - 1);
        else
            MarkSelectedRow();
        return TRUE;
    }
    return CBDialog::OnNotify(wParam, lParam, pResult);
}

QString CConfigVideo_ProgrammedMode::TitleText()
{
    CWnd* box = GetDlgItem(IDC_TITLE);
    QString title = oz::toolkit::LoadText(319);
    if (!box)
        return title;
    CRect rc;
    box->GetWindowRect(&rc);
    CClientDC dc(this);
    while (!title.isEmpty() && dc.GetTextExtent(title).cx > rc.Width() - 20)
        title.chop(1);
    return title;
}

void CConfigVideo_ProgrammedMode::OnPaint()
{
    CPaintDC dc(this);
    CWnd* box = GetDlgItem(IDC_TITLE);
    if (!box)
        return;
    CRect rc;
    box->GetWindowRect(&rc);
    ScreenToClient(&rc);
    dc.FillSolidRect(&rc, oz::toolkit::SkinColour(453));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(oz::toolkit::SkinColour(452));
    CRect text = rc;
    text.left += 10;
    dc.DrawText(TitleText(), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

LRESULT CConfigVideo_ProgrammedMode::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The time spins write no number of their own into their edits: the
    // dialog writes the stepped number, then takes the time as below.
    oz::toolkit::StepSpinEdit(*this, message, wParam, lParam,
                              {{1063, IDC_EXP_MIN}, {1064, IDC_EXP_SEC}, {1066, IDC_EXP_THIRD}, {1068, IDC_WAIT_MIN},
                               {1070, IDC_WAIT_SEC}, {1072, IDC_WAIT_THIRD}});
    if (message == WM_VSCROLL) {
        CWnd* from = CWnd::FromHandle(HWND(lParam));
        for (int id : std::initializer_list<int>{1063, 1064, 1066})
            if (from && from == GetDlgItem(id)) {
                m_bImmediate = true;
                ApplyTime(false, true);
                return 0;
            }
    }
    return CBDialog::WindowProc(message, wParam, lParam);
}
