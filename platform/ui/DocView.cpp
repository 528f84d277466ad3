#include "platform/ui/DocView.h"

#include "platform/gdi/Dc.h"
#include "platform/resources/ResourceScript.h"
#include "platform/services/Services.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WindowDC.h"

#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <csignal>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

CWinApp* g_app = nullptr;

template <class T>
T* NextOf(const std::vector<T*>& list, POSITION& pos)
{
    if (pos <= 0 || size_t(pos) > list.size()) {
        pos = 0;
        return nullptr;
    }
    T* item = list[size_t(pos - 1)];
    pos = size_t(pos) < list.size() ? pos + 1 : 0;
    return item;
}

} // namespace

CWinApp* AfxGetApp()
{
    return g_app;
}

CWnd* AfxGetMainWnd()
{
    return g_app ? g_app->m_pMainWnd : nullptr;
}

QString AfxLoadString(UINT id)
{
    return g_app ? g_app->LoadString(id) : QString();
}

uint32_t AfxGetResourceColour(uint32_t id)
{
    return g_app ? g_app->GetResourceColour(id) : 0;
}

// ================================================================ CDocument

IMPLEMENT_DYNCREATE(CDocument, CCmdTarget)

CDocument::~CDocument()
{
    for (CView* v : m_views)
        v->m_pDocument = nullptr;
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(const QString& title)
{
    m_strTitle = title;
}

void CDocument::SetPathName(const QString& path, BOOL bAddToMRU)
{
    m_strPathName = path;
    SetTitle(QFileInfo(path).fileName());
    if (bAddToMRU && g_app)
        g_app->AddToRecentFileList(path);
}

void CDocument::AddView(CView* pView)
{
    if (!pView || std::find(m_views.begin(), m_views.end(), pView) != m_views.end())
        return;
    m_views.push_back(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView* pView)
{
    auto it = std::find(m_views.begin(), m_views.end(), pView);
    if (it == m_views.end())
        return;
    m_views.erase(it);
    pView->m_pDocument = nullptr;
    OnChangedViewList();
}

CView* CDocument::GetNextView(POSITION& pos) const
{
    return NextOf(m_views, pos);
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    const std::vector<CView*> views = m_views;
    for (CView* v : views)
        if (v != pSender)
            v->OnUpdate(pSender, lHint, pHint);
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const QString& path)
{
    (void)path;
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(const QString& path)
{
    (void)path;
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument()
{
    const BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;   // the last view going must not delete us midway
    while (!m_views.empty()) {
        CView* view = m_views.front();
        CFrameWnd* frame = view->GetParentFrame();
        if (frame && frame->GetSafeHwnd())
            frame->DestroyWindow();
        else
            view->DestroyWindow();
        if (!m_views.empty() && m_views.front() == view)
            RemoveView(view);   // a view that did not leave by itself
    }
    m_bAutoDelete = autoDelete;
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
}

BOOL CDocument::SaveModified()
{
    return TRUE;
}

BOOL CDocument::CanCloseFrame(CFrameWnd* pFrame)
{
    // Another frame still shows the document: this one may go.
    for (CView* v : m_views)
        if (v->GetParentFrame() != pFrame)
            return TRUE;
    return SaveModified();
}

void CDocument::OnChangedViewList()
{
    if (m_views.empty() && m_bAutoDelete)
        OnCloseDocument();
}

// ================================================================ CView

IMPLEMENT_DYNAMIC(CView, CWnd)

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

CFrameWnd* CView::GetParentFrame() const
{
    for (CWnd* w = GetParent(); w; w = w->GetParent())
        if (auto* f = DYNAMIC_DOWNCAST(CFrameWnd, w))
            return f;
    return nullptr;
}

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    Invalidate(TRUE);
}

void CView::OnActivateView(BOOL bActivate, CView* pActivateView, CView*)
{
    if (bActivate && pActivateView == this && GetSafeHwnd())
        SetFocus();
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

int CView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    auto* context = static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams);
    if (context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() == this)
        frame->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

void CView::OnLButtonDown(UINT nFlags, CPoint point)
{
    // A click in a view makes it the frame's active view.
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() != this)
        frame->SetActiveView(this);
    CWnd::OnLButtonDown(nFlags, point);
}

void CView::PostNcDestroy()
{
    delete this;
}

BOOL CView::OnPreparePrinting(CPrintInfo* pInfo)
{
    return DoPreparePrinting(pInfo);
}

void CView::OnPrint(CDC* pDC, CPrintInfo*)
{
    OnDraw(pDC);
}

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo)
{
    // A preview asks no dialog: it needs a default printer to lay pages out for.
    if (pInfo->m_bPreview)
        return oz::PrinterService().HasDefaultPrinter() ? TRUE : FALSE;
    return oz::PrinterService().PrintDialog(*pInfo) ? TRUE : FALSE;
}

void CView::OnFilePrint()
{
    CPrintInfo info;
    if (CDocument* doc = GetDocument())
        info.m_strTitle = doc->GetTitle();
    (void)oz::PrintView(*this, info);
}

// ================================================================ CScrollView

IMPLEMENT_DYNAMIC(CScrollView, CView)

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, SIZE sizePage, SIZE sizeLine)
{
    m_nMapMode = nMapMode;
    m_totalLog = CSize(std::max(0, int(sizeTotal.cx)), std::max(0, int(sizeTotal.cy)));
    m_page = CSize(sizePage.cx ? int(sizePage.cx) : m_totalLog.cx / 10, sizePage.cy ? int(sizePage.cy) : m_totalLog.cy / 10);
    m_line = CSize(sizeLine.cx ? int(sizeLine.cx) : m_page.cx / 10, sizeLine.cy ? int(sizeLine.cy) : m_page.cy / 10);
    ScrollToPosition(m_scroll);
}

