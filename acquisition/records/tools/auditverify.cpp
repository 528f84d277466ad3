// Checks the audit journals of an audit folder (or the journal files given)
// and names every changed, deleted, inserted, reordered or missing record.
//
//   audit-verify [--key-file FILE] FOLDER-OR-JOURNAL...
//
// Without --key-file the site key of the machine's audit configuration is
// used when it has one. Exit status: 0 every journal intact, 1 a journal is
// not intact, 2 wrong use.
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QByteArray key = AuditConfig().siteKey;
    if (args.size() >= 2 && args[0] == QStringLiteral("--key-file")) {
        QFile f(args[1]);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "the key file %s cannot be read\n", qPrintable(args[1]));
            return 2;
        }
        key = f.read(4096);
        args = args.mid(2);
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: audit-verify [--key-file FILE] FOLDER-OR-JOURNAL...\n");
        return 2;
    }
    QStringList journals;
    for (const QString& a : args) {
        if (QFileInfo(a).isDir()) {
            for (const QString& name : QDir(a).entryList({QStringLiteral("*.journal")}, QDir::Files, QDir::Name))
                journals << QDir(a).filePath(name);
        } else {
            journals << a;
        }
    }
    if (journals.isEmpty()) {
        std::fprintf(stderr, "no journal found\n");
        return 1;
    }
    bool allIntact = true;
    for (const QString& j : journals) {
        const SJournalReport report = CAuditJournal(j, key).Verify();
        std::printf("%s: %s", qPrintable(j), qPrintable(report.Describe()));
        allIntact = allIntact && report.ok;
    }
    return allIntact ? 0 : 1;
}
