// Fuzz target of the lines the window registry reads from its local sockets.
// The input up to its first line end is a request sent to this program's own
// published server (FIND, FRONT, CLOSE with anything after them); the rest is
// the reply another program's server gives to each question this program asks
// it: the search for a window of a class, then bringing the window found to
// the front and closing it.
#include "platform/ui/WindowRegistry.h"
#include "platform/testing/FuzzFolder.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <QMutex>
#include <QThread>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Another program's server: every connection that sends a line gets the reply
// set for this input (the registry's probe connects and leaves at once).
class CReplyServer final : public QObject
{
public:
    void Start(const QString& name)
    {
        m_server = new QLocalServer(this);
        QLocalServer::removeServer(name);
        m_server->listen(name);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = m_server->nextPendingConnection()) {
                connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains('\n'))
                        return;
                    QMutexLocker lock(&m_mutex);
                    socket->write(m_reply);
                    socket->flush();
                    socket->disconnectFromServer();
                });
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    void SetReply(const QByteArray& reply)
    {
        QMutexLocker lock(&m_mutex);
        m_reply = reply;
    }

private:
    QLocalServer* m_server = nullptr;
    QMutex m_mutex;
    QByteArray m_reply;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_window_registry";
    static char* argv[] = {name, nullptr};
    static CReplyServer* other = nullptr;
    static QString own;
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        const QString folder = oz::fuzz::ScratchFolder() + QStringLiteral("/registry");
        QDir().mkpath(folder);
        oz::CWindowRegistry::SetRegistryFolder(folder);
        oz::CWindowRegistry::Publish();
        own = QDir(folder).entryList(QDir::Files).value(0);
        const QString otherName = QStringLiteral("oz-windows-fuzz-%1").arg(QCoreApplication::applicationPid());
        auto* thread = new QThread;
        other = new CReplyServer;
        other->moveToThread(thread);
        thread->start();
        QMetaObject::invokeMethod(other, [otherName] { other->Start(otherName); }, Qt::BlockingQueuedConnection);
        QFile marker(QDir(folder).filePath(otherName));
        if (marker.open(QIODevice::WriteOnly))
            marker.write(otherName.toUtf8());
        // Neither server leaves its socket behind when the run ends.
        static QString otherSocket = otherName;
        std::atexit([] {
            oz::CWindowRegistry::Unpublish();
            QLocalServer::removeServer(otherSocket);
        });
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype lineEnd = bytes.indexOf('\n');
    const QByteArray request = lineEnd < 0 ? bytes : bytes.left(lineEnd);
    const QByteArray reply = lineEnd < 0 ? QByteArray() : bytes.mid(lineEnd + 1);
    // This program's server answers the request.
    if (!own.isEmpty()) {
        QLocalSocket socket;
        socket.connectToServer(own);
        if (socket.waitForConnected(1000)) {
            socket.write(request + '\n');
            socket.waitForBytesWritten(1000);
            while (socket.waitForReadyRead(1000) && !socket.readAll().contains('\n')) {
            }
        }
    }
    // The other program's server replies to the questions asked of it.
    other->SetReply(reply);
    const oz::CFoundWindow found = oz::CWindowRegistry::FindWindow(QStringLiteral("FuzzWindowClass"), 1000);
    if (found.IsValid()) {
        (void)oz::CWindowRegistry::BringToFront(found, 1000);
        (void)oz::CWindowRegistry::PostClose(found, 1000);
    }
    QCoreApplication::processEvents();
    // The other server's finished connections go now, in its thread, so that
    // an input leaves behind no more blocks than it found (where one does,
    // the leak check runs, which is what it is there for).
    QMetaObject::invokeMethod(
        other, [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); },
        Qt::BlockingQueuedConnection);
    return 0;
}
