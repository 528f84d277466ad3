// Fuzz target: the analysis file (both audit modes) and the template body.
// The application object is made once, before the first input: the colour
// look-ups of the documents find their table beside the program as they do in
// the program, instead of warning on every look-up that there is no
// application and looking for the table again.
#include "analysis/shell/AnalysisFile.h"
#include "analysis/shell/ImageDoc.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_analysis_files";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (bool audit : {false, true}) {
        lanix::CImageDoc doc;
        lanix::SAnalysisRead read;
        try {
            CMemFile mem(bytes);
            CArchive ar(&mem, CArchive::load);
            (void)lanix::ReadAnalysisFile(ar, doc, audit, read);
        } catch (const CException&) {
        }
    }
    lanix::CImageDoc doc;
    std::vector<QByteArray> designs;
    try {
        CMemFile mem(bytes);
        CArchive ar(&mem, CArchive::load);
        lanix::ReadTemplateBody(ar, doc, designs);
    } catch (const CException&) {
    }
    return 0;
}
