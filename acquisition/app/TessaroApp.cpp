#include "acquisition/app/TessaroApp.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppPanelHost.h"
#include "acquisition/app/AppAcquisitionServices.h"
#include "acquisition/app/AppViewServices.h"
#include "acquisition/app/CabinetAccess.h"
#include "acquisition/app/DlgFocusConvScreen.h"
#include "acquisition/app/DlgMetaProtocolInfo.h"
#include "acquisition/app/DlgSelectImageMultiSplitter.h"
#include "acquisition/app/DlgSettings.h"
#include "acquisition/app/SettingsPages.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/Util.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageFrameMultiple.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/ControllerHost.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WindowRegistry.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>

IMPLEMENT_DYNAMIC(CTessaroApp, CWinApp)

namespace {

CTessaroApp* g_tessaro = nullptr;

} // namespace

CTessaroApp* GetTessaroApp()
{
    return g_tessaro;
}

CTessaroApp::CTessaroApp(std::unique_ptr<CSettingsStore> store) : CWinApp(QString()), CAppHome(std::move(store))
{
    g_tessaro = this;
    // The hardware asks the application for texts, messages and settings;
    // then the camera and cabinet facade builds its board.
    m_hardwareHost = std::make_unique<CAppControllerHost>(*this);
    SetControllerHost(m_hardwareHost.get());
    m_carte = std::make_unique<CCarte>();
    SetAppCabinet(m_carte.get());
    InstallPanelHost(*this);
    // No screen saver while the program runs; it comes back as it was at the end.
    BOOL screenSaverActive = FALSE;
    SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &screenSaverActive, 0);
    m_nScreenSaverWasActive = screenSaverActive ? 1u : 0u;
    SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, 0, nullptr, SPIF_SENDCHANGE);
    m_pszAppName = QStringLiteral("Acquisition software");
    SetImageFrameHost(this);
    // The lens calibration asks which conversion screen is installed.
    SettingsPrompts().chooseConversionScreen = [this](int& screenKind) {
        CMainFrame* frame = GetMainFrame();
        CWnd* parent = frame && frame->m_pSettingsWindow ? static_cast<CWnd*>(frame->m_pSettingsWindow)
                                                         : static_cast<CWnd*>(frame);
        CDlgFocusConvScreen dlg(parent);
        const INT_PTR result = m_conversionScreenRunner ? m_conversionScreenRunner(dlg) : dlg.DoModal();
        if (result != IDOK)
            return false;
        screenKind = dlg.m_nChoice;
        return true;
    };
}

CTessaroApp::~CTessaroApp()
{
    RemoveViewServices();
    RemoveAcquisitionServices();
    oz::document::ResetEnv();   // the images' questions to this application
    CDlgMetaProtocolInfo::ImageCountQuery() = nullptr;
    SettingsPrompts().chooseConversionScreen = nullptr;
    SetImageFrameHost(nullptr);
    m_pMultipleViewsTemplate.reset();
    RemovePanelHost();
    SetAppCabinet(nullptr);
    m_carte.reset();
    SetControllerHost(nullptr);
    if (g_tessaro == this)
        g_tessaro = nullptr;
}

CMainFrame* CTessaroApp::GetMainFrame() const
{
    return DYNAMIC_DOWNCAST(CMainFrame, m_pMainWnd);
}

BOOL CTessaroApp::ActivatePreviousInstance()
{
    const oz::CFoundWindow other = oz::CWindowRegistry::FindWindow(QString::fromLatin1(kMainWindowClass), 500);
    if (!other.IsValid())
        return TRUE;
    oz::CWindowRegistry::BringToFront(other, 500);
    m_bAnotherInstance = true;
    return FALSE;
}

BOOL CTessaroApp::RegisterMainWindowClass()
{
    // Our windows carry their class name; the main frame publishes it.
    m_bClassRegistered = true;
    return TRUE;
}

BOOL CTessaroApp::FindAnalysisProgram(bool close)
{
    const oz::CFoundWindow found = oz::CWindowRegistry::FindWindow(QString::fromLatin1(kAnalysisWindowClass), 500);
    if (!found.IsValid())
        return FALSE;
    if (close)
        oz::CWindowRegistry::PostClose(found, 500);
    else
        oz::CWindowRegistry::BringToFront(found, 500);
    return TRUE;
}

