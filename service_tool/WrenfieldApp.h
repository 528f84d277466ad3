// The service tool's application: reads the wait after a product-id switch
// from the command line and runs the main dialog's single pass.
#pragma once

#include <QStringList>

#include <cstdint>

namespace wrenfield {

// The integer at the start of a text, read as the C library's atoi reads it:
// leading blanks skipped, an optional sign, the digits up to the first
// non-digit; 0 when no number begins the text. Values beyond 32 bits are held
// at the nearest limit.
int32_t LeadingInteger(const QString& text);

class CWrenfieldApp {
public:
    static constexpr int32_t kDefaultWaitMs = 1000;

    // Every argument that begins with '-' or '/' sets the wait to the number
    // that follows; the last one wins; other arguments are ignored. The first
    // entry is the program's own path and is not an argument.
    void ParseCommandLine(const QStringList& arguments);

    // The whole run; answers the exit code (see ExitCode).
    int InitInstance(const QStringList& arguments);

    int32_t m_nWaitAfterSwitch = kDefaultWaitMs;
};

} // namespace wrenfield
