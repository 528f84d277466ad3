#include "analysis/shell/GelmoraApp.h"

#include "acquisition/app/LanguageList.h"
#include "acquisition/document/KDFileDialog.h"
#include "acquisition/image/DisplayServices.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/DataExchange.h"
#include "acquisition/records/LoginState.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "analysis/app/SkinnedDialog.h"
#include "analysis/app/Util.h"
#include "analysis/shell/AnalysisViews.h"
#include "analysis/shell/ChildFrame.h"
#include "analysis/shell/DialogFont.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/ImageView.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/ViewCatalog.h"
#include "analysis/tools/AnalyseAuditTrace.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/Commentaire.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/WindowDC.h"
#include "platform/ui/WindowRegistry.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace lanix {

IMPLEMENT_DYNAMIC(CGelmoraApp, CWinApp)

namespace {

CGelmoraApp* g_app = nullptr;

// The application key of the settings: text 57344; the section: text 138.
const QString kSettingsApplication = QStringLiteral("GEL-MORA-");

QString SettingsSection(const CGelmoraApp& app)
{
    const QString section = app.LoadText(138);
    return section.isEmpty() ? QStringLiteral("General") : section;
}

// The shared image drawing (profile and histogram graphs) names its colours
// by the acquisition program's table; this program keeps the same colours
// under its own numbers.
class CLanixDisplayServices final : public CDisplayServices
{
public:
    explicit CLanixDisplayServices(const CGelmoraApp& app) : m_app(app) {}
    uint32_t SkinColour(uint32_t number) const override
    {
        static constexpr std::pair<uint32_t, uint32_t> kOwn[] = {
            {136, 481},   // profile lines
            {137, 480},   // profile background
            {138, 486},   // profile frame and titles
            {139, 557},   // profile gradient start
            {140, 558},   // profile gradient end
        };
        for (const auto& [shared, own] : kOwn)
            if (number == shared)
                if (const uint32_t colour = m_app.GetDefaultColour(own))
                    return colour;
        return CDisplayServices::SkinColour(number);
    }

private:
    const CGelmoraApp& m_app;
};

} // namespace

CGelmoraApp* GetGelmoraApp() { return g_app; }

CGelmoraApp::CGelmoraApp(std::unique_ptr<CSettingsStore> store)
    : CWinApp(QStringLiteral("Lanix")), m_languages(std::make_unique<CLanguageList>(QStringLiteral("lanix"))),
      m_store(std::move(store))
{
    g_app = this;
}

CGelmoraApp::~CGelmoraApp()
{
    CSingleDialog::SetHelpAvailable(nullptr);
    if (m_displayServices && &DisplayServices() == m_displayServices.get())
        InstallDisplayServices(nullptr);
    if (m_bToolkitTexts) {
        oz::toolkit::Env().loadText = m_toolkitTexts;
        oz::toolkit::Env().skinColour = m_toolkitColours;
    }
    SetAppLanguages(nullptr);
    if (g_app == this)
        g_app = nullptr;
}

QString CGelmoraApp::LoadText(UINT id) const { return m_languages->LoadText(id); }

uint32_t CGelmoraApp::GetDefaultColour(uint32_t id) const { return m_languages->GetResourceColour(id); }

CSettingsStore* CGelmoraApp::GetSettingsStore()
{
    if (!m_store) {
        QString company = LoadText(130);
        if (company.isEmpty())
            company = GetCompanyName();
        QString application = LoadText(57344);
        if (application.isEmpty())
            application = kSettingsApplication;
        m_store = std::make_unique<CSettingsStore>(company, application);
    }
    return m_store.get();
}

CMultiDocTemplate* CGelmoraApp::GetTemplateOf(UINT resource) const
{
    for (CMultiDocTemplate* t : m_templates)
        if (t && t->GetResourceId() == resource)
            return t;
    return nullptr;
}

CMainFrame* CGelmoraApp::GetMainFrame() const { return dynamic_cast<CMainFrame*>(m_pMainWnd); }

