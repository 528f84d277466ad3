/*
 * Carries out the audit-users command: it creates the users file or changes the users and the
 * policy in it. Run settles the audit folder, then hands the remaining arguments to one method per
 * command. Commands on an existing file check their arguments first, then confirm the
 * administrator's password and load the list, change it in memory and finish in RecordAndSave,
 * which writes the activity log before the users file. Create has no administrator to ask, so it
 * takes the users lock itself just before saving. Problems are printed where they are found, and
 * the methods pass back only the exit status or false.
 */
#include "acquisition/records/ActivityLog.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditTools.h"
#include "acquisition/records/LoginState.h"
#include "acquisition/records/LoginUsers.h"

#include "platform/core/Exceptions.h"

#include <QFileInfo>
#include <QTextStream>

#include <map>
#include <optional>

// The text is a bare phrase without prefix or line end, so that each tool can put its own name in
// front. A path that does not exist is told apart from one that is there but is no folder.
QString AuditFolderProblem(const QString& folder, bool given)
{
    if (folder.isEmpty())
        return QStringLiteral("no audit folder given, and none configured in %1").arg(SAuditConfig::ConfigPath());
    const QFileInfo info(folder);
    const QString which = given ? QStringLiteral("the audit folder %1").arg(folder)
                                : QStringLiteral("the configured audit folder %1").arg(folder);
    const QString where = given ? QString() : QStringLiteral(" (configured in %1)").arg(SAuditConfig::ConfigPath());
    if (!info.exists())
        return QStringLiteral("%1 does not exist%2").arg(which, where);
    if (!info.isDir())
        return QStringLiteral("%1 is not a folder%2").arg(which, where);
    return QString();
}

namespace {

// The roles listed here have to agree with the range 0 to 4 that Add accepts.
const char* const kUsersUsage =
    "usage: audit-users [--folder FOLDER] COMMAND ...\n"
    "  create ID [--first TEXT] [--last TEXT]\n"
    "      creates the users file with ID as its administrator (the first user)\n"
    "  add ID [--role ROLE] [--first TEXT] [--last TEXT]\n"
    "      adds a user; ROLE 0 may modify (default), 1 modify and approve,\n"
    "      2 modify and review, 3 only view, 4 administrator\n"
    "  deactivate ID\n"
    "  reset ID\n"
    "      gives the user a one-time password and activates the account again\n"
    "  policy [--attempts N] [--history N] [--min-length N] [--inactivity MINUTES]\n"
    "         [--renewal DAYS]\n"
    "      sets the policy of the users file and of every user in it\n"
    "FOLDER is the audit folder of the audit configuration unless given.\n"
    "Passwords are read from the standard input, one a line (asked without echo\n"
    "on a terminal): for every command but create first the administrator's\n"
    "password; then for create the administrator's own new password, for add\n"
    "and reset a one-time password the user gives at the next login and must\n"
    "then replace.\n"
    "Exit status: 0 done, 1 refused or failed, 2 wrong use.\n";

// The arguments of one command after parsing. The keys of values keep their leading dashes, as in
// "--role".
struct Options
{
    QStringList positional;
    std::map<QString, QString> values;
};

// Splits "--name value" pairs from the rest; false for an unknown or incomplete option.
bool ParseOptions(const QStringList& args, const QStringList& known, Options& o, QString& problem)
{
    // Options and plain arguments may be mixed in any order: "bob --role 1 --first Bob" gives the
    // one positional "bob" and two values. When an option is repeated, its last value counts.
    for (int i = 0; i < args.size(); ++i) {
        if (!args[i].startsWith(QStringLiteral("--"))) {
            o.positional << args[i];
            continue;
        }
        if (!known.contains(args[i])) {
            problem = QStringLiteral("unknown option %1").arg(args[i]);
            return false;
        }
        if (i + 1 >= args.size()) {
            problem = QStringLiteral("%1 needs a value").arg(args[i]);
            return false;
        }
        // The next argument is taken as the value whatever it looks like, so "--attempts -5" gets
        // as far as the range check in Number and is refused there.
        o.values[args[i]] = args[i + 1];
        ++i;
    }
    return true;
}

// An empty result has two meanings: the option was not given, and problem is untouched, or its
// value was bad, and problem is set. Callers must look at problem before they use a default. Both
// limits are allowed values.
std::optional<int32_t> Number(const Options& o, const QString& name, int32_t low, int32_t high, QString& problem)
{
    const auto it = o.values.find(name);
    if (it == o.values.end())
        return std::nullopt;
    bool ok = false;
    const int v = it->second.toInt(&ok);
    if (!ok || v < low || v > high) {
        problem = QStringLiteral("%1 takes a number from %2 to %3").arg(name).arg(low).arg(high);
        return std::nullopt;
    }
    return int32_t(v);
}

// A user record with the list's policy.
std::unique_ptr<CCFR21_LoginUser> NewUser(const CCFR21_LoginUserList& list, const QString& id, int32_t role,
                                          const Options& o)
{
    auto u = std::make_unique<CCFR21_LoginUser>();
    u->m_strName = id;
    u->m_nRole = role;
    // A name that was not given stays empty; it is no error.
    u->m_strNameB = o.values.count(QStringLiteral("--first")) ? o.values.at(QStringLiteral("--first")) : QString();
    u->m_strNameA = o.values.count(QStringLiteral("--last")) ? o.values.at(QStringLiteral("--last")) : QString();
    // The history has one entry per remembered password, empty at first. The max keeps a negative
    // depth from turning into a huge size_t.
    u->m_history.assign(size_t(std::max(0, list.m_nHistoryDepth)), QByteArray());
    // The policy is held in the list and again in each user, so a new user needs a copy. The list
    // must therefore already hold the policy that is to apply.
    u->m_nRemainingAttempts = list.m_nAttempts;
    u->m_nMinimumLength = list.m_nMinimumLength;
    u->m_nInactivity = list.m_nInactivity;
    u->m_nRenewalPeriod = list.m_nRenewalPeriod;
    // A renewal period of 0 days means that the password does not expire, which the user record
    // states as a flag of its own.
    u->m_bNoExpiry = list.m_nRenewalPeriod == 0 ? 1 : 0;
    return u;
}

// Holds the state of one run. The folder is set in Run and the administrator's name in Create or
// LoadAsAdministrator; RecordAndSave needs both.
class CUsersTool
{
public:
    CUsersTool(const AskSecret& ask, QTextStream& out, QTextStream& err) : m_ask(ask), m_out(out), m_err(err) {}

