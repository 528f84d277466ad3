// Feeds arbitrary bytes to the template parsers: every input must either
// parse or be refused with a message, never crash or hang.
#include "platform/resources/ResourceScript.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), data ? qsizetype(size) : 0);
    QString error;
    oz::res::DialogTemplate dialog;
    if (oz::res::ParseDialogTemplate(bytes, dialog, &error))
        for (const auto& c : dialog.controls)
            (void)c.text.size();
    oz::res::MenuTemplate menu;
    oz::res::ParseMenuTemplate(bytes, menu, &error);
    oz::res::AcceleratorTable accelerators;
    oz::res::ParseAcceleratorTable(bytes, accelerators, &error);
    oz::res::ToolbarTemplate toolbar;
    oz::res::ParseToolbarTemplate(bytes, toolbar, &error);
    return 0;
}
