/*
 * Hands out the installed facade, or one shared default object while none is installed.
 */
#include "acquisition/app/CabinetAccess.h"

namespace {
CCabinetAccess* g_cabinet = nullptr;
}

CCabinetAccess& AppCabinet()
{
    static CCabinetAccess noHardware;
    return g_cabinet ? *g_cabinet : noHardware;
}

void SetAppCabinet(CCabinetAccess* cabinet)
{
    g_cabinet = cabinet;
}
