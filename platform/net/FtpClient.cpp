/*
 * Runs FTP requests against one server through a single libcurl easy handle. Open checks the
 * server text, creates the handle and logs in; List, Retrieve and Remove then call Prepare, add
 * their own options and call Perform, while Find filters what List returns. Prepare's reset leaves
 * the handle's live connection in place, so later requests can reuse it. The handle, login and
 * last error are shared without a lock, so calls on one object must not overlap.
 */
#include "platform/net/FtpClient.h"

#include <curl/curl.h>


#include <mutex>

namespace oz::net {

namespace {

// The flag lets several threads construct connections at once: one runs the global set-up, the
// others wait for it.
void InitLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t CollectBytes(char* data, size_t size, size_t count, void* user)
{
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
    return size * count;
}

struct ReceiverCall
{
    const CFtpConnection::Receiver* receiver;
    bool refused = false;
};

size_t PassBytes(char* data, size_t size, size_t count, void* user)
{
    auto* call = static_cast<ReceiverCall*>(user);
    if (!(*call->receiver)(data, size * count)) {
        call->refused = true;
        // A count short of the block's size makes libcurl abort the transfer with
        // CURLE_WRITE_ERROR, which Perform maps to LocalFailure.
        return 0;
    }
    return size * count;
}

// Without a write callback libcurl prints received data to standard output; Remove installs this
// one to drop it.
size_t IgnoreBytes(char*, size_t size, size_t count, void*)
{
    return size * count;
}

} // namespace

// Control characters matter because Remove puts the name unescaped into a command, where a
// carriage return or line feed would end the command early. ".." is refused only as a whole name;
// "a..b" passes.
bool IsPlainRemoteName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20 ||
            c.unicode() == 0x7F)
            return false;
    return true;
}

// The ASCII limit keeps toLatin1() in Url() lossless, and refusing ':' and '/' keeps the port and
// path separators that Url() adds unambiguous. IPv6 text such as "::1" is therefore refused.
bool IsPlainServerName(const QString& server)
{
    if (server.isEmpty() || server.size() > 253)
        return false;
    for (QChar c : server)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('.') && c != QLatin1Char('-'))
            return false;
    return true;
}

// Splits at the first blank only, so names may hold blanks: "type=file;size=1024; a b.txt" gives
// the name "a b.txt" and size 1024. entry is left untouched when the result is false.
bool ParseMachineListingLine(const QByteArray& raw, FtpEntry& entry)
{
    QByteArray line = raw;
    while (line.endsWith('\r') || line.endsWith('\n'))
        line.chop(1);
    const qsizetype blank = line.indexOf(' ');
    if (blank < 0 || blank + 1 >= line.size())
        return false;
    entry = FtpEntry();
    entry.name = QString::fromUtf8(line.mid(blank + 1));
    for (const QByteArray& fact : line.left(blank).split(';')) {
        const qsizetype eq = fact.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = fact.left(eq).toLower();
        const QByteArray value = fact.mid(eq + 1);
        if (key == "type") {
            const QByteArray type = value.toLower();
            entry.isFolder = type == "dir" || type == "cdir" || type == "pdir";
        } else if (key == "size") {
            bool ok = false;
            const qlonglong size = value.toLongLong(&ok);
            entry.size = ok && size >= 0 ? size : -1;
        } else if (key == "modify") {
            // Takes the first 14 characters, dropping a fraction such as ".123". setTimeSpec then
            // labels the time as UTC without shifting the clock reading; an unreadable value
            // leaves an invalid date.
            QDateTime t = QDateTime::fromString(QString::fromLatin1(value.left(14)), QStringLiteral("yyyyMMddHHmmss"));
            if (t.isValid())
                t.setTimeSpec(Qt::UTC);
            entry.modified = t;
        }
    }
    return true;
}

// curl is non-null from a successful curl_easy_init until Close; open turns true only after the
// log-in request succeeds. errorBuffer has to outlive the requests because libcurl keeps its
// address.
struct CFtpConnection::Impl
{
    CURL* curl = nullptr;
    FtpLogin login;
    bool open = false;
    QString lastError;
    CURLcode lastCode = CURLE_OK;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    QByteArray Url(const QString& name) const
    {
        QByteArray url = "ftp://" + login.server.toLatin1() + ':' + QByteArray::number(login.port) + '/';
        if (!name.isEmpty()) {
            const QByteArray utf8 = name.toUtf8();
            char* escaped = curl_easy_escape(curl, utf8.constData(), int(utf8.size()));
            url += escaped;
            curl_free(escaped);
        }
        return url;
    }

    // Sets the options every request shares; the caller adds its own.
    void Prepare(const QByteArray& url)
    {
        // Clears the previous request's options, such as a custom command or a pointer to a local
        // buffer that is gone by now. A caller's own options must therefore be set after Prepare,
        // not before.
        curl_easy_reset(curl);
        errorBuffer[0] = 0;
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Sends no CWD, so the session stays in the login folder, which the bare name in Remove's
        // command relies on.
        curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        if (!login.user.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, login.user.toUtf8().constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, login.password.toUtf8().constData());
        }
        if (!login.passive)
            curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
        if (login.timeoutMs > 0) {
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(login.timeoutMs));
            curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, long(login.timeoutMs));
            // This option counts whole seconds, so milliseconds are rounded up: 1500 gives 2, and
            // 200 gives 1 rather than 0.
            curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((login.timeoutMs + 999) / 1000));
            // Receive and send: a transfer that moves nothing for that long fails.
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long((login.timeoutMs + 999) / 1000));
        }
    }

    FtpResult Perform()
    {
        const CURLcode code = curl_easy_perform(curl);
        lastCode = code;
        if (code == CURLE_OK) {
            lastError.clear();
            return FtpResult::Ok;
        }
        lastError = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        if (code == CURLE_REMOTE_FILE_NOT_FOUND)
            return FtpResult::NotFound;
        if (code == CURLE_WRITE_ERROR)
            return FtpResult::LocalFailure;
        return FtpResult::NetworkFailure;
    }
};

