/*
 * Runs a file dialog with a side panel that previews the selected image, sets its polarity and can
 * fetch a file from a catalogue. DoModal hands the settings to the common dialog service and
 * registers handlers, through which the service has the panel built and reports folder and
 * selection changes. OnSelChange loads the preview, and the polarity buttons act on that preview
 * image itself. The state of the controls lives in the dialog's fields, and SyncPanel copies it to
 * the panel when there is one. The preview image outlasts the panel, so GetPolarity can still read
 * it after DoModal.
 */
#include "acquisition/document/KDFileDialog.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/records/AuditRecord.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/FileDialogEvents.h"
#include "platform/ui/Controls.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The preview's display window: the levels below and above which this
// share of the pixels lies (the optimal display's percentage, in tenths of
// a percent of the pixels).
uint32_t OptimalCount(const CDib& image, int optimalDisplay)
{
    // Multiplied in 64 bits, since a large image times 1000 exceeds 32 bits. An image of 1000 by
    // 1000 with the setting 50 gives 1000000 * 50 / 10000 = 5000 pixels. The setting is held to
    // 0..1000, so the result is at most a tenth of the pixels, and it is at least 1 even for a
    // setting of 0.
    const uint64_t pixels = uint64_t(image.GetWidth()) * uint64_t(image.GetHeight());
    return uint32_t(std::max<uint64_t>(1, pixels * uint64_t(std::clamp(optimalDisplay, 0, 1000)) / 10000));
}

} // namespace

// Dialog 155 beside the file list: its buttons reach the file dialog.
class CKDFileDialog::CPanel : public CDialog
{
public:
    explicit CPanel(CKDFileDialog& owner) : m_owner(owner) {}

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // The polarity handlers change only the image and the dialog's fields; they break out of
        // the switch to reach SyncPanel, which brings the controls into line. The catalogue
        // returns directly, as a file accepted there reports its own selection change.
        switch (LOWORD(wParam)) {
        case IDC_CATALOGUE: m_owner.OnCatalogue(m_owner.m_nFilterIndex - 1); return TRUE; // the list's 0-based index
        case IDC_WHITE_BANDS: m_owner.OnWhiteBands(); break;
        case IDC_BLACK_BANDS: m_owner.OnBlackBands(); break;
        case IDC_AUTOMATIC: m_owner.OnAutomatic(IsDlgButtonChecked(IDC_AUTOMATIC) == BST_CHECKED); break;
        // Taken here so that the base class does not close the panel alone on Enter or Escape.
        case IDOK:
        case IDCANCEL: return TRUE; // the file dialog's own buttons end it
        default: return CDialog::OnCommand(wParam, lParam);
        }
        m_owner.SyncPanel();
        return TRUE;
    }

private:
    CKDFileDialog& m_owner;
};

CKDFileDialog::CKDFileDialog(bool open, const QString& defaultExt, const QString& fileName, uint32_t flags,
                             const QString& filter, CWnd* parent, const SOptions& options)
    : m_bOpen(open),
      m_strDefaultExt(defaultExt),
      m_strFileName(fileName),
      m_nFlags(flags),
      m_strFilter(filter),
      m_pParent(parent),
      m_options(options)
{
}

// The panel refers back to this object and its preview control is attached to m_preview, so it
// goes while both are whole.
CKDFileDialog::~CKDFileDialog() { DestroyPanel(); }

CDialog* CKDFileDialog::GetPanel() const { return m_pPanel.get(); }

// Builds the panel anew, dropping any earlier one, and keeps accept for OnCatalogue to pass a
// chosen name to the file dialog. Returns null, with no panel left behind, when the dialog
// resource cannot be created.
CDialog* CKDFileDialog::CreatePanel(QWidget* host, std::function<void(const QString& name)> accept)
{
    DestroyPanel();
    m_accept = std::move(accept);
    m_pPanel = std::make_unique<CPanel>(*this);
    if (!m_pPanel->Create(IDD, nullptr)) {
        m_pPanel.reset();
        return nullptr;
    }
    // Qt::Widget turns the panel from a window of its own into a part of the host.
    if (host)
        m_pPanel->GetWidget()->setParent(host, Qt::Widget);
    // m_preview is a member that takes over the panel's control, so an image loaded before the
    // panel existed appears in it.
    m_pPanel->SubclassDlgItem(IDC_PREVIEW, &m_preview);
    // No catalogue in the audit mode, nor without one to open.
    if (CWnd* button = m_pPanel->GetDlgItem(IDC_CATALOGUE))
        button->ShowWindow(m_options.auditMode || !m_options.catalogue ? SW_HIDE : SW_SHOW);
    // Fresh controls know nothing of the current state, which may already include a selection.
    SyncPanel();
    return m_pPanel.get();
}

