// The image enhancement window: the enhancement list with its undo and
// replay, the panel's values and undo history, and the tool dialogs.
#include "acquisition/document/ImageOpList.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/records/LoginUsers.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "analysis/shell/AnalysisViews.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/Commentaire.h"
#include "analysis/tools/EnhDialogs.h"
#include "analysis/workspace/Analyse.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/MessageRecorder.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

#include <sodium.h>

#include <gtest/gtest.h>

using lanix::CEnhCommentDlg;
using lanix::CEnhFunctionFormView;
using lanix::CEnhRotateDlg;
using lanix::CEnhSymbolDlg;
using lanix::CFormImageView;
using lanix::EnhActionParam;
using lanix::EnhGroupParam;

namespace {

QString EnhSourceDir()
{
    const char* dir = std::getenv("OZ_SOURCE_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QStringLiteral(".");
}

void SaveEnhShot(CWnd* wnd, const char* name)
{
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(wnd, QString::fromLocal8Bit(out) + "/" + QLatin1String(name));
}

void PumpEnh()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

std::vector<int> PixelsOf(const CDib& dib)
{
    const CBaseDib* image = dib.GetImage();
    std::vector<int> pixels{dib.GetWidth(), dib.GetHeight()};
    for (int y = 0; y < dib.GetHeight(); ++y)
        for (int x = 0; x < dib.GetWidth(); ++x)
            pixels.push_back(image->GetPixel(x, y));
    return pixels;
}

// The view's commands as the panel and the dialogs send them (the window's
// message routing belongs to the image window itself).
class EnhancementTarget : public oz::test::WindowRecorder
{
public:
    CFormImageView* view = nullptr;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == lanix::WM_ENHANCEMENT && view)
            view->OnEnhancement(w, l);
        return oz::test::WindowRecorder::WindowProc(msg, w, l);
    }
};

class EnhancementWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetFoldersRoot(m_dir.path());
        oz::CWindowRegistry::SetRegistryFolder(m_dir.path() + "/registry");
        oz::res::SetResourcesFolder(EnhSourceDir() + "/resources");
        oz::res::SetResourceProgram(QStringLiteral("lanix"));
        oz::SetTextsFolder(EnhSourceDir() + "/resources/texts");
        doubles.boxes->Answer(311, IDNO);
    }
    void TearDown() override
    {
        if (app) {
            if (frame && CWnd::FromHandle(frame->m_hWnd) == frame)
                frame->DestroyWindow();
            app->ExitInstance();
            app.reset();
        }
        oz::CWindowRegistry::SetRegistryFolder(QString());
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
        oz::SetTextsFolder(QString());
        SetFoldersRoot(QString());
        SetAuditConfig(SAuditConfig());
    }
    // A 12-bit gel with no symmetry (each pixel its own value), saved as TIFF.
    QString PatternedGel()
    {
        CDib dib;
        dib.CreateGreyWedge(48, 24, 12, false, true, true);
        std::vector<double> values;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 48; ++x)
                values.push_back(double((x * 37 + y * 211) % 4000));
        dib.SetPixelsFromArray(values);
        QString path = m_dir.path() + "/pattern";
        EXPECT_EQ(dib.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
        return path;
    }
    // The program started on the gel, in its enhancement window; with an
    // audit folder the gel comes as an audit archive and Admin logs in.
    void OpenEnhancement(const QString& auditFolder = QString())
    {
        QString gel = PatternedGel();
        if (!auditFolder.isEmpty()) {
            lanix::CImageDoc source;
            ASSERT_TRUE(source.OpenImageFile(gel));
            gel = m_dir.path() + "/gel.CFR";
            CFile file(gel, CFile::modeCreate | CFile::modeWrite);
            CArchive ar(&file, CArchive::store, 4096);
            source.m_auditRecord.Serialize(ar, source.GetImage()->GetImage());
            ar.Close();
            file.Close();
        }
        app = std::make_unique<lanix::CGelmoraApp>(
            std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(m_dir.path() + "/settings.ini")));
        app->m_strWorkingFolder = m_dir.path();
        app->m_arguments = {"-Gel Cabinet", "-" + auditFolder, "-" + gel, "-1", "-0", "-0", "-4095", "-1",
                            "-PellixZorClass", "-1", "-0", "-0"};
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        ASSERT_NE(frame, nullptr);
        PumpEnh();
        if (!auditFolder.isEmpty()) {
            ASSERT_TRUE(frame->CheckUserRight(0, true));
            if (!frame->MDIGetActive())
                app->GetTemplateOf(129)->OpenDocumentFile(gel);
            PumpEnh();
        }
        ASSERT_NE(frame->MDIGetActive(), nullptr) << "the gel opens";
        frame->SendMessage(lanix::WM_ANALYSIS_MODE, 1, 0);
        PumpEnh();
        enh = dynamic_cast<lanix::CImageEnhSplitter*>(frame->MDIGetActive());
        ASSERT_NE(enh, nullptr);
        view = enh->GetImageView();
        ASSERT_NE(view, nullptr);
        doc = view->GetDocument();
        ASSERT_NE(doc, nullptr);
        panel = view->GetEnhancementPanel();
        ASSERT_NE(panel, nullptr);
        target.view = view;
        ASSERT_TRUE(target.CreateEx(0, QStringLiteral("Static"), QString(), WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
        panel->m_pTargetView = &target;
    }
    std::vector<int> Kinds() const
    {
        std::vector<int> kinds;
        CImageOpRecord* op = nullptr;
        for (bool more = doc->m_pImageOps->GetFirst(op); more && op; more = doc->m_pImageOps->GetNext(op))
            kinds.push_back(op->m_kind);
        return kinds;
    }

    QTemporaryDir m_dir;
    oz::test::CServiceDoubles doubles;
    std::unique_ptr<lanix::CGelmoraApp> app;
    lanix::CMainFrame* frame = nullptr;
    lanix::CImageEnhSplitter* enh = nullptr;
    CFormImageView* view = nullptr;
    lanix::CImageDoc* doc = nullptr;
    CEnhFunctionFormView* panel = nullptr;
    EnhancementTarget target;
};

} // namespace