QString CGelmoraApp::WorkingPath(const QString& name) const
{
    if (!m_strWorkingFolder.isEmpty())
        return m_strWorkingFolder + QLatin1Char('/') + name;
    return CUtil::BuildWorkingPath(name);
}

QString CGelmoraApp::GetComputerName() { return QSysInfo::machineHostName().left(511); }

bool CGelmoraApp::ShowHelpTopic(int topic)
{
    // The help file beside the program; this platform has no viewer for its
    // context topics, so the topic is only accepted when the file exists.
    (void)topic;
    return HasHelp();
}

bool CGelmoraApp::HasHelp() const
{
    return QFileInfo::exists(GetFixedFolder(FixedFolder::Program) + QStringLiteral("/Lanix.CHM"));
}

bool CGelmoraApp::GetManualPath(QString& path) const
{
    path = GetFixedFolder(FixedFolder::Program) + QStringLiteral("/Manual.pdf");
    return QFileInfo(path).isFile();
}

QString CGelmoraApp::GetDateText()
{
    const QString date = QLocale().toString(QDate::currentDate(), QLocale::LongFormat);
    return date.isEmpty() ? QString() : QLatin1Char(' ') + date;
}

QString CGelmoraApp::GetTimeText()
{
    const QTime now = QTime::currentTime();
    QString text = QStringLiteral("%1:%2 ").arg(now.hour()).arg(now.minute());
    const QString formatted = QLocale().toString(now, QLocale::ShortFormat);
    if (!formatted.isEmpty())
        text = QLatin1Char(' ') + formatted;
    return text;
}

bool CGelmoraApp::GetMwResultTitles(int kind, QString& title, QString& unit) const
{
    if (kind < 0 || kind > 4)
        return false;
    unit = LoadText(UINT(455 + kind));
    title = QStringLiteral("%1 (%2)").arg(LoadText(UINT(460 + kind)), unit);
    return true;
}

int CGelmoraApp::ScreenWarningText(int width, int height, int dpiX, int dpiY)
{
    if (width < 1024 || height < 768)
        return 131;
    if (width == 1024 && height == 768 && (dpiX > 96 || dpiY > 96))
        return 132;
    return 0;
}

void CGelmoraApp::CheckScreen()
{
    RECT screen{};
    oz::ScreenService().ScreenRect(screen);
    int dpiX = 96, dpiY = 96;
    if (m_pMainWnd) {
        CClientDC dc(m_pMainWnd);
        dpiX = dc.GetDeviceCaps(LOGPIXELSX);
        dpiY = dc.GetDeviceCaps(LOGPIXELSY);
    }
    const int text = ScreenWarningText(screen.right - screen.left, screen.bottom - screen.top, dpiX, dpiY);
    if (text == 0)
        return;
    oz::CMessageBoxRequest box;
    box.text = LoadText(UINT(text));
    box.caption = m_strProductName;
    box.type = text == 131 ? MB_OK : MB_OK | MB_ICONWARNING;
    box.textId = UINT(text);
    oz::MessageBoxService().Show(box);
}

// ---------------------------------------------------------------- settings

void CGelmoraApp::LoadSettings()
{
    CSettingsStore& s = *GetSettingsStore();
    const QString section = SettingsSection(*this);
    m_strImageFolder = s.GetProfileString(section, QStringLiteral("Image Dir"), QStringLiteral("c:\\KdImages"));
    m_nOpenFilterIndex = s.GetProfileInt(section, QStringLiteral("Ext"), 1);
    m_nOptimalDisplay = s.GetProfileInt(section, QStringLiteral("Optimal Display"), 50);
    m_b96Dpi = s.GetProfileInt(section, QStringLiteral("96 dpi dialog"), 1) == 1;
    m_nArrayFontCoefficient = s.GetProfileInt(section, QStringLiteral("Array font coefficient"), 100);
}