// May be called repeatedly: DoModal, CreatePanel and the destructor each do so without checking
// for a panel.
void CKDFileDialog::DestroyPanel()
{
    if (!m_pPanel)
        return;
    // The preview's window goes with the panel; its image stays.
    if (m_pPanel->GetSafeHwnd())
        m_pPanel->DestroyWindow();
    m_pPanel.reset();
}

// Copies fields to controls and never the other way, so a handler must update the fields first.
// Without a panel it does nothing and the fields keep the state for the next one.
void CKDFileDialog::SyncPanel()
{
    if (!m_pPanel || !m_pPanel->GetSafeHwnd())
        return;
    for (UINT id : {UINT(IDC_WHITE_BANDS), UINT(IDC_BLACK_BANDS), UINT(IDC_AUTOMATIC)})
        if (CWnd* control = m_pPanel->GetDlgItem(int(id)))
            control->ShowWindow(m_bPolarityShown ? SW_SHOW : SW_HIDE);
    m_pPanel->CheckDlgButton(IDC_AUTOMATIC, m_bAutomaticChecked ? BST_CHECKED : BST_UNCHECKED);
    m_pPanel->CheckDlgButton(IDC_WHITE_BANDS, m_nCheckedRadio == IDC_WHITE_BANDS ? BST_CHECKED : BST_UNCHECKED);
    m_pPanel->CheckDlgButton(IDC_BLACK_BANDS, m_nCheckedRadio == IDC_BLACK_BANDS ? BST_CHECKED : BST_UNCHECKED);
    for (UINT id : {UINT(IDC_WHITE_BANDS), UINT(IDC_BLACK_BANDS)})
        if (CWnd* control = m_pPanel->GetDlgItem(int(id)))
            control->EnableWindow(m_bRadiosEnabled ? TRUE : FALSE);
    // The image may have a new polarity although it is the same image, so it is redrawn each time.
    if (m_preview.GetSafeHwnd())
        m_preview.Invalidate(TRUE);
}

void CKDFileDialog::OnCatalogue(int fileTypeIndex)
{
    if (!m_options.catalogue)
        return;
    // The dialog's path name: the selected file, if any.
    const QString selected = m_strSpec.isEmpty() ? QString() : QDir(m_strFolder).filePath(m_strSpec);
    QString path, extension;
    if (!CatalogueTarget(selected, fileTypeIndex, path, extension)) {
        if (m_options.tellNoCatalogueTarget)
            m_options.tellNoCatalogueTarget();
        return;
    }
    QString chosen;
    // The name goes to the file dialog only when the catalogue reports success and names a file;
    // otherwise the selection stays as it was.
    if (m_options.catalogue(path, extension, chosen) && !chosen.isEmpty() && m_accept)
        m_accept(chosen);
}

INT_PTR CKDFileDialog::DoModal()
{
    oz::CFileDialogRequest request;
    request.open = m_bOpen;
    request.filter = m_strFilter;
    request.filterIndex = m_nFilterIndex;
    request.defaultExt = m_strDefaultExt;
    request.initialFolder = m_strInitialFolder;
    request.fileName = m_strFileName;
    request.flags = m_nFlags;
    oz::CFileDialogEvents events;
    // The service calls this with its own widget as host; a null answer means no panel.
    events.panel = [this](QWidget* host, std::function<void(const QString&)> accept) -> QWidget* {
        CDialog* panel = CreatePanel(host, std::move(accept));
        return panel ? panel->GetWidget() : nullptr;
    };
    events.folderChanged = [this](const QString& folder) { OnFolderChange(folder); };
    events.selectionChanged = [this](const QString& path) {
        const QFileInfo info(path);
        // The folder comes first: OnFolderChange clears the selection, and OnSelChange joins the
        // bare name to m_strFolder.
        if (info.absolutePath() != m_strFolder)
            OnFolderChange(info.absolutePath());
        OnSelChange(info.fileName());
    };
    // Must live through the File call below, as the handlers are registered only while this object
    // exists.
    const oz::CScopedFileDialogEvents told(std::move(events));
    oz::CFileDialogAnswer answer;
    const bool accepted = oz::CommonDialogService().File(request, answer) && !answer.paths.isEmpty();
    // On both outcomes, before the result is looked at; the preview image is kept for GetPolarity.
    DestroyPanel();
    if (!accepted)
        return IDCANCEL;
    m_strPath = answer.paths.front();
    m_nFilterIndex = answer.filterIndex;
    // The polarity goes with the image opened: the preview of another file
    // than the one chosen does not count.
    const QFileInfo chosen(m_strPath);
    // Happens, for example, when a.tif was previewed but the name b.tif was typed in. Loading
    // b.tif now replaces the preview, so a polarity set on a.tif is not applied to b.tif; if b.tif
    // cannot be previewed, GetPolarity gives its defaults.
    if (chosen.absolutePath() != m_strFolder || chosen.fileName() != m_strSpec) {
        OnFolderChange(chosen.absolutePath());
        OnSelChange(chosen.fileName());
    }
    return IDOK;
}

