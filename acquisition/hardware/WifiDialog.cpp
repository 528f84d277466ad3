/*
 * Scans for wireless networks, shows one table row per SSID and hands out the chosen network's
 * stored profile. A scan runs in a fixed order: open the service handle, list the interfaces, list
 * the networks of interface 0, then walk them with the library's cursor. CWlanLibrary keeps the
 * results, and its steps check that the earlier ones left something to work on. Since entries with
 * the same SSID share a row, row numbers and network indices can differ, and the export looks its
 * network up by SSID again.
 */
#include "acquisition/hardware/WifiDialog.h"

#include "acquisition/hardware/UnitEnv.h"
#include "platform/core/Codepage.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"

#include <QFileInfo>
#include <QSaveFile>

#include <signal.h>

using oz::unit::UnitText;

IMPLEMENT_DYNAMIC(CWifiDialog, CDialog)

namespace {

QString TextOfSsid(const QByteArray& ssid)
{
    // The SSID field holds up to 32 bytes without terminator.
    const QByteArray bytes = ssid.left(32);
    // With a zero at index 3 the name is the first three bytes; 32 bytes with no zero are taken
    // whole.
    const qsizetype end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

bool ProcessStillRuns(int64_t pid)
{
    // Signal 0 delivers nothing and just tests whether the process can be signalled. The check on
    // pid matters because kill treats 0 and negative numbers as process groups.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

// ---------------------------------------------------------------- CWlanLibrary

CWlanLibrary::CWlanLibrary()
{
    Load();
}

CWlanLibrary::~CWlanLibrary()
{
    Release();
}

void CWlanLibrary::Load()
{
    m_loaded = oz::net::WlanService().Available();
    m_open = false;
    m_interfaces.clear();
    m_networks.clear();
    m_listedInterface = -1;
    m_next = 0;
}

bool CWlanLibrary::OpenHandle()
{
    if (!m_loaded)
        return false;
    // Closing the old handle first means that repeated scans hold one handle at a time.
    if (m_open)
        oz::net::WlanService().CloseHandle();
    m_open = oz::net::WlanService().OpenHandle(1, m_negotiatedVersion) == oz::net::kWlanOk;
    return m_open;
}

bool CWlanLibrary::EnumInterfaces()
{
    // The networks belong to an interface of the old list, so they go together with it, before the
    // checks; an early return then leaves no stale entries.
    m_interfaces.clear();
    m_networks.clear();
    m_listedInterface = -1;
    m_next = 0;
    if (!m_loaded || !m_open)
        return false;
    return oz::net::WlanService().EnumInterfaces(m_interfaces) == oz::net::kWlanOk;
}

bool CWlanLibrary::GetAvailableNetworks(int interfaceIndex)
{
    m_networks.clear();
    m_next = 0;
    if (!m_loaded || !m_open || interfaceIndex < 0 || interfaceIndex >= int(m_interfaces.size()))
        return false;
    // Remembered for GetProfileXml, which must ask the same interface that listed the network.
    m_listedInterface = interfaceIndex;
    if (oz::net::WlanService().GetAvailableNetworkList(m_interfaces[size_t(interfaceIndex)].id, m_networks) !=
        oz::net::kWlanOk) {
        m_networks.clear();
        return false;
    }
    return true;
}

QString CWlanLibrary::SecurityText(bool enabled, uint32_t algorithm)
{
    if (!enabled)
        return QStringLiteral("FALSE");
    switch (algorithm) {
    case oz::net::kAuthOpen: return QStringLiteral(" Open");
    case oz::net::kAuthSharedKey: return QStringLiteral(" shared key");
    case oz::net::kAuthWpa: return QStringLiteral(" Wpa");
    case oz::net::kAuthWpaPsk: return QStringLiteral(" wpa psk");
    case oz::net::kAuthWpaNone: return QStringLiteral(" Wpa none");
    case oz::net::kAuthRsna: return QStringLiteral(" RSNA");
    case oz::net::kAuthRsnaPsk: return QStringLiteral(" RSNA PSK");
    case oz::net::kAuthIhvStart: return QStringLiteral("IHV Start");
    case oz::net::kAuthIhvEnd: return QStringLiteral("IHV end");
    default: return QString();
    }
}

bool CWlanLibrary::NetworkAt(int index, WlanNetworkRow& row) const
{
    if (index < 0 || index >= int(m_networks.size()))
        return false;
    const oz::net::WlanNetwork& n = m_networks[size_t(index)];
    row.ssid = TextOfSsid(n.ssid);
    row.signal = QString::number(n.signalQuality);
    row.security = SecurityText(n.securityEnabled, n.authAlgorithm);
    row.connected = (n.flags & oz::net::kNetworkConnected) != 0;
    row.hasProfile = (n.flags & oz::net::kNetworkHasProfile) != 0;
    return true;
}

bool CWlanLibrary::FirstNetwork(WlanNetworkRow& row)
{
    m_next = 0;
    return NextNetwork(row);
}

bool CWlanLibrary::NextNetwork(WlanNetworkRow& row)
{
    // The cursor moves only after a row was delivered, so calls past the end keep returning false
    // and leave row as it was.
    if (!NetworkAt(m_next, row))
        return false;
    ++m_next;
    return true;
}

// An SSID can appear more than once in the list. An entry with a profile name wins, as
// GetProfileXml needs that name; without one the last match is returned. For matches at 1 and 4
// where just 4 has a name the result is 4, and with no match it is -1.
int CWlanLibrary::FindNetworkIndex(const QString& ssid) const
{
    int last = -1;
    for (int i = 0; i < int(m_networks.size()); ++i) {
        if (TextOfSsid(m_networks[size_t(i)].ssid) != ssid)
            continue;
        if (!m_networks[size_t(i)].profileName.isEmpty())
            return i;
        last = i;
    }
    return last;
}

QString CWlanLibrary::GetProfileXml(int networkIndex)
{
    if (!m_loaded || !m_open || networkIndex < 0 || networkIndex >= int(m_networks.size()) || m_listedInterface < 0)
        return QString();
    QString xml;
    const uint32_t code = oz::net::WlanService().GetProfile(m_interfaces[size_t(m_listedInterface)].id,
                                                            m_networks[size_t(networkIndex)].profileName, xml);
    if (code != oz::net::kWlanOk) {
        ShowError(code, 0);
        return QString();
    }
    return xml;
}

void CWlanLibrary::ShowError(uint32_t code, uint32_t reason)
{
    if (code == 0)
        return;
    const QString reasonText = reason && m_loaded ? oz::net::WlanService().ReasonCodeToString(reason).left(199) : QString();
    oz::ShowMessageBox({QStringLiteral("(%1) %2 \n%3").arg(code).arg(oz::net::WlanResultText(code), reasonText),
                        QString(), MB_OK, 0});
}

void CWlanLibrary::Release()
{
    if (m_open)
        oz::net::WlanService().CloseHandle();
    m_open = false;
    m_interfaces.clear();
    m_networks.clear();
    m_loaded = false;
}

// ---------------------------------------------------------------- CWifiDialog

CWifiDialog::CWifiDialog(CWnd* pParent) : CDialog(IDD, pParent) {}

void CWifiDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NETWORKS, m_list);
}

BOOL CWifiDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    const std::pair<int, int> columns[] = {{740, 100}, {741, 80}, {742, 90}, {743, 70}, {744, 80}};
    int index = 0;
    for (auto [text, width] : columns)
        m_list.InsertColumn(index++, UnitText(text), 0, width);
    m_selectedRow = -1;
    CRect r;
    GetWindowRect(&r);
    // The dialog is centred on the point and sits above it: for a point at 500, 400 and a window
    // of 300 by 200 the corner goes to 350, 200.
    MoveWindow(m_openingPoint.x - r.Width() / 2, m_openingPoint.y - r.Height(), r.Width(), r.Height(), FALSE);
    return TRUE;
}