void CScrollView::ScrollToPosition(POINT pt)
{
    CRect rc;
    if (GetSafeHwnd())
        GetClientRect(&rc);
    const int maxX = std::max(0, int(m_totalLog.cx) - rc.Width());
    const int maxY = std::max(0, int(m_totalLog.cy) - rc.Height());
    const CPoint next(std::clamp(int(pt.x), 0, maxX), std::clamp(int(pt.y), 0, maxY));
    if (next != m_scroll) {
        m_scroll = next;
        if (GetSafeHwnd())
            Invalidate(TRUE);
    }
}

void CScrollView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    if (pDC && !pInfo)
        pDC->SetViewportOrg(-m_scroll.x, -m_scroll.y);
}

void CScrollView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    ScrollToPosition(m_scroll);
}

// ================================================================ CFormView

IMPLEMENT_DYNAMIC(CFormView, CScrollView)

void CFormView::OnInitialUpdate()
{
    CScrollView::OnInitialUpdate();
}

BOOL CFormView::OnEraseBkgnd(CDC* pDC)
{
    return CScrollView::OnEraseBkgnd(pDC);
}

// ================================================================ CDocTemplate

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                           const CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass)
{
    LoadTemplate();
}

CDocTemplate::~CDocTemplate()
{
    const std::vector<CDocument*> docs = m_docs;
    for (CDocument* d : docs)
        d->m_pDocTemplate = nullptr;
}

void CDocTemplate::LoadTemplate()
{
    auto menu = std::make_shared<oz::res::MenuTemplate>();
    m_hMenuShared = oz::res::LoadMenuTemplate(m_nIDResource, *menu) ? std::move(menu) : nullptr;
    oz::res::AcceleratorTable table;
    if (oz::res::LoadAcceleratorTable(m_nIDResource, table)) {
        std::vector<ACCEL> entries;
        for (const auto& e : table.entries)
            entries.push_back({BYTE(e.flags), WORD(e.key), WORD(e.command)});
        m_hAccelTable = std::make_shared<CAcceleratorTable>(std::move(entries));
    } else {
        m_hAccelTable = nullptr;
    }
}

