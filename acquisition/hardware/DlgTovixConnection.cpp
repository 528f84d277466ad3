#include "acquisition/hardware/DlgTovixConnection.h"

#include "acquisition/hardware/ControllerHost.h"

#include <QDir>
#include <QFile>

IMPLEMENT_DYNAMIC(CDlgTovixConnection, CBDialog)

CDlgTovixConnection::CDlgTovixConnection(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

QString CDlgTovixConnection::GetDownloadFolder() const
{
    if (m_downloadFolder.isEmpty())
        m_downloadFolder = ControllerHost().BuildWorkingPath(QStringLiteral("FTP")) + QLatin1Char('/');
    return m_downloadFolder;
}

CDlgTovixConnection::~CDlgTovixConnection()
{
    ClearDownloadFolder();
}

BOOL CDlgTovixConnection::CreateModeless(CWnd* pView)
{
    m_pParentWnd = pView;
    return CDialog::Create(IDD, pView);
}

// Only the files of the folder itself go; sub-folders are left alone.
void CDlgTovixConnection::ClearDownloadFolder()
{
    const QString folder = GetDownloadFolder();
    if (folder.isEmpty() || folder == QStringLiteral("/"))
        return;
    QDir dir(folder);
    if (!dir.exists())
        return;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
}

BOOL CDlgTovixConnection::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (int(LOWORD(wParam))) {
    case IDOK:
        // Close: the view toggles the panel away.
        if (GetParent())
            GetParent()->PostMessage(WM_USER + 23, 25, 0);
        return TRUE;
    case IDC_DEFINE:
    case IDC_CONNECT:
    case IDC_DOWNLOAD:
    case IDC_DELETE:
        return TRUE;
    default: break;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
