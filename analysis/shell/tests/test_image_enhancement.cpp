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
#include "analysis/tools/AreaDialogs.h"
#include "analysis/tools/GlpViewer.h"
#include "analysis/tools/tests/TopModalDialog.h"
#include "acquisition/processing/Dlg_PseudoColor.h"
#include "acquisition/ui/ButtonST.h"
#include "analysis/app/KDRectTracker.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/NoiseSubtractDlg.h"
#include "platform/resources/Resources.h"
#include "platform/services/CheckedMessageBox.h"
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
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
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

// Without OZ_SOURCE_DIR the current directory counts as the source folder, so the tests must then
// be started from there.
QString EnhSourceDir()
{
    const char* dir = std::getenv("OZ_SOURCE_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QStringLiteral(".");
}

// Does nothing unless OZ_SCREENSHOTS names a folder, so the pictures are an extra and no test
// depends on them.
void SaveEnhShot(CWnd* wnd, const char* name)
{
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(wnd, QString::fromLocal8Bit(out) + "/" + QLatin1String(name));
}

void PumpEnh()
{
    // Handling one event can post another, so one pass may not be enough. A fixed number of passes
    // also ends when timers keep the queue busy.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Flattens an image to a list that can be compared with ==. The width and height come first, so
// images of different shape differ even when their pixels run alike. Pixel (x, y) stands at 2 + y
// * width + x, which the crop test relies on.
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
    // Null until OpenEnhancement sets it. Without a view the messages are only recorded, which is
    // how the text dialog's own test uses this class.
    CFormImageView* view = nullptr;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        // The view acts before the message is recorded, so a test can check both the message and
        // its effect on the image.
        if (msg == lanix::WM_ENHANCEMENT && view)
            view->OnEnhancement(w, l);
        return oz::test::WindowRecorder::WindowProc(msg, w, l);
    }
};