BOOL CTessaroApp::InitInstance()
{
    m_bAnotherInstance = false;
    if (!ActivatePreviousInstance())
        return FALSE;
    // The system and the display stay awake while the program runs.
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
    SetRegistryKey(CAppHome::GetMakerName());
    // Language, folders, protocol records, settings, lists and filter list.
    if (!StartUp())
        return FALSE;
    m_bStarted = true;
    if (!RegisterMainWindowClass())
        return FALSE;
    LoadStdProfileSettings(10);

    m_pImagesTemplate = new CMultiDocTemplate(129, RUNTIME_CLASS(CImagesDoc), RUNTIME_CLASS(CImageFrame),
                                              RUNTIME_CLASS(CImageView));
    m_pMultipleViewsTemplate = std::make_unique<CMultiDocTemplate>(
        129, RUNTIME_CLASS(CImagesDoc), RUNTIME_CLASS(CImageFrameMultiple), RUNTIME_CLASS(CImageView));
    AddDocTemplate(m_pImagesTemplate);
    // What the images of the documents ask of the application and the camera.
    {
        auto& env = oz::document::Env();
        env.cabinetName = [this] { return GetCabinetName(); };
        env.cameraReady = [this] { return m_carte && m_carte->IsCameraReady(); };
        env.frameSize = [this](int& w, int& h) {
            int32_t cw = 0, ch = 0;
            if (m_carte)
                m_carte->GetImageSize(cw, ch);
            w = cw, h = ch;
        };
        env.cameraBitDepth = [this] { return m_carte ? m_carte->GetCameraBitDepth() : 0; };
        env.auditMode = [this] { return IsCfr21Active(); };
        env.auditFolder = [this] { return m_strCfr21Path; };
        env.protocolInverse = [this] { return m_pProtocol && m_pProtocol->GetInverse(); };
        env.showSaturation = [this] { return m_pProtocol && m_pProtocol->GetShowSaturation(); };
        // The protocol's display, file and print-out settings.
        env.protocolGamma = [this] { return m_pProtocol ? float(m_pProtocol->GetGamma()) : 1.0f; };
        env.protocolAutofit = [this] { return !m_pProtocol || m_pProtocol->GetAutofit() != 0; };
        env.protocolClarity = [this] { return m_pProtocol && m_pProtocol->GetClarity(); };
        env.protocolPalette = [this]() -> const uint8_t* {
            if (!m_pProtocol)
                return nullptr;
            static_assert(sizeof(SPaletteEntry) == 4);
            return reinterpret_cast<const uint8_t*>(m_pProtocol->GetPalette()->data());
        };
        env.displayGrid = [this] { return m_pProtocol && m_pProtocol->GetDisplayGrid(); };
        env.fileNameMode = [this] { return m_pProtocol ? int(m_pProtocol->GetFileNameMode()) : 0; };
        env.imagePrefix = [this] { return m_pProtocol ? m_pProtocol->GetImagePrefix() : QString(); };
        env.exportType = [this] { return m_pProtocol ? int(m_pProtocol->GetExportType()) : 1; };
        env.saveFolder = [this] { return m_pProtocol ? m_pProtocol->GetSaveFolder() : QString(); };
        env.openLastFolder = [this] { return m_pProtocol && m_pProtocol->GetOpenLastFolder(); };
        env.setLastFolder = [this](const QString& folder) {
            if (m_pProtocol)
                m_pProtocol->SetLastFolder(folder);
        };
        env.printImageName = [this] { return m_pProtocol && m_pProtocol->GetPrintImageName(); };
        env.printDateTime = [this] { return m_pProtocol && m_pProtocol->GetPrintDateTime(); };
        env.printText = [this] { return m_pProtocol ? m_pProtocol->GetPrintText() : QString(); };
        env.printTextColour = [this] { return m_pProtocol ? *m_pProtocol->GetPrintTextColour() : uint32_t(0); };
        // Texts, counters, the user and the audit entries.
        env.dateTimeText = [] { return FormatDateTimeForFileName(); };
        env.dateText = [this] { return FormatDateText(); };
        env.timeText = [] { return FormatTimeText(); };
        env.newImageNumber = [this](bool advance) {
            if (advance)
                ++m_nNewImageCounter;
            return int(m_nNewImageCounter);
        };
        env.getImageIndex = [this] { return int(m_nImageIndex); };
        env.saveImageIndex = [this](int index) {
            m_nImageIndex = index;
            SaveImageIndex();
        };
        env.checkUserRight = [this](int right) { return CheckUserRight(right, true); };
        env.userName = [this] {
            CMainFrame* frame = GetMainFrame();
            return frame ? frame->LoginState().GetUserName() : QString();
        };
        env.restartLogoutTimer = [this] {
            if (CMainFrame* frame = GetMainFrame())
                frame->RestartLogoutTimer();
        };
        env.cabinetTitle = [this] { return GetCabinetTitle(); };
        env.versionText = [this] { return GetVersionText(); };
        env.computerName = [] { return GetComputerNameText(); };
        // Opened images take the polarity that File Open or the image control form set.
        env.openedPolarity = [this](uint8_t& mode, float& level) {
            mode = m_nOpenPolarityMode;
            level = m_fOpenPolarityLevel;
        };
    }
    // What the image views and their image controls ask of the application.
    InstallViewServices(*this);
    InstallAcquisitionServices(*this);

    m_carte->OpenCamera(1);
    if (m_afterStartUp)
        m_afterStartUp();

    auto* frame = new CMainFrame;
    // A frame whose window could not be made has destroyed (and deleted) itself.
    if (!frame->LoadFrame(128, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE))
        return FALSE;
    m_pMainWnd = frame;
    oz::CWindowRegistry::Publish();

    // Command line: a flag starting with f is the fast start.
    m_bFastStart = false;
    for (const QString& a : m_arguments)
        if (a.size() >= 2 && (a[0] == QLatin1Char('-') || a[0] == QLatin1Char('/')) && a[1] == QLatin1Char('f'))
            m_bFastStart = true;
    CCommandLineInfo info;
    ParseCommandLine(info);
    m_bCoolingDone = false;
    m_nCoolingWaitSeconds = m_bFastStart ? 3 : 180;
    if (info.m_nShellCommand == CCommandLineInfo::FileOpen)
        return FALSE;
    if (!ProcessShellCommand(info))
        return FALSE;
    // Maximised: the work area whole, also where no window manager maximises.
    RECT work{};
    oz::ScreenService().WorkArea(work);
    if (work.right > work.left && work.bottom > work.top)
        frame->MoveWindow(&work);
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    frame->UpdateWindow();
    return TRUE;
}

