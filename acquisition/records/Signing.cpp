/*
 * Puts a signature on an image record by passing a fixed row of gates: a logged-in user, the right
 * for the action, the password, and last the journalled entry. Each gate returns its own result,
 * and the record is touched only at the last one. Refusals at the first two gates are recorded
 * here in the activity log.
 */
#include "acquisition/records/Signing.h"

#include "acquisition/records/ActivityLog.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/LoginState.h"

bool MaySign(const CCFR21_LoginState& state, int32_t action)
{
    if (action == kActionApproved)
        return state.CanApprove();
    if (action == kActionReviewed)
        return state.CanReview();
    // Any other action is refused, so a new signing action needs its own branch here.
    return false;
}

SignResult SignImage(const CCFR21_LoginState& state, CCFR21_ImageRecord& record, int32_t action,
                     const QString& password, const CImageRecord* current, const QString& document,
                     QString* attempts, bool* deactivated)
{
    const QString meaning = CCFR21_Action::GetActionText(action);
    if (!state.HasUser()) {
        // Without a user the state may have no folder; the configured one then takes the refusal.
        const QString folder = state.GetFolder().isEmpty() ? AuditConfig().folder : state.GetFolder();
        CCFR21_ActivityLogList::Record(folder, QString(), kActRightRefused,
                                       QStringLiteral("signature refused, nobody logged in: ") + meaning);
        return SignResult::NobodyLoggedIn;
    }
    const QString folder = state.GetFolder();
    const QString user = state.GetUserName();
    if (!MaySign(state, action)) {
        CCFR21_ActivityLogList::Record(folder, user, kActRightRefused, QStringLiteral("signature refused: ") + meaning);
        return SignResult::NoRight;
    }
    // From here on attempts and deactivated are filled for every outcome, an accepted password
    // included; the earlier returns leave them untouched.
    const SPasswordCheck check = CheckUserPassword(folder, user, password, PasswordPurpose::Signing);
    if (attempts)
        *attempts = check.attemptsText;
    if (deactivated)
        *deactivated = check.deactivated;
    if (check.result == kLoginUnreadable)
        return SignResult::NotRecorded;
    if (check.result != kLoginAccepted)
        return SignResult::WrongPassword;
    QString nameB, nameA;
    QString printed;
    // Trimming drops the joining blank when one part is empty; with both empty, the checked login
    // name is printed instead.
    if (state.GetUserFullName(nameB, nameA))
        printed = (nameB + QLatin1Char(' ') + nameA).trimmed();
    if (printed.isEmpty())
        printed = check.name;
    if (!record.AddActionWithDetail(action, QString(), printed, check.name, current, AuditSoftware(), AuditVersion(), AuditStation(),
                          document, folder))
        return SignResult::NotRecorded;
    return SignResult::Signed;
}
