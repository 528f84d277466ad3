// Fuzz entry over what servers and the network tool send back: each line of
// the input read as a machine-listing line and as a terse tool line. Every
// input must end in parsed fields; a listed name is used as a file name only
// when it is a plain one.
#include "platform/net/FtpClient.h"
#include "platform/net/Wlan.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QByteArray& line : input.split('\n')) {
        oz::net::FtpEntry entry;
        if (oz::net::ParseMachineListingLine(line, entry) && oz::net::IsPlainRemoteName(entry.name)) {
            if (entry.name.contains(QLatin1Char('/')) || entry.name == QLatin1String(".."))
                __builtin_trap();
        }
        (void)oz::net::SplitTerseLine(line);
    }
    return 0;
}
