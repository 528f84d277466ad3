#pragma once
// The networked unit's connection parameters (template 710), a child panel of
// the download panel: the unit's address, connecting by network name instead,
// and whether the unit needs a login. "Get WiFi connection parameters" opens
// the wireless link dialog.
#include "acquisition/ui/BaseDialog.h"
#include "platform/ui/IPAddressCtrl.h"

#include <QString>

class CDlgTovixConnection;

class CBoxConnectionParameters : public CBDialog
{
    DECLARE_DYNAMIC(CBoxConnectionParameters)

public:
    static constexpr UINT IDD = 710;
    static constexpr int IDC_ADDRESS = 1535, IDC_USE_DNS = 1470, IDC_NEED_LOGIN = 1471, IDC_WIFI = 1057;

    CBoxConnectionParameters();

    void SetValues(const QString& address, bool useDns, bool needLogin);
    BOOL Create(CWnd* pParent);

    QString GetAddress() const { return m_address; }
    bool GetUseDns() const { return m_useDns; }
    bool GetNeedLogin() const { return m_needLogin; }
    CIPAddressCtrl& GetAddressCtrl() { return m_ipAddress; }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnWifi();
    void Ended();

    QString m_address;
    bool m_useDns = false;
    bool m_needLogin = false;
    CIPAddressCtrl m_ipAddress;
};