// Starts the whole program on a small gel, switches it to the enhancement window and puts a
// recording target between the panel and the view. Tests either call the view's OnEnhancement
// directly or work the panel and its dialogs, then look at the enhancement list, the pixels and
// the messages. Folders, message boxes and the clock are replaced, so a run does not depend on the
// user's machine.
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
        // Box 311 is the optimal display question that follows a brightness change. A No prepared
        // here lets the tests pass through it.
        doubles.boxes->Answer(311, IDNO);
    }
    void TearDown() override
    {
        if (app) {
            // A test may have closed the frame already. The window is destroyed only if its handle
            // still leads to this object.
            if (frame && CWnd::FromHandle(frame->m_hWnd) == frame)
                frame->DestroyWindow();
            // The application leaves through ExitInstance before it is deleted, and both come
            // before the folders it was started with are reset.
            app->ExitInstance();
            app.reset();
        }
        oz::CWindowRegistry::SetRegistryFolder(QString());
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
        oz::SetTextsFolder(QString());
        SetFoldersRoot(QString());
        // The audit configuration is shared by the whole process, so it is put back to its
        // defaults for the next test.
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
        // The values stay below 4096 and so fit 12 bits. Pixel (1, 0) is 37, (0, 1) is 211 and
        // (47, 23) is 6592 % 4000 = 2592. No two of the 1152 pixels are equal, so any turn, mirror
        // or shift shows up in a comparison.
        dib.SetPixelsFromArray(values);
        QString path = m_dir.path() + "/pattern";
        EXPECT_EQ(dib.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
        return path;
    }
    // The program started on the gel, in its enhancement window; with an
    // audit folder the gel comes as an audit archive and Admin logs in.
    void OpenEnhancement(const QString& auditFolder = QString(), const QString& picture = QString())
    {
        QString gel = picture.isEmpty() ? PatternedGel() : picture;
        if (!auditFolder.isEmpty()) {
            // A document of its own opens the picture so that its audit record can be written
            // together with the pixels. From here on the archive takes the place of the picture as
            // the gel to open.
            lanix::CImageDoc source;
            ASSERT_TRUE(source.OpenImageFile(gel));
            gel = m_dir.path() + "/gel.CFR";
            CFile file(gel, CFile::modeCreate | CFile::modeWrite);
            CArchive ar(&file, CArchive::store, 4096);
            source.m_auditRecord.Serialize(ar, source.GetImage()->GetImage());
            // The archive is closed before its file, because closing it writes out what is still
            // in its buffer.
            ar.Close();
            file.Close();
        }
        app = std::make_unique<lanix::CGelmoraApp>(
            std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(m_dir.path() + "/settings.ini")));
        app->m_strWorkingFolder = m_dir.path();
        // Each argument carries a leading dash, so an empty audit folder becomes a bare "-" and
        // still holds its place in the list.
        app->m_arguments = {"-Gel Cabinet", "-" + auditFolder, "-" + gel, "-1", "-0", "-0", "-4095", "-1",
                            "-PellixZorClass", "-1", "-0", "-0"};
        // A failed ASSERT leaves only this function. Callers therefore wrap the call in
        // ASSERT_NO_FATAL_FAILURE, or they would go on with null pointers.
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        ASSERT_NE(frame, nullptr);
        PumpEnh();
        if (!auditFolder.isEmpty()) {
            // The login needs an answer, so the audit test sets the login prompt before it calls
            // this function. The gel is opened here only if no child window is active after the
            // login.
            ASSERT_TRUE(frame->CheckUserRight(0, true));
            if (!frame->MDIGetActive())
                app->GetTemplateOf(129)->OpenDocumentFile(gel);
            PumpEnh();
        }
        ASSERT_NE(frame->MDIGetActive(), nullptr) << "the gel opens";
        frame->SendMessage(lanix::WM_ANALYSIS_MODE, 1, 0);
        PumpEnh();
        // The active child is asked for again after the mode message, since the tests need the
        // enhancement window and not whatever was active before.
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
        // From here on the panel's messages go to the recorder, which passes them on to the view.
        // The recorder has its view and its window by then.
        panel->m_pTargetView = &target;
    }
    // Walks the enhancement list from the oldest to the newest. The same pointer is both the place
    // in the list and the record found; the walk ends when there is no further record.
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
    // The panel keeps a pointer to this member. TearDown closes the window before the members are
    // destroyed, so the pointer does not outlive its target.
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
    // The reference is turned on a separate copy that never passes through the enhancement list.
    // The undo is thus measured against something it did not produce itself.
    rotatedOnce.Rotate(90.0, true, true);

    view->OnEnhancement(0, 0);   // rotate 90
    view->OnEnhancement(1, 0);   // each row reversed
    view->OnEnhancement(9, 65);  // brightness
    EXPECT_EQ(Kinds(), (std::vector<int>{kOpRotate90, kOpMirrorVertical, kOpBrightness}));
    EXPECT_EQ(doubles.boxes->Count(311), 1) << "the optimal display is asked for after a brightness change";
    EXPECT_NE(PixelsOf(*doc->GetImage()), PixelsOf(rotatedOnce));
    // The history lists the newest first, the reverse of Kinds.
    EXPECT_EQ(CEnhFunctionFormView::UndoHistoryLines(*doc->m_pImageOps),
              (QStringList{"Brightness (65%)", "Vertical mirror", QStringLiteral("Image Rotation (90\u00b0)")}));

    // The undo history's choice reaches the panel through the main frame.
    frame->SendMessage(WM_USER + 5, 8, 2);
    PumpEnh();
    // Two steps are taken back from rotation, mirror and brightness, which leaves the rotation.
    // The list, the pixels and the treatments in the image record must agree on that.
    EXPECT_EQ(Kinds(), (std::vector<int>{kOpRotate90}));
    EXPECT_EQ(PixelsOf(*doc->GetImage()), PixelsOf(rotatedOnce));
    EXPECT_EQ(doc->GetImageRecord().GetTreatments().Count(), 1);
    EXPECT_EQ(panel->BrightnessEdit()->GetWindowText(), "50") << "no brightness left in the list";

    // Reset: the list emptied, the image as opened.
    view->OnEnhancement(4, 0);
    EXPECT_TRUE(Kinds().empty());
    EXPECT_EQ(PixelsOf(*doc->GetImage()), original);
    // With the list empty and the pixels as opened there is nothing to save, so the document must
    // not count as modified.
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(EnhancementWindowTest, InTheAuditModeEachEnhancementAndEachUndoIsAudited)
{
    const QString folder = m_dir.path() + "/audit";
    ASSERT_TRUE(QDir().mkpath(folder));
    // The lowest cost libsodium accepts for password hashing keeps the login quick.
    passwords::SetParameters(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    CCFR21_LoginUserList users;
    users.m_nHistoryDepth = 3;
    auto admin = std::make_unique<CCFR21_LoginUser>();
    admin->m_strName = QStringLiteral("Admin");
    // Three empty entries match the history depth of 3 set on the list.
    admin->m_history.assign(3, QByteArray());
    admin->SetPassword(QStringLiteral("Adminpw"));
    admin->m_nRenewalPeriod = 0;
    ASSERT_TRUE(users.AddUser(std::move(admin)));
    // The users must be on disk before the program starts, because it is handed only the name of
    // this folder.
    ASSERT_TRUE(users.Save(folder, true));
    lanix::CMainFrame::DefaultLoginPrompt() = [](QString& name, QString& password) {
        name = QStringLiteral("Admin");
        password = QStringLiteral("Adminpw");
        return true;
    };
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement(folder));
    ASSERT_TRUE(app->IsAuditMode());
    CCFR21_ListAction& journal = doc->GetAuditRecord().GetActionList();
    // The opening may already have written entries, so the comparisons start behind the ones
    // present here.
    const int before = journal.GetCount();
    view->OnEnhancement(0, 0);
    view->OnEnhancement(1, 0);
    view->OnEnhancement(9, 65);
    // Taking back two steps writes two entries, one for each step with the newest first, and not
    // one for the whole request.
    panel->UndoActions(2);
    std::vector<int> types;
    for (int i = before; i < journal.GetCount(); ++i)
        types.push_back(journal.GetAt(i)->m_nType);
    // rotation 90, mirror, brightness; then undo brightness, undo mirror
    EXPECT_EQ(types, (std::vector<int>{4, 6, 2, 40, 39}));

    // A polarity chosen by hand is audited with the old and the new; a reset
    // takes the image back to the automatic detection with its tolerance.
    const int chosen = journal.GetCount();
    doc->SetPolarity(1, 0.25f);
    ASSERT_EQ(journal.GetCount(), chosen + 1);
    EXPECT_EQ(journal.GetAt(chosen)->m_nType, 44);
    EXPECT_EQ(journal.GetAt(chosen)->m_strNew, QStringLiteral("White spot black background"));
    view->OnEnhancement(4, 0);
    types.clear();
    for (int i = chosen + 1; i < journal.GetCount(); ++i)
        types.push_back(journal.GetAt(i)->m_nType);
    // The reset writes its own entry first and the return of the polarity after it. The single
    // rotation it also takes back gets no undo entry.
    EXPECT_EQ(types, (std::vector<int>{9, 44}));
    EXPECT_EQ(journal.GetAt(journal.GetCount() - 1)->m_strOld, QStringLiteral("White spot black background"));
    EXPECT_EQ(journal.GetAt(journal.GetCount() - 1)->m_strNew, QStringLiteral("Automatic detection (Tol 0.25)"));
    // The polarity is held in the shown image, the received copy and the buffer the enhancements
    // start from. If one of them kept the hand-chosen value, a later replay or reset could bring
    // it back.
    const std::initializer_list<const CBaseDib*> buffers{doc->GetImage()->GetImage(), doc->GetSourceImage()->GetImage(),
                                                         doc->m_pEnhStartBuffer.get()};
    for (const CBaseDib* b : buffers) {
        // Starts at a value the check does not accept, so a call that leaves it untouched fails
        // the test.
        uint8_t mode = 9;
        float tolerance = 0;
        b->GetPolarity(mode, tolerance);
        EXPECT_EQ(mode, 0);
        EXPECT_FLOAT_EQ(tolerance, 0.25f);
    }
    EXPECT_TRUE(Kinds().empty());
    // The prompt is static and would otherwise answer the logins of later tests.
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
    // The dialog opens at 15 degrees, read after its first timers have had 5 ms to run.
    EXPECT_DOUBLE_EQ(dlg->GetAngle(), 15.0);
    dlg->SetDlgItemText(CEnhRotateDlg::IDC_ANGLE, "45");
    // The typed 45 stays as it is until 750 ms have passed: 749 ms change nothing. One more ends
    // the pause, and after 2 further ms the text reads 30.00, the upper limit. Clamping at once
    // would disturb somebody who is still typing.
    doubles.clock->Advance(749);
    EXPECT_EQ(dlg->GetDlgItemText(CEnhRotateDlg::IDC_ANGLE), "45");
    doubles.clock->Advance(1);
    doubles.clock->Advance(2);
    EXPECT_EQ(dlg->GetDlgItemText(CEnhRotateDlg::IDC_ANGLE), "30.00");
    EXPECT_DOUBLE_EQ(dlg->GetAngle(), 30.0);
    dlg->SetDlgItemText(CEnhRotateDlg::IDC_ANGLE, "15.00");
    doubles.clock->Advance(800);
    // Each step adds one degree: 15 goes to 16, 17 and 18. The edit and the angle behind it must
    // both follow.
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
    // 12.345 degrees are 1234.5 hundredths and are stored as 1234. The list holds whole numbers,
    // so a replay turns by 12.34 and not by what was typed.
    EXPECT_EQ(last->m_value, 1234);
    EXPECT_LT(doc->GetImage()->GetWidth(), widthBefore) << "a free rotation keeps only the filled centre";
    // The stored 1234 is shown as 12.34, padded with blanks on the left to eight characters.
    EXPECT_EQ(CEnhFunctionFormView::UndoHistoryLines(*doc->m_pImageOps).front(),
              QStringLiteral("Image Rotation (   12.34\u00b0)"));

    // "Undo Rotation" takes back only a free rotation.
    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupRotation), EnhActionParam(lanix::kEnhRotateUndo));
    EXPECT_EQ(doc->m_pImageOps->GetCount(), 0);
    EXPECT_EQ(doc->GetImage()->GetWidth(), widthBefore);
    // The counter-example: a quarter turn is a rotation as well but of another kind, so the same
    // command leaves it in the list and the count stays at 1.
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
    // Asks the recorder afresh at each call and picks out the enhancement messages, so other
    // window messages do not disturb the counts.
    const auto sent = [&] { return target.Only({lanix::WM_ENHANCEMENT}); };
    // Each text replaces the one before and starts the wait again. "1" and "15" are taken; 150 is
    // out of range, so the edit goes back to 15 and that is the value sent.
    for (const char* typed : {"1", "15", "150"})
        contrast->SetWindowText(QString::fromLatin1(typed));
    EXPECT_EQ(contrast->GetWindowText(), "15") << "150 is refused and the trackbar's value put back";
    EXPECT_EQ(panel->ContrastTrack()->GetPos(), 15);
    // 499 ms send nothing and the next one completes the half second. Exactly one message comes
    // for three changes.
    doubles.clock->Advance(499);
    EXPECT_TRUE(sent().empty());
    doubles.clock->Advance(1);
    ASSERT_EQ(sent().size(), 1u);
    // The message carries the function in w, 10 for the contrast, and the value in l.
    EXPECT_EQ(sent()[0].w, 10u);
    EXPECT_EQ(sent()[0].l, 15);

    // Brightness, then contrast within the half second: only the contrast goes.
    panel->BrightnessEdit()->SetWindowText("70");
    // At 300 ms the brightness is still waiting. The contrast change takes over the one pending
    // message, so the 70 is never sent.
    doubles.clock->Advance(300);
    contrast->SetWindowText("80");
    doubles.clock->Advance(500);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1].w, 10u);
    EXPECT_EQ(sent()[1].l, 80);
    // The two entries are the contrasts 15 and 80. The recorder passes the messages on, so this is
    // the document's real list and shows that no brightness reached it.
    EXPECT_EQ(Kinds(), (std::vector<int>{kOpContrast, kOpContrast}));

    // "Cancel": both values back at 50 and the list empty.
    panel->OnFunctionButton(CEnhFunctionFormView::IDC_CANCEL_ALL);
    // Cancel works at once: the clock is not moved between the button and these checks.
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
        // The dialog's own messages do not come through the test's target, so the test calls the
        // view with the action itself.
        view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupText), EnhActionParam(action));
    };
    // Setting the text alone does not reach the annotation here. The view takes it from the dialog
    // when the change is reported.
    dlg->SetDlgItemText(CEnhCommentDlg::IDC_COMMENT, "Lane 1");
    report(lanix::kEnhTextChanged);
    EXPECT_EQ(current->GetText(), "Lane 1");

    // A new comment keeps the first; an empty last one is reused.
    report(lanix::kEnhTextNew);
    // The first request adds an empty annotation behind "Lane 1". The second finds that one still
    // empty and uses it again, so there are two and not three.
    report(lanix::kEnhTextNew);
    EXPECT_EQ(doc->GetAnnotations().GetCount(), 2);
    EXPECT_EQ(dlg->GetCommentText(), "");
    // Deletes the current, empty annotation. The view must then point to one that still exists,
    // and the dialog must show its text.
    report(lanix::kEnhTextDelete);
    EXPECT_EQ(doc->GetAnnotations().GetCount(), 1);
    EXPECT_EQ(view->GetEnhCurrentAnnotation(), doc->GetAnnotations().GetAt(0));
    EXPECT_EQ(dlg->GetCommentText(), "Lane 1") << "the remaining annotation is shown";

    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupText), EnhActionParam(lanix::kEnhTextToggle));
    EXPECT_EQ(view->GetCommentDialog(), nullptr);
    // The pointer to the current annotation is cleared with the dialog, so nothing keeps editing
    // an annotation that has no dialog.
    EXPECT_EQ(view->GetEnhCurrentAnnotation(), nullptr);
}

