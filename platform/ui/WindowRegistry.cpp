#include "platform/ui/WindowRegistry.h"

#include "platform/ui/Wnd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QUuid>

#include <memory>
#include <mutex>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace oz {

namespace {

constexpr int kMaxLine = 512;

QString& folderOverride()
{
    static QString folder;
    return folder;
}

// The message that brings a window to the front (CWnd's default handles it).
UINT ForwardMessage()
{
    static const UINT msg = RegisterWindowMessage(QStringLiteral("Oz.WindowRegistry.BringToFront"));
    return msg;
}

// The answer of a published program; empty when it does not answer. *gone
// tells that nothing listens under that name any more (its program ended).
QString Ask(const QString& server, const QByteArray& request, int timeoutMs, bool* gone = nullptr)
{
    QLocalSocket socket;
    socket.connectToServer(server);
    if (!socket.waitForConnected(timeoutMs)) {
        if (gone)
            *gone = socket.error() == QLocalSocket::ServerNotFoundError ||
                    socket.error() == QLocalSocket::ConnectionRefusedError;
        return QString();
    }
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return QString();
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() < kMaxLine) {
        if (!socket.waitForReadyRead(timeoutMs))
            break;
        reply += socket.readAll();
    }
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.disconnectFromServer();
    const qsizetype end = reply.indexOf('\n');
    if (end < 0 || end >= kMaxLine)
        return QString();   // no whole answer
    return QString::fromUtf8(reply.left(end)).trimmed();
}

// Answers the other programs on its own thread, so a busy (or modal)
// user-interface thread still answers; the window operations are posted.
class CServer final : public QObject
{
public:
    bool Start(const QString& name)
    {
        m_server = std::make_unique<QLocalServer>();
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(name);
        if (!m_server->listen(name))
            return false;
        connect(m_server.get(), &QLocalServer::newConnection, this, [this] { Serve(); });
        return true;
    }
    void Stop() { m_server.reset(); }

private:
    void Serve()
    {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            QByteArray line = socket->readAll();
            while (!line.contains('\n') && line.size() < kMaxLine && socket->waitForReadyRead(1000))
                line += socket->readAll();
            // A client that left without a whole request (or one too long) gets no answer.
            const qsizetype end = line.indexOf('\n');
            if (end >= 0 && end < kMaxLine && socket->state() == QLocalSocket::ConnectedState) {
                socket->write(Answer(QString::fromUtf8(line.left(end)).trimmed()).toUtf8() + '\n');
                socket->waitForBytesWritten(1000);
            }
            if (socket->state() != QLocalSocket::UnconnectedState)
                socket->disconnectFromServer();
            // Done with: no signal of the socket's own is being handled here,
            // so it goes at once rather than at the thread's next turn.
            delete socket;
        }
    }

    static QString Answer(const QString& request)
    {
        const int space = request.indexOf(' ');
        const QString verb = request.left(space);
        const QString arg = space < 0 ? QString() : request.mid(space + 1);
        if (verb == QLatin1String("FIND"))
            return QString::number(quint64(CWnd::FindPublishedWindow(arg)));
        bool ok = false;
        const auto handle = reinterpret_cast<HWND>(uintptr_t(arg.toULongLong(&ok)));
        if (!ok || !CWnd::IsPublishedWindow(handle))
            return QStringLiteral("0");   // only our published top-level windows
        if (verb == QLatin1String("FRONT"))
            return ::PostMessage(handle, ForwardMessage(), 0, 0) ? QStringLiteral("1") : QStringLiteral("0");
        if (verb == QLatin1String("CLOSE"))
            return ::PostMessage(handle, WM_CLOSE, 0, 0) ? QStringLiteral("1") : QStringLiteral("0");
        return QStringLiteral("0");
    }

    std::unique_ptr<QLocalServer> m_server;
};

struct Published
{
    std::mutex mutex;
    QThread* thread = nullptr;
    CServer* server = nullptr;
    QString name;
    QString file;
};

Published& published()
{
    static auto* p = new Published;
    return *p;
}

} // namespace

void CWindowRegistry::SetRegistryFolder(const QString& folder)
{
    folderOverride() = folder;
}

QString CWindowRegistry::DesktopSession()
{
    // X: the display without its screen number (":0.1" and ":0" are one desktop).
    QString display = qEnvironmentVariable("DISPLAY");
    QString kind = QStringLiteral("x");
    if (!display.isEmpty()) {
        const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
        const qsizetype dot = display.indexOf(QLatin1Char('.'), colon < 0 ? 0 : colon);
        if (colon >= 0 && dot > colon)
            display.truncate(dot);
    } else {
        display = qEnvironmentVariable("WAYLAND_DISPLAY");
        kind = QStringLiteral("wayland");
        if (display.isEmpty())
            return QStringLiteral("no-display");
    }
    QString safe;
    for (const QChar c : display.left(64))
        safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') || c == QLatin1Char('.') ? c : QLatin1Char('_');
    return kind + QLatin1Char('-') + safe;
}