TEST_F(EnhancementWindowTest, UndoingTheNewestTwoOfRotationMirrorAndBrightnessLeavesTheRotationPixelForPixel)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement());
    SaveEnhShot(frame, "lanix_enhancement_panel.png");
    const std::vector<int> original = PixelsOf(*doc->GetImage());
    CDib rotatedOnce;
    rotatedOnce.CopyFrom(*doc->GetImage());
    rotatedOnce.Rotate(90.0, true, true);

    view->OnEnhancement(0, 0);   // rotate 90
    view->OnEnhancement(1, 0);   // each row reversed
    view->OnEnhancement(9, 65);  // brightness
    EXPECT_EQ(Kinds(), (std::vector<int>{kOpRotate90, kOpMirrorVertical, kOpBrightness}));
    EXPECT_EQ(doubles.boxes->Count(311), 1) << "the optimal display is asked for after a brightness change";
    EXPECT_NE(PixelsOf(*doc->GetImage()), PixelsOf(rotatedOnce));
    EXPECT_EQ(CEnhFunctionFormView::UndoHistoryLines(*doc->m_pImageOps),
              (QStringList{"Brightness (65%)", "Vertical mirror", QStringLiteral("Image Rotation (90\u00b0)")}));

    // The undo history's choice reaches the panel through the main frame.
    frame->SendMessage(WM_USER + 5, 8, 2);
    PumpEnh();
    EXPECT_EQ(Kinds(), (std::vector<int>{kOpRotate90}));
    EXPECT_EQ(PixelsOf(*doc->GetImage()), PixelsOf(rotatedOnce));
    EXPECT_EQ(doc->GetImageRecord().GetTreatments().Count(), 1);
    EXPECT_EQ(panel->BrightnessEdit()->GetWindowText(), "50") << "no brightness left in the list";

    // Reset: the list emptied, the image as opened.
    view->OnEnhancement(4, 0);
    EXPECT_TRUE(Kinds().empty());
    EXPECT_EQ(PixelsOf(*doc->GetImage()), original);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(EnhancementWindowTest, InTheAuditModeEachEnhancementAndEachUndoIsAudited)
{
    const QString folder = m_dir.path() + "/audit";
    ASSERT_TRUE(QDir().mkpath(folder));
    passwords::SetParameters(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    CCFR21_LoginUserList users;
    users.m_nHistoryDepth = 3;
    auto admin = std::make_unique<CCFR21_LoginUser>();
    admin->m_strName = QStringLiteral("Admin");
    admin->m_history.assign(3, QByteArray());
    admin->SetPassword(QStringLiteral("Adminpw"));
    admin->m_nRenewalPeriod = 0;
    ASSERT_TRUE(users.AddUser(std::move(admin)));
    ASSERT_TRUE(users.Save(folder, true));
    lanix::CMainFrame::DefaultLoginPrompt() = [](QString& name, QString& password) {
        name = QStringLiteral("Admin");
        password = QStringLiteral("Adminpw");
        return true;
    };
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement(folder));
    ASSERT_TRUE(app->IsAuditMode());
    CCFR21_ListAction& journal = doc->GetAuditRecord().GetActionList();
    const int before = journal.GetCount();
    view->OnEnhancement(0, 0);
    view->OnEnhancement(1, 0);
    view->OnEnhancement(9, 65);
    panel->UndoActions(2);
    std::vector<int> types;
    for (int i = before; i < journal.GetCount(); ++i)
        types.push_back(journal.GetAt(i)->m_nType);
    // rotation 90, mirror, brightness; then undo brightness, undo mirror
    EXPECT_EQ(types, (std::vector<int>{4, 6, 2, 40, 39}));
    lanix::CMainFrame::DefaultLoginPrompt() = nullptr;
}