TEST_F(EnhancementWindowTest, TheCropDialogAndItsAreaOpenAndCloseTogether)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement());
    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupCrop), EnhActionParam(lanix::kEnhCropToggle));
    ASSERT_NE(view->GetCropDialog(), nullptr);
    ASSERT_NE(view->GetEnhCropTracker(), nullptr);
    SaveEnhShot(view->GetCropDialog(), "lanix_enhancement_crop.png");
    // The same command closes what it opened. An area left behind without its dialog would stay on
    // the image with no means to apply it.
    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupCrop), EnhActionParam(lanix::kEnhCropToggle));
    EXPECT_EQ(view->GetCropDialog(), nullptr);
    EXPECT_EQ(view->GetEnhCropTracker(), nullptr);
}

TEST_F(EnhancementWindowTest, TheTextDialogReportsEachEditToItsOwner)
{
    // An owner without a view: the messages are recorded and nothing acts on them, so the test
    // sees the dialog alone.
    EnhancementTarget owner;
    ASSERT_TRUE(owner.CreateEx(0, QStringLiteral("Static"), QString(), WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
    CEnhCommentDlg dlg;
    ASSERT_TRUE(dlg.Create(&owner));
    // Returns the actions reported since the last call and empties the record, so each check sees
    // only the button pressed just before it.
    const auto actions = [&] {
        std::vector<int> out;
        // The action is the upper half of the parameter. The unsigned conversion before the shift
        // keeps a set top bit from giving a negative number.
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
    // One label button sets both the font and the direction of the text, so it sends two reports,
    // the font first.
    EXPECT_EQ(actions(), (std::vector<int>{lanix::kEnhTextFont, lanix::kEnhTextOrientation}));
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CEnhCommentDlg::IDC_ORIENT_0, BN_CLICKED), 0);
    EXPECT_EQ(actions(), std::vector<int>{lanix::kEnhTextOrientation});
    // The direction is kept in the annotation style that AnnotationStyle hands out, not in the
    // dialog alone.
    EXPECT_EQ(lanix::AnnotationStyle().GetOrientation(), 0);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CEnhCommentDlg::IDC_NEW, BN_CLICKED), 0);
    EXPECT_EQ(actions(), std::vector<int>{lanix::kEnhTextNew}) << "a new comment is no text change";
    EXPECT_TRUE(dlg.GetCommentText().isEmpty());
    dlg.DestroyWindow();
}

