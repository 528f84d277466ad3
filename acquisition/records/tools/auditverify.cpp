// Checks the audit journals of an audit folder (or the journal files given)
// and names every changed, deleted, inserted, reordered or missing record.
// See RunAuditVerify (AuditTools.h) and docs/audit-trail.md.
#include "acquisition/records/AuditTools.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const int status = RunAuditVerify(app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return status;
}
