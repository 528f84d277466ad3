// Fuzz target of the analysis program's start switches: the input is the
// command line, one argument a line.
#include "analysis/shell/StartSwitches.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList arguments =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(QLatin1Char('\n'));
    if (const auto switches = lanix::ParseStartSwitches(arguments)) {
        (void)lanix::ModeForAnalysisKind(switches->analysisKind);
        (void)switches->AuditMode();
        (void)switches->MwVariant();
    }
    return 0;
}
