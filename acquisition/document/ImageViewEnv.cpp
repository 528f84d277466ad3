#include "acquisition/document/ImageViewEnv.h"

namespace oz::document {

namespace {

CImageViewEnv MakeDefaults()
{
    CImageViewEnv env;
    env.carte = []() -> CCarte* { return nullptr; };
    env.protocol = []() -> CAcqProtocol* { return nullptr; };
    env.makeProtocol = [] { return std::shared_ptr<CAcqProtocol>(); };
    env.sensorSizeForBinning = [](int, int& w, int& h) {
        w = h = 0;
        return false;
    };
    env.workingFolder = [] { return QString(); };
    env.needsFilterIndexSetup = [] { return false; };
    env.resetUserConfigFiles = [] {};
    env.updateCurrentApplication = [] {};
    return env;
}

} // namespace

CImageViewEnv& ViewEnv()
{
    static CImageViewEnv env = MakeDefaults();
    return env;
}

void ResetViewEnv()
{
    ViewEnv() = MakeDefaults();
}

} // namespace oz::document
