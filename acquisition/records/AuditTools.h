#pragma once
// The command-line tools of the audit trail, as functions the programs in
// tools/ call (and tests run): the verifier of the journals and the
// administrator's editor of the users file.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QTextStream;
struct SJournalReport;

// A journal of an audit folder, and whether the audit configuration says
// the folder must hold it.
struct SAuditJournalFile
{
    QString path;
    bool required = false;
};
// The journals of a folder by name, then those the configuration requires
// that are missing from it.
std::vector<SAuditJournalFile> AuditFolderJournals(const QString& folder);
// Checks one of them with the key (empty: the chain only).
SJournalReport VerifyAuditJournal(const SAuditJournalFile& file, const QByteArray& key);

// audit-verify [--key-file FILE] [--actions] [FOLDER-OR-JOURNAL...]: with
// none given, the audit folder of the audit configuration.
// With --actions each folder's audited actions follow (ActionLine each).
// Exit status: 0 every journal intact, 1 a journal is not intact (or
// missing), 2 wrong use, 3 intact up to the confirmed end but records after
// it are not verified.
int RunAuditVerify(const QStringList& args, QTextStream& out, QTextStream& err);
// One action as audit-verify lists it.
class CCFR21_Action;
QString ActionLine(const CCFR21_Action& action);

// Why a tool cannot work in this audit folder (empty when it can): no folder
// given nor configured, or the one given (or configured) is not there or not
// a folder. The text names the folder, and the configuration file when the
// folder is the configured one.
QString AuditFolderProblem(const QString& folder, bool given);

// Asks for a secret (a password): false when none could be read.
using AskSecret = std::function<bool(const QString& prompt, QString& secret)>;

// audit-users [--folder FOLDER] COMMAND ...: creates the users file with its
// first user as administrator, adds, deactivates and resets users and sets
// the policy (usage in the text --help prints). Every command but create
// asks for the administrator's password first (a counted check); every
// change is recorded in the activity log before it is saved. Exit status:
// 0 done, 1 refused or failed, 2 wrong use.
int RunAuditUsers(const QStringList& args, const AskSecret& ask, QTextStream& out, QTextStream& err);
