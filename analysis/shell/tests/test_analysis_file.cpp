// The analysis file and the template: version 4 round trip, the older
// versions, the audit-mode rules, damaged files that leave the document as
// it was, atomic saves, and the parameter form chosen by the extension.
#include "acquisition/image/Dib.h"
#include "acquisition/records/Glp.h"
#include "analysis/app/Util.h"
#include "analysis/shell/AnalysisFile.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/mw/MwAnalyse.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/testing/FullDisk.h"
#include "platform/testing/ServiceDoubles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using lanix::AnalysisReadResult;
using lanix::CImageDoc;

namespace {

// A document with a 12-bit gel picture, a named record, a source image, a
// molecular-weight analysis, a palette and a palette code.
std::unique_ptr<CImageDoc> SampleDoc()
{
    auto doc = std::make_unique<CImageDoc>();
    doc->m_pImage = std::make_unique<CDib>();
    doc->m_pImage->CreateGreyWedge(40, 20, 12, false, true, true);
    doc->m_pSource = std::make_unique<CDib>();
    doc->m_pSource->CopyFrom(*doc->m_pImage);
    doc->m_imageRecord.SetImageName(QStringLiteral("gel-17"));
    doc->GetAnalyse()->type = lanix::CAnalyse::MolecularWeight;
    doc->GetAnalyse()->mw->SetImage(nullptr, 40, 20);
    doc->m_palette.assign(1024, 0);
    for (int k = 0; k < 256; ++k)
        doc->m_palette[size_t(4 * k + 1)] = uint8_t(k);
    doc->m_nPaletteCode = 3;
    return doc;
}

QByteArray WriteFile(CImageDoc& doc, bool audit)
{
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    lanix::WriteAnalysisFile(ar, doc, audit, {});
    ar.Close();
    return mem.Data();
}

AnalysisReadResult ReadBytes(const QByteArray& bytes, CImageDoc& doc, bool audit, lanix::SAnalysisRead& read)
{
    CMemFile mem(bytes);
    CArchive ar(&mem, CArchive::load);
    return lanix::ReadAnalysisFile(ar, doc, audit, read);
}

int32_t IntAt(const QByteArray& b, qsizetype at)
{
    return int32_t(uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
                   uint32_t(uint8_t(b[at + 3])) << 24);
}

} // namespace

TEST(AnalysisFile, VersionFourRoundTripsTheDocument)
{
    auto doc = SampleDoc();
    const QByteArray bytes = WriteFile(*doc, false);
    EXPECT_EQ(IntAt(bytes, 0), 4) << "version";
    EXPECT_EQ(IntAt(bytes, 4), 0) << "no enhancement start buffer";
    EXPECT_EQ(IntAt(bytes, bytes.size() - 5), 3) << "palette code";
    EXPECT_EQ(bytes.back(), '\0') << "written outside the audit mode";

    CImageDoc back;
    lanix::SAnalysisRead read;
    ASSERT_EQ(ReadBytes(bytes, back, false, read), AnalysisReadResult::Read);
    EXPECT_EQ(read.version, 4);
    ASSERT_NE(back.GetImage(), nullptr);
    EXPECT_EQ(back.GetImage()->GetWidth(), 40);
    EXPECT_EQ(back.GetImage()->GetHeight(), 20);
    ASSERT_NE(back.GetSourceImage(), nullptr);
    EXPECT_EQ(back.m_imageRecord.GetImageName(), "gel-17");
    EXPECT_EQ(back.GetAnalyse()->type, lanix::CAnalyse::MolecularWeight);
    EXPECT_EQ(back.GetAnalyse()->loaded, 1);
    EXPECT_EQ(back.m_palette, doc->m_palette);
    EXPECT_EQ(back.m_nPaletteCode, 3);
    EXPECT_EQ(back.m_bLoadedFromAnalysisFile, 1);
    EXPECT_EQ(WriteFile(back, false), bytes) << "written again byte for byte";
}