TEST_F(EnhancementWindowTest, TheRotationDialogClampsDebouncesAndStoresHundredthsOfADegree)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement());
    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupRotation), EnhActionParam(lanix::kEnhRotateToggle));
    CEnhRotateDlg* dlg = view->GetRotateDialog();
    ASSERT_NE(dlg, nullptr);
    SaveEnhShot(dlg, "lanix_enhancement_rotation.png");
    doubles.clock->Advance(5);
    EXPECT_DOUBLE_EQ(dlg->GetAngle(), 15.0);
    dlg->SetDlgItemText(CEnhRotateDlg::IDC_ANGLE, "45");
    doubles.clock->Advance(749);
    EXPECT_EQ(dlg->GetDlgItemText(CEnhRotateDlg::IDC_ANGLE), "45");
    doubles.clock->Advance(1);
    doubles.clock->Advance(2);
    EXPECT_EQ(dlg->GetDlgItemText(CEnhRotateDlg::IDC_ANGLE), "30.00");
    EXPECT_DOUBLE_EQ(dlg->GetAngle(), 30.0);
    dlg->SetDlgItemText(CEnhRotateDlg::IDC_ANGLE, "15.00");
    doubles.clock->Advance(800);
    for (int i = 0; i < 3; ++i)
        dlg->SpinStep(1);
    EXPECT_EQ(dlg->GetDlgItemText(CEnhRotateDlg::IDC_ANGLE), "18.00");
    EXPECT_DOUBLE_EQ(dlg->GetAngle(), 18.0);

    dlg->SetDlgItemText(CEnhRotateDlg::IDC_ANGLE, "12.345");
    doubles.clock->Advance(800);
    const int widthBefore = doc->GetImage()->GetWidth();
    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupRotation), EnhActionParam(lanix::kEnhRotateDo));
    CImageOpRecord* last = nullptr;
    ASSERT_TRUE(doc->m_pImageOps->GetLast(last));
    EXPECT_EQ(last->m_kind, kOpRotation);
    EXPECT_EQ(last->m_value, 1234);
    EXPECT_GT(doc->GetImage()->GetWidth(), widthBefore) << "a free rotation enlarges the image";
    EXPECT_EQ(CEnhFunctionFormView::UndoHistoryLines(*doc->m_pImageOps).front(),
              QStringLiteral("Image Rotation (   12.34\u00b0)"));

    // "Undo Rotation" takes back only a free rotation.
    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupRotation), EnhActionParam(lanix::kEnhRotateUndo));
    EXPECT_EQ(doc->m_pImageOps->GetCount(), 0);
    EXPECT_EQ(doc->GetImage()->GetWidth(), widthBefore);
    view->OnEnhancement(0, 0);
    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupRotation), EnhActionParam(lanix::kEnhRotateUndo));
    EXPECT_EQ(doc->m_pImageOps->GetCount(), 1);

    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupRotation), EnhActionParam(lanix::kEnhRotateToggle));
    EXPECT_EQ(view->GetRotateDialog(), nullptr);
}