TEST(EnhancementTexts, CommentLinesFontDescriptionAndSymbolCells)
{
    EXPECT_EQ(CEnhCommentDlg::AppendLine(QString(), "Date : x"), "Date : x");
    // The break is the pair \r\n that a Windows edit control needs to start a new line.
    EXPECT_EQ(CEnhCommentDlg::AppendLine("a", "Date : x"), "a\r\nDate : x");
    LOGFONT lf{};
    lf.SetFaceName("Arial");
    // A negative height is the size of the characters in pixels. At 96 dots per inch 13 pixels are
    // 13 * 72 / 96 = 9.75 points, described as 10.
    lf.lfHeight = -13;
    EXPECT_TRUE(CEnhCommentDlg::FontDescription(lf, 96).startsWith("Arial "));
    EXPECT_TRUE(CEnhCommentDlg::FontDescription(lf, 96).endsWith(" 10"));
    struct Case
    {
        int code;
        bool shown;
        int row, column;
    };
    // The symbols run down the columns, 17 codes to a column: 65 = 3 * 17 + 14 is column 3, row
    // 14, and 255 = 15 * 17 is column 15, row 0. Codes 15 and 16 fall in the last two rows of the
    // first column and are not shown, yet their row and column are still given.
    for (const Case& c : {Case{0, true, 0, 0}, Case{65, true, 14, 3}, Case{15, false, 15, 0}, Case{255, true, 0, 15},
                          Case{16, false, 16, 0}})
    {
        int row = -1, column = -1;
        EXPECT_EQ(CEnhSymbolDlg::CellOf(c.code, row, column), c.shown) << c.code;
        EXPECT_EQ(row, c.row) << c.code;
        EXPECT_EQ(column, c.column) << c.code;
    }
}

TEST(EnhancementRotationGeometry, TheInnerRectangleStaysInsideTheTurnedPicture)
{
    struct Case
    {
        int w, h;
        double angle;
        int innerW, innerH;
    };
    // Whole picture unturned, sides exchanged by a quarter turn, a square at
    // 45 degrees keeps side / sqrt(2).
    for (const Case& c : {Case{100, 50, 0.0, 100, 50}, Case{100, 50, 90.0, 50, 100}, Case{100, 50, -180.0, 100, 50},
                          Case{100, 100, 45.0, 70, 70}, Case{0, 50, 10.0, 0, 0}})
    {
        // Starts at -1 so that the empty picture shows that the sizes are really set to 0 and not
        // merely left alone.
        int w = -1, h = -1;
        CFormImageView::InnerRotatedSize(c.w, c.h, c.angle, w, h);
        // Sizes are cut down and not rounded: the square of 100 gives 100 / sqrt(2) = 70.7 and so
        // 70. Rounding up to 71 would take in corners outside the picture.
        EXPECT_EQ(w, c.innerW) << c.angle;
        EXPECT_EQ(h, c.innerH) << c.angle;
    }
    // Other angles: every corner of the centred inner rectangle, turned back,
    // lies in the picture, and one more pixel each way would not.
    const auto inside = [](int w, int h, double angle, double iw, double ih) {
        // Turns each of the four corners back by the angle and compares it with half the picture's
        // width and height, since both rectangles share their centre. The 1e-6 allows for rounding
        // in the sine and cosine when a corner lies exactly on an edge.
        const double t = angle * 3.14159265358979323846 / 180.0;
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                const double x = sx * iw / 2, y = sy * ih / 2;
                const double u = x * std::cos(t) + y * std::sin(t), v = -x * std::sin(t) + y * std::cos(t);
                if (std::abs(u) > w / 2.0 + 1e-6 || std::abs(v) > h / 2.0 + 1e-6)
                    return false;
            }
        return true;
    };
    // Slight, negative and steep angles and one beyond a quarter turn are taken, since the long
    // and the short side change roles on the way.
    for (double angle : {12.34, -7.5, 30.0, 60.0, 135.0}) {
        int w = 0, h = 0;
        CFormImageView::InnerRotatedSize(120, 40, angle, w, h);
        EXPECT_GT(w * h, 0) << angle;
        EXPECT_TRUE(inside(120, 40, angle, w, h)) << angle;
        // Two more in each size is one pixel on each side of the centre. This fails a result that
        // stays inside but is needlessly small.
        EXPECT_FALSE(inside(120, 40, angle, w + 2, h + 2)) << angle;
    }
}