void CKDFileDialog::FreePreview() { m_preview.SetPreviewImage(nullptr); }

// The caption is cleared before ShowPolarityControls, which hides the polarity controls when it is
// empty.
void CKDFileDialog::OnFolderChange(const QString& folder)
{
    m_strFolder = folder;
    m_strSpec.clear();
    FreePreview();
    m_strCaption.clear();
    ShowPolarityControls();
    SyncPanel();
}

// Builds the image aside and hands it to the preview only on success. On failure the previous
// image is still in place, and OnSelChange removes it.
bool CKDFileDialog::LoadPreview(const QString& path, const QString& extension)
{
    auto image = std::make_unique<CDib>();
    if (m_options.auditMode) {
        if (!image->NewImportImage() || !image->GetImage())
            return false;
        // An unreadable or damaged record ends as a failed preview instead of an exception inside
        // the dialog's event handler.
        try {
            CFile file(path, CFile::modeRead | CFile::typeBinary);
            CArchive ar(&file, CArchive::load, 4096);
            CCFR21_ImageRecord record;
            record.Serialize(ar, image->GetImage());
        } catch (const CException&) {
            return false;
        }
        if (!image->GetImage()->Lock())
            return false;
        // The record is shown over its whole range first; the display is then rebuilt from these
        // levels.
        image->SetLevels(0, image->GetFullScale());
        image->RebuildDisplay(false, true);
    } else if (!image->LoadImageFile(extension, path, false)) {
        return false;
    }
    // Counted before the move below, after which image is null.
    const uint32_t count = OptimalCount(*image, m_options.optimalDisplay);
    m_preview.SetPreviewImage(std::move(image));
    m_preview.ComputeScale();
    m_preview.FindLevelForCount(count);
    return true;
}

void CKDFileDialog::OnSelChange(const QString& spec)
{
    // An empty name keeps the present selection and preview.
    if (spec.isEmpty())
        return;
    m_strSpec = spec;
    // Reset first, so that the mark of an earlier file does not stay on this one.
    m_preview.SetCannotPreview(false);
    const qsizetype dot = spec.indexOf(QLatin1Char('.'));
    QString extension = dot < 0 ? spec : spec.mid(dot + 1);
    extension.remove(QLatin1Char('.'));
    QString path = QDir(m_strFolder).filePath(spec);
    const QFileInfo info(path);
    // A name typed for a file yet to be written lands here: no preview, but also no mark that it
    // failed.
    if (!info.exists() || info.isDir()) {
        FreePreview();
    } else if (info.size() >= kPreviewLimit) {
        m_preview.SetCannotPreview(true);
        FreePreview();
    } else if (!LoadPreview(path, extension)) {
        FreePreview();
        m_preview.SetCannotPreview(true);
        // The empty path becomes an empty caption, whereas a file over the limit keeps its path as
        // caption.
        path.clear();
    }
    // Set before ShowPolarityControls, which reads it.
    m_strCaption = path;
    ShowPolarityControls();
    m_preview.SetCaption(m_strCaption.toLocal8Bit().constData());
    SyncPanel();
}

// Runs the detection with the mode set to 0 for a moment and then puts the old mode back. Both
// steps belong together: a return between them would leave the image in automatic mode. Without an
// image the answer is the white bands button.
UINT CKDFileDialog::DetectedRadio() const
{
    CDib* image = m_preview.GetPreviewImage();
    CBaseDib* buffer = image ? image->GetImage() : nullptr;
    if (!buffer)
        return IDC_WHITE_BANDS;
    // The automatic detection's answer, whatever mode the image has now.
    const uint8_t mode = buffer->GetPolarityMode();
    buffer->SetPolarityMode(0);
    const bool light = buffer->DetectPolarity(nullptr) != 0;
    buffer->SetPolarityMode(mode);
    return light ? IDC_BLACK_BANDS : IDC_WHITE_BANDS;
}

