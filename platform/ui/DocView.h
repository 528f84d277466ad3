#pragma once
// Documents, views, document templates and the application object: the
// multiple-document framework on which the programs are built.
//
// A document template (CMultiDocTemplate) knows the run-time classes of its
// document, child frame and view; opening or creating a document makes all
// three (the frame's OnCreateClient makes the view from the CCreateContext).
// Commands route view -> document -> frame -> application.
#include "platform/ui/Wnd.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CDocTemplate;
class CDocument;
class CFrameWnd;
class CSettingsStore;
class CView;
class CWinApp;
class CPrintInfo;
class CPreviewView;

namespace oz::res { struct MenuTemplate; }
class CAcceleratorTable;

// ---------------------------------------------------------------- standard ids
constexpr UINT ID_SEPARATOR = 0;
constexpr UINT ID_FILE_NEW = 0xE100, ID_FILE_OPEN = 0xE101, ID_FILE_CLOSE = 0xE102, ID_FILE_SAVE = 0xE103,
               ID_FILE_SAVE_AS = 0xE104, ID_FILE_PAGE_SETUP = 0xE105, ID_FILE_PRINT_SETUP = 0xE106,
               ID_FILE_PRINT = 0xE107, ID_FILE_PRINT_DIRECT = 0xE108, ID_FILE_PRINT_PREVIEW = 0xE109,
               ID_FILE_MRU_FILE1 = 0xE110, ID_FILE_MRU_FILE16 = 0xE11F, ID_EDIT_UNDO = 0xE12B, ID_WINDOW_NEW = 0xE130,
               ID_WINDOW_CASCADE = 0xE132, ID_WINDOW_TILE_HORZ = 0xE133, ID_APP_ABOUT = 0xE140,
               ID_APP_EXIT = 0xE141, ID_CONTEXT_HELP = 0xE145, ID_NEXT_PANE = 0xE150, ID_PREV_PANE = 0xE151,
               ID_VIEW_TOOLBAR = 0xE800, ID_VIEW_STATUS_BAR = 0xE801;
constexpr UINT ID_INDICATOR_EXT = 0xE700, ID_INDICATOR_CAPS = 0xE701, ID_INDICATOR_NUM = 0xE702,
               ID_INDICATOR_SCRL = 0xE703;
// Help: the command of the help viewer, and the bases of the help contexts
// (a command, a resource: a frame, dialog or form by its template number).
constexpr UINT HELP_CONTEXT = 0x0001;
constexpr uintptr_t HID_BASE_COMMAND = 0x10000, HID_BASE_RESOURCE = 0x20000;
// The framework's own texts (idle message of the status bar).
constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;
// Child-window ids of frames.
constexpr UINT AFX_IDW_TOOLBAR = 0xE800, AFX_IDW_STATUS_BAR = 0xE801, AFX_IDW_PANE_FIRST = 0xE900,
               AFX_IDW_PANE_LAST = 0xE9FF;

// Where a document, frame and view are being made.
struct CCreateContext
{
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

// A position in a framework list (documents, views, templates): 0 at the end.
using POSITION = intptr_t;

// ---------------------------------------------------------------- document

class CDocument : public CCmdTarget
{
    DECLARE_DYNCREATE(CDocument)

public:
    CDocument() = default;
    ~CDocument() override;

    const QString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const QString& title);
    const QString& GetPathName() const { return m_strPathName; }
    virtual void SetPathName(const QString& path, BOOL bAddToMRU = TRUE);
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

    // Views, in the order they were added.
    void AddView(CView* pView);
    void RemoveView(CView* pView);
    POSITION GetFirstViewPosition() const { return m_views.empty() ? 0 : 1; }
    CView* GetNextView(POSITION& pos) const;
    const std::vector<CView*>& Views() const { return m_views; }
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(const QString& path);
    virtual BOOL OnSaveDocument(const QString& path);
    // Closes every frame showing the document, then deletes it (auto-delete).
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}
    // Offers saving a modified document; FALSE when the user cancels.
    virtual BOOL SaveModified();
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    virtual void OnChangedViewList();

    // Deleted when its last view goes (or it is closed); off keeps it alive.
    BOOL m_bAutoDelete = TRUE;
    CDocTemplate* m_pDocTemplate = nullptr;

protected:
    QString m_strTitle;
    QString m_strPathName;
    BOOL m_bModified = FALSE;
    std::vector<CView*> m_views;
};

