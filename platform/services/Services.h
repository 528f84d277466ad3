#pragma once
// Everything modal or external that windows use, behind installable services:
// message boxes, the clock and waits (window timers included), key state,
// screen and work area, the wait cursor, the clipboard and starting another
// program. Each service has a default for the running program and may be
// replaced, for a test, by a double (platform/testing/ServiceDoubles.h) that
// answers as scripted and never blocks.
//
//   oz::CScopedService<oz::IMessageBoxService> boxes(myDouble);   // for a scope
//   oz::InstallMessageBoxService(myDouble);                       // null: the default again
#include "platform/gdi/GdiTypes.h"
#include "platform/messages/Messages.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct RECT;
class QWidget;

// ---------------------------------------------------------------- message boxes

// Buttons, icons and default button of a message box (combined with |).
constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
               MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONASTERISK = 0x40,
               MB_ICONMASK = 0xF0;
constexpr UINT MB_ICONERROR = MB_ICONHAND, MB_ICONSTOP = MB_ICONHAND, MB_ICONWARNING = MB_ICONEXCLAMATION,
               MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00;
constexpr UINT MB_APPLMODAL = 0x0000, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000, MB_TOPMOST = 0x40000,
               MB_SETFOREGROUND = 0x10000;
// Answers.
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// Virtual-key codes.
enum : int {
    VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04,
    VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D,
    VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
    VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SELECT = 0x29, VK_PRINT = 0x2A,
    VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_HELP = 0x2F,
    VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73, VK_F5 = 0x74,
    VK_F6 = 0x75, VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78, VK_F10 = 0x79, VK_F11 = 0x7A, VK_F12 = 0x7B, VK_F24 = 0x87, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
    VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5,
    VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE,
};