void CDocTemplate::AddDocument(CDocument* pDoc)
{
    if (std::find(m_docs.begin(), m_docs.end(), pDoc) == m_docs.end())
        m_docs.push_back(pDoc);
    pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    m_docs.erase(std::remove(m_docs.begin(), m_docs.end(), pDoc), m_docs.end());
    if (pDoc->m_pDocTemplate == this)
        pDoc->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::GetNextDoc(POSITION& pos) const
{
    return NextOf(m_docs, pos);
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass)
        return nullptr;
    auto* doc = dynamic_cast<CDocument*>(m_pDocClass->CreateObject());
    if (!doc)
        return nullptr;
    AddDocument(doc);
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther)
{
    if (!m_pFrameClass)
        return nullptr;
    CCreateContext context;
    context.m_pCurrentFrame = pOther;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    auto* frame = dynamic_cast<CFrameWnd*>(m_pFrameClass->CreateObject());
    if (!frame)
        return nullptr;
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
        // A frame whose window was made deletes itself when destroyed.
        if (!frame->GetSafeHwnd())
            delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

CDocument* CDocTemplate::OpenDocumentFile(const QString& path, BOOL bMakeVisible)
{
    CDocument* doc = CreateNewDocument();
    if (!doc)
        return nullptr;
    const BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE;   // a failing frame must not delete the document
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        delete doc;
        return nullptr;
    }
    if (path.isEmpty()) {
        ++m_nUntitledCount;
        doc->SetTitle(QStringLiteral("Untitled%1").arg(m_nUntitledCount));
        if (!doc->OnNewDocument()) {
            frame->DestroyWindow();
            return nullptr;
        }
    } else {
        if (!doc->OnOpenDocument(path)) {
            frame->DestroyWindow();
            return nullptr;
        }
        doc->SetPathName(path);
    }
    InitialUpdateFrame(frame, doc, bMakeVisible);
    return doc;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    const std::vector<CDocument*> docs = m_docs;
    for (CDocument* d : docs)
        if (std::find(m_docs.begin(), m_docs.end(), d) != m_docs.end())
            d->OnCloseDocument();
}

BOOL CDocTemplate::SaveAllModified()
{
    const std::vector<CDocument*> docs = m_docs;
    for (CDocument* d : docs)
        if (d->IsModified() && !d->SaveModified())
            return FALSE;
    return TRUE;
}

// ================================================================ recent files

CRecentFileList::CRecentFileList(UINT nStart, const QString& section, const QString& entryFormat, int nSize,
                                 int nMaxDispLen)
    : m_nStart(nStart), m_section(section), m_entryFormat(entryFormat), m_nSize(std::max(0, nSize)),
      m_nMaxDispLen(nMaxDispLen)
{
}

void CRecentFileList::Add(const QString& path)
{
    if (path.isEmpty() || m_nSize == 0)
        return;
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].compare(path, Qt::CaseInsensitive) == 0) {
            m_entries.removeAt(i);
            break;
        }
    m_entries.prepend(path);
    while (m_entries.size() > m_nSize)
        m_entries.removeLast();
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < m_entries.size())
        m_entries.removeAt(index);
}

void CRecentFileList::ReadList(CSettingsStore& store)
{
    m_entries.clear();
    for (int i = 0; i < m_nSize; ++i) {
        const QString value = store.GetProfileString(m_section, QString(m_entryFormat).replace(QStringLiteral("%d"), QString::number(i + 1)), QString());
        if (!value.isEmpty())
            m_entries << value;
    }
}

void CRecentFileList::WriteList(CSettingsStore& store) const
{
    for (int i = 0; i < m_nSize; ++i) {
        const QString entry = QString(m_entryFormat).replace(QStringLiteral("%d"), QString::number(i + 1));
        store.WriteProfileString(m_section, entry, i < m_entries.size() ? m_entries[i] : QString());
    }
}

QString CRecentFileList::GetDisplayName(int index) const
{
    if (index < 0 || index >= m_entries.size())
        return QString();
    return AbbreviateName(m_entries[index], m_nMaxDispLen);
}