CFtpConnection::CFtpConnection() : d(std::make_unique<Impl>())
{
    InitLibraryOnce();
}

CFtpConnection::~CFtpConnection()
{
    Close();
}

bool CFtpConnection::Open(const FtpLogin& login)
{
    Close();
    if (!IsPlainServerName(login.server) || login.port <= 0 || login.port > 65535) {
        d->lastError = QStringLiteral("The server name \"%1\" is not valid").arg(login.server);
        return false;
    }
    d->curl = curl_easy_init();
    if (!d->curl) {
        d->lastError = QStringLiteral("The FTP library could not start");
        return false;
    }
    d->login = login;
    d->Prepare(d->Url(QString()));
    // With no body requested nothing is transferred, so Perform only connects and logs in; bad
    // credentials show here and not at the first List.
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
    if (d->Perform() != FtpResult::Ok) {
        const QString error = d->lastError;
        Close();
        d->lastError = error;
        return false;
    }
    d->open = true;
    return true;
}

bool CFtpConnection::IsOpen() const
{
    return d->open;
}

void CFtpConnection::Close()
{
    if (d->curl)
        curl_easy_cleanup(d->curl);
    d->curl = nullptr;
    d->open = false;
}

FtpResult CFtpConnection::List(std::vector<FtpEntry>& entries)
{
    entries.clear();
    if (!d->open) {
        d->lastError = QStringLiteral("Not connected");
        return FtpResult::NetworkFailure;
    }
    QByteArray listing;
    d->Prepare(d->Url(QString()));
    // Replaces the listing command libcurl would send for a folder URL with MLSD, whose fact lines
    // ParseMachineListingLine reads.
    curl_easy_setopt(d->curl, CURLOPT_CUSTOMREQUEST, "MLSD");
    curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, &CollectBytes);
    curl_easy_setopt(d->curl, CURLOPT_WRITEDATA, &listing);
    const FtpResult result = d->Perform();
    if (result != FtpResult::Ok)
        return result;
    for (const QByteArray& line : listing.split('\n')) {
        FtpEntry entry;
        if (!ParseMachineListingLine(line, entry))
            continue;
        if (entry.name == QLatin1String(".") || entry.name == QLatin1String(".."))
            continue;
        entries.push_back(std::move(entry));
    }
    return FtpResult::Ok;
}

FtpResult CFtpConnection::Find(const QString& name, FtpEntry& entry)
{
    if (!IsPlainRemoteName(name)) {
        d->lastError = QStringLiteral("The name \"%1\" is not a plain file name").arg(name);
        return FtpResult::Refused;
    }
    std::vector<FtpEntry> entries;
    const FtpResult result = List(entries);
    if (result != FtpResult::Ok)
        return result;
    // The match is case-sensitive and passes over folders, so a folder of that name counts as not
    // found. entry is written only on a match.
    for (const FtpEntry& e : entries)
        if (!e.isFolder && e.name == name) {
            entry = e;
            return FtpResult::Ok;
        }
    d->lastError = QStringLiteral("The file %1 was not found").arg(name);
    return FtpResult::NotFound;
}

// Blocks already handed over stay with the receiver when the transfer fails part-way, so after a
// result other than Ok its data may be incomplete.
FtpResult CFtpConnection::Retrieve(const QString& name, const Receiver& receiver)
{
    if (!IsPlainRemoteName(name)) {
        d->lastError = QStringLiteral("The name \"%1\" is not a plain file name").arg(name);
        return FtpResult::Refused;
    }
    if (!d->open) {
        d->lastError = QStringLiteral("Not connected");
        return FtpResult::NetworkFailure;
    }
    ReceiverCall call{&receiver};
    d->Prepare(d->Url(name));
    curl_easy_setopt(d->curl, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, &PassBytes);
    curl_easy_setopt(d->curl, CURLOPT_WRITEDATA, &call);
    const FtpResult result = d->Perform();
    if (call.refused)
        return FtpResult::LocalFailure;
    return result;
}

FtpResult CFtpConnection::Remove(const QString& name)
{
    if (!IsPlainRemoteName(name)) {
        d->lastError = QStringLiteral("The name \"%1\" is not a plain file name").arg(name);
        return FtpResult::Refused;
    }
    if (!d->open) {
        d->lastError = QStringLiteral("Not connected");
        return FtpResult::NetworkFailure;
    }
    const QByteArray command = "DELE " + name.toUtf8();
    curl_slist* commands = curl_slist_append(nullptr, command.constData());
    d->Prepare(d->Url(QString()));
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(d->curl, CURLOPT_QUOTE, commands);
    curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, &IgnoreBytes);
    FtpResult result = d->Perform();
    // libcurl keeps the list's address without copying the list, so it can be freed only after
    // Perform.
    curl_slist_free_all(commands);
    // A refused DELE is the server's "no such file" as far as the caller goes.
    if (result == FtpResult::NetworkFailure && d->lastCode == CURLE_QUOTE_ERROR)
        result = FtpResult::NotFound;
    return result;
}

QString CFtpConnection::LastError() const
{
    return d->lastError;
}

} // namespace oz::net
