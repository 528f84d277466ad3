#pragma once
// The download panel of the networked imaging unit, docked along the bottom
// of the image view: it connects to the unit over FTP, lists the images the
// unit holds with a small preview, downloads the chosen images with their
// preview and side files into the protocol's image folder and opens them, or
// deletes them on the unit. Its child panel edits the unit's address and
// options.
//
// Transfers run on the user-interface thread; the progress window lets
// painting and timers run meanwhile, and the busy flag keeps a second
// download, deletion or listing from starting. A file is written under a
// temporary name and takes its own only when it arrived whole.
#include "acquisition/hardware/BoxConnectionParameters.h"
#include "acquisition/ui/BaseDialog.h"
#include "platform/ui/ListCtrl.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class CDib;
class CProgressDlg;

namespace oz::net {
class CFtpConnection;
}

// The preview area: a sunken frame in which the owner draws the preview.
class CUnitPreviewArea : public CWnd
{
public:
    std::function<void(CDC& dc, const CRect& inside)> draw;

protected:
    void OnPaint() override;
};

class CDlgTovixConnection : public CBDialog
{
    DECLARE_DYNAMIC(CDlgTovixConnection)

public:
    static constexpr UINT IDD = 709;
    static constexpr int IDC_DEFINE = 1057, IDC_CONNECT = 1244, IDC_LIST = 1538, IDC_PREVIEW = 1539,
                         IDC_DOWNLOAD = 1540, IDC_DELETE = 1245;
    static constexpr int kMaxRows = 255;          // rows that keep a creation date
    static constexpr int kMaxImages = 12;         // images a document holds
    static constexpr int kTimeoutMs = 30000;

    explicit CDlgTovixConnection(CWnd* pParent = nullptr);
    ~CDlgTovixConnection() override;

    // Creates the panel as a child of the view and adds the list's columns.
    BOOL CreateModeless(CWnd* pView);
    // Deletes every file of the download folder (nothing when it cannot be read).
    void ClearDownloadFolder();
    // The download folder, with its final separator: the working folder's
    // "FTP" unless another was set.
    QString GetDownloadFolder() const;
    void SetDownloadFolder(const QString& folder) { m_downloadFolder = folder; }
    bool IsBusy() const { return m_busy; }
    bool IsParametersSettled() const { return m_parametersSettled; }

    // The parameters panel ended through its OK or Cancel.
    void OnParametersPanelEnded();
    // Shows or hides the unit controls (list, preview, Download, Connect, Delete).
    void ShowUnitControls(bool show);

    CListCtrl& GetList() { return m_list; }
    CBoxConnectionParameters& GetParametersPanel() { return m_parameters; }
    const CDib* GetPreview() const { return m_preview.get(); }
    QString GetPreviewName() const { return m_previewName; }
    QString GetCreationDate(int row) const;
    QString GetServer() const { return m_server; }
    // The progress window while a listing, download or deletion runs.
    const CProgressDlg* GetProgressWindow() const { return m_progress.get(); }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    void OnDefineParameters();
    void OnConnect();
    void OnDownload();
    void OnDelete();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnPaint() override;
    void DrawPreview(CDC& dc, const CRect& inside);

    enum class Fetch { Done, Missing, Failed };
    void ListUnit();
    // Lists the unit and shows each row's creation date (after Connect and a deletion).
    void ListUnitWithDates();
    bool OpenProgress();
    void CloseProgress();
    void BringProgressToTop();
    // Opens the connection with the unit's login; shows text 756 on failure.
    bool Connect(oz::net::CFtpConnection& ftp);
    // The connection of a download or deletion (none while a camera is ready).
    bool ConnectForTransfer(oz::net::CFtpConnection& ftp);
    // The progress window's caption and position for the next file.
    void ShowTransferOf(const QString& name);
    // Fetches one file; Failed means a message was shown and the operation ends.
    Fetch FetchFile(oz::net::CFtpConnection& ftp, const QString& remote, const QString& local, bool quiet);
    // Refills the names to transfer from the list's selection; answers their count.
    int FillNamesFromSelection(bool warnWhenFull);
    void UpdatePreview();
    void Status(const QString& text);
    void ShowError(int textId, const QString& detail);

    bool m_parametersSettled = true;
    QString m_agent, m_server, m_user;
    std::array<QString, kMaxRows> m_creationDates;
    std::array<QString, kMaxRows> m_names;
    CWnd m_dummyOwner;
    mutable QString m_downloadFolder;
    std::unique_ptr<CDib> m_preview;
    QString m_previewName;
    std::unique_ptr<CProgressDlg> m_progress;
    bool m_busy = false;
    CBoxConnectionParameters m_parameters;
    CListCtrl m_list;
    CButton m_btnDefine;
    CUnitPreviewArea m_previewArea;
};