TEST_F(EnhancementWindowTest, TheValuesReachTheImageHalfASecondAfterTheLastChange)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement());
    CEdit* contrast = panel->ContrastEdit();
    ASSERT_NE(contrast, nullptr);
    const auto sent = [&] { return target.Only({lanix::WM_ENHANCEMENT}); };
    for (const char* typed : {"1", "15", "150"})
        contrast->SetWindowText(QString::fromLatin1(typed));
    EXPECT_EQ(contrast->GetWindowText(), "15") << "150 is refused and the trackbar's value put back";
    EXPECT_EQ(panel->ContrastTrack()->GetPos(), 15);
    doubles.clock->Advance(499);
    EXPECT_TRUE(sent().empty());
    doubles.clock->Advance(1);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].w, 10u);
    EXPECT_EQ(sent()[0].l, 15);

    // Brightness, then contrast within the half second: only the contrast goes.
    panel->BrightnessEdit()->SetWindowText("70");
    doubles.clock->Advance(300);
    contrast->SetWindowText("80");
    doubles.clock->Advance(500);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1].w, 10u);
    EXPECT_EQ(sent()[1].l, 80);
    EXPECT_EQ(Kinds(), (std::vector<int>{kOpContrast, kOpContrast}));

    // "Cancel": both values back at 50 and the list empty.
    panel->OnFunctionButton(CEnhFunctionFormView::IDC_CANCEL_ALL);
    EXPECT_TRUE(Kinds().empty());
    EXPECT_EQ(contrast->GetWindowText(), "50");
    EXPECT_EQ(panel->BrightnessEdit()->GetWindowText(), "50");
    EXPECT_EQ(panel->ContrastTrack()->GetPos(), 50);
}

TEST_F(EnhancementWindowTest, TheTextDialogEditsTheAnnotationsOfTheImage)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement());
    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupText), EnhActionParam(lanix::kEnhTextToggle));
    CEnhCommentDlg* dlg = view->GetCommentDialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(doc->GetAnnotations().GetCount(), 1) << "an image without annotations starts a new one";
    lanix::CCommentaire* current = view->GetEnhCurrentAnnotation();
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->GetText().isEmpty());
    SaveEnhShot(dlg, "lanix_enhancement_text.png");

    // What the dialog reports, as the window's message routing hands it over.
    const auto report = [&](int action) {
        view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupText), EnhActionParam(action));
    };
    dlg->SetDlgItemText(CEnhCommentDlg::IDC_COMMENT, "Lane 1");
    report(lanix::kEnhTextChanged);
    EXPECT_EQ(current->GetText(), "Lane 1");

    // A new comment keeps the first; an empty last one is reused.
    report(lanix::kEnhTextNew);
    report(lanix::kEnhTextNew);
    EXPECT_EQ(doc->GetAnnotations().GetCount(), 2);
    EXPECT_EQ(dlg->GetCommentText(), "");
    report(lanix::kEnhTextDelete);
    EXPECT_EQ(doc->GetAnnotations().GetCount(), 1);
    EXPECT_EQ(view->GetEnhCurrentAnnotation(), doc->GetAnnotations().GetAt(0));
    EXPECT_EQ(dlg->GetCommentText(), "Lane 1") << "the remaining annotation is shown";

    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupText), EnhActionParam(lanix::kEnhTextToggle));
    EXPECT_EQ(view->GetCommentDialog(), nullptr);
    EXPECT_EQ(view->GetEnhCurrentAnnotation(), nullptr);
}

