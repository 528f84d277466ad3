// The service tool's application: reads the wait after a product-id switch
// from the command line and runs the main dialog's single pass.
#pragma once

#include <QStringList>

#include <cstdint>

class QTextStream;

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

    // What is wrong with the arguments (the program's path left out): each
    // that gives no wait (a '-' or '/' without a number after it, read as no
    // wait, or an argument without either, ignored), then the usage; empty
    // when every argument gives a wait.
    static QString ArgumentProblem(const QStringList& arguments);
    // The exit code of a run whose arguments were not all understood (when
    // the run itself went well).
    static constexpr int kExitWrongArgument = 3;

    // The whole run; answers the exit code (see ExitCode). The run reads the
    // arguments as they stand; when some of them give no wait, err (the
    // standard error) is told which, and the exit code is not 0.
    int InitInstance(const QStringList& arguments, QTextStream* err = nullptr);

    int32_t m_nWaitAfterSwitch = kDefaultWaitMs;
};

} // namespace wrenfield
