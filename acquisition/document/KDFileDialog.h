#pragma once
// The open-file dialog with an image preview: the platform's file dialog,
// plus a preview of the selected image (CImagePreviewStatic), the band
// polarity that travels with the opened image (white bands on a dark
// background, black bands on a light one, or automatic detection) and the
// way into the folder's thumbnail catalogue. The analysis program opens its
// images through it; the preview control it hosts is shared with the
// acquisition program.
//
// The dialog follows the file dialog's notifications: a folder change frees
// the preview, a selection change loads the selected file into it (files of
// 10 MiB or more are not previewed).
#include "acquisition/document/ImagePreviewStatic.h"
#include "platform/ui/Dialog.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CDialog;
class CWnd;
class QWidget;

class CKDFileDialog
{
public:
    // Files this large or larger are not previewed.
    static constexpr int64_t kPreviewLimit = 10 * 1024 * 1024;
    enum : UINT {
        IDD = 155,
        IDC_CATALOGUE = 1035,
        IDC_PREVIEW = 1482,
        IDC_WHITE_BANDS = 1483,
        IDC_BLACK_BANDS = 1484,
        IDC_AUTOMATIC = 1485,
    };

    struct SOptions
    {
        bool auditMode = false;      // previews read audit image archives
        int optimalDisplay = 50;     // percentage of the optimal display
        // The folder's catalogue on a path and an extension: true with the
        // name chosen, false when it was left without a choice. None: no
        // Catalogue button.
        std::function<bool(const QString& path, const QString& extension, QString& chosen)> catalogue;
        // Text 154: the catalogue has no folder to show.
        std::function<void()> tellNoCatalogueTarget;
    };

    CKDFileDialog(bool open, const QString& defaultExt, const QString& fileName, uint32_t flags,
                  const QString& filter, CWnd* parent, const SOptions& options);
    ~CKDFileDialog();

    // Runs the platform's file dialog with this dialog's notifications.
    // IDOK with a path, else IDCANCEL.
    INT_PTR DoModal();
    int m_nFilterIndex = 1;          // in and out, 1-based
    QString m_strInitialFolder;

    // ---- notifications of the file dialog
    void OnFolderChange(const QString& folder);
    // spec: the selected name inside the current folder (empty: nothing).
    void OnSelChange(const QString& spec);
    // ---- polarity controls
    void OnWhiteBands();
    void OnBlackBands();
    void OnAutomatic(bool checked);

    // ---- the panel beside the file list (dialog 155): the Catalogue
    // button, the preview and the polarity controls, kept in step with the
    // state below. accept takes a file name as if typed and ends with OK.
    CDialog* CreatePanel(QWidget* host, std::function<void(const QString& name)> accept);
    CDialog* GetPanel() const;
    void DestroyPanel();
    // "&Catalogue": the catalogue of the selected file's folder (fileTypeIndex:
    // the 0-based file type chosen); its choice is opened as if typed.
    void OnCatalogue(int fileTypeIndex);

    // The catalogue's file and extension: the dialog's path (or the current
    // folder and file name pattern) and its extension, else the one of the
    // file-type index. False when there is no path (the caller shows text 154).
    bool CatalogueTarget(const QString& pathName, int fileTypeIndex, QString& path, QString& extension) const;

    // ---- state shown by the controls
    bool PolarityControlsShown() const { return m_bPolarityShown; }
    bool AutomaticChecked() const { return m_bAutomaticChecked; }
    bool RadiosEnabled() const { return m_bRadiosEnabled; }
    // 1483 or 1484: the radio button checked by the detection.
    UINT CheckedRadio() const { return m_nCheckedRadio; }
    CImagePreviewStatic& Preview() { return m_preview; }
    const QString& GetCurrentFolder() const { return m_strFolder; }
    const QString& GetCurrentSpec() const { return m_strSpec; }

    // ---- for the caller after OK
    QString GetPathName() const { return m_strPath; }
    // The previewed image's polarity; mode 0 and level 0.1 without one.
    void GetPolarity(uint8_t& mode, float& level) const;

private:
    class CPanel;
    void SyncPanel();
    void FreePreview();
    bool LoadPreview(const QString& path, const QString& extension);
    void ShowPolarityControls();
    // The radio button the automatic detection chooses.
    UINT DetectedRadio() const;

    bool m_bOpen;
    QString m_strDefaultExt;
    QString m_strFileName;
    uint32_t m_nFlags;
    QString m_strFilter;
    CWnd* m_pParent;
    SOptions m_options;

    CImagePreviewStatic m_preview;
    QString m_strFolder;
    QString m_strSpec;
    QString m_strCaption;
    QString m_strPath;
    bool m_bPolarityShown = false;
    bool m_bAutomaticChecked = false;
    bool m_bRadiosEnabled = false;
    UINT m_nCheckedRadio = IDC_WHITE_BANDS;
    std::unique_ptr<CPanel> m_pPanel;
    std::function<void(const QString& name)> m_accept;
};
