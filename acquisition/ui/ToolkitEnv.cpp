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
    // Each table is read again when the tables' folder changed since it was
    // read (a text asked for before the program set its folder is no reason
    // to keep an empty table).
    env.loadText = [](uint32_t number) {
        static std::unique_ptr<oz::CStringTable> table;
        static QString readFrom;
        const QString path = oz::TextTablePath(QStringLiteral("ozmira"));
        if (!table || path != readFrom) {
            table = std::make_unique<oz::CStringTable>();
            readFrom = path;
            try {
                table->Load(path);
            } catch (...) {
                // no table: every text is empty
            }
        }
        return table->Text(number);
    };
    env.ownText = env.loadText;
    env.skinColour = [](uint32_t number) {
        static std::unique_ptr<oz::CColourTable> table;
        static QString readFrom;
        const QString path = oz::ColourTablePath(QStringLiteral("ozmira"));
        if (!table || path != readFrom) {
            table = std::make_unique<oz::CColourTable>();
            readFrom = path;
            try {
                table->Load(path);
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

QString OwnText(uint32_t number)
{
    return Env().ownText ? Env().ownText(number) : QString();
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