QString CRecentFileList::AbbreviateName(const QString& path, int maxLength)
{
    if (maxLength <= 0 || path.size() <= maxLength)
        return path;
    // Folders are separated as the path separates them ('\\' or '/').
    const QChar sep = path.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    const QString& p = path;
    const int lastSep = int(p.lastIndexOf(sep));
    const QString name = lastSep >= 0 ? p.mid(lastSep + 1) : p;
    if (name.size() >= maxLength)
        return name.left(maxLength);
    // Keep the root ("c:\\" or "/") and as many trailing folders as fit.
    const int firstSep = int(p.indexOf(sep));
    const QString root = firstSep >= 0 ? p.left(firstSep + 1) : QString();
    const QString ellipsis = QStringLiteral("...") + sep;
    QString tail = name;
    int pos = lastSep;
    while (pos > firstSep) {
        const int prev = int(p.lastIndexOf(sep, pos - 1));
        if (prev < firstSep)
            break;
        const QString candidate = p.mid(prev + 1, pos - prev) + tail;
        if (root.size() + ellipsis.size() + candidate.size() > maxLength)
            break;
        tail = candidate;
        pos = prev;
    }
    QString out = root + ellipsis + tail;
    if (out.size() > maxLength)
        out = name;
    return out;
}

// ================================================================ command line

void CCommandLineInfo::ParseParam(const QString& param, BOOL bFlag, BOOL)
{
    if (bFlag) {
        if (param.compare(QStringLiteral("p"), Qt::CaseInsensitive) == 0)
            m_nShellCommand = FilePrint;
        else if (param.compare(QStringLiteral("nologo"), Qt::CaseInsensitive) == 0)
            m_bShowSplash = FALSE;
        return;
    }
    if (m_strFileName.isEmpty()) {
        m_strFileName = param;
        if (m_nShellCommand == FileNew)
            m_nShellCommand = FileOpen;
    }
}

// ================================================================ CWinApp

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

CWinApp::CWinApp(const QString& appName) : m_pszAppName(appName)
{
    g_app = this;
    // Boxes and dialogs opened without an owner belong to the main window.
    oz::SetMainWindowSource([] {
        CWnd* main = AfxGetMainWnd();
        return main ? main->GetWidget() : nullptr;
    });
    if (QCoreApplication::instance()) {
        m_arguments = QCoreApplication::arguments();
        if (!m_arguments.isEmpty())
            m_arguments.removeFirst();
    }
}

CWinApp::~CWinApp()
{
    for (CDocTemplate* t : m_templates)
        delete t;
    if (g_app == this) {
        g_app = nullptr;
        oz::SetMainWindowSource(nullptr);
    }
}

int CWinApp::ExitInstance()
{
    SaveStdProfileSettings();
    return 0;
}

#if defined(Q_OS_UNIX)
namespace {

int g_endPipe[2] = {-1, -1};

extern "C" void OnEndSignal(int signal)
{
    // A second signal ends the program at once, as if nothing listened.
    std::signal(signal, SIG_DFL);
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_endPipe[1], &byte, 1);
}

// The desktop session's end (SIGTERM at logout, SIGHUP when the terminal
// goes, SIGINT): the program closes as by its Exit command, through the
// main window's close, on the user-interface thread. The command is given
// as a user chooses Exit, with no dialog up: a signal that comes while a
// modal dialog (or a pop-up) runs waits until it has ended, for closing the
// windows under a running dialog would destroy the dialog (and what its
// caller still holds) under it.
class CEndSignals
{
public:
    explicit CEndSignals(CWinApp* app) : m_app(app)
    {
        if (g_endPipe[0] < 0 && ::pipe(g_endPipe) != 0)
            return;
        for (const int fd : g_endPipe)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(g_endPipe[1], F_SETFL, ::fcntl(g_endPipe[1], F_GETFL) | O_NONBLOCK);
        m_notifier = std::make_unique<QSocketNotifier>(g_endPipe[0], QSocketNotifier::Read);
        m_waitForLoop.setSingleShot(true);
        m_waitForLoop.setInterval(50);
        QObject::connect(&m_waitForLoop, &QTimer::timeout, [this] { Exit(); });
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(g_endPipe[0], &byte, 1);
            Exit();
        });
        for (const int signal : {SIGTERM, SIGHUP, SIGINT})
            m_previous.push_back({signal, std::signal(signal, OnEndSignal)});
    }
    ~CEndSignals()
    {
        for (const auto& [signal, handler] : m_previous)
            std::signal(signal, handler == SIG_ERR ? SIG_DFL : handler);
    }

