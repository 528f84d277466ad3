// The administrator's editor of the users file of the audit mode: creates it
// with its first user as administrator, adds, deactivates and resets users
// and sets the policy. See RunAuditUsers (AuditTools.h) and docs/audit-trail.md.
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditTools.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// One line of the standard input; on a terminal asked with the prompt and without echo.
bool ReadSecret(const QString& prompt, QString& secret)
{
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "%s", prompt.toLocal8Bit().constData());
        std::fflush(stderr);
        if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    std::string line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line.push_back(char(c));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    secret = QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    return c != EOF || !secret.isEmpty();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetAuditIdentity(QStringLiteral("audit-users"), QStringLiteral(OZ_TOOL_VERSION));
    QTextStream out(stdout), err(stderr);
    const int status = RunAuditUsers(app.arguments().mid(1), ReadSecret, out, err);
    out.flush();
    err.flush();
    return status;
}
