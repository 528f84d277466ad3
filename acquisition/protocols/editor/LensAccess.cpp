#include "acquisition/protocols/editor/LensAccess.h"

#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/CarteQuillon.h"
#include "acquisition/hardware/USB_Controller.h"
#include "acquisition/protocols/editor/ProtocolHome.h"

namespace oz::protocols {

namespace {

CCarte* Facade()
{
    return dynamic_cast<CCarte*>(&ProtocolCabinet());
}

CLensAccess CabinetAnswers()
{
    CLensAccess access;
    access.lensLimits = [](int values[7]) {
        CCarte* carte = Facade();
        CUSB_Controller* controller = carte && carte->Board() ? carte->Board()->Controller() : nullptr;
        return controller && carte->HasLightingControl() && controller->ReadLensLimits(values);
    };
    access.focusCalibration = [](int& low, int& high) {
        CCarte* carte = Facade();
        return carte && carte->GetFocusCalibration(low, high);
    };
    return access;
}

} // namespace

CLensAccess& LensAccess()
{
    static CLensAccess access = CabinetAnswers();
    return access;
}

void ResetLensAccess()
{
    LensAccess() = CabinetAnswers();
}

} // namespace oz::protocols
