#include "acquisition/document/AcquisitionModesEnv.h"

namespace oz::document {

namespace {

CAcquisitionModesEnv MakeDefaults()
{
    CAcquisitionModesEnv env;
    env.fastAutofocus = [] { return false; };
    env.calibrationFlag = [] { return false; };
    env.applyTrayPosition = [](bool) {};
    env.autoExpoDialog = [](const SAutoExpoInfo&) { return SAutoExpoAnswer{}; };
    env.showAutoExposureTime = [](int32_t) {};
    env.metaStepMode = [](int) { return -1; };
    env.metaText = [](int, const QString&) {};
    env.metaAnimation = [](bool) {};
    env.metaProgress = [](bool) {};
    return env;
}

} // namespace

CAcquisitionModesEnv& ModesEnv()
{
    static CAcquisitionModesEnv env = MakeDefaults();
    return env;
}

void ResetModesEnv() { ModesEnv() = MakeDefaults(); }

} // namespace oz::document