TEST_F(EnhancementWindowTest, AFreeRotationKeepsTheFilledCentreAndReplaysTheSameWay)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement());
    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupRotation), EnhActionParam(lanix::kEnhRotateToggle));
    CEnhRotateDlg* dlg = view->GetRotateDialog();
    ASSERT_NE(dlg, nullptr);
    dlg->SetDlgItemText(CEnhRotateDlg::IDC_ANGLE, "10");
    doubles.clock->Advance(800);
    ASSERT_DOUBLE_EQ(dlg->GetAngle(), 10.0);
    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupRotation), EnhActionParam(lanix::kEnhRotateDo));
    int w = 0, h = 0;
    // The expected size comes from the same function the view uses, for the 48 by 24 gel. The
    // geometry test checks that function by itself.
    CFormImageView::InnerRotatedSize(48, 24, 10.0, w, h);
    EXPECT_EQ(doc->GetImage()->GetWidth(), w);
    EXPECT_EQ(doc->GetImage()->GetHeight(), h);
    const std::vector<int> turned = PixelsOf(*doc->GetImage());

    // A quarter turn on top, undone: the replay turns the unprocessed image
    // through the same window and ends where the free rotation left it.
    view->OnEnhancement(0, 0);
    // The quarter turn exchanges the sides, so the width is now the former height. This shows that
    // there is a change to undo.
    EXPECT_EQ(doc->GetImage()->GetWidth(), h);
    // Function 8 takes back as many steps as its value says, here one. The remaining list is
    // replayed from the unprocessed image, so the free rotation runs a second time and must give
    // the same pixels.
    view->OnEnhancement(8, 1);
    EXPECT_EQ(Kinds(), (std::vector<int>{kOpRotation}));
    EXPECT_EQ(PixelsOf(*doc->GetImage()), turned);
    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupRotation), EnhActionParam(lanix::kEnhRotateToggle));
}

TEST_F(EnhancementWindowTest, TheCropAreaBecomesANewDocumentOfItsPixels)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement());
    lanix::CImageDoc* source = doc;
    const std::vector<int> original = PixelsOf(*source->GetImage());
    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupCrop), EnhActionParam(lanix::kEnhCropToggle));
    ASSERT_NE(view->GetEnhCropTracker(), nullptr);
    ASSERT_TRUE(view->GetEnhCropTracker()->SetTrackRect(CRect(5, 3, 25, 13)));
    // Read back from the tracker, and the later checks use this rectangle. They hold even if the
    // tracker adjusts the one it was given.
    const CRect area = view->GetEnhCropTracker()->GetRect();
    view->OnEnhancement(EnhGroupParam(lanix::kEnhGroupCrop), EnhActionParam(lanix::kEnhCropDo));
    // The dialog closes with the command itself, while the area is checked only after the pending
    // events have run.
    EXPECT_EQ(view->GetCropDialog(), nullptr);
    PumpEnh();
    EXPECT_EQ(view->GetEnhCropTracker(), nullptr) << "the new document takes the area away";

    auto* child = frame->MDIGetActive();
    ASSERT_NE(child, nullptr);
    auto* made = dynamic_cast<lanix::CImageDoc*>(child->GetActiveDocument());
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, source);
    EXPECT_TRUE(made->m_bCropDocument);
    EXPECT_TRUE(made->IsModified());
    const CDib& image = *made->GetImage();
    ASSERT_EQ(image.GetWidth(), area.Width());
    ASSERT_EQ(image.GetHeight(), area.Height());
    // Samples every third row and every fourth column. The 2 skips the width and height at the
    // head of the list, and 48 is the source width. With the area at (5, 3), pixel (4, 3) is
    // compared with entry 2 + 6 * 48 + 9 = 299.
    for (int y = 0; y < area.Height(); y += 3)
        for (int x = 0; x < area.Width(); x += 4)
            EXPECT_EQ(image.GetImage()->GetPixel(x, y), original[2 + (area.top + y) * 48 + area.left + x]) << x << "," << y;
    EXPECT_EQ(PixelsOf(*source->GetImage()), original) << "the source keeps its image";
    const SRecordRect stored = made->GetImageRecord().GetCropRect();
    // The record keeps the area in the coordinates of the source image, so the place of the crop
    // can be found again.
    EXPECT_EQ(stored, (SRecordRect{area.left, area.top, area.right, area.bottom}));
    // The new document's name lies in the source's folder and keeps its file type; only the name
    // itself may differ.
    EXPECT_EQ(QFileInfo(made->GetPathName()).path(), QFileInfo(source->GetPathName()).path());
    EXPECT_EQ(QFileInfo(made->GetPathName()).suffix(), QFileInfo(source->GetPathName()).suffix());
}

TEST(EnhancementCrop, TheAreaIsClippedToTheImageAndAnAreaOutsideMakesNothing)
{
    CDib dib;
    dib.CreateGreyWedge(16, 8, 8, false, true, true);
    struct Case
    {
        CRect rect;
        bool made;
        int w, h;
    };
    // For the 16 by 8 image, (-5, -5, 4, 3) is cut to 4 by 3 at the corner and (12, 6, 40, 40) to
    // 4 by 2. The rectangle with exchanged corners is put in order first and gives 4 by 3. One
    // wholly outside and one of zero width make no image.
    for (const Case& c : {Case{CRect(2, 1, 6, 4), true, 4, 3}, Case{CRect(-5, -5, 4, 3), true, 4, 3},
                          Case{CRect(12, 6, 40, 40), true, 4, 2}, Case{CRect(6, 4, 2, 1), true, 4, 3},
                          Case{CRect(20, 0, 30, 8), false, 0, 0}, Case{CRect(3, 3, 3, 7), false, 0, 0}})
    {
        CDib out;
        EXPECT_EQ(lanix::CImageDoc::CropImage(dib, c.rect, out), c.made) << c.rect.left << "," << c.rect.top;
        if (c.made) {
            EXPECT_EQ(out.GetWidth(), c.w);
            EXPECT_EQ(out.GetHeight(), c.h);
        }
    }
}