    int Run(const QStringList& arguments)
    {
        QStringList args = arguments;
        // A request for help wins wherever it stands among the arguments. It goes to the normal
        // output with status 0, while a call without arguments is wrong use and gets the same text
        // on the error output with status 2.
        if (args.isEmpty() || args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
            (args.isEmpty() ? m_err : m_out) << kUsersUsage;
            return args.isEmpty() ? 2 : 0;
        }
        m_folder = AuditConfig().folder;
        bool given = false;
        // The option is recognised only in front of the command; behind it, the commands refuse it
        // as wrong use.
        if (args[0] == QStringLiteral("--folder")) {
            if (args.size() < 2)
                return Usage(QStringLiteral("--folder needs a value"));
            m_folder = args[1];
            given = true;
            args = args.mid(2);
        }
        if (args.isEmpty())
            return Usage(QStringLiteral("no command"));
        // The folder is tested before the command is looked at, so an unknown command in a missing
        // folder ends with status 1, not 2.
        if (const QString problem = AuditFolderProblem(m_folder, given); !problem.isEmpty())
            return Fail(problem);
        const QString command = args.takeFirst();
        if (command == QStringLiteral("create"))
            return Create(args);
        if (command == QStringLiteral("add"))
            return Add(args);
        if (command == QStringLiteral("deactivate") || command == QStringLiteral("reset"))
            return Change(command, args);
        if (command == QStringLiteral("policy"))
            return Policy(args);
        return Usage(QStringLiteral("unknown command %1").arg(command));
    }

private:
    int Usage(const QString& problem)
    {
        m_err << problem << '\n' << kUsersUsage;
        return 2;
    }
    // The result is always 1. Methods that return bool write Fail(...) == 0 to print the problem
    // and return false in one statement.
    int Fail(const QString& problem)
    {
        m_err << "audit-users: " << problem << '\n';
        return 1;
    }