int CTessaroApp::ExitInstance()
{
    if (m_bStarted && !m_bAnotherInstance)
        FindAnalysisProgram(true);
    if (m_beforeShutDown)
        m_beforeShutDown();
    m_pMultipleViewsTemplate.reset();
    // Settings and lists only when they were loaded (an early stop writes nothing).
    if (m_bStarted) {
        SaveStdProfileSettings();
        ShutDown();
    }
    // The system and the display may sleep again; the screen saver is as it was.
    SetThreadExecutionState(ES_CONTINUOUS);
    SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, m_nScreenSaverWasActive, nullptr, SPIF_SENDCHANGE);
    oz::CWindowRegistry::Unpublish();
    m_bClassRegistered = false;
    return 0;
}

bool CTessaroApp::IsActionDenied(int right)
{
    CMainFrame* frame = GetMainFrame();
    return frame ? !frame->CheckUserRight(right, true) : CAppHome::IsActionDenied(right);
}

bool CTessaroApp::HasActiveImageFrame() const
{
    CMainFrame* frame = GetMainFrame();
    return frame && frame->GetActiveImageFrame();
}

bool CTessaroApp::IsUserLoggedIn()
{
    CMainFrame* frame = GetMainFrame();
    return frame && frame->LoginState().HasUser();
}

void CTessaroApp::Login()
{
    if (CMainFrame* frame = GetMainFrame())
        frame->Login();
}

void CTessaroApp::LogoutUser()
{
    if (CMainFrame* frame = GetMainFrame())
        frame->LogoutUser();
}

bool CTessaroApp::CheckUserRight(int right, bool ask)
{
    CMainFrame* frame = GetMainFrame();
    return frame ? frame->CheckUserRight(right, ask) : !m_bCfr21Active;
}

void CTessaroApp::UpdateLanguageMenu(CCmdUI* pCmdUI, UINT firstId)
{
    // One entry per installed language, the chosen one checked; the
    // "Language" item opens it.
    const auto languages = m_languages.UpdateLanguageMenu(firstId);
    auto popup = std::make_unique<CMenu>();
    popup->CreatePopupMenu();
    for (const auto& item : languages.items)
        popup->AppendMenu(MF_STRING, item.command, item.text);
    if (languages.checkedCommand != 0)
        popup->CheckMenuRadioItem(firstId, firstId + UINT(languages.items.size()) - 1, languages.checkedCommand,
                                  MF_BYCOMMAND);
    pCmdUI->SetSubMenu(std::move(popup));
    pCmdUI->Enable(TRUE);
}

