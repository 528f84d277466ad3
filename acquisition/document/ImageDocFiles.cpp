// The files of an image entry: opening the program's image files and audit
// archives, the display-state block, Save As and the writers behind it, and
// the question whether to save a modified image.
#include "acquisition/document/ImageDoc.h"

#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/MemFileBuffer.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cmath>
#include <cstring>

using oz::document::Env;
using oz::document::Text;

namespace {

constexpr uint32_t OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOTESTFILECREATE = 0x10000;

int Box(UINT textId, const QString& text, UINT type, const QString& caption = QString())
{
    oz::CMessageBoxRequest box;
    box.text = text;
    box.caption = caption.isEmpty() ? Env().cabinetName() : caption;
    box.type = type;
    box.textId = textId;
    return oz::ShowMessageBox(box);
}

int Box(UINT textId, UINT type)
{
    return Box(textId, Text(textId), type);
}

// Text 224 "Write file error!" with what went wrong beneath it: the file
// and, where the folder tells, why it could not be written there.
QString WriteErrorText(const QString& path)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    QString cause = QDir::toNativeSeparators(path);
    if (!folder.isDir())
        cause += QStringLiteral(": the folder does not exist");
    else if (!folder.isWritable())
        cause += QStringLiteral(": access denied");
    return Text(224) + QLatin1Char('\n') + cause;
}

bool IsAuditArchivePath(const QString& path)
{
    return path.toUpper().contains(QLatin1String(".CFR"));
}

template <class T> void PutLE(std::vector<uint8_t>& out, size_t at, T v)
{
    std::memcpy(out.data() + at, &v, sizeof(T));
}

template <class T> T GetLE(const uint8_t* data, size_t at)
{
    T v;
    std::memcpy(&v, data + at, sizeof(T));
    return v;
}

// Display kinds the program knows (-1: not set).
bool KnownDisplayKind(int32_t kind)
{
    return kind >= -1 && kind <= 7;
}

} // namespace

// ---------------------------------------------------------------- display-state block

std::vector<uint8_t> CDisplayState::Write() const
{
    std::vector<uint8_t> out(kSize, 0);
    std::memcpy(out.data(), palette.data(), 1024);
    PutLE<int32_t>(out, 1024, displayKind);
    PutLE<int32_t>(out, 1028, rangeLow);
    PutLE<int32_t>(out, 1032, rangeHigh);
    PutLE<int32_t>(out, 1036, windowLow);
    PutLE<int32_t>(out, 1040, windowHigh);
    PutLE<float>(out, 1044, gamma);
    PutLE<int32_t>(out, 1048, paletteIndex);
    out[1052] = sharpen;
    out[1053] = reversed;
    return out;
}

bool CDisplayState::Read(const uint8_t* data, size_t size, bool withGamma)
{
    if (!data || size < kRequired)
        return false;
    std::memcpy(palette.data(), data, 1024);
    displayKind = GetLE<int32_t>(data, 1024);
    rangeLow = GetLE<int32_t>(data, 1028);
    rangeHigh = GetLE<int32_t>(data, 1032);
    windowLow = GetLE<int32_t>(data, 1036);
    windowHigh = GetLE<int32_t>(data, 1040);
    size_t at = 1044;
    hasGamma = hasPaletteIndex = hasSharpen = hasReversed = false;
    if (withGamma && size > 1048) {
        gamma = GetLE<float>(data, at);
        hasGamma = std::isfinite(gamma) && gamma > 0.0f;
        at += 4;
    }
    if (size - at >= 4) {
        paletteIndex = GetLE<int32_t>(data, at);
        hasPaletteIndex = true;
        at += 4;
    }
    if (size - at >= 1) {
        sharpen = data[at++];
        hasSharpen = true;
    }
    if (size - at >= 1) {
        reversed = data[at++];
        hasReversed = true;
    }
    return true;
}

std::vector<uint8_t> CImageDoc::MakeDisplayStateBlock() const
{
    if (!m_pPalette)
        return {};
    CDisplayState state;
    state.palette = *m_pPalette;
    state.displayKind = m_displayKind;
    state.rangeLow = m_rangeLow;
    state.rangeHigh = m_rangeHigh;
    state.windowLow = m_pDib->GetLow();
    state.windowHigh = m_pDib->GetHigh();
    state.gamma = m_pDib->GetGamma();
    state.paletteIndex = m_paletteIndex;
    state.sharpen = m_pDib->GetSharpenDisplay() ? 1 : 0;
    state.reversed = m_paletteReversed;
    return state.Write();
}