void CGelmoraApp::SaveSettings()
{
    CSettingsStore& s = *GetSettingsStore();
    const QString section = SettingsSection(*this);
    s.WriteProfileString(section, QStringLiteral("Image Dir"), m_strImageFolder);
    s.WriteProfileInt(section, QStringLiteral("Ext"), m_nOpenFilterIndex);
    s.WriteProfileInt(section, QStringLiteral("Optimal Display"), m_nOptimalDisplay);
    s.WriteProfileInt(section, QStringLiteral("96 dpi dialog"), m_b96Dpi ? 1 : 0);
    s.WriteProfileInt(section, QStringLiteral("Array font coefficient"), m_nArrayFontCoefficient);
}

void CGelmoraApp::LoadDialogFont()
{
    LOGFONT font;
    m_bDialogFont = LoadDialogFontFile(WorkingPath(QStringLiteral("DialogFnt")), font) &&
                    m_dialogFont.CreateFontIndirect(&font);
}

void CGelmoraApp::SaveDialogFont()
{
    const QString path = WorkingPath(QStringLiteral("DialogFnt"));
    if (m_bDialogFont)
        SaveDialogFontFile(path, m_dialogFont.GetLogFont());
    else
        QFile::remove(path);
}

void CGelmoraApp::LoadDefaultAnnotation()
{
    m_pDefaultAnnotation = std::make_unique<CCommentaire>();
    const QString path = WorkingPath(QStringLiteral("CommentFnt"));
    if (!QFileInfo::exists(path))
        return;
    bool ok = false;
    try {
        CFile file(path, CFile::modeRead | CFile::typeBinary);
        CArchive ar(&file, CArchive::load);
        ok = m_pDefaultAnnotation->SerializeEx(ar, 0);
    } catch (const CException&) {
        ok = false;
    }
    if (!ok) {
        // An unreadable style is dropped; the defaults stay.
        m_pDefaultAnnotation = std::make_unique<CCommentaire>();
        QFile::remove(path);
    }
}

void CGelmoraApp::SaveDefaultAnnotation()
{
    if (!m_pDefaultAnnotation)
        return;
    const QString path = WorkingPath(QStringLiteral("CommentFnt"));
    const bool ok = SaveFileSafely(path, [&](CFile& file) {
        CArchive ar(&file, CArchive::store);
        m_pDefaultAnnotation->SerializeEx(ar, 0);
        ar.Close();
    });
    if (!ok)
        QFile::remove(path);
}

// ---------------------------------------------------------------- start and exit