// Works out the fields only; callers follow it with SyncPanel. Mode 0 is automatic and locks the
// two radio buttons. When the controls are hidden, the other fields keep their old values.
void CKDFileDialog::ShowPolarityControls()
{
    CDib* image = m_preview.GetPreviewImage();
    CBaseDib* buffer = image ? image->GetImage() : nullptr;
    m_bPolarityShown = !m_strCaption.isEmpty() && buffer;
    if (!m_bPolarityShown)
        return;
    const uint8_t mode = buffer->GetPolarityMode();
    m_bAutomaticChecked = mode == 0;
    m_bRadiosEnabled = mode != 0;
    m_nCheckedRadio = DetectedRadio();
}

void CKDFileDialog::OnWhiteBands()
{
    CDib* image = m_preview.GetPreviewImage();
    if (!image || !image->GetImage())
        return;
    // Mode 1 stands for white bands and 2 for black bands; the level is passed back unchanged.
    image->GetImage()->SetPolarity(1, image->GetImage()->GetPolarityLevel());
    m_bRadiosEnabled = true;
    m_nCheckedRadio = DetectedRadio();
}

void CKDFileDialog::OnBlackBands()
{
    CDib* image = m_preview.GetPreviewImage();
    if (!image || !image->GetImage())
        return;
    image->GetImage()->SetPolarity(2, image->GetImage()->GetPolarityLevel());
    m_bRadiosEnabled = true;
    m_nCheckedRadio = DetectedRadio();
}

void CKDFileDialog::OnAutomatic(bool checked)
{
    CDib* image = m_preview.GetPreviewImage();
    CBaseDib* buffer = image ? image->GetImage() : nullptr;
    // Stored even without an image, as the SyncPanel that follows would otherwise reset the box
    // the user has just clicked.
    m_bAutomaticChecked = checked;
    if (!buffer)
        return;
    const UINT detected = DetectedRadio();
    if (checked) {
        buffer->SetPolarity(0, buffer->GetPolarityLevel());
        m_bRadiosEnabled = false;
        m_nCheckedRadio = detected;
        return;
    }
    // Leaving automatic mode starts from what the detection found: black bands give mode 2, white
    // bands mode 1.
    buffer->SetPolarity(detected == IDC_BLACK_BANDS ? 2 : 1, buffer->GetPolarityLevel());
    m_nCheckedRadio = detected;
    m_bRadiosEnabled = true;
}

// Finds the file and the type to open the catalogue with. A known suffix wins: gel.jpg gives JPG.
// Otherwise the 0-based filter index decides, so scan.dat with index 3 gives TGA, and index 0 or
// one above 8 gives TIF. The extension is thus never empty; false means only that there is no
// path.
bool CKDFileDialog::CatalogueTarget(const QString& pathName, int fileTypeIndex, QString& path,
                                    QString& extension) const
{
    static const char* const kKnown[] = {"TIF", "BMP", "KDI", "TGA", "PCX", "WPG", "MAC", "PIC", "JPG"};
    path = pathName;
    extension = QFileInfo(pathName).suffix().toUpper();
    bool known = false;
    for (const char* k : kKnown)
        known = known || extension == QLatin1String(k);
    if (extension.size() != 3 || !known)
        extension.clear();
    if (extension.isEmpty()) {
        static const char* const kByIndex[] = {"TIF", "BMP", "KD", "TGA", "PCX", "WPG", "MAC", "PIC", "JPG"};
        extension = QLatin1String(fileTypeIndex >= 1 && fileTypeIndex <= 8 ? kByIndex[fileTypeIndex] : "TIF");
    }
    if (path.isEmpty() && !m_strSpec.isEmpty())
        path = QDir(m_strFolder).filePath(m_strSpec);
    return !path.isEmpty();
}

void CKDFileDialog::GetPolarity(uint8_t& mode, float& level) const
{
    // Set before the image is looked for, so the caller gets mode 0 and level 0.1 when there is no
    // preview.
    mode = 0;
    level = 0.1f;
    if (CDib* image = m_preview.GetPreviewImage())
        if (CBaseDib* buffer = image->GetImage())
            buffer->GetPolarity(mode, level);
}
