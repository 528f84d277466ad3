/*
 * Provides the program's replaceable services (message boxes, clock, key state, screen, wait
 * cursor, clipboard, program start) and the free functions that callers use in their place. Each
 * service sits in a slot that returns an installed object if there is one, else a default built on
 * first use and then kept. The defaults ask whether a widget application with a real screen is
 * running and otherwise answer without showing anything. Dialogs follow a fixed order: find the
 * owner, remember it for the return of activation, create the dialog, make it modal to the owner,
 * run it, then check whether it still exists.
 */
#include "platform/services/Services.h"
#include "platform/services/CheckedMessageBox.h"
#include "platform/services/FolderClipboard.h"

#include "platform/gdi/GdiTypes.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QDebug>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace oz {

// Needs a QApplication, not just a core or GUI application, because the boxes and windows here are
// widgets. The answer can therefore change from false to true once the application object is
// built.
bool HasScreen()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

namespace {

// ---------------------------------------------------------------- message boxes

std::function<QString()>& CaptionSource()
{
    static std::function<QString()> f;
    return f;
}

std::function<QString(UINT)>& TextLoader()
{
    static std::function<QString(UINT)> f;
    return f;
}

} // namespace

bool MessageBoxScreenAvailable()
{
    return HasScreen();
}

// Returns the ID of the button pressed. When checkText and checked are both given, a check box
// starts from *checked and its final state is written back, but only if the box outlived its run.
int ShowMessageBoxOnScreen(const CMessageBoxRequest& box, const QString* checkText, bool* checked)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (box.type & MB_ICONMASK) {
    case MB_ICONHAND: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONASTERISK: icon = QMessageBox::Information; break;
    default: break;
    }
    QWidget* const owner = ModalOwner();
    // Declared before the dialog's guard, so it is destroyed after it: the dialog is already
    // deleted when the activation is examined.
    const CModalActivationReturn activation(owner);
    // On the heap: the owner may be closed (and delete its children) while
    // the box runs; the box then went with it and the caller gets the
    // unattended answer.
    const QPointer<QMessageBox> dialog = new QMessageBox(icon, box.caption, box.text, QMessageBox::NoButton);
    const CDeleteUnlessGone ownDialog(dialog);
    MakeModalTo(*dialog, owner);
    // Ties each Qt button to the answer ID it stands for, so the result does not depend on Qt's
    // own button codes.
    std::map<QAbstractButton*, int> byButton;
    const int def = MessageBoxDefaultAnswer(box.type);
    for (int answer : MessageBoxButtons(box.type)) {
        QMessageBox::StandardButton standard = QMessageBox::Ok;
        switch (answer) {
        case IDCANCEL: standard = QMessageBox::Cancel; break;
        case IDABORT: standard = QMessageBox::Abort; break;
        case IDRETRY: standard = QMessageBox::Retry; break;
        case IDIGNORE: standard = QMessageBox::Ignore; break;
        case IDYES: standard = QMessageBox::Yes; break;
        case IDNO: standard = QMessageBox::No; break;
        default: break;
        }
        QPushButton* button = dialog->addButton(standard);
        byButton[button] = answer;
        if (answer == def)
            dialog->setDefaultButton(button);
    }
    QCheckBox* check = nullptr;
    if (checkText && checked) {
        check = new QCheckBox(*checkText, dialog);
        check->setChecked(*checked);
        dialog->setCheckBox(check);
    }
    // The check box is a child of the dialog and can vanish with it, hence the guarded pointer
    // instead of check itself.
    const QPointer<QCheckBox> checkBox = check;
    dialog->exec();
    // Nothing of the dialog may be touched before this test, since exec can return after the owner
    // has deleted it.
    if (!dialog)
        return MessageBoxUnattendedAnswer(box.type);
    if (checkBox)
        *checked = checkBox->isChecked();
    const auto it = byButton.find(dialog->clickedButton());
    return it != byButton.end() ? it->second : MessageBoxUnattendedAnswer(box.type);   // closed without a button
}

