// Fuzz target of the shared clipboard's file.
#include "platform/services/FolderClipboard.h"

#include <cstddef>
#include <cstdint>

// Feeds arbitrary bytes to the clipboard-file reader, and whatever parses on to the writer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The result is dropped, so no round trip is compared.
    if (const auto formats = oz::ReadClipboardFile(bytes))
        (void)oz::WriteClipboardFile(*formats);
    return 0;
}