BOOL CGelmoraApp::InitInstance()
{
    SetRegistryKey(LoadText(130));
    CSingleDialog::SetHelpAvailable([this] { return HasHelp(); });
    m_b96Dpi = true;
    m_strCallerClass.clear();
    m_nPaletteCode = 1;
    m_bImageReaderFlag = m_bSwitch11 = false;

    const std::optional<SStartSwitches> parsed = ParseStartSwitches(m_arguments);
    if (!parsed)
        return FALSE;
    m_switches = *parsed;
    m_strProductName = m_switches.productName;
    m_strStartImage = m_switches.imagePath;
    m_nStartKind = m_switches.analysisKind;
    m_bMwVariant = m_switches.MwVariant();
    m_nDisplayLow = m_switches.displayLow;
    m_nDisplayHigh = m_switches.displayHigh;
    m_fDisplayFactor = m_switches.displayFactor;
    m_strCallerClass = m_switches.callerClass;
    m_nPaletteCode = m_switches.paletteCode;
    m_bImageReaderFlag = m_switches.imageReaderFlag;
    m_bSwitch11 = m_switches.secondFlag;

    // The audit mode: the computer's audit configuration rules when it is on
    // (a caller cannot switch it off or move its folder); otherwise a folder
    // given by the caller turns the mode on for this run.
    SAuditConfig audit = AuditConfig();
    const bool configured = audit.active;
    if (!audit.active && m_switches.AuditMode() && !UsableAuditFolderSwitch())
        return FALSE;
    if (audit.active) {
        m_bAuditMode = true;
        m_strAuditFolder = audit.folder;
    } else if (m_switches.AuditMode()) {
        m_bAuditMode = true;
        m_strAuditFolder = m_switches.auditFolder;
        audit.active = true;
        audit.folder = m_switches.auditFolder;
        SetAuditConfig(audit);
    }
    SetAuditIdentity(m_strProductName, GetVersionText());
    InstallAnalyseAuditEnv();
    // A start under the computer's audit configuration is recorded with the
    // mode and the folder (a mode the caller's switch gives lasts only this
    // run and is not the computer's to compare with the last run).
    if (configured)
        RecordAuditStartUp();

    m_languages->SetSettingsStore(GetSettingsStore());
    m_languages->ChooseLanguage();
    m_languages->LoadLanguageLibrary();
    SetAppLanguages(m_languages.get());
    // The shared dialog toolkit reads this program's texts and colours (its
    // pages and panels are numbered in this program's tables); the toolkit's
    // own tables answer the numbers this program does not have.
    if (!m_bToolkitTexts) {
        m_toolkitTexts = oz::toolkit::Env().loadText;
        m_toolkitColours = oz::toolkit::Env().skinColour;
        m_bToolkitTexts = true;
        oz::toolkit::Env().loadText = [this](uint32_t n) {
            const QString text = LoadText(n);
            return text.isEmpty() && m_toolkitTexts ? m_toolkitTexts(n) : text;
        };
        oz::toolkit::Env().skinColour = [this](uint32_t n) {
            const COLORREF colour = COLORREF(GetDefaultColour(n));
            return colour == 0 && m_toolkitColours ? m_toolkitColours(n) : colour;
        };
    }

    if (!m_displayServices) {
        m_displayServices = std::make_unique<CLanixDisplayServices>(*this);
        InstallDisplayServices(m_displayServices.get());
    }

    LoadSettings();
    LoadStdProfileSettings(9);

    // The plain image window, the three analysis windows, the enhancement window.
    const CRuntimeClass* frames[5] = {RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CImageSplitter),
                                      RUNTIME_CLASS(CImageSplitter), RUNTIME_CLASS(CImageSplitter),
                                      RUNTIME_CLASS(CImageEnhSplitter)};
    const CRuntimeClass* views[5] = {RUNTIME_CLASS(CImageView), RUNTIME_CLASS(CFormImageView),
                                     RUNTIME_CLASS(CFormImageView), RUNTIME_CLASS(CFormImageView),
                                     RUNTIME_CLASS(CFormImageView)};
    for (int i = 0; i < 5; ++i) {
        m_templates[i] = new CMultiDocTemplate(kTemplateResources[i], RUNTIME_CLASS(CImageDoc), frames[i], views[i]);
        AddDocTemplate(m_templates[i]);
    }

    auto* frame = new CMainFrame;
    // A frame whose window could not be made has destroyed (and deleted) itself.
    if (!frame->LoadFrame(128, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE))
        return FALSE;
    frame->SetWindowText(m_strProductName);
    m_pMainWnd = frame;
    oz::CWindowRegistry::Publish();
    m_bStarted = true;
    if (m_afterStartUp)
        m_afterStartUp();

    LoadDialogFont();
    LoadDefaultAnnotation();

    RECT work{};
    oz::ScreenService().WorkArea(work);
    if (work.right > work.left && work.bottom > work.top)
        frame->MoveWindow(&work);
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    frame->UpdateWindow();
    CheckScreen();

    QDir().mkpath(MapFixedPath(m_strImageFolder));
    for (const QString& a : m_arguments)
        if (a.contains(QStringLiteral("/?")))
            frame->PostMessage(WM_COMMAND, ID_APP_ABOUT, 0);

    if (!m_strStartImage.isEmpty()) {
        if (ModeForAnalysisKind(m_nStartKind) < 0) {
            // The image opens, then the start ends for the unknown analysis.
            OpenStartImage();
            return FALSE;
        }
        // In the audit mode the image the caller hands over is opened, and
        // its analysis begun, under a logged-in user: the login is asked
        // once the main window stands, and without a user nothing opens (as
        // File > Open).
        // The call goes with the main window when it closes first.
        if (m_bAuditMode)
            QTimer::singleShot(0, frame->GetWidget(), [] {
                CGelmoraApp* app = GetGelmoraApp();
                CMainFrame* main = app ? app->GetMainFrame() : nullptr;
                if (main && main->CheckUserRight(3, true))
                    app->OpenStartImage();
            });
        else
            OpenStartImage();
    }

    m_titleFont.CreateFont(-13, 0, 0, 0, 700, 0, 0, 0, 1, 0, 0, 0, 36, QStringLiteral("Arial"));
    return TRUE;
}

