// An image window on a camera board whose hub is scripted by the test: the
// view's acquisition runs against the real facade and board, frames arrive
// when the test sends the frame message, the clock moves only when told and
// every message box is recorded.
#pragma once

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/document/AcquisitionEnv.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/CarteQuillon.h"
#include "acquisition/hardware/tests/RecordingHub.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "platform/resources/Resources.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ServiceDoubles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace acqtest {

class CRigHost : public CImageFrameHost
{
public:
    CImagesDoc* doc = nullptr;
    CImageView* view = nullptr;   // the active view, for the tests that name one
    bool allowed = true;
    QString GetCabinetName() override { return QStringLiteral("Cabinet"); }
    CImagesDoc* GetActiveImageDocument() override { return doc; }
    CImageView* GetActiveImageView() override { return view; }
    bool CheckUserRight(int, bool) override { return allowed; }
};

class CRigApp : public CWinApp
{
public:
    CSettingsStore* GetSettingsStore() override { return store.get(); }
    std::unique_ptr<CSettingsStore> store;
};

// Raw sample i of the scripted frame (12 significant bits).
inline uint16_t RawSample(size_t i)
{
    return uint16_t(((i * 2654435761u) >> 9) & 0x0FFF);
}

class AcquisitionRig : public ::testing::Test
{
protected:
    // Camera block "" is the 1360 x 1024 camera of type 3. A facade of the
    // test's own (a simulated camera behind the program's hub) replaces the
    // scripted one when given.
    void Build(const std::string& block = std::string(), bool withBoard = true,
               std::unique_ptr<CCarte> own = nullptr)
    {
        const char* source = std::getenv("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(source ? source : ".") + "/resources");
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        app.store = std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(dir.path() + "/settings.ini"));
        SetImageFrameHost(&host);
        hub.block = block;
        SetFrame(0);
        if (own)
            carte = std::move(own);
        else
            carte = withBoard ? std::make_unique<CCarte>(&hub) : std::make_unique<CCarte>(CCarte::SNoBoard{});
        protocol = std::make_unique<CAcqProtocol>();
        protocol->SetAcquisitionKind(0);
        protocol->SetExposureMode(0);
        protocol->SetExposureTime(200);
        protocol->SetSingleView(false);
        protocol->SetBitDepthCode(1);
        auto& viewEnv = oz::document::ViewEnv();
        viewEnv.carte = [this] { return carte.get(); };
        viewEnv.protocol = [this] { return protocol.get(); };
        auto& acq = oz::document::AcquisitionEnv();
        acq.bitDepthCode = [this] { return bitDepthCode; };
        acq.noGuardSwitch = [this] { return noGuard; };
        acq.askVignettingAperture = [](CWnd*) { return -1; };   // no modal question in tests
        auto& env = oz::document::Env();
        env.cabinetName = [] { return QStringLiteral("Cabinet"); };
        env.frameSize = [this](int& w, int& h) {
            int32_t fw = 0, fh = 0;
            carte->GetImageSize(fw, fh);
            w = fw, h = fh;
        };
        env.cameraBitDepth = [] { return 12; };
        env.askCloseImage = [this](CWnd*, bool, const QString&, const QString&) {
            ++closeQuestions;
            if (onCloseQuestion)
                onCloseQuestion();
            return 3;   // abort: nothing is closed
        };
        tmpl = new CMultiDocTemplate(129, RUNTIME_CLASS(CImagesDoc), frameClass, RUNTIME_CLASS(CImageView));
        app.AddDocTemplate(tmpl);
        main = new CMDIFrameWnd;
        ASSERT_TRUE(main->LoadFrame(128));
        main->MoveWindow(0, 0, 1200, 800);
        main->ShowWindow(SW_SHOW);
        app.m_pMainWnd = main;
        mainHandle = main->m_hWnd;
        doc = DYNAMIC_DOWNCAST(CImagesDoc, tmpl->OpenDocumentFile(QString()));
        ASSERT_NE(doc, nullptr);
        host.doc = doc;
        auto* frame = DYNAMIC_DOWNCAST(CImageFrame, main->MDIGetActive());
        ASSERT_NE(frame, nullptr);
        view = doc->GetImageView();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        if (CWnd::FromHandle(mainHandle))
            main->DestroyWindow();
        SetImageFrameHost(nullptr);
        oz::document::ResetViewEnv();
        oz::document::ResetAcquisitionEnv();
        oz::document::ResetEnv();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }

    // The hub's next frame: raw 16-bit samples of the whole sensor.
    void SetFrame(int offset)
    {
        const size_t samples = size_t(2736) * 2200;
        hub.frame.resize(samples * 2);
        uint8_t* out = hub.frame.data();
        // Four samples at a time, the low byte first.
        typedef uint64_t Wide __attribute__((vector_size(32)));
        typedef uint16_t Narrow __attribute__((vector_size(8)));
        Wide index = {0, 1, 2, 3};
        const uint64_t shift = uint64_t(int64_t(offset));
        size_t i = 0;
        for (; i + 4 <= samples; i += 4, index += 4) {
            const Narrow v = __builtin_convertvector(((((index * 2654435761u) >> 9) & 0x0FFF) + shift) & 0x0FFF, Narrow);
            std::memcpy(out + 2 * i, &v, sizeof v);
        }
        for (; i < samples; ++i) {
            const uint16_t v = uint16_t((RawSample(i) + offset) & 0x0FFF);
            out[2 * i] = uint8_t(v & 0xFF);
            out[2 * i + 1] = uint8_t(v >> 8);
        }
    }

    void Command(int code, LPARAM lParam = 0) { view->SendMessage(WM_VIEW_ACQUISITION, WPARAM(code), lParam); }
    void Frame() { view->SendMessage(CCarteQuillon::FrameMessage(), 0, 0); }
    int Mode() const { return view->GetAcquisitionMode(); }
    int Images() const { return doc->GetImageCount(); }
    // A copy of image 1's samples.
    QByteArray FirstImageBytes() const
    {
        CBaseDib* dib = doc->GetImage(1)->GetDib()->GetImage();
        if (!dib || dib->IsEmpty())
            return {};
        const uint8_t* p = dib->Lock();
        QByteArray bytes(reinterpret_cast<const char*>(p), qsizetype(dib->GetSize()));
        dib->Unlock();
        return bytes;
    }
    // Fills the document up to n images (copies of image 1).
    void FillTo(int n)
    {
        while (doc->GetImageCount() < n)
            ASSERT_TRUE(doc->AddImageCopy(*doc->GetImage(1), false, true, false, false));
        for (int i = 1; i <= doc->GetImageCount(); ++i)
            doc->GetImage(i)->SetModified(1);   // the close question is asked for each
        doc->SetCurrentImage(1);
    }

    oz::test::CServiceDoubles doubles;
    QTemporaryDir dir;
    CRigApp app;
    CRigHost host;
    CRecordingHub hub;
    std::unique_ptr<CCarte> carte;
    std::unique_ptr<CAcqProtocol> protocol;
    int bitDepthCode = 1;
    bool noGuard = false;
    int closeQuestions = 0;
    std::function<void()> onCloseQuestion;
    // The class of the image window the template makes (a test may give one
    // derived from CImageFrame to see what reaches the frame).
    const CRuntimeClass* frameClass = RUNTIME_CLASS(CImageFrame);
    CMultiDocTemplate* tmpl = nullptr;
    CMDIFrameWnd* main = nullptr;
    HWND mainHandle = nullptr;
    CImagesDoc* doc = nullptr;
    CImageView* view = nullptr;
};

} // namespace acqtest
