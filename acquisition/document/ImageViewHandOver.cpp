// The image view hands its current image to the analysis program: on the
// command line (the image in a temporary file, twelve positional switches
// with the file, the analysis type and the display state) or through the
// clipboard record collected by a running analysis program. Also the two
// signatures of the audit mode, review and approval.
#include "acquisition/document/ImageView.h"

#include "acquisition/app/AppHome.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/LoginState.h"
#include "acquisition/records/DataExchange.h"
#include "platform/services/Services.h"
#include "platform/ui/WindowRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using oz::document::ViewEnv;

namespace {

constexpr const char* kAnalysisWindowClass = "ZorAnaModuleClass";
constexpr const char* kMainWindowClass = "PellixZorClass";

int HandOverBox(UINT textId)
{
    oz::CMessageBoxRequest box;
    box.text = ImageFrameHost().LoadText(textId);
    box.caption = ImageFrameHost().GetCabinetName();
    box.type = MB_OK;
    box.textId = textId;
    return oz::ShowMessageBox(box);
}

// Palette code of the analysis program for a display kind.
int PaletteCodeOf(int displayKind)
{
    switch (displayKind) {
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 6: return 5;
    default: return 1;
    }
}

// The twelve switches, each as the analysis program receives it: a slash and
// its value (the quotes of the command-line text only keep blanks together).
QStringList SwitchArguments(const QString& cabinet, const QString& imagePath, int analysisType, int languageId,
                            int low, int high, float gamma, int displayKind, bool sharpen, bool reversed)
{
    const QString slash = QStringLiteral("/");
    return {slash + cabinet,
            slash,
            slash + imagePath,
            slash + QString::number(analysisType),
            slash + QString::number(languageId),
            slash + QString::number(low),
            slash + QString::number(high),
            slash + QString::asprintf("%8.3f", double(gamma)),
            slash + QString::fromLatin1(kMainWindowClass),
            slash + QString::number(PaletteCodeOf(displayKind)),
            slash + QString::number(sharpen ? 1 : 0),
            slash + QString::number(reversed ? 1 : 0)};
}

bool IsStopped(const CImageView& view)
{
    return !view.IsAcquisitionRunning();
}

} // namespace

QString CImageView::BuildAnalysisCommandLine(const QString& cabinet, const QString& imagePath, int analysisType,
                                             int languageId, int low, int high, float gamma, int displayKind,
                                             bool sharpen, bool reversed)
{
    const QChar q = QLatin1Char('"');
    const QString switches =
        QStringLiteral("/%1%2%1 /%1%3%1 /%1%4%1 /%5 /%6 /%7 /%8 /%1%9%1 /%1%10%1 /%11 /%12 /%13")
            .arg(q)
            .arg(cabinet, QString(), imagePath)
            .arg(analysisType)
            .arg(languageId)
            .arg(low)
            .arg(high)
            .arg(QString::asprintf("%8.3f", double(gamma)), QString::fromLatin1(kMainWindowClass))
            .arg(PaletteCodeOf(displayKind))
            .arg(sharpen ? 1 : 0)
            .arg(reversed ? 1 : 0);
    return QStringLiteral("%1.exe %2").arg(QStringLiteral("Analyse"), switches);
}

