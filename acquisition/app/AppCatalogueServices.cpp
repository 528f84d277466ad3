/*
 * Fills the hook tables of the catalogue and of the networked unit with lambdas that reach back
 * into the application. Most hooks look up the protocol, settings or view document at the moment
 * they are called, so a protocol replaced later is picked up without installing again. Without a
 * protocol, view or document they answer with a neutral value. Installing the catalogue hooks
 * installs the unit hooks too, and one removal resets both tables; the application must outlive
 * them because the lambdas hold references to it.
 */
#include "acquisition/app/AppCatalogueServices.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/app/Util.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/CatalogueEnv.h"
#include "acquisition/hardware/UnitEnv.h"
#include "acquisition/image/Dib.h"
#include "platform/settings/Folders.h"

#include <QFileInfo>

#include <cstring>

namespace {

CImageView* ViewOf(CWnd* wnd)
{
    // A null window and a window of another class both end as null here, so callers need a single
    // test.
    return wnd ? DYNAMIC_DOWNCAST(CImageView, wnd) : nullptr;
}

CImagesDoc* DocumentOf(CWnd* wnd)
{
    CImageView* view = ViewOf(wnd);
    return view ? view->GetImagesDoc() : nullptr;
}

ThumbnailPalette ProtocolPalette(const CTessaroApp& app)
{
    // The grey palette stands in until a protocol exists.
    if (!app.m_pProtocol)
        return GreyPalette();
    ThumbnailPalette palette{};
    const auto& entries = *app.m_pProtocol->GetPalette();
    for (size_t k = 0; k < entries.size(); ++k) {
        // Entry k fills bytes 4k to 4k+3 in the order blue, green, red, reserved; entry 2, for
        // example, lands in bytes 8 to 11. The audit hook copies a document's own palette over the
        // same layout in one block.
        palette[k * 4] = entries[k].blue;
        palette[k * 4 + 1] = entries[k].green;
        palette[k * 4 + 2] = entries[k].red;
        palette[k * 4 + 3] = entries[k].reserved;
    }
    return palette;
}

// The record of an image file read through a temporary image document.
template <class Read>
auto WithRecordOf(const QString& path, Read read, decltype(read(std::declval<const CImageRecord&>())) fallback)
{
    // The document lives only for this call, so read must return a plain value and not a pointer
    // into the record. The fallback has the type read returns, which keeps both return statements
    // deducing the same type.
    CImageDoc doc(QStringLiteral("temp"), false);
    bool paletteLoaded = false;
    if (!doc.OpenFile(path, paletteLoaded))
        return fallback;
    return read(doc.GetRecord());
}

} // namespace

