#include "acquisition/hardware/CatalogueEnv.h"

#include "acquisition/hardware/ControllerHost.h"

namespace oz::catalogue {

CCatalogueEnv& Env()
{
    static CCatalogueEnv env;
    return env;
}

void ResetEnv()
{
    Env() = CCatalogueEnv{};
}

bool ShowSaturation()
{
    return Env().showSaturation && Env().showSaturation();
}

ThumbnailPalette Palette()
{
    return Env().palette ? Env().palette() : GreyPalette();
}

int PaletteKind()
{
    return Env().paletteKind ? Env().paletteKind() : 0;
}

int SerialMode()
{
    return Env().serialMode ? Env().serialMode() : 0;
}

bool CumulativeSerial()
{
    return Env().cumulativeSerial && Env().cumulativeSerial();
}

QString SaveFolder()
{
    return Env().saveFolder ? Env().saveFolder() : QString();
}

QString SettingsFolder()
{
    return Env().settingsFolder ? Env().settingsFolder() : QString();
}

bool AuditMode()
{
    return Env().auditMode && Env().auditMode();
}

QString WorkingFolder()
{
    if (Env().workingFolder)
        return Env().workingFolder();
    return ControllerHost().BuildWorkingPath(QString());
}

} // namespace oz::catalogue