private:
    void Exit()
    {
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
            m_waitForLoop.start();
            return;
        }
        // The Exit command, routed as from the menu (the frame's rules first).
        if (m_app->m_pMainWnd && m_app->m_pMainWnd->GetSafeHwnd())
            m_app->m_pMainWnd->PostMessage(WM_COMMAND, ID_APP_EXIT, 0);
        else
            QCoreApplication::quit();
    }

    CWinApp* m_app;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_waitForLoop;   // a signal that came while a dialog ran
    std::vector<std::pair<int, void (*)(int)>> m_previous;
};

} // namespace
#endif

int CWinApp::Run()
{
    int result = 0;
    if (InitInstance()) {
#if defined(Q_OS_UNIX)
        const CEndSignals endSignals(this);
#endif
        if (m_pMainWnd && m_pMainWnd->GetSafeHwnd())
            result = QApplication::exec();
    } else if (m_pMainWnd && m_pMainWnd->GetSafeHwnd()) {
        m_pMainWnd->DestroyWindow();
    }
    const int exitCode = ExitInstance();
    return result ? result : exitCode;
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    if (pTemplate && std::find(m_templates.begin(), m_templates.end(), pTemplate) == m_templates.end())
        m_templates.push_back(pTemplate);
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const
{
    return NextOf(m_templates, pos);
}

CDocument* CWinApp::OpenDocumentFile(const QString& path)
{
    if (m_templates.empty())
        return nullptr;
    return m_templates.front()->OpenDocumentFile(path);
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    const std::vector<CDocTemplate*> templates = m_templates;
    for (CDocTemplate* t : templates)
        t->CloseAllDocuments(bEndSession);
}

BOOL CWinApp::SaveAllModified()
{
    for (CDocTemplate* t : m_templates)
        if (!t->SaveAllModified())
            return FALSE;
    return TRUE;
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    m_pRecentFileList = std::make_unique<CRecentFileList>(0, QStringLiteral("Recent File List"), QStringLiteral("File%d"),
                                                          int(std::min<UINT>(nMaxMRU, 16)));
    if (CSettingsStore* store = GetSettingsStore())
        m_pRecentFileList->ReadList(*store);
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList)
        if (CSettingsStore* store = GetSettingsStore())
            m_pRecentFileList->WriteList(*store);
}

void CWinApp::AddToRecentFileList(const QString& path)
{
    if (m_pRecentFileList)
        m_pRecentFileList->Add(path);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    ParseCommandLine(info, m_arguments);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info, const QStringList& arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const bool flag = a.size() > 0 && (a[0] == QLatin1Char('-') || a[0] == QLatin1Char('/'));
        info.ParseParam(flag ? a.mid(1) : a, flag ? TRUE : FALSE, i + 1 == arguments.size() ? TRUE : FALSE);
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info)
{
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        if (m_templates.empty())
            return FALSE;
        return m_templates.front()->OpenDocumentFile(QString()) != nullptr;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::FileNothing:
        return TRUE;
    default:
        return FALSE;
    }
}

void CWinApp::OnFileNew()
{
    if (!m_templates.empty())
        m_templates.front()->OpenDocumentFile(QString());
}

void CWinApp::OnFileOpen()
{
    // The programs handle File Open themselves; the framework offers no dialog.
}

void CWinApp::OnAppExit()
{
    if (m_pMainWnd)
        m_pMainWnd->PostMessage(WM_CLOSE);
}

BOOL CWinApp::OnOpenRecentFile(UINT nID)
{
    if (!m_pRecentFileList)
        return FALSE;
    const int index = int(nID) - int(ID_FILE_MRU_FILE1);
    const QString path = (*m_pRecentFileList)[index];
    if (path.isEmpty())
        return FALSE;
    if (!OpenDocumentFile(path))
        m_pRecentFileList->Remove(index);
    return TRUE;
}

const CCommandMap* CWinApp::GetCommandMap() const
{
    using M = CCommandMapOf<CWinApp>;
    static const CCommandMap map({
        M::Command(ID_FILE_NEW, &CWinApp::OnFileNew),
        M::Command(ID_APP_EXIT, &CWinApp::OnAppExit),
    });
    return &map;
}