    // The new password of a user, at least as long as the policy asks.
    bool AskNewPassword(const QString& prompt, int32_t minimumLength, QString& password)
    {
        // An empty password is refused whatever the minimum length. The problem has been printed
        // when this returns false, so callers just return 1.
        if (!m_ask(prompt, password) || password.isEmpty()) {
            Fail(QStringLiteral("no password given"));
            return false;
        }
        if (password.size() < minimumLength) {
            Fail(QStringLiteral("the password is shorter than %1 characters").arg(minimumLength));
            return false;
        }
        return true;
    }

    // Reads the users file (under its lock) and checks the administrator's password (counted).
    bool LoadAsAdministrator(CCFR21_LoginUserList& list)
    {
        {
            // This first copy serves only to learn whom to ask: the administrator is the first
            // user of the list. A file without any user is treated as unreadable.
            CCFR21_LoginUserList read;
            try {
                if (!read.Load(m_folder, false) || !read.GetAt(0))
                    return Fail(QStringLiteral("the users file of %1 cannot be read").arg(m_folder)) == 0;
            } catch (const CException&) {
                return Fail(QStringLiteral("the users file of %1 is damaged").arg(m_folder)) == 0;
            }
            // The name is also the one under which the activity log records the change.
            m_admin = read.GetAt(0)->m_strName;
        }
        QString password;
        if (!m_ask(QStringLiteral("password of the administrator %1: ").arg(m_admin), password))
            return Fail(QStringLiteral("no password given")) == 0;
        const SPasswordCheck check = CheckUserPassword(m_folder, m_admin, password, PasswordPurpose::AdministratorPrompt);
        // The password is not needed after the check, so its characters are overwritten with
        // blanks.
        password.fill(QLatin1Char(' '));
        // Every result but acceptance ends the command with the same message, so the reason is not
        // told.
        if (check.result != kLoginAccepted)
            return Fail(QStringLiteral("the administrator's password was not confirmed")) == 0;
        try {
            // Loaded again rather than reusing the first copy: the file may have changed while the
            // prompt was waiting, and saving the older copy would undo that.
            if (!list.Load(m_folder, true))
                return Fail(QStringLiteral("the users file of %1 cannot be read").arg(m_folder)) == 0;
        } catch (const CException&) {
            return Fail(QStringLiteral("the users file of %1 is damaged").arg(m_folder)) == 0;
        }
        return true;
    }

    // Records the change, then saves the list (the users lock is held).
    int RecordAndSave(CCFR21_LoginUserList& list, int32_t code, const QString& detail)
    {
        // The log comes first, so no change reaches the users file without an entry. If the entry
        // fails, the list in memory is dropped and the file stays as it was.
        if (!CCFR21_ActivityLogList::Record(m_folder, m_admin, code, detail))
            return Fail(QStringLiteral("the change cannot be recorded in the activity log: nothing changed"));
        if (!list.Save(m_folder, false)) {
            // The log already claims the change at this point, so a second entry with the same
            // code and ": not saved" takes it back.
            CCFR21_ActivityLogList::Record(m_folder, m_admin, code, detail + QStringLiteral(": not saved"));
            return Fail(QStringLiteral("the users file cannot be written: nothing changed"));
        }
        // The text recorded in the log is also what the administrator sees as confirmation.
        m_out << detail << '\n';
        return 0;
    }

    int Create(const QStringList& args)
    {
        Options o;
        QString problem;
        // There is no --role here: the first user is given role 4 below.
        if (!ParseOptions(args, {QStringLiteral("--first"), QStringLiteral("--last")}, o, problem))
            return Usage(problem);
        if (o.positional.size() != 1 || o.positional[0].trimmed().isEmpty())
            return Usage(QStringLiteral("create takes the administrator's user ID"));
        // Tested before any password is asked, to spare the user a prompt that can lead nowhere.
        // The test that counts follows under the lock.
        if (QFileInfo::exists(CCFR21_LoginUserList::FilePath(m_folder)))
            return Fail(QStringLiteral("%1 exists already").arg(CCFR21_LoginUserList::FilePath(m_folder)));
        // No file exists yet, so the minimum length and the rest of the policy are the defaults of
        // a new list.
        CCFR21_LoginUserList list;
        auto admin = NewUser(list, o.positional[0].trimmed(), 4, o);
        QString password;
        if (!AskNewPassword(QStringLiteral("new password of %1: ").arg(admin->m_strName), list.m_nMinimumLength, password))
            return 1;
        admin->SetPassword(password);
        password.fill(QLatin1Char(' '));
        // The name must be copied before the next statement moves the user into the list and
        // leaves admin empty.
        m_admin = admin->m_strName;
        list.AddUser(std::move(admin));
        // A true result means that the lock was not obtained.
        if (AcquireUsersLock(m_folder))
            return Fail(QStringLiteral("the users file stays locked"));
        // Another program may have created the file while the password was being typed. Under the
        // lock the answer holds until the save, so an existing users file is not overwritten.
        const int result = QFileInfo::exists(CCFR21_LoginUserList::FilePath(m_folder))
            ? Fail(QStringLiteral("another program created the users file meanwhile"))
            : RecordAndSave(list, kActUsersFileCreated, QStringLiteral("users file created with the administrator %1").arg(m_admin));
        // Both outcomes above run into result instead of returning, so the lock is released either
        // way.
        ReleaseUsersLock(m_folder);
        return result;
    }

