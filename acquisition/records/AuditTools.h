#pragma once
// The command-line tools of the audit trail, as functions the programs in
// tools/ call (and tests run): the verifier of the journals and the
// administrator's editor of the users file.
#include <QStringList>

class QTextStream;

// audit-verify [--key-file FILE] FOLDER-OR-JOURNAL...
// Exit status: 0 every journal intact, 1 a journal is not intact (or
// missing), 2 wrong use, 3 intact up to the confirmed end but records after
// it are not verified.
int RunAuditVerify(const QStringList& args, QTextStream& out, QTextStream& err);
