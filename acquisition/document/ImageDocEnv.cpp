/*
 * Holds the one table of callbacks through which the image documents reach settings, texts, the
 * close question, audit data and the view. MakeDefaults fills it with stand-alone answers, such as
 * audit mode off and every user right granted. Env() builds the table on first use and hands out a
 * reference, so a callback replaced there takes effect for all users of the table. Text() is the
 * short way to its text loader.
 */
#include "acquisition/document/ImageDocEnv.h"

#include "acquisition/document/ImageView.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/ui/CloseImageConfirm.h"
#include "acquisition/ui/ToolkitEnv.h"

#include <QDateTime>
#include <QLocale>
#include <QSysInfo>

namespace oz::document {

namespace {

CImageDocEnv MakeDefaults()
{
    CImageDocEnv env;
    env.loadText = [](uint32_t n) { return oz::toolkit::LoadText(n); };
    env.cabinetName = [] { return QString(); };
    env.cameraReady = [] { return false; };
    env.protocolInverse = [] { return false; };
    env.showSaturation = [] { return false; };
    env.fileNameMode = [] { return 0; };
    env.imagePrefix = [] { return QStringLiteral("Image"); };
    env.exportType = [] { return 1; };
    env.saveFolder = [] { return QString(); };
    env.openLastFolder = [] { return false; };
    env.setLastFolder = [](const QString&) {};
    env.protocolGamma = [] { return 1.0f; };
    env.protocolAutofit = [] { return true; };
    env.protocolClarity = [] { return false; };
    env.protocolPalette = []() -> const uint8_t* { return nullptr; };
    env.displayGrid = [] { return false; };
    env.printImageName = [] { return false; };
    env.printDateTime = [] { return false; };
    env.printText = [] { return QString(); };
    env.printTextColour = [] { return uint32_t(0); };
    env.frameSize = [](int& w, int& h) { w = h = 0; };
    env.cameraBitDepth = [] { return 0; };
    env.dateTimeText = [] { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")); };
    env.dateText = [] { return QLatin1Char(' ') + QLocale::system().toString(QDate::currentDate(), QLocale::LongFormat); };
    env.timeText = [] { return QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat); };
    env.openedPolarity = [](uint8_t& mode, float& level) { mode = 1, level = 0.1f; };
    env.auditMode = [] { return false; };
    env.checkUserRight = [](int) { return true; };
    env.userName = [] { return QString(); };
    env.cabinetTitle = [] { return QString(); };
    env.versionText = [] { return QString(); };
    env.computerName = [] { return QSysInfo::machineHostName(); };
    env.auditFolder = [] { return QString(); };
    env.restartLogoutTimer = [] {};
    // Goes through Env() and not the local env, which is gone once MakeDefaults has returned. With
    // advance, a counter at 4 becomes 5 and 5 is returned; without it the current number is
    // repeated.
    env.newImageNumber = [](bool advance) {
        if (advance)
            ++Env().newImageCounter;
        return Env().newImageCounter;
    };
    env.getImageIndex = [] { return Env().imageIndex; };
    env.saveImageIndex = [](int index) { Env().imageIndex = index; };
    env.askCloseImage = [](CWnd* parent, bool closingAll, const QString& question, const QString& extra) {
        CCloseImageConfirm dialog(parent);
        dialog.m_bClosingAll = closingAll;
        dialog.m_strQuestion = question;
        dialog.m_strMessage = extra;
        const INT_PTR result = dialog.DoModal();
        // Leaving the dialog other than by OK while the answer still says save counts as abort, so
        // dismissing it does not save.
        if (result != IDOK && dialog.m_nAnswer == CCloseImageConfirm::kSave)
            return int(CCloseImageConfirm::kAbort);
        return int(dialog.m_nAnswer);
    };
    // The image as the view's image control shows it (zoom, annotations).
    env.renderShown = [](CWnd* parent, CBaseDib& into) {
        // A null parent or another kind of window gives a null view, and the callback returns
        // false without drawing.
        auto* view = dynamic_cast<CImageView*>(parent);
        CStaticImgView* control = view ? view->GetImageControl() : nullptr;
        if (!control || !control->GetSafeHwnd())
            return false;
        control->RenderZoomed(nullptr, &into);
        return !into.IsEmpty();
    };
    return env;
}

} // namespace

CImageDocEnv& Env()
{
    static CImageDocEnv env = MakeDefaults();
    return env;
}

// Assigns into the existing object, so references obtained earlier stay valid, but callbacks
// installed since are lost.
void ResetEnv()
{
    Env() = MakeDefaults();
}

// Gives an empty string when the loader has been cleared, instead of calling it.
QString Text(uint32_t number)
{
    return Env().loadText ? Env().loadText(number) : QString();
}

} // namespace oz::document