namespace {

class CDefaultMessageBoxes final : public IMessageBoxService
{
public:
    int Show(const CMessageBoxRequest& box) override
    {
        // With nobody to press a button, the text goes to the log and the call returns at once
        // instead of blocking.
        if (!HasScreen()) {
            qWarning().noquote() << box.caption << ":" << box.text;
            return MessageBoxUnattendedAnswer(box.type);
        }
        return ShowMessageBoxOnScreen(box);
    }
};

// ---------------------------------------------------------------- clock

class CSystemClock final : public IClockService
{
public:
    // Time counts from the making of this object, which is the first use of the default clock.
    // Only differences between two readings mean anything.
    CSystemClock() { m_start.start(); }
    uint64_t NowMs() override { return uint64_t(m_start.elapsed()); }
    // Blocks the calling thread; no events are handled meanwhile.
    void Sleep(uint32_t ms) override { QThread::msleep(ms); }
    bool StartTimer(CMsgWnd& wnd, UINT_PTR id, UINT ms) override { return wnd.SetTimer(id, ms) != 0; }
    bool StopTimer(CMsgWnd& wnd, UINT_PTR id) override { return wnd.KillTimer(id); }

private:
    QElapsedTimer m_start;
};

// ---------------------------------------------------------------- key state

// Keys seen going down and up by the input layer, the modifiers and buttons
// from the toolkit.
class CDefaultKeyState final : public IKeyStateService
{
public:
    // Bit 0x8000 says the key is down and bit 1 that it is toggled. As the result is signed, a key
    // that is down gives a negative number: down and toggled is 0x8001, or -32767.
    int16_t GetKeyState(int vk) override
    {
        bool down = false;
        bool toggled = false;
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
            const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
            switch (vk) {
            // The toolkit's modifiers do not tell left from right, so holding either Shift reports
            // all three codes as down. The same goes for Control and Alt below.
            case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: down = mods & Qt::ShiftModifier; break;
            case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: down = mods & Qt::ControlModifier; break;
            case VK_MENU: case VK_LMENU: case VK_RMENU: down = mods & Qt::AltModifier; break;
            case VK_LBUTTON: down = buttons & Qt::LeftButton; break;
            case VK_RBUTTON: down = buttons & Qt::RightButton; break;
            case VK_MBUTTON: down = buttons & Qt::MiddleButton; break;
            default: break;
            }
        }
        {
            std::lock_guard lock(m_mutex);
            // A key is down if either source says so; a modifier known to the toolkit needs no
            // NoteKey call.
            down = down || m_down.count(vk) != 0;
            toggled = m_toggled.count(vk) != 0;
        }
        return int16_t((down ? 0x8000 : 0) | (toggled ? 1 : 0));
    }
    void NoteKey(int vk, bool down) override
    {
        std::lock_guard lock(m_mutex);
        if (down) {
            // The toggle flips only on the change from up to down. Auto-repeat sends further
            // downs, for which insert reports nothing new: down, down, up, down turns the toggle
            // on at the first and off at the last.
            if (m_down.insert(vk).second) {
                if (!m_toggled.erase(vk))
                    m_toggled.insert(vk);
            }
        } else {
            m_down.erase(vk);
        }
    }

private:
    // Guards both sets, which NoteKey changes together.
    std::mutex m_mutex;
    std::set<int> m_down;
    std::set<int> m_toggled;
};

// ---------------------------------------------------------------- screen

