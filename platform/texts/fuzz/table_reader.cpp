// Feeds arbitrary bytes to the string and colour table readers: every input
// must either load or raise CTableError.
#include "platform/texts/ColourTable.h"
#include "platform/texts/StringTable.h"
#include "platform/texts/TableError.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), data ? size : 0);
    try {
        oz::CStringTable texts;
        texts.Parse(bytes);
        for (uint32_t n : texts.Numbers())
            (void)texts.Text(n).size();
    } catch (const oz::CTableError&) {
    }
    try {
        oz::CColourTable colours;
        colours.Parse(bytes);
        (void)colours.ColourRef(447);
    } catch (const oz::CTableError&) {
    }
    return 0;
}
