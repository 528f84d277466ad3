#pragma once
// An FTP connection to one server: log in, list the current folder, look a
// file up, read a file block by block and delete a file. The protocol is the
// system's FTP client library's; this class only hides it. One connection
// keeps its control channel open between calls, like a session of the
// platform's internet functions.
//
// Names are the server's names of files in the login folder. A name that is
// empty, ".", "..", or holds a path separator or a line break is refused
// before anything is sent (IsPlainRemoteName).
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace oz::net {

struct FtpLogin
{
    QString server;       // IPv4 address text or network name
    QString user;         // empty: anonymous
    QString password;
    int port = 21;
    bool passive = false; // the unit is reached in active mode
    // Connect, receive and send time-outs (0: the library's defaults).
    int timeoutMs = 0;
};

struct FtpEntry
{
    QString name;
    QDateTime modified;   // as the listing gives it, no time-zone change
    int64_t size = -1;    // -1: unknown
    bool isFolder = false;
};

enum class FtpResult {
    Ok,
    NotFound,        // the server has no such file
    Refused,         // the name is not a plain file name
    NetworkFailure,  // connection, login or transfer failed
    LocalFailure,    // the receiver of the data refused it
};

class CFtpConnection
{
public:
    CFtpConnection();
    ~CFtpConnection();
    CFtpConnection(const CFtpConnection&) = delete;
    CFtpConnection& operator=(const CFtpConnection&) = delete;

    // Connects and logs in. False with LastError() on failure.
    bool Open(const FtpLogin& login);
    bool IsOpen() const;
    void Close();

    // The entries of the login folder (without "." and "..").
    FtpResult List(std::vector<FtpEntry>& entries);
    // Looks one file up by listing the folder.
    FtpResult Find(const QString& name, FtpEntry& entry);
    // Reads the file; each received block goes to the receiver, which
    // answers false to stop (LocalFailure).
    using Receiver = std::function<bool(const char* data, std::size_t size)>;
    FtpResult Retrieve(const QString& name, const Receiver& receiver);
    FtpResult Remove(const QString& name);

    // The library's text for the last failure.
    QString LastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A name that may be asked of the server and kept as a file name here.
bool IsPlainRemoteName(const QString& name);
// A server text that is an address or a network name (letters, digits, '.', '-').
bool IsPlainServerName(const QString& server);
// Parses one line of a machine listing ("facts; name"); false when it has no name.
bool ParseMachineListingLine(const QByteArray& line, FtpEntry& entry);

} // namespace oz::net