class CDefaultScreen final : public IScreenService
{
public:
    void ScreenRect(RECT& rect) override { Fill(rect, false); }
    void WorkArea(RECT& rect) override { Fill(rect, true); }

private:
    static void Fill(RECT& rect, bool available)
    {
        QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                              ? QGuiApplication::primaryScreen()
                              : nullptr;
        // Without a GUI application or a screen a fixed size is reported, so layout code still
        // gets a usable, non-empty rectangle.
        if (!screen) {
            rect = RECT{0, 0, 1024, 768};
            return;
        }
        const QRect g = available ? screen->availableGeometry() : screen->geometry();
        // Right and bottom lie one past the last pixel, while QRect::right() is the last pixel
        // itself. A screen 1920 wide at 0 gives right = 1920, not 1919.
        rect = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
};

// ---------------------------------------------------------------- wait cursor

class CDefaultWaitCursor final : public IWaitCursorService
{
public:
    void Begin() override
    {
        // Calls nest, and just the outermost one touches the cursor. The depth is counted even
        // without an application, so Depth stays correct there too.
        if (m_depth++ == 0 && qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    void End() override
    {
        // A surplus End is ignored; a negative depth would keep the next Begin from showing the
        // cursor.
        if (m_depth == 0)
            return;
        if (--m_depth == 0 && qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::restoreOverrideCursor();
    }
    int Depth() const override { return m_depth; }

private:
    int m_depth = 0;
};

// ---------------------------------------------------------------- clipboard

class CProcessClipboard final : public IClipboardService
{
public:
    // Replaces the whole contents, and a name given twice keeps its last data. Being a map,
    // Formats later lists the names in sorted order, not in the order given here.
    bool SetData(const std::vector<std::pair<QString, QByteArray>>& formats) override
    {
        m_data.clear();
        for (const auto& [name, bytes] : formats)
            m_data[name] = bytes;
        return true;
    }
    QByteArray GetData(const QString& format) override
    {
        auto it = m_data.find(format);
        return it == m_data.end() ? QByteArray() : it->second;
    }
    QStringList Formats() override
    {
        QStringList names;
        for (const auto& entry : m_data)
            names << entry.first;
        return names;
    }
    void Empty() override { m_data.clear(); }

private:
    std::map<QString, QByteArray> m_data;
};

// Uses the toolkit's clipboard directly and so needs a GUI application; MakeDefaultClipboard picks
// this class only after HasScreen has confirmed one.
class CSystemClipboard final : public IClipboardService
{
public:
    bool SetData(const std::vector<std::pair<QString, QByteArray>>& formats) override
    {
        auto* mime = new QMimeData;
        for (const auto& [name, bytes] : formats)
            mime->setData(name, bytes);
        QGuiApplication::clipboard()->setMimeData(mime);   // the clipboard takes it
        return true;
    }
    QByteArray GetData(const QString& format) override
    {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        return mime ? mime->data(format) : QByteArray();
    }
    QStringList Formats() override
    {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        return mime ? mime->formats() : QStringList();
    }
    void Empty() override { QGuiApplication::clipboard()->clear(); }
};

// Runs once, at the first use of the default clipboard, and the slot keeps the result. The
// application object must exist by then for the system clipboard to be chosen, and a later change
// of the environment variable has no effect.
std::shared_ptr<IClipboardService> MakeDefaultClipboard()
{
    if (HasScreen())
        return std::make_shared<CSystemClipboard>();
    // Without a screen the processes of a session share a folder when it is named.
    const QString folder = qEnvironmentVariable("OZ_CLIPBOARD_FOLDER");
    if (!folder.isEmpty())
        return std::make_shared<CFolderClipboard>(folder);
    return std::make_shared<CProcessClipboard>();
}

// ---------------------------------------------------------------- program start

class CDefaultProgramStarter final : public IProgramStarter
{
public:
    // The started program is independent of this one and its end is not reported. pid may be null
    // and is written only on success.
    bool Start(const CProgramStart& start, int64_t* pid) override
    {
        qint64 id = 0;
        if (start.program.isEmpty())
            return false;
        if (!QProcess::startDetached(start.program, start.arguments, start.workingFolder, &id))
            return false;
        if (pid)
            *pid = id;
        return true;
    }

    // The process belongs to the application until it ends; its output is
    // not read (it goes nowhere).
    bool StartWatched(const CProgramStart& start, std::function<void(int)> ended, int64_t* pid) override
    {
        if (start.program.isEmpty())
            return false;
        auto* process = new QProcess(QCoreApplication::instance());
        process->setProgram(start.program);
        process->setArguments(start.arguments);
        if (!start.workingFolder.isEmpty())
            process->setWorkingDirectory(start.workingFolder);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start();
        // Blocks for up to five seconds until the program is running. On failure the process
        // object is deleted here, since no finished handler exists yet to do it.
        if (!process->waitForStarted(5000)) {
            delete process;
            return false;
        }
        if (pid)
            *pid = process->processId();
        // Connected after the start is confirmed, so ended is not called for a program that failed
        // to start; the false return reports that case.
        QObject::connect(process, &QProcess::finished, process,
                         [process, ended = std::move(ended)](int code, QProcess::ExitStatus status) {
                             // Deletion is deferred because the process object is still emitting
                             // the signal that runs this lambda.
                             process->deleteLater();
                             // A crash is passed on as -1, since its exit code has no meaning; a
                             // normal end passes the program's own code.
                             if (ended)
                                 ended(status == QProcess::NormalExit ? code : -1);
                         });
        return true;
    }
};

// ---------------------------------------------------------------- slots

template <class Service>
struct Slot
{
    // Takes precedence over fallback as long as it is set.
    std::shared_ptr<Service> installed;
    std::shared_ptr<Service> fallback;
    std::shared_ptr<Service> (*make)();

    Service& Get()
    {
        if (installed)
            return *installed;
        // Made on demand, so a default that is never asked for is never built. Once made it stays,
        // and its state (key toggles, clock start, clipboard data) survives a temporary
        // replacement.
        if (!fallback)
            fallback = make();
        return *fallback;
    }
    // Returns what was installed before, or null if the default was in use; the default itself is
    // never handed out. Passing that result back in restores the earlier state in both cases, as
    // null brings the default back.
    std::shared_ptr<Service> Install(std::shared_ptr<Service> s)
    {
        std::shared_ptr<Service> previous = std::move(installed);
        installed = std::move(s);
        return previous;
    }
};

// Returns the interface pointer type, so that its address fits the slot's make member for each
// default class.
template <class Service, class Default>
std::shared_ptr<Service> MakeDefault()
{
    return std::make_shared<Default>();
}

// The slot is a function-local static, as are the ones below, so it is ready at its first use
// whatever order static objects of other files are built in.
Slot<IMessageBoxService>& BoxSlot()
{
    static Slot<IMessageBoxService> s{nullptr, nullptr, &MakeDefault<IMessageBoxService, CDefaultMessageBoxes>};
    return s;
}
Slot<IClockService>& ClockSlot()
{
    static Slot<IClockService> s{nullptr, nullptr, &MakeDefault<IClockService, CSystemClock>};
    return s;
}
Slot<IKeyStateService>& KeySlot()
{
    static Slot<IKeyStateService> s{nullptr, nullptr, &MakeDefault<IKeyStateService, CDefaultKeyState>};
    return s;
}
Slot<IScreenService>& ScreenSlot()
{
    static Slot<IScreenService> s{nullptr, nullptr, &MakeDefault<IScreenService, CDefaultScreen>};
    return s;
}
Slot<IWaitCursorService>& WaitSlot()
{
    static Slot<IWaitCursorService> s{nullptr, nullptr, &MakeDefault<IWaitCursorService, CDefaultWaitCursor>};
    return s;
}
Slot<IClipboardService>& ClipboardSlot()
{
    // Has its own maker because the class is chosen at run time among three.
    static Slot<IClipboardService> s{nullptr, nullptr, &MakeDefaultClipboard};
    return s;
}
Slot<IProgramStarter>& StarterSlot()
{
    static Slot<IProgramStarter> s{nullptr, nullptr, &MakeDefault<IProgramStarter, CDefaultProgramStarter>};
    return s;
}

} // namespace

// The order matters: MessageBoxDefaultAnswer picks by position and MessageBoxUnattendedAnswer may
// fall back on the first entry. An unknown type gives a lone OK, so the list is never empty.
std::vector<int> MessageBoxButtons(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int MessageBoxDefaultAnswer(UINT type)
{
    const std::vector<int> buttons = MessageBoxButtons(type);
    // The default-button bits hold the position times 0x100. MB_YESNO with MB_DEFBUTTON2 gives n =
    // 1, so IDNO; with MB_DEFBUTTON3 n = 2 is past the end and the first button, IDYES, is taken.
    const size_t n = (type & MB_DEFMASK) >> 8;
    return buttons[n < buttons.size() ? n : 0];
}

// Chooses the answer that declines: Cancel if offered, else No, else the first button.
// Yes/No/Cancel gives Cancel, Yes/No gives No, Abort/Retry/Ignore gives Abort.
int MessageBoxUnattendedAnswer(UINT type)
{
    const std::vector<int> buttons = MessageBoxButtons(type);
    for (int preferred : {IDCANCEL, IDNO})
        if (std::find(buttons.begin(), buttons.end(), preferred) != buttons.end())
            return preferred;
    return buttons.front();
}

// Takes the request by value so that the caption can be filled in here; an installed service thus
// sees the same caption as the default one.
int ShowMessageBox(CMessageBoxRequest box)
{
    if (box.caption.isEmpty())
        box.caption = MessageBoxCaption();
    return MessageBoxService().Show(box);
}

void SetMessageBoxCaption(std::function<QString()> caption) { CaptionSource() = std::move(caption); }

QString MessageBoxCaption()
{
    // The source is asked at each call, so a caption that changes while the program runs is picked
    // up.
    if (CaptionSource())
        return CaptionSource()();
    return QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
}

void SetMessageBoxTextLoader(std::function<QString(UINT)> loader) { TextLoader() = std::move(loader); }

namespace {

std::function<QWidget*()>& MainWindowSource()
{
    static std::function<QWidget*()> f;
    return f;
}

bool IsModal(const QWidget& w)
{
    return w.isWindow() && w.isVisible() && w.windowModality() != Qt::NonModal;
}

// The shown modal window that `owner` owns, directly or through others, last
// made first; null when none.
QWidget* OwnedModal(const QWidget& owner)
{
    const QObjectList& children = owner.children();
    // Children are kept in the order they were added, so walking backwards meets the newest first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* w = qobject_cast<QWidget*>(*it);
        if (!w || !w->isWindow() || !w->isVisible())
            continue;
        // Searched before w itself is tested, so the innermost modal wins, and one owned by a
        // modeless window is found as well.
        if (QWidget* deeper = OwnedModal(*w))
            return deeper;
        if (IsModal(*w))
            return w;
    }
    return nullptr;
}

} // namespace

void SetMainWindowSource(std::function<QWidget*()> source) { MainWindowSource() = std::move(source); }

// Finds the window a new dialog should belong to. The window of start wins, then the active modal
// window, the active window and the registered main window; from there it moves on to any modal
// already open. Null means there is no widget application or no candidate.
QWidget* ModalOwner(QWidget* start)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    QWidget* owner = start ? start->window() : nullptr;
    // Only a shown window is taken from the toolkit's state: a window just
    // closed (on its way to deletion) may still be the active one.
    if (QWidget* modal = QApplication::activeModalWidget(); !owner && modal && modal->isVisible())
        owner = modal;
    if (!owner) {
        QWidget* active = QApplication::activeWindow();
        const Qt::WindowType type = active ? active->windowType() : Qt::Widget;
        // Tooltips, popups and splash screens are passed over: they are short-lived, and a dialog
        // owned by one would be deleted along with it.
        if (active && active->isVisible() && type != Qt::ToolTip && type != Qt::Popup && type != Qt::SplashScreen)
            owner = active;
    }
    if (!owner && MainWindowSource())
        if (QWidget* main = MainWindowSource()())
            owner = main->window();
    // The owner may already be blocked by a modal of its own, and the new dialog has to go on top
    // of that one. If the main window owns dialog A and A owns dialog B, the result is B.
    while (owner)
        if (QWidget* modal = OwnedModal(*owner))
            owner = modal;
        else
            break;
    return owner;
}

// Call this before the window is shown: setParent hides a widget, and a change of modality takes
// effect only at the next show.
void MakeModalTo(QWidget& modal, QWidget* owner)
{
    // A window cannot be its own parent; it is then treated as having no owner.
    if (owner == &modal)
        owner = nullptr;
    // Swaps only the window type for a dialog's and keeps the other hints, such as title bar
    // buttons.
    const Qt::WindowFlags flags = (modal.windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog;
    if (modal.parentWidget() != owner || modal.windowFlags() != flags)
        modal.setParent(owner, flags);
    // With an owner just that window and those above it are blocked. Without one the whole
    // application is, as there is no window to tie the modality to.
    modal.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
}

// If the object went with its owner, the pointer reads null and the delete does nothing.
CDeleteUnlessGone::~CDeleteUnlessGone() { delete m_object.data(); }

CModalActivationReturn::CModalActivationReturn(QWidget* owner) : m_owner(owner ? owner->window() : nullptr) {}

CModalActivationReturn::~CModalActivationReturn()
{
    // Nothing to do when the owner was deleted or hidden during the dialog, or already has the
    // activation back.
    if (!m_owner || !m_owner->isVisible() || m_owner->isActiveWindow())
        return;
    // Only when nothing else took the activation meanwhile: the closed
    // window's activation went nowhere.
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return;
    m_owner->activateWindow();
}

void RaiseWindow(QWidget& window)
{
    if (HasScreen())
        window.raise();
}

// Raises the visible windows of owner, modeless ones first, so that modal ones end on top. Each is
// followed at once by its own: with a tool window T and a dialog D that owns E, the order is T, D,
// E.
void RaiseOwnedWindows(QWidget& owner)
{
    if (!HasScreen())
        return;
    std::vector<QWidget*> plain, modal;
    for (QObject* child : owner.children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w->isWindow() && w->isVisible())
            (IsModal(*w) ? modal : plain).push_back(w);
    for (auto* group : {&plain, &modal})
        for (QWidget* w : *group) {
            w->raise();
            RaiseOwnedWindows(*w);
        }
}

CWaitCursor::CWaitCursor() { WaitCursorService().Begin(); }
CWaitCursor::~CWaitCursor() { WaitCursorService().End(); }
void CWaitCursor::Restore()
{
    // Begins again only if the count has dropped to zero, so repeated calls do not pile up and the
    // destructor's single End still balances.
    if (WaitCursorService().Depth() == 0)
        WaitCursorService().Begin();
}

bool StartProgram(const CProgramStart& start, int64_t* pid) { return ProgramStarter().Start(start, pid); }

QString DocumentOpener()
{
#ifdef _WIN32
    return QStringLiteral("explorer");
#elif defined(__APPLE__)
    return QStringLiteral("open");
#else
    return QStringLiteral("xdg-open");
#endif
}

// Returns whether the opener was started, not whether the document opened. Without a callback the
// opener is started detached; with one it is watched, and failed receives any exit code but zero,
// including the -1 the default starter reports for a crash.
bool OpenDocument(const QString& path, std::function<void(int exitCode)> failed)
{
    const CProgramStart start{DocumentOpener(), {path}, QString()};
    if (!failed)
        return StartProgram(start);
    return ProgramStarter().StartWatched(
        start,
        [failed = std::move(failed)](int code) {
            if (code != 0)
                failed(code);
        },
        nullptr);
}

// The reference, like those below, belongs to the slot. Fetch it anew for each use: after an
// Install the old object lives only as long as someone else holds it.
IMessageBoxService& MessageBoxService() { return BoxSlot().Get(); }
// Looks at the slot directly, so asking does not create the default.
bool IsMessageBoxServiceInstalled() { return BoxSlot().installed != nullptr; }
IClockService& ClockService() { return ClockSlot().Get(); }
IKeyStateService& KeyStateService() { return KeySlot().Get(); }
IScreenService& ScreenService() { return ScreenSlot().Get(); }
IWaitCursorService& WaitCursorService() { return WaitSlot().Get(); }
IClipboardService& ClipboardService() { return ClipboardSlot().Get(); }
IProgramStarter& ProgramStarter() { return StarterSlot().Get(); }

std::shared_ptr<IMessageBoxService> InstallMessageBoxService(std::shared_ptr<IMessageBoxService> s) { return BoxSlot().Install(std::move(s)); }
std::shared_ptr<IClockService> InstallClockService(std::shared_ptr<IClockService> s) { return ClockSlot().Install(std::move(s)); }
std::shared_ptr<IKeyStateService> InstallKeyStateService(std::shared_ptr<IKeyStateService> s) { return KeySlot().Install(std::move(s)); }
std::shared_ptr<IScreenService> InstallScreenService(std::shared_ptr<IScreenService> s) { return ScreenSlot().Install(std::move(s)); }
std::shared_ptr<IWaitCursorService> InstallWaitCursorService(std::shared_ptr<IWaitCursorService> s) { return WaitSlot().Install(std::move(s)); }
std::shared_ptr<IClipboardService> InstallClipboardService(std::shared_ptr<IClipboardService> s) { return ClipboardSlot().Install(std::move(s)); }
std::shared_ptr<IProgramStarter> InstallProgramStarter(std::shared_ptr<IProgramStarter> s) { return StarterSlot().Install(std::move(s)); }

} // namespace oz

int AfxMessageBox(const QString& text, UINT type)
{
    // The empty caption is filled in by ShowMessageBox.
    return oz::ShowMessageBox({text, QString(), type, 0});
}

int AfxMessageBox(UINT textId, UINT type)
{
    // Without a loader the text is empty, but the ID still travels in the request, so an installed
    // service can tell which message was meant.
    const QString text = oz::TextLoader() ? oz::TextLoader()(textId) : QString();
    return oz::ShowMessageBox({text, QString(), type, textId});
}

uint64_t GetTickCount64() { return oz::ClockService().NowMs(); }
// Keeps the low 32 bits and so wraps after about 49.7 days. Unsigned subtraction still gives the
// right span: from 0xFFFFFFF0 to 0x10 is 32 ms.
uint32_t GetTickCount() { return uint32_t(oz::ClockService().NowMs()); }
void Sleep(uint32_t ms) { oz::ClockService().Sleep(ms); }

int16_t GetKeyState(int vk) { return oz::KeyStateService().GetKeyState(vk); }
int16_t GetAsyncKeyState(int vk) { return oz::KeyStateService().GetAsyncKeyState(vk); }

UINT RegisterClipboardFormat(const QString& name) { return RegisterWindowMessage(name); }
// Replaces the whole clipboard with this one format; a second call with another format drops the
// first. To offer several formats together, pass them in one SetData call on the service.
bool SetClipboardData(const QString& format, const QByteArray& data) { return oz::ClipboardService().SetData({{format, data}}); }
QByteArray GetClipboardData(const QString& format) { return oz::ClipboardService().GetData(format); }
bool IsClipboardFormatAvailable(const QString& format) { return oz::ClipboardService().Formats().contains(format); }
void EmptyClipboard() { oz::ClipboardService().Empty(); }
bool SetClipboardText(const QString& text) { return SetClipboardData(QStringLiteral("text/plain"), text.toUtf8()); }
QString GetClipboardText() { return QString::fromUtf8(GetClipboardData(QStringLiteral("text/plain"))); }

// ---------------------------------------------------------------- power and screen saver

namespace {

// These settings are only remembered here and reported back; nothing is passed on to the system.
// They are atomic because any thread may call the functions below.
struct SPowerState
{
    std::atomic<EXECUTION_STATE> lasting{ES_CONTINUOUS};
    std::atomic<bool> screenSaverActive{true};
};

SPowerState& PowerState()
{
    static SPowerState state;
    return state;
}

} // namespace

// With ES_CONTINUOUS the flags become the lasting state and the previous one is returned. Without
// it nothing is stored and the current lasting state is returned. There is one state for the whole
// program, not one per thread.
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags)
{
    SPowerState& s = PowerState();
    if (flags & ES_CONTINUOUS)
        return s.lasting.exchange(flags);
    return s.lasting.load();
}

// Handles just the two screen saver actions. Returns 1 when the action was carried out, and 0 for
// any other action or when the query has no place to store its answer.
BOOL SystemParametersInfo(UINT uiAction, UINT uiParam, void* pvParam, UINT)
{
    SPowerState& s = PowerState();
    switch (uiAction) {
    case SPI_GETSCREENSAVEACTIVE:
        if (!pvParam)
            return 0;
        *static_cast<BOOL*>(pvParam) = s.screenSaverActive.load() ? 1 : 0;
        return 1;
    case SPI_SETSCREENSAVEACTIVE:
        s.screenSaverActive = uiParam != 0;
        return 1;
    default:
        return 0;
    }
}
