// Fuzz target of the module cameras' settings sets: any bytes as the settings
// file of each generation, and one of the four sets (the input's length picks
// it) read from it. The camera objects (with their frame buffers, which take
// most of the time of making one) are made once; a set read keeps the values
// its file does not give, as it does in a camera.
#include "camera/module_sdk/ModuleCameraDevice.h"

#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/FuzzFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        SetFoldersRoot(oz::fuzz::ScratchFolder());
        return true;
    }();
    (void)ready;
    static CModuleCameraDevice first(false), second(true);
    for (CModuleCameraDevice* camera : {&first, &second}) {
        const QString path = CSettingsStore("Zembra", camera == &second ? "PR730QK" : "730QK").FilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 0;
            f.write(reinterpret_cast<const char*>(data), qsizetype(size));
        }
        (void)camera->LoadSettingsSet(int(size % 4));
        // The settings layer keeps what it last read of a file; an empty file
        // read again lets go of this input's values before the next input, so
        // that an input leaves behind no more blocks than it found (where one
        // does, the leak check runs, which is what it is there for).
        {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.close();
        }
        (void)CSettingsStore("Zembra", camera == &second ? "PR730QK" : "730QK").GetProfileInt("", "", 0);
    }
    return 0;
}