void CTessaroApp::OnLanguageCommand(UINT nID)
{
    m_languages.OnLanguageCommand(nID, true, CImageFrame::kFirstLanguageCommand);
}

CImageView* CTessaroApp::GetActiveImageView()
{
    CMainFrame* frame = GetMainFrame();
    return frame ? frame->GetActiveImageView() : nullptr;
}

CImagesDoc* CTessaroApp::GetActiveImageDocument()
{
    CMainFrame* frame = GetMainFrame();
    return frame ? frame->GetActiveImageDocument() : nullptr;
}

CImagesDoc* CTessaroApp::GetCompareSourceDocument()
{
    if (!m_pImagesTemplate || m_pImagesTemplate->Documents().empty())
        return nullptr;
    return dynamic_cast<CImagesDoc*>(m_pImagesTemplate->Documents().front());
}

void CTessaroApp::SetOpenPolarity(int mode, float level)
{
    m_nOpenPolarityMode = uint8_t(mode);
    m_fOpenPolarityLevel = level;
}

void CTessaroApp::OnFileOpen()
{
    CMainFrame* frame = GetMainFrame();
    if (frame && !frame->CheckUserRight(3, true))
        return;
    if (CImageView* view = GetActiveImageView()) {
        if (view->IsAcquisitionRunning())
            return;
        if (!m_bOpenFromCompareDialog && (view->IsToolWindowOpen(false) || view->IsPostProcessingPanelOpen(false)))
            return;
    }
    m_bOpenFromCompareDialog = false;
    oz::CFileDialogRequest request;
    request.open = true;
    request.flags = oz::OFN_HIDEREADONLY | oz::OFN_OVERWRITEPROMPT | oz::OFN_ALLOWMULTISELECT;
    request.filter = CAppHome::LoadText(m_bCfr21Active ? 387 : 218);
    if (m_pProtocol) {
        request.initialFolder = m_pProtocol->GetSaveFolder();
        request.filterIndex = std::max(1, int(m_pProtocol->GetExportType()));
    }
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return;
    for (const QString& path : answer.paths) {
        m_fOpenPolarityLevel = 0.1f;
        m_nOpenPolarityMode = 0;
        CImagesDoc* doc = GetActiveImageDocument();
        if (!doc)
            continue;
        if (doc->OpenImageFile(path, 0)) {
            AddToRecentFileList(path);
            SaveStdProfileSettings();
            if (CImageView* view = GetActiveImageView())
                view->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
            Sleep(100);
        } else if (doc->GetImageCount() > 11) {
            break;   // the document takes no more than 12 images
        }
    }
    if (m_pProtocol && m_pProtocol->GetOpenLastFolder())
        m_pProtocol->SetLastFolder(QFileInfo(answer.paths.last()).absolutePath());
}

void CTessaroApp::OpenRecentFile(int n)
{
    CImagesDoc* doc = GetActiveImageDocument();
    if (!doc)
        return;
    CRecentFileList list(0, QStringLiteral("Recent File List"), QStringLiteral("File%d"), 10, 30);
    list.ReadList(Store());
    const QString path = list[n - 1];
    if (!path.isEmpty())
        doc->OpenImageFile(path, 0);
}

void CTessaroApp::OnMultipleViews()
{
    if (CImageView* view = GetActiveImageView())
        if (view->IsAcquisitionRunning() || view->IsToolWindowOpen(true) || view->IsPostProcessingPanelOpen(true))
            return;
    if (CMainFrame* frame = GetMainFrame())
        frame->ResetActiveFrameTools();
    m_nImagesBeforeCompare = 0;
    m_abCompareSelected.fill(false);
    CDlgSelectImageMultiSplitter dlg(0, nullptr);
    const INT_PTR result = m_compareRunner ? m_compareRunner(dlg) : dlg.DoModal();
    if (result != IDOK) {
        CloseAddedImages();
        return;
    }
    // The view prepares the compare window; the main frame opens it.
    if (m_pImagesTemplate && !m_pImagesTemplate->Documents().empty())
        if (CImageView* view = GetActiveImageView())
            view->SendMessage(WM_IMAGE_TOOL_COMMAND, 11, 0);
    if (CMainFrame* frame = GetMainFrame())
        frame->PostMessage(WM_OPEN_MULTIPLE_VIEWS, 0, 0);
    m_bMultipleViewsOpen = true;
}