bool CImageDoc::ReadDisplayStateBlock(const uint8_t* data, size_t size, bool fileAfterGammaChange)
{
    CDisplayState state;
    if (!state.Read(data, size, fileAfterGammaChange))
        return false;
    // 1. The stored palette.
    if (!m_pPalette)
        m_pPalette = std::make_unique<CPaletteEntries>();
    *m_pPalette = state.palette;
    // 2. Kinds, range and the stored window. Values the program cannot
    // show are replaced by its plain defaults.
    m_displayKind = KnownDisplayKind(state.displayKind) ? state.displayKind : 1;
    m_imageKind = m_displayKind;
    const int top = GetMaxPixelValue();
    const bool rangeUnset = state.rangeLow == -1 && state.rangeHigh == -1;
    const bool rangeInside = state.rangeLow >= 0 && state.rangeHigh >= 0 && state.rangeLow <= top
        && state.rangeHigh <= top;
    m_rangeLow = rangeUnset || !rangeInside ? -1 : state.rangeLow;
    m_rangeHigh = rangeUnset || !rangeInside ? -1 : state.rangeHigh;
    int storedLow = state.windowLow, storedHigh = state.windowHigh;
    SnapLevels(storedLow, storedHigh);
    // 3. The automatic window, remembered.
    int autoLow = 0, autoHigh = top;
    m_pDib->ComputeAutoLevels(nullptr, nullptr, 0, true, false, false, false);
    autoLow = m_pDib->GetLow();
    autoHigh = m_pDib->GetHigh();
    SnapLevels(autoLow, autoHigh);
    m_pDib->SetLevels(autoLow, autoHigh);
    SaveDisplayValues();
    // 4. The stored window.
    m_pDib->SetLevels(storedLow > storedHigh ? 0 : storedLow, storedHigh);
    // 5. The gamma.
    if (state.hasGamma) {
        m_pDib->SetGamma(state.gamma);
        m_savedGamma = state.gamma;
    }
    // 6. Palette index and flags.
    if (state.hasPaletteIndex)
        m_paletteIndex = state.paletteIndex >= 0 && state.paletteIndex <= kMaxPaletteIndex ? state.paletteIndex : 0;
    if (state.hasSharpen)
        m_pDib->SetSharpenDisplay(state.sharpen != 0);
    m_paletteReversed = 0;
    if (state.hasReversed) {
        m_paletteReversed = state.reversed ? 1 : 0;
        m_displayStateLevel = 2;
    }
    // 7. Saturation mark and display.
    m_pDib->SetShowSaturation(Env().showSaturation(), IsOrange());
    m_pDib->RebuildDisplay(IsOrange(), true);
    return true;
}

// ---------------------------------------------------------------- opening

