#include "acquisition/document/AcquisitionModesEnv.h"

namespace oz::document {

namespace {

CAcquisitionModesEnv MakeDefaults()
{
    CAcquisitionModesEnv env;
    env.fastAutofocus = [] { return false; };
    env.calibrationFlag = [] { return false; };
    env.autoExpoDialog = [](const SAutoExpoInfo&) { return SAutoExpoAnswer{}; };
    env.showAutoExposureTime = [](int32_t) {};
    env.metaStepMode = [](int) { return -1; };
    env.metaText = [](int, const QString&, bool) {};
    env.metaAnimation = [](bool) {};
    env.metaProgress = [](bool) {};
    env.metaProtocolInUse = [] { return false; };
    env.metaStepCount = [] { return 0; };
    env.metaStep = [](int, QString&, int&) { return false; };
    env.metaHasPostProcess = [] { return false; };
    env.metaStepModeName = [](int) { return QString(); };
    env.metaStepRole = [](int) { return -1; };
    env.metaPanelRect = [](QRect&) { return false; };
    env.showCapturePanel = [](int) {};
    env.photoControls = [](bool) {};
    env.showSeriesImage = [](int) {};
    env.keepCatalogue = [] {};
    env.metaPanelForView = [](CWnd*) {};
    env.metaPanelPlace = [](CWnd*, int, int) {};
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