TEST_F(EnhancementWindowTest, InversionWaitsForTheBackgroundSubtractionAndHandsTheLanePartItsPolarity)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement());
    lanix::CAnalyse* analyse = doc->GetAnalyse();
    ASSERT_NE(analyse, nullptr);
    ASSERT_NE(analyse->mw, nullptr);
    // Only the kind of analysis is changed, not the window. That is enough for the inversion to
    // take the lane part into account.
    analyse->type = lanix::CAnalyse::MolecularWeight;
    analyse->mw->background.subtracted = 1;
    view->OnEnhancement(5, 0);
    EXPECT_TRUE(Kinds().empty()) << "refused while the subtraction is applied";

    analyse->mw->background.subtracted = 0;
    analyse->mw->lightAutomatic = 1;
    view->OnEnhancement(5, 0);
    EXPECT_EQ(Kinds(), std::vector<int>{kOpInversion});
    // After an inversion by hand the lane part must no longer choose the polarity itself, and both
    // of its steps must have an image kept.
    EXPECT_EQ(analyse->mw->lightAutomatic, 0);
    EXPECT_NE(analyse->mw->background.keptImage, nullptr);
    EXPECT_NE(analyse->mw->migration.KeptImage(), nullptr);
    EXPECT_TRUE(doc->GetImageRecord().IsInverted());
    // Puts the kind back to match the enhancement window before TearDown closes it.
    analyse->type = lanix::CAnalyse::Enhancement;
}

TEST_F(EnhancementWindowTest, SaturationTurnsOnAndOffForTheImageAndItsReceivedCopy)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement());
    ASSERT_NE(doc->GetSourceImage(), nullptr);
    view->OnEnhancement(29, 0);
    EXPECT_TRUE(doc->GetImage()->GetShowSaturation());
    // The received copy is switched along with the shown image. If the two differed, a later
    // rebuild from the copy could lose or bring back the marking.
    EXPECT_TRUE(doc->GetSourceImage()->GetShowSaturation());
    view->OnEnhancement(29, 0);
    EXPECT_FALSE(doc->GetImage()->GetShowSaturation());
    EXPECT_FALSE(doc->GetSourceImage()->GetShowSaturation());
    EXPECT_TRUE(Kinds().empty()) << "a display state, no enhancement";
}

// In a lane analysis with the background-subtraction dialog open, each
// display change of the image reaches the dialog's lane strip and profile.
TEST_F(EnhancementWindowTest, InversionSaturationAndPaletteRedrawTheBackgroundDialogOfALaneAnalysis)
{
    // This test starts the program itself, because OpenEnhancement would switch to the enhancement
    // window and the dialog belongs to the lane window.
    const QString gel = PatternedGel();
    app = std::make_unique<lanix::CGelmoraApp>(
        std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(m_dir.path() + "/settings.ini")));
    app->m_strWorkingFolder = m_dir.path();
    app->m_arguments = {"-Gel Cabinet", "-", "-" + gel, "-0", "-0", "-0", "-4095", "-1",
                        "-PellixZorClass", "-1", "-0", "-0"};
    ASSERT_TRUE(app->InitInstance());
    frame = app->GetMainFrame();
    PumpEnh();
    auto* lanes = dynamic_cast<lanix::CImageSplitter*>(frame->MDIGetActive());
    ASSERT_NE(lanes, nullptr);
    view = lanes->GetImageView();
    ASSERT_NE(view, nullptr);
    doc = view->GetDocument();
    lanix::CAnalyse* analyse = doc->GetAnalyse();
    ASSERT_EQ(analyse->type, lanix::CAnalyse::MolecularWeight);
    // Two vertical lanes side by side.
    for (const int left : {4, 24}) {
        // Each lane is 16 pixels wide and runs from row 2 to 22: columns 4 to 20 and 24 to 40.
        // Both fit the 48 by 24 gel without touching.
        auto lane = std::make_unique<lanix::CMwLaneParam>();
        lane->firstBorder = {{left, 2}, {left, 22}};
        lane->secondBorder = {{left + 16, 2}, {left + 16, 22}};
        analyse->mw->lanes.push_back(std::move(lane));
    }
    // The background step opens the dialog over the image; it shows the second lane.
    view->SendMessage(lanix::WM_MW_STEP, 3, 1);
    lanix::CNoiseSubtractDlg* dialog = view->GetNoiseDialog();
    ASSERT_NE(dialog, nullptr);
    // Lanes are numbered from 1 and the entries of the list from 0, so lane 2 is entry 1.
    dialog->SelectLane(2, false);
    ASSERT_EQ(dialog->GetComboSelection(), 1) << "the dialog lists both lanes";
    // The rectangle is the second lane's own area, so the strip and the profile have pixels to
    // show.
    dialog->ShowLane(doc, nullptr, RECT{24, 2, 40, 22}, 0, 1);
    dialog->RefreshImage();
    PumpEnh();
    ASSERT_TRUE(dialog->HasProfileImage());
    const auto strip = [&] {
        // The repaint may still be waiting, so the events run before the picture is taken.
        // Otherwise two captures could be equal only because the strip had not been drawn again.
        PumpEnh();
        return oz::test::CWindowDriver::Capture(&dialog->Strip());
    };
    const QImage plain = strip();
    ASSERT_FALSE(plain.isNull());
    SaveEnhShot(lanes, "lanix_background_dialog.png");
    // Kept from before the inversion. An inversion changes how the pixels are shown and not their
    // values, so the range of the profile must stay the same.
    const int low = dialog->Viewer().GetValueMin(), high = dialog->Viewer().GetValueMax();

    view->OnEnhancement(5, 0);
    EXPECT_EQ(Kinds(), std::vector<int>{kOpInversion});
    EXPECT_EQ(dialog->GetSelectedLane(), 2) << "the dialog keeps its lane";
    EXPECT_EQ(dialog->GetComboSelection(), 1);
    EXPECT_TRUE(dialog->HasProfileImage());
    EXPECT_EQ(dialog->Viewer().GetValueMin(), low) << "the profile read again from the same pixels";
    EXPECT_EQ(dialog->Viewer().GetValueMax(), high);
    const QImage inverted = strip();
    EXPECT_NE(inverted, plain) << "the strip shows the inverted display";
    SaveEnhShot(lanes, "lanix_background_dialog_inverted.png");

    view->OnEnhancement(29, 0);
    ASSERT_TRUE(doc->GetImage()->GetShowSaturation());
    const QImage saturated = strip();
    EXPECT_NE(saturated, inverted) << "the strip marks the saturated pixels";
    view->OnEnhancement(29, 0);
    // The strip must return to exactly the inverted picture. That also makes it a fair base for
    // the palette check below.
    EXPECT_EQ(strip(), inverted) << "and unmarks them";

    view->SetPalette(4);
    EXPECT_NE(strip(), inverted) << "the strip takes the new palette";
    SaveEnhShot(lanes, "lanix_background_dialog_palette.png");
}