    int Add(const QStringList& args)
    {
        Options o;
        QString problem;
        if (!ParseOptions(args, {QStringLiteral("--role"), QStringLiteral("--first"), QStringLiteral("--last")}, o, problem))
            return Usage(problem);
        // With no --role the result is empty and problem stays empty too; role 0 is then filled in
        // further down.
        const std::optional<int32_t> role = Number(o, QStringLiteral("--role"), 0, 4, problem);
        if (!problem.isEmpty())
            return Usage(problem);
        // All arguments are checked before LoadAsAdministrator, so a typing error costs neither a
        // prompt nor a counted password check.
        if (o.positional.size() != 1 || o.positional[0].trimmed().isEmpty())
            return Usage(QStringLiteral("add takes the new user's ID"));
        CCFR21_LoginUserList list;
        if (!LoadAsAdministrator(list))
            return 1;
        const QString id = o.positional[0].trimmed();
        // Looked up in the list loaded after the password check, so a user added by someone else
        // in the meantime is found.
        if (list.FindUser(id))
            return Fail(QStringLiteral("a user %1 exists already").arg(list.FindUser(id)->m_strName));
        // The list comes from the file here, so the new user gets the policy in force and not the
        // defaults.
        auto user = NewUser(list, id, role.value_or(0), o);
        QString password;
        if (!AskNewPassword(QStringLiteral("one-time password of %1: ").arg(id), list.m_nMinimumLength, password))
            return 1;
        user->SetOneTimePassword(password);
        password.fill(QLatin1Char(' '));
        list.AddUser(std::move(user));
        return RecordAndSave(list, kActUserAdded, QStringLiteral("user %1 added with role %2").arg(id).arg(role.value_or(0)));
    }

    int Change(const QString& command, const QStringList& args)
    {
        // These commands have no options; an argument with leading dashes is reported as wrong use
        // and not looked up as an ID.
        if (args.size() != 1 || args[0].startsWith(QStringLiteral("--")))
            return Usage(QStringLiteral("%1 takes the user's ID").arg(command));
        CCFR21_LoginUserList list;
        if (!LoadAsAdministrator(list))
            return 1;
        // Points into the list, so changes made through it are what RecordAndSave writes.
        CCFR21_LoginUser* user = list.FindUser(args[0]);
        if (!user)
            return Fail(QStringLiteral("no user %1").arg(args[0]));
        if (command == QStringLiteral("deactivate")) {
            // The first place in the list decides, not the role: another user with role 4 can be
            // deactivated. The first account is the one whose password LoadAsAdministrator asks
            // for. Comparing pointers works because both come from the same list.
            if (user == list.GetAt(0))
                return Fail(QStringLiteral("the administrator's own account cannot be deactivated here"));
            user->m_bActive = 0;
            return RecordAndSave(list, kActUserDeactivated, QStringLiteral("user %1 deactivated").arg(user->m_strName));
        }
        QString password;
        // Measured by the minimum length in the user's own record, where Add uses the list's.
        if (!AskNewPassword(QStringLiteral("one-time password of %1: ").arg(user->m_strName), user->m_nMinimumLength,
                            password))
            return 1;
        user->SetOneTimePassword(password);
        password.fill(QLatin1Char(' '));
        // Gives back the full number of attempts, so failed logins before the reset no longer
        // count.
        user->m_nRemainingAttempts = list.m_nAttempts;
        return RecordAndSave(list, kActUserReset,
                             QStringLiteral("user %1 reset with a one-time password and active").arg(user->m_strName));
    }

