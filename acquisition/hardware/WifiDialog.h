#pragma once
// The wireless link dialog of the networked imaging unit (template 711,
// "Wifi connection"): lists the wireless networks the computer's first WLAN
// interface sees with their security, signal, stored profile and connection,
// and exports the stored profile of the chosen network, or on newer systems
// opens the system's network centre with instructions.
//
// CWlanLibrary is the WLAN functions' state of the last scan, reached through
// the platform's WLAN service; without the service's functions every step
// does nothing.
#include "platform/net/Wlan.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListCtrl.h"

#include <QString>

#include <cstdint>
#include <vector>

struct WlanNetworkRow
{
    QString ssid;
    QString signal;
    QString security;
    bool connected = false;
    bool hasProfile = false;
};

class CWlanLibrary
{
public:
    CWlanLibrary();
    ~CWlanLibrary();
    CWlanLibrary(const CWlanLibrary&) = delete;
    CWlanLibrary& operator=(const CWlanLibrary&) = delete;

    void Load();
    bool IsLoaded() const { return m_loaded; }
    bool OpenHandle();
    bool EnumInterfaces();
    bool GetAvailableNetworks(int interfaceIndex);
    bool FirstNetwork(WlanNetworkRow& row);
    bool NextNetwork(WlanNetworkRow& row);
    bool NetworkAt(int index, WlanNetworkRow& row) const;
    int FindNetworkIndex(const QString& ssid) const;
    QString GetProfileXml(int networkIndex);
    void ShowError(uint32_t code, uint32_t reason);
    void Release();

    int NetworkCount() const { return int(m_networks.size()); }
    static QString SecurityText(bool enabled, uint32_t algorithm);

private:
    bool m_loaded = false;
    bool m_open = false;
    uint32_t m_negotiatedVersion = 0;
    std::vector<oz::net::WlanInterface> m_interfaces;
    std::vector<oz::net::WlanNetwork> m_networks;
    int m_listedInterface = -1;
    int m_next = 0;
};

class CWifiDialog : public CDialog
{
    DECLARE_DYNAMIC(CWifiDialog)

public:
    static constexpr UINT IDD = 711;
    static constexpr int IDC_SCAN = 1536, IDC_NETWORKS = 1537, IDC_EXPORT = 1057, IDC_INSTRUCTIONS = 1469;

    explicit CWifiDialog(CWnd* pParent = nullptr);

    // Where to open: x of the opening button's centre, y of its bottom edge (screen).
    CPoint m_openingPoint;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    void OnScan();
    void OnExportProfile();
    int FindRow(const QString& ssid) const;
    int GetSelectedRow() const { return m_selectedRow; }
    CListCtrl& GetList() { return m_list; }
    CWlanLibrary& GetLibrary() { return m_library; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OpenNetworkAndSharingCenter();

    CWlanLibrary m_library;
    CListCtrl m_list;
    int m_selectedRow = -1;
};