void CTessaroApp::OnCloseMultipleViews()
{
    if (m_pMultipleViewsTemplate)
        m_pMultipleViewsTemplate->CloseAllDocuments(FALSE);
    CloseAddedImages();
    m_bMultipleViewsOpen = false;
}

void CTessaroApp::CloseAddedImages()
{
    CImagesDoc* doc = nullptr;
    if (m_pImagesTemplate && !m_pImagesTemplate->Documents().empty())
        doc = DYNAMIC_DOWNCAST(CImagesDoc, m_pImagesTemplate->Documents().front());
    if (doc) {
        while (doc->GetImageCount() > m_nImagesBeforeCompare) {
            CImageView* view = GetActiveImageView();
            if (!view)
                break;
            const int before = doc->GetImageCount();
            m_bMultipleViewsOpen = false;
            view->CloseImage(before);
            m_bMultipleViewsOpen = true;
            if (doc->GetImageCount() == before)
                break;
        }
    }
    m_nImagesBeforeCompare = 0;
    m_bMultipleViewsOpen = true;
    if (CMainFrame* frame = GetMainFrame())
        frame->RefreshLayout();
    m_bMultipleViewsOpen = false;
}

BOOL CTessaroApp::OpenSettingsWindow(bool filterUpgrade)
{
    CMainFrame* frame = GetMainFrame();
    if ((frame && frame->m_pSettingsWindow) || (frame && frame->IsAcquisitionRunning()))
        return FALSE;
    m_carte->ReadExtensionState();
    CDlgSettings dlg(frame);
    dlg.m_bFilterUpgrade = filterUpgrade;
    if (frame)
        frame->m_pSettingsWindow = &dlg;
    const INT_PTR result = m_settingsRunner ? m_settingsRunner(dlg) : dlg.DoModal();
    if (frame)
        frame->m_pSettingsWindow = nullptr;
    // What Save took is kept at once, not only at a normal end of the program.
    if (result == IDOK)
        SaveSettings();
    // The exposure panel of the active view refills its filter combo and
    // selects the protocol's filter in it.
    if (CImageView* view = GetActiveImageView())
        if (CDlgModifProtocol* bar = view->m_protocolPanel.get(); CImageView::IsPanelVisible(bar))
            bar->RefreshExposurePage();
    if (frame) {
        if (m_bCfr21Active && !frame->LoginState().HasUser())
            frame->Login();
        else if (!m_bCfr21Active && frame->LoginState().HasUser())
            frame->LogoutUser();
    }
    return result == IDOK ? TRUE : FALSE;
}

void CTessaroApp::WinHelp(uintptr_t dwData, UINT nCmd)
{
    // The help pages are named by their context number (0x20000 + topic).
    if (nCmd == HELP_CONTEXT && dwData >= HID_BASE_RESOURCE)
        ShowHelpTopic(int(dwData - HID_BASE_RESOURCE));
}

void CTessaroApp::OnSaveFallback()
{
    AfxMessageBox(QStringLiteral("App"));
}

void CTessaroApp::OnCloseFallback()
{
    AfxMessageBox(QStringLiteral("Close"));
}

void CTessaroApp::OnUpdateMultipleViews(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!m_bMultipleViewsOpen);
}

const CCommandMap* CTessaroApp::GetCommandMap() const
{
    using M = CCommandMapOf<CTessaroApp>;
    static const CCommandMap map({
        M::Command(ID_APP_ABOUT, &CTessaroApp::OnAppAbout),
        M::Command(ID_FILE_OPEN, &CTessaroApp::OnFileOpen),
        M::CommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1 + 9, &CTessaroApp::OnRecentFile),
        M::Command(ID_FILE_SAVE_AS, &CTessaroApp::OnSaveFallback),
        M::Command(ID_FILE_SAVE, &CTessaroApp::OnSaveFallback),
        M::Command(ID_FILE_CLOSE, &CTessaroApp::OnCloseFallback),
        M::Command(32772, &CTessaroApp::OnSettings),
        M::Command(32773, &CTessaroApp::OnMultipleViews),
        M::Command(32774, &CTessaroApp::OnCloseMultipleViews),
        M::UpdateCommandUI(32773, &CTessaroApp::OnUpdateMultipleViews),
    }, CWinApp::GetCommandMap());
    return &map;
}