QString CWindowRegistry::RegistryFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    const QString env = qEnvironmentVariable("OZ_WINDOW_REGISTRY");
    if (!env.isEmpty())
        return env;
#if defined(Q_OS_UNIX)
    const QString user = QString::number(uint64_t(::getuid()));
#else
    QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        user = QStringLiteral("user");
#endif
    return QDir::temp().filePath(QStringLiteral("oz-window-registry-%1/%2").arg(user, DesktopSession()));
}

bool CWindowRegistry::Publish()
{
    Published& p = published();
    std::lock_guard lock(p.mutex);
    if (p.server)
        return true;
    ForwardMessage();
    const QString name = QStringLiteral("oz-windows-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    auto* thread = new QThread;
    auto* server = new CServer;
    server->moveToThread(thread);
    thread->start();
    bool listening = false;
    QMetaObject::invokeMethod(server, [&] { listening = server->Start(name); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        thread->quit();
        thread->wait();
        delete thread;
        return false;
    }
    const QString folder = RegistryFolder();
    QDir().mkpath(folder);
    const QFileInfo user(QFileInfo(folder).absolutePath());
    if (user.fileName().startsWith(QLatin1String("oz-window-registry-")))
        QFile::setPermissions(user.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString file = QDir(folder).filePath(name);
    QFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write(name.toUtf8());
    p.thread = thread;
    p.server = server;
    p.name = name;
    p.file = file;
    // Leave nothing behind when the program ends, whether or not it unpublishes.
    static bool cleanupAdded = false;
    if (!cleanupAdded) {
        cleanupAdded = true;
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { CWindowRegistry::Unpublish(); });
        qAddPostRoutine([] { CWindowRegistry::Unpublish(); });
    }
    return true;
}

void CWindowRegistry::Unpublish()
{
    Published& p = published();
    std::lock_guard lock(p.mutex);
    if (!p.server)
        return;
    CServer* server = p.server;
    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    p.thread->quit();
    p.thread->wait();
    delete p.thread;
    QFile::remove(p.file);
    p.thread = nullptr;
    p.server = nullptr;
    p.name.clear();
    p.file.clear();
}

bool CWindowRegistry::IsPublished()
{
    Published& p = published();
    std::lock_guard lock(p.mutex);
    return p.server != nullptr;
}

CFoundWindow CWindowRegistry::FindWindow(const QString& className, int timeoutMs)
{
    if (className.isEmpty() || className.size() > 256 || className.contains('\n'))
        return {};
    if (CWnd* own = CWnd::FindWindow(className))
        return {QString(), uint64_t(uintptr_t(own->GetSafeHwnd()))};
    QString ownName;
    {
        Published& p = published();
        std::lock_guard lock(p.mutex);
        ownName = p.name;
    }
    const QDir folder(RegistryFolder());
    for (const QString& entry : folder.entryList(QDir::Files, QDir::Time)) {
        if (!entry.startsWith(QLatin1String("oz-windows-")) || entry.size() > 64 || entry == ownName)
            continue;
        bool gone = false;
        bool ok = false;
        const uint64_t handle = Ask(entry, "FIND " + className.toUtf8(), timeoutMs, &gone).toULongLong(&ok);
        if (gone) {
            // Its program has ended without unpublishing (killed): its entry and socket go.
            QFile::remove(folder.filePath(entry));
            QLocalServer::removeServer(entry);
            continue;
        }
        if (ok && handle != 0)
            return {entry, handle};
    }
    return {};
}

bool CWindowRegistry::BringToFront(const CFoundWindow& window, int timeoutMs)
{
    if (!window.IsValid())
        return false;
    if (window.server.isEmpty()) {
        CWnd* wnd = CWnd::FromHandle(reinterpret_cast<HWND>(uintptr_t(window.handle)));
        return wnd && wnd->SetForegroundWindow();
    }
    return Ask(window.server, "FRONT " + QByteArray::number(quint64(window.handle)), timeoutMs) == QLatin1String("1");
}

bool CWindowRegistry::PostClose(const CFoundWindow& window, int timeoutMs)
{
    if (!window.IsValid())
        return false;
    if (window.server.isEmpty())
        return ::PostMessage(reinterpret_cast<HWND>(uintptr_t(window.handle)), WM_CLOSE, 0, 0);
    return Ask(window.server, "CLOSE " + QByteArray::number(quint64(window.handle)), timeoutMs) == QLatin1String("1");
}

} // namespace oz