// The optimal-display question: No becomes the default after a No, and a
// ticked "don't ask" answer holds for the window's lifetime.
TEST_F(EnhancementWindowTest, TheOptimalDisplayQuestionRemembersATickedAnswer)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement());
    struct Asked { bool noDefault; };
    std::vector<Asked> asked;
    int answer = IDNO;
    bool tick = false;
    // Replaces the real box and notes for each question which button was the default. The text
    // number is checked here, so another question coming this way fails the test.
    oz::InstallCheckedMessageBox([&](const oz::CMessageBoxRequest& box, const QString&, bool& checked) {
        EXPECT_EQ(box.textId, 311u);
        asked.push_back({(box.type & MB_DEFBUTTON2) != 0});
        checked = tick;
        return answer;
    });
    view->AskOptimalDisplay();
    // The first call was an unticked No, so the second still asks, now with No as default, and
    // gets the ticked No. The third and fourth calls must not ask, which leaves two entries for
    // four calls.
    tick = true;
    view->AskOptimalDisplay();
    view->AskOptimalDisplay();
    view->AskOptimalDisplay();
    // The replacement refers to local variables of this test, so it is taken out before they go.
    oz::InstallCheckedMessageBox(nullptr);
    ASSERT_EQ(asked.size(), 2u) << "a ticked No is not asked again";
    EXPECT_FALSE(asked[0].noDefault);
    EXPECT_TRUE(asked[1].noDefault) << "No is the default after a No";
}

// A colour picture takes no brightness, contrast or free rotation.
TEST_F(EnhancementWindowTest, AColourPictureRefusesBrightnessContrastAndTheRotationDialog)
{
    // The packed picture behind a file header of its own.
    const QString packed = m_dir.path() + "/colour.dib", path = m_dir.path() + "/colour.bmp";
    {
        // The inner block ends the life of the file object, so the picture is closed and complete
        // before it is read below.
        CBaseDib colour;
        ASSERT_NE(colour.Create(24, 0, 16, 8), nullptr);
        CFile file(packed, CFile::modeCreate | CFile::modeWrite);
        colour.WriteDIB(file);
    }
    {
        QFile in(packed), out(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bits = in.readAll();
        // A BMP file starts with "BM" and a header of 14 bytes; the header is added only where the
        // written picture has none.
        if (!bits.startsWith("BM")) {
            const uint32_t size = uint32_t(14 + bits.size()), offset = 14 + 40;
            QByteArray header("BM");
            // Two letters and three numbers of four bytes make the 14. The lowest byte goes first,
            // as the format demands: the offset 14 + 40 = 54 becomes 36 00 00 00 in hexadecimal.
            // Pixels of 24 bits need no colour table, so they follow the 40 bytes of the picture
            // header directly.
            for (uint32_t v : {size, 0u, offset})
                for (int i = 0; i < 4; ++i)
                    header.append(char((v >> (8 * i)) & 0xFF));
            bits.prepend(header);
        }
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bits);
    }
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement(QString(), path));
    ASSERT_EQ(doc->GetImage()->GetBitCount(), 24);
    // Counted from here, so a box shown during the opening does not matter. Each of the three
    // refusals must add exactly one.
    const int before = doubles.boxes->Count(174);
    view->OnEnhancement(9, 65);
    EXPECT_EQ(doubles.boxes->Count(174), before + 1);
    view->OnEnhancement(10, 30);
    EXPECT_EQ(doubles.boxes->Count(174), before + 2);
    view->OnEnhancement(EnhGroupParam(14), EnhActionParam(15));
    EXPECT_EQ(doubles.boxes->Count(174), before + 3);
    // The refusal must come before anything is stored, since an entry in the list would be
    // replayed by a later undo.
    EXPECT_TRUE(Kinds().empty());
    EXPECT_EQ(view->GetRotateDialog(), nullptr);
}

TEST_F(EnhancementWindowTest, ThePseudoColourEditorKeepsItsDesignOnOkAndPutsThePaletteBackOnCancel)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement());
    const std::vector<uint8_t> before = doc->m_palette;
    // The editor is modal, so the call that opens it does not return until it is closed. A timer
    // started beforehand runs inside the editor's event loop and works its buttons.
    QTimer poll;
    const auto answerEditor = [&poll](int button) {
        // Drops the handler of the previous round. Otherwise the Cancel of the first would also
        // answer the second.
        poll.disconnect();
        QObject::connect(&poll, &QTimer::timeout, [&poll, button] {
            if (auto* editor = lanixtest::TopModalDialog<CDlg_PseudoColor>()) {
                // Stopped before the buttons are pressed, so that events handled meanwhile do not
                // start the answer again.
                poll.stop();
                // A preset makes the editor announce a change of its design.
                if (auto* presets = dynamic_cast<CComboBox*>(editor->GetDlgItem(CDlg_PseudoColor::IDC_PRESETS)))
                    presets->SetCurSel(2);
                // Selecting an entry from code sends no notice on Windows, so the notice a user's
                // choice would cause is sent by hand.
                editor->SendMessage(WM_COMMAND, MAKEWPARAM(CDlg_PseudoColor::IDC_PRESETS, CBN_SELCHANGE), 0);
                editor->SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            }
        });
        poll.start(20);
    };
    answerEditor(IDCANCEL);
    view->OnEnhancement(3, 0);
    EXPECT_TRUE(Kinds().empty());
    // The preset had already changed the design when Cancel came, so an equal palette shows that
    // it was put back.
    EXPECT_EQ(doc->m_palette, before);

    answerEditor(IDOK);
    view->OnEnhancement(3, 0);
    EXPECT_EQ(Kinds(), std::vector<int>{kOpPseudoColor});
    EXPECT_EQ(doc->m_palette.size(), 1024u);
    EXPECT_EQ(doc->m_nPaletteCode, 2);
}