bool CGelmoraApp::UsableAuditFolderSwitch()
{
    // The audit mode of this run keeps its files in the folder the caller
    // names; a file standing there (an image or analysis given one switch too
    // early) would leave the program in the audit mode with nobody able to
    // log in and nothing to open. The caller is told, and the program ends
    // rather than run without the audit mode it was asked for.
    const QString folder = m_switches.auditFolder;
    const QFileInfo where(MapFixedPath(folder));
    if (!where.exists() || where.isDir())
        return true;
    oz::CMessageBoxRequest box;
    box.text = QStringLiteral("The audit folder given at start, \"%1\", is a file, not a folder: the audit files "
                              "cannot be kept there, so the program ends. The audit folder is the second switch; "
                              "an image or analysis file to open is the third.")
                   .arg(QDir::toNativeSeparators(folder));
    box.caption = m_strProductName;
    box.type = MB_OK | MB_ICONSTOP;
    oz::MessageBoxService().Show(box);
    return false;
}

void CGelmoraApp::OpenStartImage()
{
    CMainFrame* frame = GetMainFrame();
    m_fOpenTolerance = 0.1f;
    m_nOpenPolarity = 0;
    m_bNewDocFromHandOver = true;
    CMultiDocTemplate* plain = GetTemplateOf(129);
    const auto* opened = dynamic_cast<const CImageDoc*>(plain ? plain->OpenDocumentFile(MapFixedPath(m_strStartImage)) : nullptr);
    m_bNewDocFromHandOver = false;
    if (frame)
        frame->SetWindowText(m_strProductName);
    m_bMwVariant = false;
    const int mode = ModeForAnalysisKind(m_nStartKind);
    // An analysis file has asked for the window of the analysis it holds,
    // as it does when File > Open opens it: a new analysis would replace it.
    if (mode < 0 || !frame || (opened && opened->m_bLoadedFromAnalysisFile))
        return;
    m_bMwVariant = m_nStartKind == 2;
    frame->PostMessage(WM_ANALYSIS_MODE, WPARAM(mode), 0);
}

int CGelmoraApp::ExitInstance()
{
    if (m_bStarted) {
        SaveDialogFont();
        SaveDefaultAnnotation();
        SaveSettings();
    }
    m_pDefaultAnnotation.reset();
    ResetAnalyseAuditEnv();
    return CWinApp::ExitInstance();
}

void CGelmoraApp::SetAuditMode(bool on, const QString& folder)
{
    if (SAuditConfig::Load().active)
        return;   // the computer's configuration rules
    SAuditConfig audit = AuditConfig();
    m_bAuditMode = on;
    m_strAuditFolder = folder;
    audit.active = on;
    audit.folder = folder;
    SetAuditConfig(audit);
}

void CGelmoraApp::InstallAnalyseAuditEnv()
{
    // The analyses' audit trace asks the program for its mode, its user and
    // the texts of each action.
    CAnalyseAuditEnv& env = AnalyseAuditEnv();
    env.auditMode = [this] { return m_bAuditMode; };
    env.userName = [this] {
        CMainFrame* frame = GetMainFrame();
        return frame ? frame->LoginState().GetUserName() : QString();
    };
    env.productName = [this] { return m_strProductName; };
    env.versionText = [] { return GetVersionText(); };
    env.computerName = [] { return GetComputerName(); };
    env.auditFolder = [this] { return m_strAuditFolder; };
    env.restartLogoutTimer = [this] {
        if (CMainFrame* frame = GetMainFrame())
            frame->RestartLogoutTimer();
    };
}

