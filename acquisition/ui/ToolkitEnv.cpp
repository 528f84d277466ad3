#include "acquisition/ui/ToolkitEnv.h"

#include "platform/texts/ColourTable.h"
#include "platform/texts/StringTable.h"
#include "platform/texts/TableFiles.h"

#include <memory>

namespace oz::toolkit {

namespace {

CToolkitEnv Defaults()
{
    CToolkitEnv env;
    env.loadText = [](uint32_t number) {
        static std::unique_ptr<oz::CStringTable> table;
        if (!table) {
            table = std::make_unique<oz::CStringTable>();
            try {
                table->Load(oz::TextTablePath(QStringLiteral("ozmira")));
            } catch (...) {
                // no table: every text is empty
            }
        }
        return table->Text(number);
    };
    env.skinColour = [](uint32_t number) {
        static std::unique_ptr<oz::CColourTable> table;
        if (!table) {
            table = std::make_unique<oz::CColourTable>();
            try {
                table->Load(oz::ColourTablePath(QStringLiteral("ozmira")));
            } catch (...) {
            }
        }
        return COLORREF(table->ColourRef(number));
    };
    env.dialogScaling = [] { return false; };
    env.activeImageView = []() -> CWnd* { return nullptr; };
    return env;
}

} // namespace

CToolkitEnv& Env()
{
    static CToolkitEnv env = Defaults();
    return env;
}

void ResetEnv()
{
    Env() = Defaults();
}

QString LoadText(uint32_t number)
{
    return Env().loadText ? Env().loadText(number) : QString();
}

COLORREF SkinColour(uint32_t number)
{
    return Env().skinColour ? Env().skinColour(number) : 0;
}

bool DialogScaling()
{
    return Env().dialogScaling && Env().dialogScaling();
}

CWnd* ActiveImageView()
{
    return Env().activeImageView ? Env().activeImageView() : nullptr;
}

} // namespace oz::toolkit