namespace oz {

// One message box to show.
struct CMessageBoxRequest
{
    QString text;
    QString caption;
    UINT type = MB_OK;
    UINT textId = 0;   // the number of the text when it came from the string table, else 0
};

// The buttons of a box type, in their order (IDOK ... IDNO).
std::vector<int> MessageBoxButtons(UINT type);
// The answer of the box's default button (MB_DEFBUTTONn, the first one when n is too large).
int MessageBoxDefaultAnswer(UINT type);
// The answer a box gets when nobody can answer it (no screen): Cancel when the
// box has it, else No, else the first button.
int MessageBoxUnattendedAnswer(UINT type);
// Whether message boxes can be shown to someone (a real screen, not the
// off-screen platform of the tests).
bool MessageBoxScreenAvailable();
// Shows the box on the screen and waits for its answer; with a check-box text
// and a flag, the box carries that check box, set from and written back to the
// flag.
int ShowMessageBoxOnScreen(const CMessageBoxRequest& box, const QString* checkText = nullptr,
                           bool* checked = nullptr);

class IMessageBoxService
{
public:
    virtual ~IMessageBoxService() = default;
    // Shows the box and answers the button chosen (IDOK ... IDNO).
    virtual int Show(const CMessageBoxRequest& box) = 0;
};

// Shows a box through the installed service. An empty caption takes the
// program's caption (SetMessageBoxCaption).
int ShowMessageBox(CMessageBoxRequest box);
// The caption of the program's message boxes (the acquisition program: the
// cabinet name); a function, so it follows the settings. Null: the
// application's display name.
void SetMessageBoxCaption(std::function<QString()> caption);
QString MessageBoxCaption();
// Where AfxMessageBox(number) takes its texts (null: texts are empty).
void SetMessageBoxTextLoader(std::function<QString(UINT)> loader);

// ---------------------------------------------------------------- modal windows and their owners

// Deletes a dialog made on the heap when its caller is done with it, unless
// it went already with its owner (a window closed while the dialog ran).
class CDeleteUnlessGone
{
public:
    explicit CDeleteUnlessGone(QObject* object) : m_object(object) {}
    ~CDeleteUnlessGone();
    CDeleteUnlessGone(const CDeleteUnlessGone&) = delete;
    CDeleteUnlessGone& operator=(const CDeleteUnlessGone&) = delete;

private:
    QPointer<QObject> m_object;
};

// The window a modal window opened over `start` belongs to: start's window, or
// without one the modal window on top (Qt's active modal widget), else the
// active window, else the program's main window (SetMainWindowSource); then,
// as long as a shown modal window belongs to that one, that modal window (a
// box opened while a dialog is up belongs to the dialog). Null when the
// program has no window.
QWidget* ModalOwner(QWidget* start = nullptr);
// Where ModalOwner finds the program's main window (the window layer installs
// its main frame).
void SetMainWindowSource(std::function<QWidget*()> source);
// Makes a hidden top-level widget modal to its owner before it shows: a
// dialog window of the owner (transient for it on the screen), modal to the
// owner's windows, or to the whole program without an owner.
void MakeModalTo(QWidget& modal, QWidget* owner);
// Held while a modal window of the toolkit runs (a box, a file dialog): when
// it ends, the owner gets the activation back if the closed window held it, as
// on the platform. Otherwise the owner stays inactive and its next click only
// activates it, closing at once whatever that click opened (a pop-up menu
// loses its focus), and typed keys go nowhere.
class CModalActivationReturn
{
public:
    explicit CModalActivationReturn(QWidget* owner);
    ~CModalActivationReturn();
    CModalActivationReturn(const CModalActivationReturn&) = delete;
    CModalActivationReturn& operator=(const CModalActivationReturn&) = delete;

private:
    QPointer<QWidget> m_owner;
};
// Raises a top-level widget's shown owned windows above it, each with its own
// (modal ones last, so the modal window ends on top): an owner never covers
// the windows it owns, with or without a window manager.
void RaiseOwnedWindows(QWidget& owner);
// Raises a top-level widget where there is a screen to raise it on.
void RaiseWindow(QWidget& window);
// Whether the program runs on a screen a user sees (not the offscreen or
// minimal platform, and with a widget application).
bool HasScreen();

// ---------------------------------------------------------------- clock and waits

// Time, waits and window timers. The default runs on the wall clock and the
// event loop; a manual clock (platform/testing) moves only when told, fires
// window timers as it moves, and makes a wait of seconds cost nothing.
class IClockService
{
public:
    virtual ~IClockService() = default;
    // Milliseconds since an arbitrary start (GetTickCount).
    virtual uint64_t NowMs() = 0;
    // Blocks the calling thread for ms milliseconds (Sleep).
    virtual void Sleep(uint32_t ms) = 0;
    // Window timers: WM_TIMER with id every ms milliseconds to wnd. Returns
    // false when the timer could not be started.
    virtual bool StartTimer(CMsgWnd& wnd, UINT_PTR id, UINT ms) = 0;
    virtual bool StopTimer(CMsgWnd& wnd, UINT_PTR id) = 0;
    // The window goes away: forget its timers.
    virtual void ForgetWindow(CMsgWnd& wnd) { (void)wnd; }
};


// ---------------------------------------------------------------- key state


class IKeyStateService
{
public:
    virtual ~IKeyStateService() = default;
    // High bit (0x8000) set while the key is down, low bit when toggled
    // (caps lock and the like).
    virtual int16_t GetKeyState(int vk) = 0;
    virtual int16_t GetAsyncKeyState(int vk) { return GetKeyState(vk); }
    // The input layer reports every key it sees go down or up.
    virtual void NoteKey(int vk, bool down) { (void)vk; (void)down; }
};


// ---------------------------------------------------------------- screen

class IScreenService
{
public:
    virtual ~IScreenService() = default;
    // The primary screen and its work area (without the task bar), in pixels.
    virtual void ScreenRect(RECT& rect) = 0;
    virtual void WorkArea(RECT& rect) = 0;
};

// ---------------------------------------------------------------- wait cursor

class IWaitCursorService
{
public:
    virtual ~IWaitCursorService() = default;
    // Nested: the hourglass stays until every Begin has its End.
    virtual void Begin() = 0;
    virtual void End() = 0;
    virtual int Depth() const = 0;
};

// The hourglass for the life of the object.
class CWaitCursor
{
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    // Shows the hourglass again (after a message box took it away).
    void Restore();
};

// ---------------------------------------------------------------- clipboard

// The clipboard by format name ("text/plain", "application/x-packed-dib", a
// registered private name ...). The default is the system clipboard, or a
// clipboard of this process on the offscreen and minimal platforms.
class IClipboardService
{
public:
    virtual ~IClipboardService() = default;
    // Empties the clipboard and then holds data under each name given (one
    // hand-over, as between OpenClipboard/EmptyClipboard and CloseClipboard).
    virtual bool SetData(const std::vector<std::pair<QString, QByteArray>>& formats) = 0;
    virtual QByteArray GetData(const QString& format) = 0;
    virtual QStringList Formats() = 0;
    virtual void Empty() = 0;
};


// ---------------------------------------------------------------- starting a program

struct CProgramStart
{
    QString program;          // a path, or a name looked up on the search path
    QStringList arguments;    // each passed as it stands: no shell ever parses them
    QString workingFolder;    // empty: the current one
};

class IProgramStarter
{
public:
    virtual ~IProgramStarter() = default;
    // Starts the program detached; false (and nothing started) when it cannot
    // be. pid gets the process id when given.
    virtual bool Start(const CProgramStart& start, int64_t* pid) = 0;
    // Starts the program and watches it: ended is called on the
    // user-interface thread with its exit code (-1 when it crashed) once it
    // ends. False (and ended never called) when it cannot be started. A
    // starter that cannot watch starts it as Start does and never calls ended.
    virtual bool StartWatched(const CProgramStart& start, std::function<void(int exitCode)> ended, int64_t* pid)
    {
        (void)ended;
        return Start(start, pid);
    }
};

bool StartProgram(const CProgramStart& start, int64_t* pid = nullptr);

// ---------------------------------------------------------------- opening a document

// The desktop's opener: the program that opens a file with the desktop's own
// program for its type.
QString DocumentOpener();
// Asks the desktop to open the document with the program for its type,
// through the program starter. False when the opener cannot be started; when
// the opener ends telling that no program took the document (a non-zero
// exit), failed is called on the user-interface thread with its exit code.
bool OpenDocument(const QString& path, std::function<void(int exitCode)> failed = {});

// ---------------------------------------------------------------- installing

// The service in use. Keep the returned reference only while you use it.
IMessageBoxService& MessageBoxService();
IClockService& ClockService();
IKeyStateService& KeyStateService();
IScreenService& ScreenService();
IWaitCursorService& WaitCursorService();
IClipboardService& ClipboardService();
IProgramStarter& ProgramStarter();

// Installs a service (null: the default again) and returns the one before.
// On the user-interface thread only.
std::shared_ptr<IMessageBoxService> InstallMessageBoxService(std::shared_ptr<IMessageBoxService> s);
std::shared_ptr<IClockService> InstallClockService(std::shared_ptr<IClockService> s);
std::shared_ptr<IKeyStateService> InstallKeyStateService(std::shared_ptr<IKeyStateService> s);
std::shared_ptr<IScreenService> InstallScreenService(std::shared_ptr<IScreenService> s);
std::shared_ptr<IWaitCursorService> InstallWaitCursorService(std::shared_ptr<IWaitCursorService> s);
std::shared_ptr<IClipboardService> InstallClipboardService(std::shared_ptr<IClipboardService> s);
std::shared_ptr<IProgramStarter> InstallProgramStarter(std::shared_ptr<IProgramStarter> s);

inline std::shared_ptr<IMessageBoxService> InstallService(std::shared_ptr<IMessageBoxService> s) { return InstallMessageBoxService(std::move(s)); }
inline std::shared_ptr<IClockService> InstallService(std::shared_ptr<IClockService> s) { return InstallClockService(std::move(s)); }
inline std::shared_ptr<IKeyStateService> InstallService(std::shared_ptr<IKeyStateService> s) { return InstallKeyStateService(std::move(s)); }
inline std::shared_ptr<IScreenService> InstallService(std::shared_ptr<IScreenService> s) { return InstallScreenService(std::move(s)); }
inline std::shared_ptr<IWaitCursorService> InstallService(std::shared_ptr<IWaitCursorService> s) { return InstallWaitCursorService(std::move(s)); }
inline std::shared_ptr<IClipboardService> InstallService(std::shared_ptr<IClipboardService> s) { return InstallClipboardService(std::move(s)); }
inline std::shared_ptr<IProgramStarter> InstallService(std::shared_ptr<IProgramStarter> s) { return InstallProgramStarter(std::move(s)); }

// Installs a service for the life of the object, then puts back the one before.
template <class Service>
class CScopedService
{
public:
    explicit CScopedService(std::shared_ptr<Service> s) : m_previous(InstallService(std::move(s))) {}
    ~CScopedService() { InstallService(std::move(m_previous)); }
    CScopedService(const CScopedService&) = delete;
    CScopedService& operator=(const CScopedService&) = delete;

private:
    std::shared_ptr<Service> m_previous;
};

} // namespace oz