bool CImageDoc::OpenFile(const QString& path, bool& paletteLoaded)
{
    // 1. A missing file.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        Box(562, MB_OK);
        return false;
    }
    // 2. A file still being written is retried for up to two seconds.
    for (int attempt = 0; attempt < 4; ++attempt) {
        QFile probe(path);
        if (probe.open(QIODevice::ReadOnly))
            break;
        if (attempt < 3)
            QThread::msleep(500);
    }
    paletteLoaded = false;
    const QFileInfo info(path);
    const QString title = info.completeBaseName();
    const QString extension = info.suffix();
    bool result = false;
    if (Env().auditMode()) {
        result = OpenCFR(path, paletteLoaded);
        if (!result && IsAuditArchivePath(path))
            Box(677, Text(677), MB_OK | MB_ICONEXCLAMATION);
        // The opened archive goes by its file's name, as any opened image.
        if (result)
            m_fileName = title;
    } else {
        if (IsAuditArchivePath(path))
            return false;
        CMemFileBuffer annotationBlock, stateBlock, recordBlock;
        if (!m_pDib->LoadImageFile(extension, path, false, &annotationBlock, &stateBlock, &recordBlock)) {
            Box(677, Text(677), MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        m_fileName = title;
        if (CBaseDib* source = m_pDib->GetImage()) {
            uint8_t mode = 1;
            float level = 0.1f;
            Env().openedPolarity(mode, level);
            source->SetPolarity(mode, level);
        }
        // Annotations.
        if (annotationBlock.IsFilled() && annotationBlock.GetAllocatedLength() > 0) {
            m_displayStateLevel = 1;
            CListCommentaire annotations;
            try {
                annotationBlock.Attach();
                CMemFile mem(QByteArray(reinterpret_cast<const char*>(annotationBlock.GetBuffer()),
                                        qsizetype(annotationBlock.GetAllocatedLength())));
                CArchive ar(&mem, CArchive::load, 4096);
                annotations.Serialize(ar, 0);
                m_annotations = annotations;
            } catch (const CException&) {
                // A damaged annotation block: the image opens without it.
            }
        }
        // Display state.
        if (stateBlock.IsFilled() && stateBlock.GetAllocatedLength() > 0) {
            m_displayStateLevel = 1;
            if (ReadDisplayStateBlock(stateBlock.GetBuffer(), stateBlock.GetAllocatedLength(),
                                      IsFileAfterGammaChange(path)))
                paletteLoaded = true;
        } else if (m_pDib->IsGrey8()) {
            if (!m_pPalette)
                m_pPalette = std::make_unique<CPaletteEntries>();
            {
                CBaseDib* source = m_pDib->GetImage();
                uint8_t* p = source ? source->Lock() : nullptr;
                if (p) {
                    uint32_t headerSize;
                    std::memcpy(&headerSize, p, 4);
                    if (headerSize == 40 && source->GetSize() >= 40 + 1024)
                        std::memcpy(m_pPalette->data(), p + 40, 1024);
                    source->Unlock();
                }
            }
            NormaliseGreyPalette();
            paletteLoaded = true;
            m_pDib->ComputeAutoLevels(nullptr, nullptr, 0, false, false, true, false);
            m_rangeLow = m_pDib->GetLow();
            m_rangeHigh = m_pDib->GetHigh();
            m_pDib->FreeHistogram();
            int low = 0, high = 255;
            SnapLevels(low, high);
            int autoLow, autoHigh;
            m_pDib->ComputeAutoLevels(nullptr, nullptr, 0, true, false, false, false);
            autoLow = m_pDib->GetLow();
            autoHigh = m_pDib->GetHigh();
            SnapLevels(autoLow, autoHigh);
            m_pDib->SetLevels(autoLow, autoHigh);
            SaveDisplayValues();
            m_pDib->SetLevels(low, high);
            m_pDib->SetShowSaturation(Env().showSaturation(), IsOrange());
            m_pDib->RebuildDisplay(IsOrange(), true);
        } else {
            paletteLoaded = true;
            m_displayKind = m_imageKind = 1;
            m_pDib->SetShowSaturation(Env().showSaturation(), IsOrange());
        }
        // Image record: the block, else the side file.
        bool recordRead = false;
        if (recordBlock.IsFilled() && recordBlock.GetAllocatedLength() > 0) {
            try {
                CMemFile mem(QByteArray(reinterpret_cast<const char*>(recordBlock.GetBuffer()),
                                        qsizetype(recordBlock.GetAllocatedLength())));
                CImageRecord record;
                record.SerializeFile(&mem, true);
                // The file's record whole, its exposure time too (a plain
                // assignment of records keeps the target's).
                m_record.AssignWithExposure(record);
                recordRead = true;
            } catch (const CException&) {
            }
        }
        if (!recordRead) {
            const int dot = path.lastIndexOf(QLatin1Char('.'));
            try {
                m_record.LoadSideFile(dot > 0 ? path.left(dot) : path);
            } catch (const CException&) {
            }
        }
        result = true;
    }
    if (result) {
        KeepRevertCopy();
        KeepRevertRecord();
        m_filePath = path;
        m_savedAnnotations = AnnotationBytes();
    }
    return result;
}

bool CImageDoc::OpenCFR(const QString& path, bool& paletteLoaded)
{
    if (!IsAuditArchivePath(path) || !m_pDib->NewImportImage())
        return false;
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
    CArchive ar(&file, CArchive::load, 4096);
    m_auditRecord.Serialize(ar, m_pDib->GetImage());
    // An archive that holds no image is not an image file.
    if (!m_pDib->GetImage() || m_pDib->GetImage()->IsEmpty() || m_pDib->GetWidth() == 0)
        return false;
    m_pDib->RebuildFromSource();
    m_record = m_auditRecord.GetCurrentSnapshot();
    m_annotations = m_auditRecord.GetAnnotationList();
    if (m_auditRecord.HasPalette()) {
        if (!m_pPalette)
            m_pPalette = std::make_unique<CPaletteEntries>();
        std::memcpy(m_pPalette->data(), m_auditRecord.GetPalette().data(), 1024);
        paletteLoaded = true;
    }
    // The archive keeps no display window: the image is shown as a fresh
    // exposure is, in its own automatic window, which is also its range (a
    // deep image mapped over the whole scale would show black).
    m_pDib->ComputeAutoLevels(nullptr, nullptr, 0, true, false, true, IsOrange());
    int low = m_pDib->GetLow(), high = m_pDib->GetHigh();
    SnapLevels(low, high);
    m_pDib->SetLevels(low, high);
    SaveDisplayValues();
    m_rangeLow = low;
    m_rangeHigh = high;
    m_pDib->SetShowSaturation(Env().showSaturation(), IsOrange());
    m_pDib->RebuildDisplay(IsOrange(), true);
    return true;
}

// ---------------------------------------------------------------- saving

void CImageDoc::EnsureExtension(int type, QString& path)
{
    static const char* const kLower[] = {"", ".tif", ".tif", ".bmp", ".jpg", ".apx"};
    static const char* const kAdded[] = {"", ".Tif", ".Tif", ".Bmp", ".Jpg", ".Apx"};
    if (type < 1 || type > 5)
        return;
    if (!path.endsWith(QLatin1String(kLower[type]), Qt::CaseInsensitive))
        path += QLatin1String(kAdded[type]);
}

bool CImageDoc::WriteAnnotations(CFile& file)
{
    try {
        CArchive ar(&file, CArchive::store, 4096);
        m_annotations.Serialize(ar, 0);
        ar.Close();
        return true;
    } catch (const CException&) {
        return false;
    }
}

bool CImageDoc::AskSaveAnnotations() const
{
    if (m_annotations.GetCount() == 0)
        return false;
    return Box(374, Text(374), MB_YESNO | MB_ICONWARNING) == IDYES;
}

bool CImageDoc::SaveImage(const QString& pathIn, int type, bool asCopy, bool withAnnotations, bool deep,
                          CWnd* parent)
{
    (void)parent;
    QString path = pathIn;
    // 1. Display-state block.
    std::unique_ptr<CMemFileBuffer> stateBlock;
    if (m_pPalette) {
        const std::vector<uint8_t> bytes = MakeDisplayStateBlock();
        stateBlock = std::make_unique<CMemFileBuffer>();
        try {
            CArchive ar(stateBlock->GetFile(), CArchive::store, 4096);
            ar.Write(bytes.data(), bytes.size());
            ar.Close();
        } catch (const CException&) {
            stateBlock.reset();
        }
    }
    // 2. Image-record block, written under the path being saved.
    const QString keptName = m_record.m_strImageName;
    m_record.m_strImageName = path;
    auto recordBlock = std::make_unique<CMemFileBuffer>();
    try {
        m_record.SerializeFile(recordBlock->GetFile(), false);
    } catch (const CException&) {
        recordBlock.reset();
    }
    m_record.m_strImageName = keptName;

    const uint8_t* palette = m_pPalette ? m_pPalette->data() : nullptr;
    // Only a written file counts as saved; a full disk has been reported by
    // the writer, every other failure is reported here.
    int result = 0;
    if ((asCopy && !deep) || !withAnnotations) {
        result = m_pDib->SaveImageFile(path, type, false, nullptr, deep, palette, nullptr, stateBlock.get(),
                                       recordBlock.get(), m_paletteReversed != 0, m_displayKind);
        if (result == 0)
            Box(224, WriteErrorText(path), MB_OK | MB_ICONEXCLAMATION);
    } else if ((type == 1 || type == 2 || type == 5) && deep) {
        std::unique_ptr<CMemFileBuffer> annotationBlock;
        if (m_annotations.GetCount() > 0) {
            annotationBlock = std::make_unique<CMemFileBuffer>();
            if (!WriteAnnotations(*annotationBlock->GetFile()))
                annotationBlock.reset();
        }
        result = m_pDib->SaveImageFile(path, type, false, nullptr, deep, palette, annotationBlock.get(),
                                       stateBlock.get(), recordBlock.get(), false, -1);
        if (result == 0)
            Box(224, WriteErrorText(path), MB_OK | MB_ICONEXCLAMATION);
    } else {
        // A screen capture: the image as shown, annotations drawn in.
        if (Box(222, Text(222), MB_YESNO | MB_ICONEXCLAMATION, QStringLiteral("Acquisition software")) != IDYES)
            return false;
        CBaseDib* shown = m_pDib->IsColor() ? m_pDib->GetImage() : m_pDib->GetDisplayImage();
        CBaseDib rendering;
        if (shown && Env().renderShown(parent, rendering) && !rendering.IsEmpty()) {
            CBaseDib kept;
            kept.Copy(shown);
            shown->Copy(&rendering);
            result = m_pDib->SaveImageFile(path, type, false, nullptr, rendering.GetBitCount() > 8, palette,
                                           nullptr, nullptr, nullptr, false, -1);
            shown->Copy(&kept);
        }
        if (result == 0)
            Box(224, WriteErrorText(path), MB_OK | MB_ICONEXCLAMATION, Text(225));
    }
    const bool saved = result == CDib::kSaveWritten;
    if (saved && !asCopy)
        SetModified(0);
    return saved;
}

bool CImageDoc::SaveCFR(const QString& pathIn, QString* savedName)
{
    QString path = pathIn;
    if (!IsAuditArchivePath(path))
        path += QLatin1String(".CFR");
    // An audit archive is never written over.
    if (CCFR21_ImageRecord::ArchiveNameTaken(path)) {
        Box(871, MB_OK);
        return false;
    }
    const QString user = Env().userName();
    // The archive is written from a copy that carries the save action; the
    // action goes into the image's record and the audit journal only once
    // the file is on disk.
    CCFR21_ImageRecord archive;
    archive.CopyFrom(m_auditRecord);
    const bool wasAudit = Env().auditMode();
    // One action, stamped once: the archive and the journal hold the same record.
    // It names the archive it writes, as every later action of the image will.
    const CCFR21_Action saveRecord(18, m_fileName, path, user, Env().cabinetTitle(), Env().versionText(),
                                   Env().computerName(), path);
    auto saveAction = [&] { return std::make_unique<CCFR21_Action>(saveRecord); };
    if (wasAudit)
        archive.GetActionList().Add(saveAction());
    // The record goes by the file it is kept in, as in every other saved form;
    // it keeps its former name when the archive cannot be written.
    const QString formerName = m_record.m_strImageName;
    m_record.m_strImageName = path;
    archive.SetCurrentSnapshot(m_record, user);
    archive.SetAnnotationSnapshot(m_annotations, user);
    if (m_pPalette) {
        archive.SetPalette(m_pPalette->data());
    } else if (CBaseDib* shown = m_pDib->GetDisplayImage()) {
        // Without a stored palette the archive keeps the shown colour table.
        uint8_t* p = shown->Lock();
        if (p) {
            if (shown->GetBitCount() == 8 && shown->GetSize() >= 40 + 1024)
                archive.SetPalette(p + 40);
            shown->Unlock();
        }
    }
    // In audit mode the archive carries its content hash, journalled before
    // the file is written; without an audit folder there is no journal to
    // hold a hash and the plain archive form is written.
    bool saved;
    QString why;
    if (wasAudit) {
        saved = archive.SaveArchive(path, m_pDib->GetImage(), Env().auditFolder(), user, &why);
    } else {
        CFileException error;
        saved = SaveFileSafely(path, [&](CFile& file) {
            CArchive ar(&file, CArchive::store, 4096);
            archive.Serialize(ar, m_pDib->GetImage());
            ar.Close();
        }, &error);
    }
    if (!saved) {
        m_record.m_strImageName = formerName;
        QString text = WriteErrorText(path);
        if (!why.isEmpty())
            text += QLatin1Char('\n') + why;
        Box(224, text, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    m_auditRecord.CopyFrom(archive);
    if (wasAudit) {
        // The file is written and its hash journalled; a save entry the
        // journal refuses is told, not passed over.
        QString refused;
        if (!CCFR21_ListAction::AppendToActionsFile(Env().auditFolder(), saveAction(), &refused))
            TellJournalFault(refused);
        Env().restartLogoutTimer();
    }
    m_filePath = path;
    const QString title = QFileInfo(path).completeBaseName();
    if (m_isNew) {
        if (savedName)
            *savedName = title;
    } else {
        m_name = title;
    }
    return true;
}

bool CImageDoc::SaveAs(CWnd* parent, QString* savedName)
{
    // 1. The right to modify.
    if (!Env().checkUserRight(0))
        return false;
    // 2. Nothing to save in a new document's placeholder.
    CBaseDib* tested = m_pDib->IsColor() ? m_pDib->GetImage() : m_pDib->GetDisplayImage();
    if (!tested || tested->IsEmpty() || tested->IsUnscaled())
        return false;
    const bool audit = Env().auditMode();
    const bool colour = m_pDib->IsColor();
    // 3.-6. Annotations, filters, name and extension.
    const bool withAnnotations = AskSaveAnnotations();
    const QString filter = colour ? Text(572) : audit ? Text(387) : Text(223);
    const bool deep = m_pDib->GetBitCount() != 8;
    const QString proposed = MakeFileName(false);
    static const char* const kExt[] = {"Tif", "Tif", "Tif", "Bmp", "Jpg", "Apx"};
    const int exportType = Env().exportType();
    const QString defaultExt = audit ? QStringLiteral("Cfr")
                                     : QLatin1String(kExt[exportType >= 1 && exportType <= 5 ? exportType : 0]);
    // 7. The dialog.
    oz::CFileDialogRequest request;
    request.open = false;
    request.filter = filter;
    request.filterIndex = exportType;
    request.defaultExt = defaultExt;
    request.initialFolder = Env().saveFolder();
    request.fileName = proposed;
    request.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | (audit ? OFN_NOTESTFILECREATE : 0);
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return false;
    QString path = answer.paths.front();
    const int chosen = answer.filterIndex;
    // 8. Writing.
    if (colour) {
        static const int kColourTypes[] = {1, 1, 3, 4};
        EnsureExtension(kColourTypes[chosen >= 1 && chosen <= 3 ? chosen : 1], path);
        if (!m_pDib->ExportTo(path)) {
            Box(224, WriteErrorText(path), MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        SetModified(0);
        if (audit)
            AddAuditAction(m_fileName, path, 18);
    } else if (audit) {
        if (CCFR21_ImageRecord::ArchiveNameTaken(path)) {
            Box(871, MB_OK);
            return false;
        }
        if (!SaveCFR(path, savedName))
            return false;
        // The archive holds the image as it is now: nothing is left to save.
        SetModified(0);
    } else {
        // A filter the dialog could not name gives no file type to write.
        if (chosen < 1 || chosen > 5) {
            Box(224, Text(224) + QLatin1Char('\n') + QDir::toNativeSeparators(path) +
                         QStringLiteral(": no file type chosen (filter %1)").arg(chosen),
                MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        EnsureExtension(chosen, path);
        if (!SaveImage(path, chosen, false, withAnnotations, deep, parent))
            return false;
        m_record.m_strImageName = path;
        if (QFileInfo(path).suffix().isEmpty())
            path += chosen == 3 ? QStringLiteral(".Bmp")
                : chosen == 4   ? QStringLiteral(".Jpg")
                : chosen == 5   ? QStringLiteral(".Apx")
                                : QStringLiteral(".Tif");
        m_filePath = path;
        const QString title = QFileInfo(path).completeBaseName();
        if (m_isNew) {
            if (savedName)
                *savedName = title;
        } else {
            m_name = title;
        }
    }
    // 9. The image index moves on when the proposed name was used.
    if (Env().fileNameMode() == 0 && m_fileName.isEmpty() && path.contains(proposed)) {
        Env().saveImageIndex(Env().getImageIndex() + 1);
    }
    // 10. The last folder.
    if (Env().openLastFolder())
        Env().setLastFolder(QFileInfo(path).absolutePath());
    return true;
}

void CImageDoc::AskSaveChanges(CWnd* parent, bool useDialog, uint8_t& answer, bool closingAll,
                               const QString* extraText)
{
    if (!IsModified() && !closingAll)
        return;
    const QString question = QStringLiteral("%1 (%2)").arg(Text(closingAll ? 627 : 221), m_name);
    if (useDialog) {
        answer = uint8_t(Env().askCloseImage(parent, closingAll, question, extraText ? *extraText : QString()));
        // "Save this image" whose save is cancelled or fails keeps the image:
        // the question ends as if aborted.
        if (answer == 0 && !SaveAs(parent, nullptr))
            answer = 3;
        return;
    }
    if (Box(221, question, MB_YESNO) == IDYES) {
        answer = SaveAs(parent, nullptr) ? 0 : 3;
    } else {
        answer = 1;
    }
}
