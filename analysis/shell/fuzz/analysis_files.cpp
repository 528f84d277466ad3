// Fuzz target: the analysis file (both audit modes) and the template body.
#include "analysis/shell/AnalysisFile.h"
#include "analysis/shell/ImageDoc.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