// ---------------------------------------------------------------- hand-over and commands

void CGelmoraApp::CheckClipboardImage()
{
    CKDDataExchange exchange(0);
    CMultiDocTemplate* plain = GetTemplateOf(129);
    if (!exchange.IsAvailable() || !m_pMainWnd || !plain)
        return;
    m_bNewDocFromHandOver = true;
    plain->OpenDocumentFile(QString(), TRUE);
    m_bNewDocFromHandOver = false;
    if (CMainFrame* frame = GetMainFrame())
        frame->RecalcLayout();
}

void CGelmoraApp::CloseAuditTrails()
{
    // The analysis traces of the documents close with their analyses.
}

void CGelmoraApp::RefreshAllViews()
{
    for (CMultiDocTemplate* t : m_templates) {
        if (!t)
            continue;
        for (CDocument* doc : t->Documents()) {
            for (CView* view : doc->Views())
                if (auto* image = dynamic_cast<CImageView*>(view))
                    image->RefreshDialogFont();
            doc->UpdateAllViews(nullptr);
        }
    }
}

void CGelmoraApp::OnFileNew()
{
    if (CMultiDocTemplate* plain = GetTemplateOf(129))
        plain->OpenDocumentFile(QString(), TRUE);
}

QString CGelmoraApp::OpenFilter() const
{
    // The image kinds (in the audit mode the audit archives alone), then the
    // analysis files (the first entry of the analysis save list).
    QString filter = LoadText(m_bAuditMode ? 519 : 133);
    while (filter.endsWith(QLatin1Char('|')))
        filter.chop(1);
    const QStringList analysis = LoadText(275).split(QLatin1Char('|'));
    if (analysis.size() >= 2)
        filter += QLatin1Char('|') + analysis[0] + QLatin1Char('|') + analysis[1];
    return filter + QStringLiteral("||");
}

void CGelmoraApp::OnFileOpen()
{
    CMainFrame* frame = GetMainFrame();
    if (m_bAuditMode && (!frame || !frame->CheckUserRight(3, false)))
        return;
    // A changed analysis is offered for saving before another file comes
    // over it; Cancel opens nothing.
    if (!SaveAllModified())
        return;
    CKDFileDialog::SOptions options;
    options.auditMode = m_bAuditMode;
    options.optimalDisplay = m_nOptimalDisplay;
    options.catalogue = [frame](const QString& path, const QString& extension, QString& chosen) {
        CViewCatalog catalogue(path, extension, frame);
        if (catalogue.DoModal() != IDOK)
            return false;
        chosen = catalogue.GetChosenFile();
        return true;
    };
    options.tellNoCatalogueTarget = [this] {
        oz::CMessageBoxRequest box;
        box.text = LoadText(154);
        box.caption = GetProductName();
        box.type = MB_OK | MB_ICONEXCLAMATION;
        box.textId = 154;
        oz::MessageBoxService().Show(box);
    };
    CKDFileDialog dialog(true, QString(), QString(), oz::OFN_HIDEREADONLY | oz::OFN_OVERWRITEPROMPT | oz::OFN_FILEMUSTEXIST,
                         OpenFilter(), frame, options);
    dialog.m_strInitialFolder = MapFixedPath(m_strImageFolder);
    dialog.m_nFilterIndex = m_nOpenFilterIndex;
    if (dialog.DoModal() != IDOK || dialog.GetPathName().isEmpty()) {
        AskAgainForDiscardedChanges();
        if (frame)
            frame->PostMessage(WM_LAST_WINDOW_CLOSED, 0, 0);
        return;
    }
    // The polarity chosen in the preview goes with the opened image.
    dialog.GetPolarity(m_nOpenPolarity, m_fOpenTolerance);
    const QString path = dialog.GetPathName();
    CMultiDocTemplate* plain = GetTemplateOf(129);
    const CDocument* opened = plain ? plain->OpenDocumentFile(path) : nullptr;
    RememberFileChoice(path, dialog.m_nFilterIndex);
    // The file opened takes the place of the analyses open before it; a file
    // that could not be opened leaves them as they were.
    if (opened)
        CloseAnalysisWindowsBut(opened);
    else
        AskAgainForDiscardedChanges();
}