void InstallCatalogueServices(CTessaroApp& app)
{
    auto& env = oz::catalogue::Env();
    // Returns the raw pointer afresh at each call; keeping the pointer itself in the hooks would
    // leave it dangling once the application replaces its protocol.
    const auto protocol = [&app]() -> CAcqProtocol* { return app.m_pProtocol.get(); };
    env.showSaturation = [protocol] { return protocol() && protocol()->GetShowSaturation(); };
    env.palette = [&app] { return ProtocolPalette(app); };
    env.paletteKind = [protocol] { return protocol() ? int(protocol()->GetPaletteKind()) : 0; };
    env.serialMode = [protocol] { return protocol() ? int(protocol()->GetSerialMode()) : 0; };
    env.cumulativeSerial = [protocol] { return protocol() && protocol()->IsCumulativeSerial(); };
    env.saveFolder = [protocol] { return protocol() ? protocol()->GetSaveFolder() : QString(); };
    env.settingsFolder = [protocol] { return protocol() ? MapFixedPath(protocol()->GetSettingsFolder()) : QString(); };
    // The folder is dropped silently unless the protocol is set to reopen the last one.
    env.rememberLastFolder = [protocol](const QString& folder) {
        if (protocol() && protocol()->GetOpenLastFolder())
            protocol()->SetLastFolder(folder);
    };

    env.auditMode = [&app] { return app.m_bCfr21Active; };
    InstallUnitServices(app);
    env.markCatalogueOpen = [&app] { app.m_bImageJustAdded = true; };
    // The path is built for a dummy name and the name then cut off: a result of "/work/x" gives
    // "/work".
    env.workingFolder = [] { return QFileInfo(CUtil::BuildWorkingPath(QStringLiteral("x"))).path(); };

    env.openImage = [](CWnd* view, const QString& path) {
        CImagesDoc* doc = DocumentOf(view);
        // True only when the view has a document and that document opened the file.
        return doc && doc->OpenImageFile(path, 0);
    };
    env.acquisitionRunning = [](CWnd* view) {
        const CImageView* v = ViewOf(view);
        return v && v->IsAcquisitionRunning();
    };
    env.areaTrackerShown = [](CWnd* view) {
        const CImagesDoc* doc = DocumentOf(view);
        return doc && doc->GetKineticsAreaTracker() != nullptr;
    };
    env.redrawView = [](CWnd* view) {
        // The window object can exist without a native handle, so both are tested; RDW_UPDATENOW
        // makes the repaint happen before the call returns.
        if (view && view->GetSafeHwnd())
            view->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    };
    // The kinetics button follows the acquisition mode of the first image's
    // record: 2 chemiluminescence, 3 a serial acquisition.
    env.imageKindCode = [](const QString& path) {
        // A file that can't be opened gives -1, which keeps it apart from modes 2 and 3.
        return WithRecordOf(path, [](const CImageRecord& r) { return int(r.GetAcquisitionMode()); }, -1);
    };
    env.exposureValue = [](const QString& path) {
        // An unreadable file reports 0, the same answer as a record whose exposure time is 0.
        return WithRecordOf(path, [](const CImageRecord& r) { return int64_t(r.GetExposureTime()); }, int64_t(0));
    };
    env.readAuditImage = [&app](const QString& path, CDib& image, ThumbnailPalette& palette) {
        CImageDoc doc(QStringLiteral("temp"), false);
        bool paletteLoaded = false;
        // Failure returns before image or palette is written, so the caller's values stay as they
        // were.
        if (!doc.OpenCFR(path, paletteLoaded) || !doc.GetDib())
            return false;
        image.CopyFrom(*doc.GetDib());
        // The image's own palette wins; otherwise the current protocol's is used, or grey when
        // there is no protocol.
        if (const CPaletteEntries* own = doc.GetPalette())
            std::memcpy(palette.data(), own->data(), palette.size());
        else
            palette = ProtocolPalette(app);
        return true;
    };
}

void RemoveCatalogueServices()
{
    oz::catalogue::ResetEnv();
    oz::unit::ResetEnv();
}

// Called from InstallCatalogueServices, and undone by RemoveCatalogueServices. Settings are handed
// out as a fresh copy at each request, so changing that copy has no effect on the application.
void InstallUnitServices(CTessaroApp& app)
{
    auto& env = oz::unit::Env();
    const auto protocol = [&app]() -> CAcqProtocol* { return app.m_pProtocol.get(); };
    env.settings = [&app] {
        oz::unit::UnitSettings s;
        s.address = app.m_strUnitAddress;
        s.useDns = app.m_bUnitUseDns;
        s.needLogin = app.m_bUnitNeedPassword;
        s.networkName = app.m_strUnitName;
        s.user = app.m_strUnitUser;
        s.password = app.m_strUnitPassword;
        return s;
    };
    // Takes just these three values; network name, user and password are read by the hook above
    // but never set from here. SaveSettings runs last so that it sees the new values.
    env.saveSettings = [&app](const QString& address, bool useDns, bool needLogin) {
        app.m_strUnitAddress = address;
        app.m_bUnitUseDns = useDns;
        app.m_bUnitNeedPassword = needLogin;
        app.SaveSettings();
    };
    env.cameraReady = [&app] { return app.Carte().IsCameraReady(); };
    env.imageCount = [](CWnd* view) {
        const CImagesDoc* doc = DocumentOf(view);
        return doc ? doc->GetImageCount() : 0;
    };
    // Ignores the view passed in and opens the file in the application's active document, unlike
    // the catalogue's hook, which uses the view's own document.
    env.openImage = [&app](CWnd*, const QString& path) {
        CImagesDoc* doc = app.GetActiveImageDocument();
        return doc && doc->OpenImageFile(path, 0);
    };
    env.imageFolder = [protocol] { return protocol() ? MapFixedPath(protocol()->GetImageFolder()) : QString(); };
    // Without a protocol the gamma is 1.0, which leaves values unchanged.
    env.gamma = [protocol] { return protocol() ? protocol()->GetGamma() : 1.0; };
    env.inverseImage = [protocol] { return protocol() && protocol()->GetInverse(); };
    env.isVistaOrLater = [] { return CAppHome::IsWindowsVistaOrLater(); };
    // Copied once, unlike the hooks above: a port changed later takes effect only after another
    // install.
    env.port = app.m_nUnitPort;
}
