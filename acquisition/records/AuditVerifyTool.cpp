#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditJournal.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/AuditTrailReport.h"
#include "acquisition/records/AuditTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

const char* const kVerifyUsage =
    "usage: audit-verify [--key-file FILE] [--actions] [FOLDER-OR-JOURNAL...]\n"
    "Checks every record, the chain and the head file of the audit journals of\n"
    "each folder (and the journals the audit configuration says it must hold),\n"
    "or of the journal files given; with none given, of the audit folder of the\n"
    "audit configuration. Without --key-file the site key of the audit\n"
    "configuration is used when it has one. With --actions the audited actions\n"
    "of each folder follow, one line each, in the order they were made.\n"
    "Exit status: 0 intact, 1 not intact, 2 wrong use, 3 records after the\n"
    "confirmed end not verified.\n";

} // namespace

QString ActionLine(const CCFR21_Action& a)
{
    // Tab-separated: date, user, kind, old value, new value, software, version, station, document.
    return QStringList{CAuditTrailReport::DateTextWithZone(a.m_time), a.m_strUser, CCFR21_Action::GetActionText(a.m_nType),
                       a.m_strOld, a.m_strNew, a.m_strSoftware, a.m_strVersion, a.m_strStation, a.m_strDocument}
        .join(QLatin1Char('\t'));
}

std::vector<SAuditJournalFile> AuditFolderJournals(const QString& folder)
{
    const QDir dir(folder);
    QStringList names = dir.entryList({QStringLiteral("*.journal")}, QDir::Files, QDir::Name);
    // A journal is checked whether it is there or not when its head file is
    // there, when the folder's list of journals names it, or when the
    // configuration says the folder must hold it.
    QStringList known;
    for (const QString& head : dir.entryList({QStringLiteral("*.journal.head")}, QDir::Files, QDir::Name))
        known << head.chopped(5);
    known << CAuditJournal::ListedJournals(folder);
    for (const QString& name : AuditConfig().journals)
        if (IsJournalRequired(dir.filePath(name)))
            known << name;
    for (const QString& name : known)
        if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && !names.contains(name))
            names << name;
    std::vector<SAuditJournalFile> journals;
    for (const QString& name : names)
        journals.push_back({dir.filePath(name), IsJournalRequired(dir.filePath(name))});
    return journals;
}

SJournalReport VerifyAuditJournal(const SAuditJournalFile& file, const QByteArray& key)
{
    CAuditJournal journal(file.path, key);
    journal.SetRequired(file.required);
    return journal.Verify();
}

int RunAuditVerify(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QStringList args = arguments;
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        out << kVerifyUsage;
        return 0;
    }
    QByteArray key = AuditConfig().siteKey;
    if (!args.isEmpty() && args[0] == QStringLiteral("--key-file")) {
        if (args.size() < 2) {
            err << kVerifyUsage;
            return 2;
        }
        QFile f(args[1]);
        if (!f.open(QIODevice::ReadOnly)) {
            err << QStringLiteral("the key file %1 cannot be read\n").arg(args[1]);
            return 2;
        }
        key = f.read(4096);
        args = args.mid(2);
    }
    const bool listActions = args.removeAll(QStringLiteral("--actions")) > 0;
    if (args.isEmpty()) {
        const QString configured = AuditConfig().folder;
        if (const QString problem = AuditFolderProblem(configured, false); !problem.isEmpty()) {
            err << "audit-verify: " << problem << '\n';
            return configured.isEmpty() ? 2 : 1;
        }
        args << configured;
    }
    for (const QString& a : args) {
        if (a.startsWith(QLatin1Char('-'))) {
            err << QStringLiteral("unknown option %1\n").arg(a) << kVerifyUsage;
            return 2;
        }
    }
    std::vector<SAuditJournalFile> journals;
    for (const QString& a : args) {
        if (QFileInfo(a).isDir()) {
            const std::vector<SAuditJournalFile> inFolder = AuditFolderJournals(a);
            journals.insert(journals.end(), inFolder.begin(), inFolder.end());
        } else {
            journals.push_back({a, IsJournalRequired(a)});
        }
    }
    if (journals.empty()) {
        err << "no journal found\n";
        return 1;
    }
    bool tampered = false, unconfirmed = false;
    for (const SAuditJournalFile& j : journals) {
        const SJournalReport report = VerifyAuditJournal(j, key);
        out << j.path << ": " << report.Describe();
        tampered = tampered || report.status == SJournalReport::Tampered;
        unconfirmed = unconfirmed || report.status == SJournalReport::Unconfirmed;
    }
    if (listActions)
        for (const QString& a : args) {
            if (!QFileInfo(a).isDir())
                continue;
            CCFR21_ListAction actions;
            QString why;
            if (!CCFR21_ListAction::LoadActionsFile(a, actions, &why)) {
                err << QStringLiteral("the actions of %1 cannot be read: %2\n").arg(a, why);
                tampered = true;
                continue;
            }
            out << a << QStringLiteral(": %1 actions\n").arg(actions.GetCount());
            for (int i = 0; i < actions.GetCount(); ++i)
                out << QStringLiteral("  ") << ActionLine(*actions.GetAt(i)) << QLatin1Char('\n');
        }
    return tampered ? 1 : unconfirmed ? 3 : 0;
}