void CGelmoraApp::CloseAnalysisWindowsBut(const CDocument* kept)
{
    std::vector<HWND> frames;
    for (CMultiDocTemplate* t : m_templates) {
        if (!t)
            continue;
        for (CDocument* doc : t->Documents()) {
            if (doc == kept)
                continue;
            for (CView* view : doc->Views())
                if (auto* frame = dynamic_cast<CImageSplitter*>(view->GetParentFrame()))
                    if (std::find(frames.begin(), frames.end(), frame->m_hWnd) == frames.end())
                        frames.push_back(frame->m_hWnd);
        }
    }
    // Closed as its own close does (the question was asked and answered
    // already), once the command that opened the file has returned.
    for (HWND handle : frames)
        if (CWnd* frame = CWnd::FromHandle(handle))
            frame->PostMessage(WM_CLOSE);
}

void CGelmoraApp::AskAgainForDiscardedChanges()
{
    for (CMultiDocTemplate* t : m_templates)
        if (t)
            for (CDocument* doc : t->Documents())
                if (auto* image = dynamic_cast<CImageDoc*>(doc))
                    image->m_bChangesDiscarded = false;
}

void CGelmoraApp::RememberFileChoice(const QString& path, int filterIndex)
{
    RememberFolderOf(path);
    m_nOpenFilterIndex = filterIndex;
}

void CGelmoraApp::RememberFolderOf(const QString& path)
{
    m_strImageFolder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

void CGelmoraApp::OnViewManual()
{
    QString path;
    if (GetManualPath(path))
        oz::StartProgram({QStringLiteral("xdg-open"), {path}, QString()});
}

void CGelmoraApp::OnUpdateViewManual(CCmdUI* pCmdUI)
{
    QString path;
    pCmdUI->Enable(GetManualPath(path));
}

void CGelmoraApp::OnAppAbout()
{
    oz::CMessageBoxRequest box;
    box.text = QStringLiteral("%1 %2 %3").arg(m_strProductName, LoadText(170), GetVersionText());
    box.caption = m_strProductName;
    box.type = MB_OK | MB_ICONINFORMATION;
    oz::MessageBoxService().Show(box);
}

void CGelmoraApp::OnDialogFont()
{
    LOGFONT font = m_bDialogFont ? m_dialogFont.GetLogFont() : LOGFONT{};
    COLORREF colour = 0;
    if (oz::ChooseFont(font, colour)) {
        m_bDialogFont = m_dialogFont.CreateFontIndirect(&font);
        if (CMainFrame* frame = GetMainFrame())
            frame->SendMessage(WM_DIALOG_FONT_CHANGED, 0, 0);
    }
    RefreshAllViews();
}

const CCommandMap* CGelmoraApp::GetCommandMap() const
{
    using M = CCommandMapOf<CGelmoraApp>;
    static const CCommandMap map({
        M::Command(ID_FILE_NEW, &CGelmoraApp::OnFileNew),
        M::Command(ID_FILE_OPEN, &CGelmoraApp::OnFileOpen),
        M::Command(ID_APP_ABOUT, &CGelmoraApp::OnAppAbout),
        M::Command(32771, &CGelmoraApp::OnDialogFont),
        M::Command(32787, &CGelmoraApp::OnViewManual),
        M::UpdateCommandUI(32787, &CGelmoraApp::OnUpdateViewManual),
    }, CWinApp::GetCommandMap());
    return &map;
}

} // namespace lanix