    int Policy(const QStringList& args)
    {
        Options o;
        QString problem;
        if (!ParseOptions(args,
                          {QStringLiteral("--attempts"), QStringLiteral("--history"), QStringLiteral("--min-length"),
                           QStringLiteral("--inactivity"), QStringLiteral("--renewal")},
                          o, problem))
            return Usage(problem);
        // A call without any option would record a policy change that changes nothing, so it is
        // wrong use.
        if (!o.positional.isEmpty() || o.values.empty())
            return Usage(QStringLiteral("policy takes one or more of its options"));
        // All five are read before problem is tested, so with several bad values the last one is
        // reported: "--attempts 0 --renewal 40000" complains about --renewal. The upper limit of
        // 10080 minutes is seven days.
        const auto attempts = Number(o, QStringLiteral("--attempts"), 1, 100, problem);
        const auto history = Number(o, QStringLiteral("--history"), 0, 100, problem);
        const auto minimum = Number(o, QStringLiteral("--min-length"), 1, 256, problem);
        const auto inactivity = Number(o, QStringLiteral("--inactivity"), 1, 10080, problem);
        const auto renewal = Number(o, QStringLiteral("--renewal"), 0, 36500, problem);
        if (!problem.isEmpty())
            return Usage(problem);
        CCFR21_LoginUserList list;
        if (!LoadAsAdministrator(list))
            return 1;
        // Options that were not given keep the value loaded from the file.
        list.m_nAttempts = attempts.value_or(list.m_nAttempts);
        list.m_nHistoryDepth = history.value_or(list.m_nHistoryDepth);
        list.m_nMinimumLength = minimum.value_or(list.m_nMinimumLength);
        list.m_nInactivity = inactivity.value_or(list.m_nInactivity);
        list.m_nRenewalPeriod = renewal.value_or(list.m_nRenewalPeriod);
        // The loop ends at the null pointer GetAt returns behind the last user. Only the options
        // given are carried into the users; their other values stay as they are.
        for (int i = 0; CCFR21_LoginUser* u = list.GetAt(i); ++i) {
            // Lowers the remaining attempts to the new limit but never raises them: with a limit
            // of 5, a user with 2 left keeps 2 and one with 0 stays at 0; with a limit of 3, a
            // user with 5 left gets 3.
            if (attempts)
                u->m_nRemainingAttempts = std::min(u->m_nRemainingAttempts, *attempts);
            // A greater depth adds empty entries at the end, the same form NewUser gives a fresh
            // history.
            if (history)
                u->m_history.resize(size_t(*history)); // newest first: the oldest go
            if (minimum)
                u->m_nMinimumLength = *minimum;
            if (inactivity)
                u->m_nInactivity = *inactivity;
            if (renewal) {
                u->m_nRenewalPeriod = *renewal;
                // Set in both directions, so a later period above 0 makes the passwords expire
                // again.
                u->m_bNoExpiry = *renewal == 0 ? 1 : 0;
            }
        }
        // The entry states all five values as they now stand, not just the changed ones, so each
        // entry gives the whole policy without the earlier ones.
        return RecordAndSave(list, kActPolicyChanged,
                             QStringLiteral("policy: attempts %1, history %2, minimum length %3, inactivity %4 minutes, "
                                            "renewal every %5 days")
                                 .arg(list.m_nAttempts)
                                 .arg(list.m_nHistoryDepth)
                                 .arg(list.m_nMinimumLength)
                                 .arg(list.m_nInactivity)
                                 .arg(list.m_nRenewalPeriod));
    }

    const AskSecret& m_ask;
    QTextStream& m_out;
    QTextStream& m_err;
    QString m_folder;
    QString m_admin;
};

} // namespace

// Each call uses a fresh object, so nothing is carried from one command to the next. The prompt
// function and both streams are held by reference for the length of the call.
int RunAuditUsers(const QStringList& args, const AskSecret& ask, QTextStream& out, QTextStream& err)
{
    return CUsersTool(ask, out, err).Run(args);
}