// ---------------------------------------------------------------- views

class CView : public CWnd
{
    DECLARE_DYNAMIC(CView)

public:
    CView() = default;
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // The frame around the view (null when none).
    CFrameWnd* GetParentFrame() const;

    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
    virtual void OnDraw(CDC* pDC) { (void)pDC; }
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) { (void)pDC; (void)pInfo; }

    // Printing: the preparing / begin / print / end sequence (Printing.h).
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) { (void)pDC; (void)pInfo; }
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) { (void)pDC; (void)pInfo; }
    // Runs the print dialog through the printer service; FALSE when there
    // is no printer or the user cancels. A preview (m_bPreview) shows no
    // dialog and only needs a default printer.
    BOOL DoPreparePrinting(CPrintInfo* pInfo);
    // Prints the view (the handler a view maps ID_FILE_PRINT to): the print
    // dialog, which on a desktop without a printer names the PDF file the
    // pages go into, then the pages; the job is named after the document.
    void OnFilePrint();
    // Print preview (PrintPreview.h): the pages in a window of their own;
    // its end comes back here (the default ends the printing sequence).
    void OnFilePrintPreview();
    virtual void OnEndPrintPreview(CDC* pDC, CPrintInfo* pInfo, POINT point, CPreviewView* pView);

    // View, then document.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    CDocument* m_pDocument = nullptr;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void PostNcDestroy() override;
};

// A view whose contents may be larger than its window: a logical size and a
// scroll position; OnPrepareDC moves the drawing origin.
class CScrollView : public CView
{
    DECLARE_DYNAMIC(CScrollView)

public:
    void SetScrollSizes(int nMapMode, SIZE sizeTotal, SIZE sizePage = {0, 0}, SIZE sizeLine = {0, 0});
    CSize GetTotalSize() const { return m_totalLog; }
    CPoint GetScrollPosition() const { return m_scroll; }
    void ScrollToPosition(POINT pt);
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    CSize m_totalLog{0, 0};
    CSize m_page{0, 0};
    CSize m_line{0, 0};
    CPoint m_scroll{0, 0};
    int m_nMapMode = 1;
};

// A view laid out from a dialog template. The controls are the dialog
// layer's; the view itself is a scroll view with the template's number.
class CFormView : public CScrollView
{
    DECLARE_DYNAMIC(CFormView)

public:
    explicit CFormView(UINT nIDTemplate) : m_nIDHelp(nIDTemplate) {}
    UINT GetTemplateId() const { return m_nIDHelp; }
    virtual void DoDataExchange(void* pDX) { (void)pDX; }
    void OnInitialUpdate() override;

protected:
    CFormView() = default;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    UINT m_nIDHelp = 0;
};

// ---------------------------------------------------------------- document templates

class CDocTemplate : public CCmdTarget
{
    DECLARE_DYNAMIC(CDocTemplate)

public:
    CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                 const CRuntimeClass* pViewClass);
    ~CDocTemplate() override;

    UINT GetResourceId() const { return m_nIDResource; }
    const CRuntimeClass* GetDocClass() const { return m_pDocClass; }
    const CRuntimeClass* GetFrameClass() const { return m_pFrameClass; }
    const CRuntimeClass* GetViewClass() const { return m_pViewClass; }

    virtual void AddDocument(CDocument* pDoc);
    virtual void RemoveDocument(CDocument* pDoc);
    POSITION GetFirstDocPosition() const { return m_docs.empty() ? 0 : 1; }
    CDocument* GetNextDoc(POSITION& pos) const;
    const std::vector<CDocument*>& Documents() const { return m_docs; }

    virtual CDocument* CreateNewDocument();
    // A new frame for the document (pOther: copy its view class); null on failure.
    virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
    virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
    // path empty: a new untitled document. Null when anything fails.
    virtual CDocument* OpenDocumentFile(const QString& path, BOOL bMakeVisible = TRUE);
    // Closes every document of the template (bEndSession: the program ends).
    virtual void CloseAllDocuments(BOOL bEndSession);
    virtual BOOL SaveAllModified();

    // The menu and accelerators the template's frames show (loaded from the
    // template's resource number).
    std::shared_ptr<const oz::res::MenuTemplate> m_hMenuShared;
    std::shared_ptr<const CAcceleratorTable> m_hAccelTable;
    // Reloads the shared menu and accelerators from the resources.
    void LoadTemplate();

