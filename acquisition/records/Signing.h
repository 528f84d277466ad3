#pragma once
// Signing an image in the audit mode (review or approval): the signer's
// right is tested and the password asked for at the action itself, every
// check counts toward the lockout, and the signature is journalled with the
// signer's full printed name before it counts.
#include <QString>

#include <cstdint>

class CCFR21_ImageRecord;
class CCFR21_LoginState;
class CImageRecord;

enum class SignResult {
    Signed,
    NobodyLoggedIn,
    NoRight,        // recorded as a refused right
    WrongPassword,  // counted; the account may have been deactivated
    NotRecorded,    // the audit trail could not be written: nothing counts
};

constexpr int32_t kActionApproved = 16, kActionReviewed = 17;

// action: kActionApproved or kActionReviewed. current: the image's record
// (the audit record keeps it as the action's snapshot). On a wrong password,
// attempts gets the " n/m " text and deactivated whether the account was closed.
SignResult SignImage(const CCFR21_LoginState& state, CCFR21_ImageRecord& record, int32_t action,
                     const QString& password, const CImageRecord* current, const QString& document,
                     QString* attempts = nullptr, bool* deactivated = nullptr);
// Whether the logged-in user holds the right of the action (without recording).
bool MaySign(const CCFR21_LoginState& state, int32_t action);