TEST(AnalysisFile, OlderVersionsOutsideTheAuditModeOnly)
{
    auto doc = SampleDoc();
    const QByteArray v4 = WriteFile(*doc, false);
    // Version 3 ends after the palette code, version 2 after the analysis body.
    QByteArray v3 = v4.left(v4.size() - 1);
    v3[0] = 3;
    QByteArray v2 = v4.left(v4.size() - 5);
    v2[0] = 2;
    const struct
    {
        const QByteArray* bytes;
        int32_t code;
    } cases[] = {{&v3, 3}, {&v2, 1}};
    for (const auto& c : cases) {
        CImageDoc back;
        back.m_nPaletteCode = 9;
        lanix::SAnalysisRead read;
        ASSERT_EQ(ReadBytes(*c.bytes, back, false, read), AnalysisReadResult::Read) << int(c.bytes->at(0));
        EXPECT_EQ(back.m_nPaletteCode, c.code);
        EXPECT_EQ(back.m_imageRecord.GetImageName(), "gel-17");
        CImageDoc refused;
        EXPECT_EQ(ReadBytes(*c.bytes, refused, true, read), AnalysisReadResult::Refused);
        EXPECT_EQ(refused.GetImage(), nullptr);
    }
    // Unknown versions are refused as damaged.
    for (char version : {char(5), char(0)}) {
        QByteArray other = v4;
        other[0] = version;
        CImageDoc back;
        lanix::SAnalysisRead read;
        EXPECT_THROW(ReadBytes(other, back, false, read), CArchiveException) << int(version);
    }
}

TEST(AnalysisFile, TheAuditModeOfTheFileMustBeTheCurrentOne)
{
    auto doc = SampleDoc();
    const QByteArray plain = WriteFile(*doc, false);
    const QByteArray audited = WriteFile(*doc, true);
    lanix::SAnalysisRead read;
    CImageDoc a, b, c;
    EXPECT_EQ(ReadBytes(plain, a, true, read), AnalysisReadResult::Refused);
    EXPECT_EQ(a.GetImage(), nullptr) << "a refused file changes nothing";
    EXPECT_EQ(ReadBytes(audited, b, false, read), AnalysisReadResult::Refused);
    EXPECT_EQ(b.GetImage(), nullptr);
    EXPECT_EQ(ReadBytes(audited, c, true, read), AnalysisReadResult::Read);
    EXPECT_NE(c.GetImage(), nullptr);
}

TEST(AnalysisFile, ATruncatedFileLeavesTheDocumentAsItWas)
{
    auto doc = SampleDoc();
    const QByteArray bytes = WriteFile(*doc, false);
    for (qsizetype cut : {qsizetype(3), qsizetype(8), bytes.size() / 3, bytes.size() / 2, bytes.size() - 6}) {
        auto target = SampleDoc();
        target->m_imageRecord.SetImageName(QStringLiteral("kept"));
        CDib* image = target->GetImage();
        lanix::SAnalysisRead read;
        EXPECT_THROW(ReadBytes(bytes.left(cut), *target, false, read), CException) << cut;
        EXPECT_EQ(target->GetImage(), image) << cut;
        EXPECT_EQ(target->m_imageRecord.GetImageName(), "kept") << cut;
        EXPECT_EQ(target->m_bLoadedFromAnalysisFile, 0) << cut;
    }
}

