// Reads the profile scratch file back from arbitrary bytes onto three laid
// lanes: the borders read go onto the lanes, and what is left must still draw.
// The working folder, where the analysis writes its files (with their syncs)
// as it ends, is in memory.
#include "analysis/mw/MwAnalyse.h"
#include "platform/testing/FuzzFolder.h"

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_mw_profile_scratch";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
    lanix::CMwAnalyse analysis;
    analysis.workingFolder = oz::fuzz::ScratchFolder();
    analysis.SetImage(nullptr, 400, 300);
    analysis.frame.SetBounds(400, 300);
    analysis.frame.rect = lanix::MwRect{30, 20, 330, 280};
    analysis.frame.laneCount = 3;
    analysis.frame.BuildLanes(analysis, true, true);
    {
        QFile file(analysis.ProfileScratchPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    analysis.RestoreLaneBorders();
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(0);
    CBitmap bitmap;
    bitmap.Attach(image);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    analysis.Draw(&dc, RECT{0, 0, 64, 64}, 0.1, 0.1, POINT{0, 0});
    dc.SelectObject(old);
    return 0;
}
