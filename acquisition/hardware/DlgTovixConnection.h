#pragma once
// The download panel of the networked imaging unit, docked along the
// bottom of the image view: connection parameters, the unit's image list
// and the download of chosen images into the working folder "FTP\".
#include "acquisition/ui/BaseDialog.h"

class CDlgTovixConnection : public CBDialog
{
    DECLARE_DYNAMIC(CDlgTovixConnection)

public:
    static constexpr UINT IDD = 709;
    static constexpr int IDC_DEFINE = 1057, IDC_CONNECT = 1244, IDC_LIST = 1538, IDC_PREVIEW = 1539,
                         IDC_DOWNLOAD = 1540, IDC_DELETE = 1245;

    explicit CDlgTovixConnection(CWnd* pParent = nullptr);
    ~CDlgTovixConnection() override;

    // Creates the panel as a child of the view.
    BOOL CreateModeless(CWnd* pView);
    // Deletes every file of the download folder (nothing when it cannot be read).
    void ClearDownloadFolder();
    // The download folder, with its final separator: the working folder's
    // "FTP" unless another was set.
    QString GetDownloadFolder() const;
    void SetDownloadFolder(const QString& folder) { m_downloadFolder = folder; }
    bool IsBusy() const { return m_busy; }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    bool m_parametersSettled = true;
    mutable QString m_downloadFolder;
    bool m_busy = false;
};