TEST(AnalysisFile, FilesOnDiskSavedWholeOrNotAtAll)
{
    oz::test::CServiceDoubles doubles;
    QTemporaryDir dir;
    auto doc = SampleDoc();
    const QString path = dir.path() + "/gel.ANA";
    ASSERT_TRUE(doc->SaveAnalysisFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // A failed save reports false and leaves the old file byte-identical.
    doc->m_nPaletteCode = 5;
    {
        oz::test::CFullDisk full;
        if (full.IsActive()) {
            EXPECT_FALSE(doc->SaveAnalysisFile(path));
        }
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    CImageDoc back;
    ASSERT_TRUE(back.LoadAnalysisFile(path));
    EXPECT_EQ(back.m_nPaletteCode, 3);

    // A damaged file is reported with text 281 and changes nothing.
    QFile cut(dir.path() + "/cut.ANA");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(before.left(before.size() / 2));
    cut.close();
    CImageDoc untouched;
    EXPECT_FALSE(untouched.LoadAnalysisFile(cut.fileName()));
    EXPECT_EQ(untouched.GetImage(), nullptr);
    ASSERT_EQ(doubles.boxes->shown.size(), 1u);
    EXPECT_EQ(doubles.boxes->shown[0].textId, 281u);
}

TEST(AnalysisFile, TemplatesCarryTheParameterFormAndTheirType)
{
    oz::test::CServiceDoubles doubles;
    QTemporaryDir dir;
    auto doc = SampleDoc();
    doc->GetAnalyse()->type = lanix::CAnalyse::OpticalDensity;
    doc->GetAnalyse()->SetOdMode(2);
    const QString path = dir.path() + "/od.Par";
    ASSERT_TRUE(doc->SaveTemplateArchive(path));

    // Read into a molecular-weight document: the type comes from the template.
    auto mw = SampleDoc();
    ASSERT_TRUE(mw->LoadTemplateArchive(path));
    EXPECT_EQ(mw->GetAnalyse()->type, lanix::CAnalyse::OpticalDensity);
    EXPECT_EQ(lanix::ModeForLoadedAnalysis(mw->GetAnalyse()->type, mw->GetAnalyse()->odMode), 5);
    EXPECT_EQ(mw->m_imageRecord.GetImageName(), "gel-17") << "a template changes the analysis only";

    // The mode table of a loaded analysis.
    EXPECT_EQ(lanix::ModeForLoadedAnalysis(1, 0), 1);
    EXPECT_EQ(lanix::ModeForLoadedAnalysis(3, 0), 3);
    EXPECT_EQ(lanix::ModeForLoadedAnalysis(7, 0), 7);
    EXPECT_EQ(lanix::ModeForLoadedAnalysis(0, 0), -1);
}

namespace {

// Hand-made bytes of the GLP record's archive form.
struct SGlpBytes
{
    QByteArray b;
    SGlpBytes& Int(int32_t v)
    {
        for (int k = 0; k < 4; ++k)
            b.append(char(uint32_t(v) >> (8 * k) & 0xFF));
        return *this;
    }
    SGlpBytes& Text(const char* t)
    {
        b.append(char(qstrlen(t)));
        b.append(t);
        return *this;
    }
    SGlpBytes& List(std::initializer_list<int32_t> values)
    {
        b.append(char(values.size())).append('\0');
        for (int32_t v : values)
            Int(v);
        return *this;
    }
};

// A record as tagged: the fixed part, then the trailing fields the tag's number has.
QByteArray GlpRecord(const char* tag, const char* name)
{
    SGlpBytes g;
    g.Text(tag).Int(1);
    g.Text("Gel").Text("").Text("12/18/26").Text("10:00:00").Text("1.2 m").Text("f/4").Text("");
    g.Int(1).Int(25).Int(0).Int(94).Int(125).Int(1);
    g.Int(1).Int(2).Int(30).Int(40);
    g.Text(name);
    g.List({}).List({}).List({5}).List({-3}).List({}).List({0, 2});
    const int version = QByteArray(tag).mid(2).replace('.', "").toInt();
    if (version >= 116)
        g.Int(7);
    if (version >= 117)
        g.Text("flat");
    if (version >= 118)
        g.Text("2/5");
    return g.b;
}

} // namespace

TEST(AnalysisFile, GlpRecordArchiveFormFollowsItsTag)
{
    const struct
    {
        const char* tag;
        int32_t sideValue;
        const char* vignetting;
        const char* series;
    } cases[] = {{"BP1.00", 0, "", ""}, {"BP1.16", 7, "", ""}, {"BP1.17", 7, "flat", ""}, {"BP1.20", 7, "flat", "2/5"}};
    for (const auto& c : cases) {
        const QByteArray bytes = GlpRecord(c.tag, "gel-17");
        CGLP glp;
        {
            CMemFile mem(bytes);
            CArchive ar(&mem, CArchive::load);
            glp.Serialize(ar);
            EXPECT_EQ(ar.BytesLeft(), 0u) << c.tag;
        }
        EXPECT_EQ(glp.m_strVersionTag, c.tag);
        EXPECT_EQ(glp.m_nLongExposure, 1);
        EXPECT_EQ(glp.GetTitle(), "Gel");
        EXPECT_EQ(glp.GetDate(), "12/18/26");
        EXPECT_EQ(glp.GetIrisAperture(), "f/4");
        EXPECT_EQ(glp.m_nExposureTime, 25);
        EXPECT_EQ(glp.m_nInversion, 1);
        EXPECT_EQ(glp.m_crop, (SRecordRect{1, 2, 30, 40}));
        EXPECT_EQ(glp.GetImageName(), "gel-17");
        EXPECT_EQ(glp.m_loadedMovements.Values(), (std::vector<int32_t>{0, 2}));
        EXPECT_EQ(glp.m_loadedBrightness.Values(), (std::vector<int32_t>{-3}));
        EXPECT_EQ(glp.m_nSideFileValue, c.sideValue) << c.tag;
        EXPECT_EQ(glp.m_strVignetting, c.vignetting) << c.tag;
        EXPECT_EQ(glp.m_nVignetting, *c.vignetting ? 1 : 0) << c.tag;
        EXPECT_EQ(glp.m_nSummed, *c.series ? 1 : 0) << c.tag;

        CMemFile out;
        CArchive ar(&out, CArchive::store);
        glp.Serialize(ar);
        ar.Close();
        EXPECT_EQ(out.Data(), bytes) << "written again byte for byte: " << c.tag;
    }

    // Another tag form, or a record cut short, throws and leaves the record as it was.
    QByteArray badTag = GlpRecord("BP1.20", "x");
    badTag[4] = 'x';
    const QByteArray cut = GlpRecord("BP1.20", "x").chopped(1);
    for (const QByteArray* bytes : {static_cast<const QByteArray*>(&badTag), &cut}) {
        CGLP glp;
        glp.m_strTitle = QStringLiteral("kept");
        CMemFile mem(*bytes);
        CArchive ar(&mem, CArchive::load);
        EXPECT_THROW(glp.Serialize(ar), CArchiveException);
        EXPECT_EQ(glp.GetTitle(), "kept");
    }
}

TEST(AnalysisFile, VersionOneReadsItsGlpRecordsIntoImageRecords)
{
    // Version 1: no palette code, no audit byte; both records in the GLP form.
    auto doc = SampleDoc();
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        ar << int32_t(1) << int32_t(0);
        doc->m_pImage->Serialize(ar, false);
        ar << int32_t(1);
        ar.Write(GlpRecord("BP1.19", "start").constData(), size_t(GlpRecord("BP1.19", "start").size()));
        const QByteArray record = GlpRecord("BP1.20", "gel-1");
        ar.Write(record.constData(), size_t(record.size()));
        std::unique_ptr<CDib> none;
        lanix::CUtil::SerializeDibPointer(ar, none);
        lanix::WriteAnalysisBody(ar, *doc, false, {});
        ar.Close();
    }
    const QByteArray v1 = mem.Data();

    CImageDoc back;
    back.m_nPaletteCode = 9;
    lanix::SAnalysisRead read;
    ASSERT_EQ(ReadBytes(v1, back, false, read), AnalysisReadResult::Read);
    EXPECT_EQ(read.version, 1);
    EXPECT_EQ(back.m_nPaletteCode, 1);
    EXPECT_EQ(back.m_imageRecord.GetImageName(), "gel-1");
    ASSERT_NE(back.m_pEnhStartRecord, nullptr);
    EXPECT_EQ(back.m_pEnhStartRecord->GetImageName(), "start");
    EXPECT_EQ(back.GetAnalyse()->type, lanix::CAnalyse::MolecularWeight);
    ASSERT_NE(back.GetImage(), nullptr);
    EXPECT_EQ(back.GetImage()->GetWidth(), 40);

    // Refused in the audit mode; cut inside the second record: damaged, the document untouched.
    CImageDoc audit;
    EXPECT_EQ(ReadBytes(v1, audit, true, read), AnalysisReadResult::Refused);
    EXPECT_EQ(audit.GetImage(), nullptr);
    const qsizetype recordEnd = v1.indexOf("gel-1") + 3;
    CImageDoc damaged;
    EXPECT_THROW(ReadBytes(v1.left(recordEnd), damaged, false, read), CArchiveException);
    EXPECT_EQ(damaged.GetImage(), nullptr);
}
