#include "acquisition/protocols/editor/ProtocolHome.h"

#include "acquisition/app/CabinetAccess.h"
#include "acquisition/app/TessaroApp.h"

namespace oz::protocols {

namespace {
CAppHome* g_home = nullptr;
} // namespace

CAppHome* ProtocolHome()
{
    if (g_home)
        return g_home;
    return GetTessaroApp();
}

void SetProtocolHome(CAppHome* home)
{
    g_home = home;
}

CCabinetAccess& ProtocolCabinet()
{
    return AppCabinet();
}

} // namespace oz::protocols