TEST_F(EnhancementWindowTest, TheGlpButtonEditsTheImageRecordOverThePanel)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement());
    QTimer poll;
    // The same way as with the colour editor: the timer finds the modal dialog from within its own
    // event loop, fills it in and closes it.
    QObject::connect(&poll, &QTimer::timeout, [&poll, this] {
        if (auto* glp = lanixtest::TopModalDialog<lanix::CVisuGlp>()) {
            poll.stop();
            SaveEnhShot(glp, "lanix_enhancement_glp.png");
            CRect r, p;
            glp->GetWindowRect(&r);
            panel->GetWindowRect(&p);
            // The dialog opens with its left edge at the middle of the panel's width.
            EXPECT_EQ(r.left, (p.left + p.right) / 2);
            glp->SetDlgItemText(lanix::CVisuGlp::IDC_TITLE, "Gel of the week");
            glp->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
    });
    poll.start(20);
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(CEnhFunctionFormView::IDC_GLP, BN_CLICKED), 0);
    // The timer stops only when it has found the dialog, so one still running means that the
    // button opened nothing.
    EXPECT_FALSE(poll.isActive()) << "the record dialog opened";
    EXPECT_EQ(doc->GetImageRecord().GetTitle(), "Gel of the week");
}

TEST_F(EnhancementWindowTest, TheWindowOpensTheFontSizeAndTheFreeFormDialogsOnceEach)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement());
    int height = 13;
    // A height without an entry is refused before a dialog opens. No timer is running yet, so a
    // modal dialog here would wait for an answer that never comes.
    EXPECT_FALSE(view->AskLabelFontSize(height)) << "no entry for 13 points: nothing opens";
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&poll] {
        if (auto* dlg = lanixtest::TopModalDialog<lanix::CFontSizeSelectionDlg>()) {
            poll.stop();
            // The height passed in chooses the button marked at the start: 14 is the medium size.
            // The same variable carries the answer back, 18 for the big one.
            EXPECT_EQ(dlg->IsDlgButtonChecked(lanix::CFontSizeSelectionDlg::IDC_MEDIUM), BST_CHECKED);
            dlg->SendMessage(WM_COMMAND, MAKEWPARAM(lanix::CFontSizeSelectionDlg::IDC_BIG, BN_CLICKED), 0);
        }
    });
    poll.start(20);
    height = 14;
    EXPECT_TRUE(view->AskLabelFontSize(height));
    EXPECT_EQ(height, 18);

    lanix::CFreeFormLaneDefDlg* area = view->OpenFreeFormDialog(true, CPoint(30, 40));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->m_pOwnerWnd, view) << "its reports come to the window";
    EXPECT_EQ(area->m_bColony, 1);
    CRect r;
    area->GetWindowRect(&r);
    EXPECT_EQ(r.TopLeft(), CPoint(30, 40));
    // The second request returns the dialog already open and does not make another, so the view
    // has one pointer to look after.
    EXPECT_EQ(view->OpenFreeFormDialog(true, CPoint(0, 0)), area) << "one at a time";
    view->CloseFreeFormDialog();
    EXPECT_EQ(view->GetFreeFormDialog(), nullptr);
}

TEST_F(EnhancementWindowTest, EveryFunctionButtonShowsItsPictureBesideItsCaption)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement());
    for (UINT id : CEnhFunctionFormView::kButtonIds) {
        CButtonST* button = panel->GetButton(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE(button->HasOverlayIcon()) << "button " << id;
        // Its frame fills the face; the active function's frame is another.
        CRect face;
        button->GetClientRect(&face);
        ASSERT_TRUE(button->HasBitmap()) << "button " << id;
        // The frame picture must have exactly the size of the button's face, or it would leave a
        // border or be cut off.
        EXPECT_EQ(CSize(button->GetBitmapIn().Width(), button->GetBitmapIn().Height()), face.Size()) << id;
    }
    CButtonST* crop = panel->GetButton(CEnhFunctionFormView::kButtonIds[12]);
    // A copy of the picture, not a reference, so it still holds the normal frame after the button
    // has changed.
    const QImage normal = crop->GetBitmapIn().m_image;
    panel->HighlightFunctionButton(CEnhFunctionFormView::kButtonIds[12], true);
    EXPECT_NE(crop->GetBitmapIn().m_image, normal) << "the active function's frame";
    // Number 0 belongs to no function here: the call takes the highlight off, and the button must
    // get exactly its former frame back.
    panel->HighlightFunctionButton(0, false);
    EXPECT_EQ(crop->GetBitmapIn().m_image, normal);
    PumpEnh();
    SaveEnhShot(panel, "lanix_enhancement_panel_icons.png");
}

TEST_F(EnhancementWindowTest, AFreeFormDialogStillOpenGoesWithItsWindow)
{
    ASSERT_NO_FATAL_FAILURE(OpenEnhancement());
    ASSERT_NE(view->OpenFreeFormDialog(false, CPoint(10, 10)), nullptr);
    // The handle is kept and not the pointer, because the dialog object is gone when the check is
    // made.
    const HWND dialog = view->GetFreeFormDialog()->m_hWnd;
    // The window owns its side dialogs: closing it deletes the open one, once
    // (the address checks of the test build see a second delete).
    enh->SendMessage(WM_CLOSE);
    PumpEnh();
    // The view went with its window, so the pointer is cleared to keep later code from using it.
    view = nullptr;
    EXPECT_EQ(CWnd::FromHandle(dialog), nullptr);
}
