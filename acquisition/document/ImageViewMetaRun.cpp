// The multiple-imaging run of the image view: the steps of the meta
// protocol one after the other, each loading its application protocol into
// the protocol in use and starting its acquisition (automatic exposure,
// manual exposure, or a manual exposure the user starts after a prompt).
// Code 7 starts the run or cancels it; the frame completion moves it on to
// the next step. The user's own protocol is kept aside while the run lasts.
#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/AcquisitionTables.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/WaitAcqDlg.h"

#include <QFileInfo>

using namespace oz::acqview;
using oz::document::ModesEnv;

namespace {

// A numbered text with its "%s" filled, without handing the text to printf.
QString WithName(uint32_t textId, const QString& value)
{
    QString text = Text(textId);
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, value);
    return text;
}

int StepMode(int step)
{
    QString file;
    int mode = -1;
    return ModesEnv().metaStep(step, file, mode) ? mode : -1;
}

} // namespace

void CImageView::OnMetaProtocolCommand()
{
    // 1. A running run ends.
    if (m_metaProtocolRunning) {
        StopMetaProtocolStep();
        CancelMetaProtocol();
        ModesEnv().metaProgress(m_metaProtocolRunning != 0);
        return;
    }
    // 2. Room for the run's images.
    if (CheckMetaProtocolRoom())
        return;
    CAcqProtocol* p = Protocol();
    if (!m_metaStepProtocol && oz::document::ViewEnv().makeProtocol)
        m_metaStepProtocol = oz::document::ViewEnv().makeProtocol();
    if (!p || !m_metaStepProtocol)
        return;   // the user's protocol could not be kept aside: no run
    m_metaStepProtocol->CopyFrom(*p);
    m_metaProtocolStep = 0;
    m_imageIndexList.clear();
    if (RunMetaProtocolStep()) {
        m_metaProtocolRunning = 1;
        UpdateProtocolPanelButtons();
        ModesEnv().photoControls(true);
    } else {
        p->CopyFrom(*m_metaStepProtocol);
    }
    // 3.
    ModesEnv().metaProgress(m_metaProtocolRunning != 0);
}

bool CImageView::RunMetaProtocolStep()
{
    // 1.-2.
    const int count = ModesEnv().metaStepCount();
    if (count <= 0 || m_metaProtocolStep < 0 || m_metaProtocolStep >= count)
        return false;
    QString file;
    int mode = -1;
    if (!ModesEnv().metaStep(m_metaProtocolStep, file, mode))
        return false;
    CAcqProtocol* p = Protocol();
    if (!p)
        return false;
    // 3. A missing or empty application file.
    if (!file.isEmpty() && QFileInfo(file).size() <= 0) {
        Box(WithName(676, file), MB_OK, 676);
        return false;
    }
    // 4.
    if (!p->LoadFromFile(file)) {
        ModesEnv().metaText(m_metaProtocolStep, QStringLiteral(" %1 %2\r%3\r%4")
                                                    .arg(Text(665), QString::number(m_metaProtocolStep + 1),
                                                         Text(265), p->GetName()),
                            false);
        Box(WithName(676, file), MB_OK, 676);
        return false;
    }
    // 5.
    p->SetSingleView(false);
    SetAcquisitionMode(oz::acq::kModeStopped);
    // 6.
    const int number = m_metaProtocolStep + 1;
    const QString modeName = ModesEnv().metaStepModeName(mode);
    QString text;
    switch (mode) {
    case 0:
    case 3:
        ModesEnv().showCapturePanel(4);
        text = QStringLiteral("%1 %2\r\n%3\r\n%4 - %5").arg(Text(665), QString::number(number), p->GetName(), Text(517), modeName);
        PostMessage(WM_VIEW_ACQUISITION, 4, 0);
        break;
    case 1: {
        ModesEnv().showCapturePanel(3);
        ModesEnv().photoControls(false);
        text = QStringLiteral("%1 %2\r\n%3\r\n%4 - %5").arg(Text(665), QString::number(number), p->GetName(), Text(669), modeName);
        const uint64_t now = oz::ClockService().NowMs() / 1000;
        m_metaStepStart[0] = int32_t(uint32_t(now & 0xFFFFFFFFu));
        m_metaStepStart[1] = int32_t(uint32_t(now >> 32));
        PostMessage(WM_VIEW_ACQUISITION, 1, 0);
        break;
    }
    case 2:
        ModesEnv().showCapturePanel(3);
        ModesEnv().photoControls(true);
        text = QStringLiteral("%1 %2\r\n %3\r\n %4 - %5").arg(Text(665), QString::number(number), p->GetName(), Text(669), modeName);
        ShowMessageWindow(6);   // the user starts the exposure
        break;
    default:
        break;
    }
    // 7.
    ModesEnv().metaText(m_metaProtocolStep, text, false);
    return true;
}

void CImageView::StopMetaProtocolStep()
{
    // The start code of the running step stops its acquisition.
    switch (StepMode(m_metaProtocolStep)) {
    case 1:
        PostMessage(WM_VIEW_ACQUISITION, 1, 0);
        break;
    case 2:
        if (m_acquisitionMode == oz::acq::kModeExposure)
            PostMessage(WM_VIEW_ACQUISITION, 1, 0);
        break;
    case 0:
    case 3:
        PostMessage(WM_VIEW_ACQUISITION, 4, 0);
        break;
    default:
        break;
    }
}

void CImageView::CancelMetaProtocol()
{
    if (!m_metaProtocolRunning)
        return;
    m_metaProtocolRunning = 0;
    ModesEnv().metaText(m_metaProtocolStep, Text(672), false);
    ModesEnv().metaProgress(false);
    UpdateProtocolPanelButtons();
}

bool CImageView::CheckMetaProtocolRoom()
{
    CImagesDoc* doc = GetImagesDoc();
    if (!doc)
        return true;
    const int n = ModesEnv().metaStepCount() + (ModesEnv().metaHasPostProcess() ? 1 : 0);
    return doc->CheckImageLimit(n, false) != FALSE;
}

void CImageView::PostProtocolStart()
{
    if (!ModesEnv().metaProtocolInUse() || ModesEnv().metaStepCount() <= 0)
        return;
    switch (StepMode(0)) {
    case 1:
    case 2:
        ModesEnv().showCapturePanel(3);
        break;
    case 0:
    case 3:
        ModesEnv().showCapturePanel(4);
        break;
    default:
        break;
    }
}

void CImageView::ShowMessageWindow(uint8_t mode)
{
    DestroyMessageWindow();
    QRect panel;
    if (!ModesEnv().metaPanelRect(panel))
        return;
    auto* wnd = new CWaitAcqDlg(this);
    m_pMessageWnd = ViewOwned<CWnd>(wnd, [](CWnd* w) { delete static_cast<CWaitAcqDlg*>(w); });
    if (!wnd->Create(mode, this)) {
        m_pMessageWnd.reset();
        return;
    }
    CRect own;
    wnd->GetWindowRect(&own);
    const int top = panel.top() + panel.height() / 2 - 40;
    wnd->SetWindowPos(&CWnd::wndTop, panel.left(), top, own.Width(), own.Height(), SWP_NOSIZE);
    wnd->BringWindowToTop();
}

void CImageView::DestroyMessageWindow()
{
    if (!m_pMessageWnd)
        return;
    if (m_pMessageWnd->GetSafeHwnd())
        m_pMessageWnd->DestroyWindow();
    m_pMessageWnd.reset();
}