protected:
    UINT m_nIDResource;
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;
    std::vector<CDocument*> m_docs;
    int m_nUntitledCount = 0;
};

class CMultiDocTemplate : public CDocTemplate
{
    DECLARE_DYNAMIC(CMultiDocTemplate)

public:
    using CDocTemplate::CDocTemplate;
};

// ---------------------------------------------------------------- recent files

// The recent-file list kept in the settings store: section, entry format
// ("File%d", numbered from 1), at most nSize entries, newest first.
class CRecentFileList
{
public:
    CRecentFileList(UINT nStart, const QString& section, const QString& entryFormat, int nSize,
                    int nMaxDispLen = 30);
    int GetSize() const { return m_nSize; }
    const QStringList& Entries() const { return m_entries; }
    QString operator[](int index) const { return index >= 0 && index < m_entries.size() ? m_entries[index] : QString(); }
    // Puts the path first (an entry of the same path, case ignored, moves).
    void Add(const QString& path);
    void Remove(int index);
    void ReadList(CSettingsStore& store);
    void WriteList(CSettingsStore& store) const;
    // The entry shortened to the display length: the file name, with as
    // much of the folder as fits ("c:\...\name.tif"); empty when none.
    QString GetDisplayName(int index) const;
    static QString AbbreviateName(const QString& path, int maxLength);

private:
    UINT m_nStart;
    QString m_section;
    QString m_entryFormat;
    int m_nSize;
    int m_nMaxDispLen;
    QStringList m_entries;
};

// ---------------------------------------------------------------- command line

class CCommandLineInfo
{
public:
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };
    virtual ~CCommandLineInfo() = default;
    // Each argument in turn; a flag starts with '-' or '/'.
    virtual void ParseParam(const QString& param, BOOL bFlag, BOOL bLast);

    int m_nShellCommand = FileNew;
    QString m_strFileName;
    BOOL m_bShowSplash = TRUE;
};

// ---------------------------------------------------------------- application

class CWinApp : public CCmdTarget
{
    DECLARE_DYNAMIC(CWinApp)

public:
    explicit CWinApp(const QString& appName = QString());
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance();
    // InitInstance, the message loop while the main window lives, ExitInstance.
    virtual int Run();

    // The texts of the framework (status bar, indicators), by number. The
    // program's application object answers from its string table.
    virtual QString LoadString(UINT id) const { (void)id; return QString(); }
    // The program's skin colours by number (COLORREF; 0 when none).
    virtual uint32_t GetResourceColour(uint32_t id) const { (void)id; return 0; }

    // Help: the program's help opened at a context number (nCmd HELP_CONTEXT;
    // the contexts of the context-help mode, FrameWnd.h). The framework
    // shows no help of its own: the default does nothing.
    virtual void WinHelp(uintptr_t dwData, UINT nCmd = HELP_CONTEXT) { (void)dwData, (void)nCmd; }

    // Settings: the store the profile calls and the recent-file list use.
    void SetRegistryKey(const QString& company) { m_strRegistryKey = company; }
    const QString& GetRegistryKey() const { return m_strRegistryKey; }
    virtual CSettingsStore* GetSettingsStore() { return nullptr; }

    // Document templates.
    void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const { return m_templates.empty() ? 0 : 1; }
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    virtual CDocument* OpenDocumentFile(const QString& path);
    void CloseAllDocuments(BOOL bEndSession);
    BOOL SaveAllModified();

    // Recent files: read from the settings store with nMaxMRU entries.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void SaveStdProfileSettings();
    virtual void AddToRecentFileList(const QString& path);
    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }

    void ParseCommandLine(CCommandLineInfo& info);
    void ParseCommandLine(CCommandLineInfo& info, const QStringList& arguments);
    BOOL ProcessShellCommand(CCommandLineInfo& info);
    // The arguments after the program name (the test may set them).
    QStringList m_arguments;

    // Standard commands.
    void OnFileNew();
    void OnFileOpen();
    void OnAppExit();
    BOOL OnOpenRecentFile(UINT nID);

    QString m_pszAppName;
    CWnd* m_pMainWnd = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;

protected:
    const CCommandMap* GetCommandMap() const override;
    std::vector<CDocTemplate*> m_templates;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    QString m_strRegistryKey;
};

// The application object (null before one is made) and its main window.
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// A framework text by number from the application (empty when none).
QString AfxLoadString(UINT id);
// A skin colour by number from the application (0 when none).
uint32_t AfxGetResourceColour(uint32_t id);
