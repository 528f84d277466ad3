#include "acquisition/document/KDFileDialog.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/records/AuditRecord.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/FileDialogEvents.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The preview's display window: the levels below and above which this
// share of the pixels lies (the optimal display's percentage, in tenths of
// a percent of the pixels).
uint32_t OptimalCount(const CDib& image, int optimalDisplay)
{
    const uint64_t pixels = uint64_t(image.GetWidth()) * uint64_t(image.GetHeight());
    return uint32_t(std::max<uint64_t>(1, pixels * uint64_t(std::clamp(optimalDisplay, 0, 1000)) / 10000));
}

} // namespace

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

CKDFileDialog::~CKDFileDialog() = default;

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
    events.folderChanged = [this](const QString& folder) { OnFolderChange(folder); };
    events.selectionChanged = [this](const QString& path) {
        const QFileInfo info(path);
        if (info.absolutePath() != m_strFolder)
            OnFolderChange(info.absolutePath());
        OnSelChange(info.fileName());
    };
    const oz::CScopedFileDialogEvents told(std::move(events));
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return IDCANCEL;
    m_strPath = answer.paths.front();
    m_nFilterIndex = answer.filterIndex;
    // The polarity goes with the image opened: the preview of another file
    // than the one chosen does not count.
    const QFileInfo chosen(m_strPath);
    if (chosen.absolutePath() != m_strFolder || chosen.fileName() != m_strSpec) {
        OnFolderChange(chosen.absolutePath());
        OnSelChange(chosen.fileName());
    }
    return IDOK;
}

void CKDFileDialog::FreePreview() { m_preview.SetPreviewImage(nullptr); }

void CKDFileDialog::OnFolderChange(const QString& folder)
{
    m_strFolder = folder;
    m_strSpec.clear();
    FreePreview();
    m_strCaption.clear();
    ShowPolarityControls();
}

bool CKDFileDialog::LoadPreview(const QString& path, const QString& extension)
{
    auto image = std::make_unique<CDib>();
    if (m_options.auditMode) {
        if (!image->NewImportImage() || !image->GetImage())
            return false;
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
        image->SetLevels(0, image->GetFullScale());
        image->RebuildDisplay(false, true);
    } else if (!image->LoadImageFile(extension, path, false)) {
        return false;
    }
    const uint32_t count = OptimalCount(*image, m_options.optimalDisplay);
    m_preview.SetPreviewImage(std::move(image));
    m_preview.ComputeScale();
    m_preview.FindLevelForCount(count);
    return true;
}

void CKDFileDialog::OnSelChange(const QString& spec)
{
    if (spec.isEmpty())
        return;
    m_strSpec = spec;
    m_preview.SetCannotPreview(false);
    const qsizetype dot = spec.indexOf(QLatin1Char('.'));
    QString extension = dot < 0 ? spec : spec.mid(dot + 1);
    extension.remove(QLatin1Char('.'));
    QString path = QDir(m_strFolder).filePath(spec);
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        FreePreview();
    } else if (info.size() >= kPreviewLimit) {
        m_preview.SetCannotPreview(true);
        FreePreview();
    } else if (!LoadPreview(path, extension)) {
        FreePreview();
        m_preview.SetCannotPreview(true);
        path.clear();
    }
    m_strCaption = path;
    ShowPolarityControls();
    m_preview.SetCaption(m_strCaption.toLocal8Bit().constData());
}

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
    buffer->SetPolarity(detected == IDC_BLACK_BANDS ? 2 : 1, buffer->GetPolarityLevel());
    m_nCheckedRadio = detected;
    m_bRadiosEnabled = true;
}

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
    mode = 0;
    level = 0.1f;
    if (CDib* image = m_preview.GetPreviewImage())
        if (CBaseDib* buffer = image->GetImage())
            buffer->GetPolarity(mode, level);
}