void CImageView::StartAnalysisProgram(int analysisType)
{
    CImagesDoc* doc = GetImagesDoc();
    if (!IsStopped(*this) || !doc || !doc->IsCurrentFrameComplete())
        return;
    CImageDoc* current = doc->GetCurrentImage();
    if (current->GetDib()->IsColor()) {
        HandOverBox(232);
        return;
    }
    // A running analysis program is only brought forward.
    const oz::CFoundWindow running = oz::CWindowRegistry::FindWindow(QString::fromLatin1(kAnalysisWindowClass), 500);
    if (running.IsValid()) {
        oz::CWindowRegistry::BringToFront(running, 500);
        HandOverBox(576);
        return;
    }
    QString folder = ViewEnv().workingFolder ? ViewEnv().workingFolder() : QString();
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // On a computer whose audit configuration is on, the analysis program
    // runs in the audit mode, where it opens audit archives only: the image
    // goes over as its audit archive, with its trail (saved, in this
    // program's audit mode, with its hash journalled under the logged-in
    // user like any other archive). The configuration is read as the
    // analysis program will read it, whatever this run switched.
    const bool audit = ImageFrameHost().IsCfr21Active() || SAuditConfig::Load().active;
    const QString path =
        QDir(folder).filePath(audit ? QStringLiteral("AnaModule_TempFile.CFR") : QStringLiteral("AnaModule_TempFile.tif"));
    {
        const QStringList earlier =
            QDir(folder).entryList({QStringLiteral("AnaModule_TempFile.*")}, QDir::Files | QDir::Hidden);
        for (const QString& name : earlier)
            QFile::remove(QDir(folder).filePath(name));
    }
    CImageDoc copy(QStringLiteral("temp"), false);
    copy.CopyFrom(*current, false);
    if (audit) {
        // An archive that could not be written was reported by the save;
        // nothing is started without the image.
        if (!copy.SaveCFR(path, nullptr))
            return;
    } else {
        const CBaseDib* source = copy.GetDib()->GetImage();
        const bool deep = source && source->GetBitCount() != 8;
        copy.SaveImage(path, 1, true, true, deep, this);
    }

    const CDib* dib = copy.GetDib();
    const int languageId = ViewEnv().languageId ? ViewEnv().languageId() : 1033;
    const QString cabinet = ImageFrameHost().GetCabinetName();
    oz::CProgramStart start;
    start.program = ViewEnv().analysisProgram ? ViewEnv().analysisProgram() : QStringLiteral("lanix");
    start.arguments = SwitchArguments(cabinet, QDir::toNativeSeparators(path), analysisType, languageId,
                                      dib->GetLow(), dib->GetHigh(), dib->GetGamma(), copy.GetDisplayKind(),
                                      copy.GetSharpenDisplay(), copy.IsPaletteReversed());
    if (!oz::StartProgram(start))
        HandOverBox(577);
}

void CImageView::SendToAnalysisProgram()
{
    CImagesDoc* doc = GetImagesDoc();
    if (!IsStopped(*this) || !doc || !doc->IsCurrentFrameComplete())
        return;
    CImageDoc* current = doc->GetCurrentImage();
    if (current->GetDib()->IsColor()) {
        HandOverBox(232);
        return;
    }
    const CDib* dib = current->GetDib();
    // An analysis program of this desktop session is one whose main window
    // answers under its class (a process of that name may belong to another
    // session of the machine, which would never see this clipboard). It is
    // started as the command-line route starts it, without an image: it
    // collects the record from the clipboard. Without its switches it would
    // not start at all.
    if (!oz::CWindowRegistry::FindWindow(QString::fromLatin1(kAnalysisWindowClass), 500).IsValid()) {
        oz::CProgramStart start;
        start.program = ViewEnv().analysisProgram ? ViewEnv().analysisProgram() : QStringLiteral("lanix");
        const int languageId = ViewEnv().languageId ? ViewEnv().languageId() : 1033;
        start.arguments = SwitchArguments(ImageFrameHost().GetCabinetName(), QString(), 0, languageId, dib->GetLow(),
                                          dib->GetHigh(), dib->GetGamma(), current->GetDisplayKind(),
                                          current->GetSharpenDisplay(), current->IsPaletteReversed());
        oz::StartProgram(start);
    }
    const CBaseDib* source = dib->GetImage();
    if (!source)
        return;
    CKDDataExchange exchange(0);
    exchange.CopyToClipboard(GetSafeHwnd(), 0, *source, current->GetRecord(), dib->GetLow(), dib->GetHigh(),
                             dib->GetGamma(), uint8_t(current->GetDisplayKind()),
                             current->GetSharpenDisplay() ? 1 : 0, current->IsPaletteReversed() ? 1 : 0);
}

// ---------------------------------------------------------------- review and approval

void CImageView::ReviewDocument() { SignDocument(17); }
void CImageView::ApproveDocument() { SignDocument(16); }

void CImageView::SignDocument(int code)
{
    if (!ImageFrameHost().IsCfr21Active())
        return;
    CImagesDoc* doc = GetImagesDoc();
    if (!doc || doc->GetCurrentImageNumber() < 1)
        return;
    QString fullName;
    if (const CCFR21_LoginState* login = ViewEnv().loginState ? ViewEnv().loginState() : nullptr) {
        QString first, last;
        if (login->GetUserFullName(first, last))
            fullName = QStringLiteral("%1 %2").arg(first, last);
    }
    // The audit record checks the signer's right at the action and records a
    // refusal; a refused signature saves nothing.
    const int before = doc->GetCurrentAuditRecord().GetActionList().GetCount();
    doc->AddCurrentAuditAction(QString(), fullName, code);
    if (doc->GetCurrentAuditRecord().GetActionList().GetCount() == before)
        return;
    // The signature is part of the image from now on: until a save writes it
    // (the save below may be refused, cancelled or aimed at the archive the
    // image came from, which is never written over), the image has changes
    // to save, and closing it asks.
    doc->SetCurrentModified(true);
    OnFileSave();
}
