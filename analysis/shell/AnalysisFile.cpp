#include "analysis/shell/AnalysisFile.h"

#include "acquisition/document/ImageOpList.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/Gradient.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/Glp.h"
#include "acquisition/records/ImageRecord.h"
#include "analysis/app/Util.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/tools/Commentaire.h"
#include "analysis/workspace/Analyse.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

namespace lanix {

namespace {

constexpr uint8_t kDesignBlockVersion = 1;

// One design in its ".psd" form; an unreadable one is replaced by the default design.
void WriteDesign(CArchive& ar, const QByteArray& bytes)
{
    CGradient design;
    if (!bytes.isEmpty()) {
        try {
            CMemFile mem(bytes);
            CArchive in(&mem, CArchive::load);
            CGradient read;
            read.Serialize(in);
            design = read;
        } catch (const CException&) {
        }
    }
    design.Serialize(ar);
}

QByteArray ReadDesign(CArchive& ar)
{
    CGradient design;
    design.Serialize(ar);
    CMemFile mem;
    CArchive out(&mem, CArchive::store);
    design.Serialize(out);
    out.Close();
    return mem.Data();
}

// What a body read brings, kept apart until the whole file is read.
struct SBody
{
    std::unique_ptr<CAnalyse> analyse = std::make_unique<CAnalyse>();
    bool extras = false;
    CListCommentaire annotations;
    bool hasPalette = false;
    std::vector<uint8_t> palette;
    std::unique_ptr<CImageOpList> ops;
    bool hasDesigns = false;
    std::vector<QByteArray> designs;
};

void ReadBody(CArchive& ar, SBody& body, bool parameters)
{
    uint8_t typeByte = 0;
    ar >> typeByte;
    CAnalyse& a = *body.analyse;
    a.type = int16_t(typeByte);
    a.loaded = 1;
    a.Serialize(ar, parameters);
    // Types 4 and 5 are the optical-density kinds 1 and 2 of older files.
    if (typeByte == 4 || typeByte == 5) {
        a.type = CAnalyse::OpticalDensity;
        a.SetOdMode(typeByte - 3);
    }
    if (a.lastBodyResult == 0)
        return;
    body.extras = true;
    body.annotations.Serialize(ar, 0);
    int32_t count = 0;
    ar >> count;
    if (count < 0 || count > 256)
        return; // the extras end here
    if (count > 0) {
        body.hasPalette = true;
        body.palette.assign(1024, 0);
        ar.ReadExact(body.palette.data(), size_t(count) * 4);
    }
    body.ops = std::make_unique<CImageOpList>();
    body.ops->Serialize(ar);
    uint8_t version = 0;
    if (ar.Read(&version, 1) != 1)
        return; // no design block
    int32_t designs = 0;
    ar >> designs;
    if (designs < 0)
        throw CArchiveException(CArchiveException::badSchema);
    body.hasDesigns = true;
    for (int32_t n = 0; n < designs; ++n)
        body.designs.push_back(ReadDesign(ar));
}

void CommitBody(SBody& body, CImageDoc& doc)
{
    doc.m_pAnalyse = std::move(body.analyse);
    if (!body.extras)
        return;
    doc.m_annotations = body.annotations;
    if (body.hasPalette)
        doc.m_palette = std::move(body.palette);
    if (body.ops)
        doc.m_pImageOps = std::move(body.ops);
    if (body.hasDesigns)
        doc.m_nPseudoColorCount = int32_t(body.designs.size());
}

void WriteBody(CArchive& ar, CImageDoc& doc, bool parameters, const std::vector<QByteArray>& designs)
{
    CAnalyse& a = *doc.m_pAnalyse;
    ar << uint8_t(a.type & 0xFF);
    a.Serialize(ar, parameters);
    if (a.lastBodyResult == 0)
        return;
    doc.m_annotations.Serialize(ar, 0);
    const bool palette = doc.m_palette.size() == 1024;
    ar << int32_t(palette ? 256 : 0);
    if (palette)
        ar.Write(doc.m_palette.data(), 1024);
    doc.m_pImageOps->Serialize(ar);
    const int32_t count = doc.m_pImageOps->CountPseudoColor();
    ar << kDesignBlockVersion << count;
    for (int32_t n = 0; n < count; ++n)
        WriteDesign(ar, size_t(n) < designs.size() ? designs[size_t(n)] : QByteArray());
}

// Version 1 keeps its records as GLP records, which become image records.
void ReadRecord(CArchive& ar, CImageRecord& record, int32_t version)
{
    if (version == 1) {
        CGLP glp;
        glp.Serialize(ar);
        record.ImportFromGLP(glp);
        return;
    }
    if (!record.Serialize(ar))
        throw CArchiveException(CArchiveException::badSchema);
}

} // namespace

int ModeForLoadedAnalysis(int type, int odKind)
{
    switch (type) {
    case 1: return 1;
    case 2: return 2;
    case 3: return odKind >= 0 && odKind <= 2 ? 3 + odKind : -1;
    case 4: return 4;
    case 5: return 5;
    case 7: return 7;
    default: return -1;
    }
}

void WriteAnalysisBody(CArchive& ar, CImageDoc& doc, bool parameters, const std::vector<QByteArray>& designs)
{
    WriteBody(ar, doc, parameters, designs);
}

void ReadTemplateBody(CArchive& ar, CImageDoc& doc, std::vector<QByteArray>& designs)
{
    SBody body;
    ReadBody(ar, body, true);
    designs = body.designs;
    CommitBody(body, doc);
}

void WriteAnalysisFile(CArchive& ar, CImageDoc& doc, bool auditMode, const std::vector<QByteArray>& designs)
{
    if (!doc.m_pImage)
        throw CArchiveException(CArchiveException::genericException);
    ar << kAnalysisFileVersion;
    ar << int32_t(doc.m_pEnhStartBuffer ? 1 : 0);
    if (doc.m_pEnhStartBuffer)
        doc.m_pEnhStartBuffer->Serialize(ar);
    doc.m_pImage->Serialize(ar, false);
    ar << int32_t(doc.m_pEnhStartRecord ? 1 : 0);
    if (doc.m_pEnhStartRecord)
        doc.m_pEnhStartRecord->Serialize(ar);
    doc.m_imageRecord.Serialize(ar);
    CUtil::SerializeDibPointer(ar, doc.m_pSource);
    WriteBody(ar, doc, false, designs);
    ar << doc.m_nPaletteCode;
    ar << uint8_t(auditMode ? 1 : 0);
    if (auditMode)
        doc.m_auditRecord.Serialize(ar, nullptr);
}

AnalysisReadResult ReadAnalysisFile(CArchive& ar, CImageDoc& doc, bool auditMode, SAnalysisRead& read)
{
    int32_t version = 0;
    ar >> version;
    read.version = version;
    if (version < 1 || version > kAnalysisFileVersion)
        throw CArchiveException(CArchiveException::badSchema);
    if (auditMode && version < 4)
        return AnalysisReadResult::Refused;

    int32_t flag = 0;
    std::unique_ptr<CBaseDib> enhBuffer;
    ar >> flag;
    if (flag == 1) {
        enhBuffer = std::make_unique<CBaseDib>();
        enhBuffer->Serialize(ar);
    }
    auto image = std::make_unique<CDib>();
    image->Serialize(ar, false);
    std::unique_ptr<CImageRecord> enhRecord;
    ar >> flag;
    if (flag == 1) {
        enhRecord = std::make_unique<CImageRecord>();
        ReadRecord(ar, *enhRecord, version);
    }
    CImageRecord record;
    ReadRecord(ar, record, version);
    std::unique_ptr<CDib> source;
    CUtil::SerializeDibPointer(ar, source);
    SBody body;
    // The lane frame read with the body must lie in the image it was drawn on.
    body.analyse->mw->SetImage(nullptr, image->GetWidth(), image->GetHeight());
    ReadBody(ar, body, false);
    int32_t paletteCode = 1;
    if (version >= 3)
        ar >> paletteCode;
    std::unique_ptr<CCFR21_ImageRecord> audit;
    if (version >= 4) {
        uint8_t fileAudit = 0;
        ar >> fileAudit;
        if ((fileAudit != 0) != auditMode)
            return AnalysisReadResult::Refused;
        if (fileAudit) {
            audit = std::make_unique<CCFR21_ImageRecord>();
            audit->Serialize(ar, nullptr);
        }
    }

    // The whole file was read: the document takes it.
    doc.m_pEnhStartBuffer = std::move(enhBuffer);
    doc.m_pImage = std::move(image);
    doc.BuildDisplayImages();
    doc.m_pEnhStartRecord = std::move(enhRecord);
    doc.m_imageRecord = record;
    if (source) {
        source->KeepPixelsOnly();   // copied from, never shown
        doc.m_pSource = std::move(source);
    }
    read.designs = body.designs;
    CommitBody(body, doc);
    // The spots the file holds are those the analysis was saved with (the
    // user's edits among them): entering the steps again keeps them until
    // detection is asked for again.
    if (CAnalyse* a = doc.m_pAnalyse.get(); a && a->type == CAnalyse::OpticalDensity && a->od)
        for (const auto& lane : a->od->lanes)
            if (lane && !lane->spotLimits.empty())
                lane->separationsEdited = true;
    doc.m_nPaletteCode = paletteCode;
    if (audit)
        doc.m_auditRecord.CopyFrom(*audit);
    doc.m_bLoadedFromAnalysisFile = 1;
    return AnalysisReadResult::Read;
}

} // namespace lanix