TEST_F(EnhancementWindowTest, TheCropDialogAndItsAreaOpenAndCloseTogether)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement());
    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupCrop), EnhActionParam(lanix::kEnhCropToggle));
    ASSERT_NE(view->GetCropDialog(), nullptr);
    ASSERT_NE(view->GetEnhCropTracker(), nullptr);
    SaveEnhShot(view->GetCropDialog(), "lanix_enhancement_crop.png");
    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupCrop), EnhActionParam(lanix::kEnhCropToggle));
    EXPECT_EQ(view->GetCropDialog(), nullptr);
    EXPECT_EQ(view->GetEnhCropTracker(), nullptr);
}

TEST_F(EnhancementWindowTest, TheTextDialogReportsEachEditToItsOwner)
{
    EnhancementTarget owner;
    ASSERT_TRUE(owner.CreateEx(0, QStringLiteral("Static"), QString(), WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
    CEnhCommentDlg dlg;
    ASSERT_TRUE(dlg.Create(&owner));
    const auto actions = [&] {
        std::vector<int> out;
        for (const auto& m : owner.Only({lanix::WM_ENHANCEMENT}))
            out.push_back(int(uint32_t(m.l) >> 16));
        owner.received.clear();
        return out;
    };
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CEnhCommentDlg::IDC_DATE, BN_CLICKED), 0);
    EXPECT_TRUE(dlg.GetCommentText().startsWith("Date :")) << "no line break before the first line";
    EXPECT_EQ(actions(), std::vector<int>{lanix::kEnhTextChanged});
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CEnhCommentDlg::IDC_TIME, BN_CLICKED), 0);
    EXPECT_TRUE(dlg.GetCommentText().contains("\r\nTime :"));
    EXPECT_EQ(actions(), std::vector<int>{lanix::kEnhTextChanged});
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CEnhCommentDlg::IDC_LABEL_2, BN_CLICKED), 0);
    EXPECT_EQ(actions(), (std::vector<int>{lanix::kEnhTextFont, lanix::kEnhTextOrientation}));
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CEnhCommentDlg::IDC_ORIENT_0, BN_CLICKED), 0);
    EXPECT_EQ(actions(), std::vector<int>{lanix::kEnhTextOrientation});
    EXPECT_EQ(lanix::AnnotationStyle().GetOrientation(), 0);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CEnhCommentDlg::IDC_NEW, BN_CLICKED), 0);
    EXPECT_EQ(actions(), std::vector<int>{lanix::kEnhTextNew}) << "a new comment is no text change";
    EXPECT_TRUE(dlg.GetCommentText().isEmpty());
    dlg.DestroyWindow();
}

TEST(EnhancementTexts, CommentLinesFontDescriptionAndSymbolCells)
{
    EXPECT_EQ(CEnhCommentDlg::AppendLine(QString(), "Date : x"), "Date : x");
    EXPECT_EQ(CEnhCommentDlg::AppendLine("a", "Date : x"), "a\r\nDate : x");
    LOGFONT lf{};
    lf.SetFaceName("Arial");
    lf.lfHeight = -13;
    EXPECT_TRUE(CEnhCommentDlg::FontDescription(lf, 96).startsWith("Arial "));
    EXPECT_TRUE(CEnhCommentDlg::FontDescription(lf, 96).endsWith(" 10"));
    struct Case
    {
        int code;
        bool shown;
        int row, column;
    };
    for (const Case& c : {Case{0, true, 0, 0}, Case{65, true, 14, 3}, Case{15, false, 15, 0}, Case{255, true, 0, 15},
                          Case{16, false, 16, 0}})
    {
        int row = -1, column = -1;
        EXPECT_EQ(CEnhSymbolDlg::CellOf(c.code, row, column), c.shown) << c.code;
        EXPECT_EQ(row, c.row) << c.code;
        EXPECT_EQ(column, c.column) << c.code;
    }
}