BOOL CWifiDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (int(LOWORD(wParam))) {
    case IDC_SCAN: OnScan(); return TRUE;
    case IDC_EXPORT: OnExportProfile(); return TRUE;
    default: break;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CWifiDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == UINT_PTR(IDC_NETWORKS) && header->code == LVN_ITEMCHANGED) {
        const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
        // The list also reports the loss of a selection. Keeping the last row then lets the export
        // work on it until the next scan.
        if (row >= 0)
            m_selectedRow = row;
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

int CWifiDialog::FindRow(const QString& ssid) const
{
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        if (m_list.GetItemText(row, 0) == ssid)
            return row;
    return -1;
}

void CWifiDialog::OnScan()
{
    // The results are not checked here: when the handle cannot be opened, the next two steps
    // return false with the network list emptied, so the table is cleared and no row is added.
    m_library.OpenHandle();
    m_library.EnumInterfaces();
    m_library.GetAvailableNetworks(0);
    m_list.DeleteAllItems();
    m_selectedRow = -1;
    WlanNetworkRow entry;
    for (bool more = m_library.FirstNetwork(entry); more; more = m_library.NextNetwork(entry)) {
        // A repeated SSID adds no row; it can only turn the profile column to the text for a
        // stored profile. A repeat without a profile does not take that text away.
        const int found = FindRow(entry.ssid);
        if (found >= 0) {
            if (entry.hasProfile)
                m_list.SetItemText(found, 3, UnitText(747));
            continue;
        }
        const int row = m_list.InsertItem(m_list.GetItemCount(), entry.ssid);
        m_list.SetItemText(row, 1, entry.security);
        m_list.SetItemText(row, 2, entry.signal);
        m_list.SetItemText(row, 3, UnitText(entry.hasProfile ? 747 : 748));
        m_list.SetItemText(row, 4, UnitText(entry.connected ? 745 : 746));
    }
}

void CWifiDialog::OnExportProfile()
{
    if (m_selectedRow < 0 || m_selectedRow >= m_list.GetItemCount()) {
        oz::ShowMessageBox({UnitText(749), QString(), MB_OK, 749});
        return;
    }
    // The row's network: its SSID, and its flags as the row shows them (folded
    // from every entry of that SSID).
    const QString ssid = m_list.GetItemText(m_selectedRow, 0);
    // The flags are read back by comparing column texts, so these text numbers must match the ones
    // OnScan writes.
    const bool hasProfile = m_list.GetItemText(m_selectedRow, 3) == UnitText(747);
    const bool connected = m_list.GetItemText(m_selectedRow, 4) == UnitText(745);
    // Without an installed version check the system counts as newer, and the export below is not
    // reached.
    const bool newer = oz::unit::Env().isVistaOrLater ? oz::unit::Env().isVistaOrLater() : true;
    if (newer) {
        SetDlgItemText(IDC_INSTRUCTIONS, UnitText(752));
        if (CWnd* edit = GetDlgItem(IDC_INSTRUCTIONS))
            edit->ShowWindow(SW_SHOW);
        OpenNetworkAndSharingCenter();
        return;
    }
    if (!hasProfile) {
        oz::ShowMessageBox({UnitText(748), QString(), MB_OK, 748});
        return;
    }
    if (!connected) {
        oz::ShowMessageBox({UnitText(746), QString(), MB_OK, 746});
        return;
    }
    oz::CFileDialogRequest request;
    request.open = false;
    request.filter = UnitText(751);
    request.defaultExt = QStringLiteral("XML");
    request.fileName = QStringLiteral("WifiProfile.XML");
    request.flags = oz::OFN_FILEMUSTEXIST;
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return;
    // The lookup goes by SSID because folded rows shift the numbering: with duplicates at networks
    // 0 and 1, row 1 is network 2.
    const QString xml = m_library.GetProfileXml(m_library.FindNetworkIndex(ssid));
    if (xml.isEmpty())
        return; // the error was shown; no file is written
    const QString target = QFileInfo(answer.paths.front()).absolutePath() + QStringLiteral("/WifiProfile.XML");
    QSaveFile file(target);
    const QByteArray bytes = ToAnsi(xml);
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        oz::ShowMessageBox({QStringLiteral("Cannot write %1").arg(target), QString(), MB_OK | MB_ICONEXCLAMATION, 0});
}

void CWifiDialog::OpenNetworkAndSharingCenter()
{
    const oz::net::NetworkCentre centre = oz::net::NetworkCentreProgram();
    int64_t pid = 0;
    const bool started = oz::StartProgram({centre.program, centre.arguments, QString()}, &pid);
    // The call holds its caller for one to five seconds: it waits a second before each check and
    // leaves early once the program has ended or if it did not start.
    for (int i = 0; i < 5; ++i) {
        ::Sleep(1000);
        if (!started || !ProcessStillRuns(pid))
            break;
    }
}