// Message boxes as the class library offers them: captioned with the
// program's caption. The number form loads the text by number.
int AfxMessageBox(const QString& text, UINT type = MB_OK);
int AfxMessageBox(UINT textId, UINT type = MB_OK);

// Time and waits through the clock service.
uint64_t GetTickCount64();
uint32_t GetTickCount();
void Sleep(uint32_t ms);

// Key state through the key-state service.
int16_t GetKeyState(int vk);
int16_t GetAsyncKeyState(int vk);

// The clipboard-format number of a name (the platform shares the numbers
// with registered window messages).
UINT RegisterClipboardFormat(const QString& name);
bool SetClipboardData(const QString& format, const QByteArray& data);
QByteArray GetClipboardData(const QString& format);
bool IsClipboardFormatAvailable(const QString& format);
void EmptyClipboard();
bool SetClipboardText(const QString& text);
QString GetClipboardText();

// Power and screen saver as the program asks for them. The desktop's own
// power management and screen saver are not changed from here: the state is
// kept in the process, where the program (and a test) reads it back. The
// screen saver starts out active and no execution state is asked for.
using EXECUTION_STATE = uint32_t;
constexpr EXECUTION_STATE ES_SYSTEM_REQUIRED = 0x00000001, ES_DISPLAY_REQUIRED = 0x00000002,
                          ES_AWAYMODE_REQUIRED = 0x00000040, ES_CONTINUOUS = 0x80000000u;
// With ES_CONTINUOUS the flags stay until the next continuous call; without
// it they only reset the idle timers and the lasting state is kept. Returns
// the lasting state before the call.
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);
constexpr UINT SPI_GETSCREENSAVEACTIVE = 0x0010, SPI_SETSCREENSAVEACTIVE = 0x0011;
constexpr UINT SPIF_UPDATEINIFILE = 0x01, SPIF_SENDCHANGE = 0x02;
// SPI_GETSCREENSAVEACTIVE writes TRUE or FALSE to the BOOL at pvParam;
// SPI_SETSCREENSAVEACTIVE takes uiParam (non-zero: active). Any other action,
// or a get without a place to write to, answers FALSE.
BOOL SystemParametersInfo(UINT uiAction, UINT uiParam, void* pvParam, UINT fWinIni);
