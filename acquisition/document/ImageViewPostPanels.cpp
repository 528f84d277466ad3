// The post-processing panels under the image: one of the nine at a time
// (marker addition, three multiplex panels, background removal, image
// subtraction, artefact removal, the dynamic flat field and the networked
// unit's download panel). Leaving a panel records its pending result; the
// images of a finished multi-image protocol are handed to the panel opened
// next.
#include "acquisition/document/ImageView.h"

#include "acquisition/app/DlgSelectImageMultiSplitter.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageOpList.h"
#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/ImageViewBarHooks.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/hardware/DlgTovixConnection.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgPPArtifacts.h"
#include "acquisition/processing/DlgPP_BKRemoval.h"
#include "acquisition/processing/DlgPP_MarkerAdd.h"
#include "acquisition/processing/DlgPP_Multiplex.h"
#include "acquisition/processing/PanelRequest.h"
#include "platform/ui/FrameWnd.h"

#include <array>

namespace {

constexpr std::array<int, 9> kPanelOrder = {12, 13, 14, 15, 16, 18, 22, 21, 25};

// The document number of image `image` of the last multiple-imaging run (0
// none). The run notes the image count at each step's place once the step
// has its image, so the image of step i is at i + 1.
int RunImageNumber(const std::vector<int>& list, int image)
{
    const size_t at = size_t(image) + 1;
    return at < list.size() ? list[at] : 0;
}

} // namespace

void CImageView::GetMetaProtocolImageNumbers(int numbers[3], QString names[3]) const
{
    for (int r = 0; r < 3; ++r) {
        numbers[r] = -1;
        names[r].clear();
    }
    const int count = oz::document::ModesEnv().metaStepCount();
    for (int i = 0; i < count; ++i) {
        const int role = oz::document::ModesEnv().metaStepRole(i);
        const int number = RunImageNumber(m_imageIndexList, i);
        if (role < 0 || role > 2 || number <= 0)
            continue;
        numbers[role] = number;
        names[role] = QStringLiteral("  ");
    }
}

void CImageView::GetMetaProtocolImages(CImageDoc* images[3]) const
{
    int numbers[3];
    QString names[3];
    GetMetaProtocolImageNumbers(numbers, names);
    CImagesDoc* doc = GetImagesDoc();
    for (int r = 0; r < 3; ++r)
        images[r] = doc && numbers[r] >= 1 && numbers[r] <= doc->GetImageCount() ? doc->GetImage(numbers[r]) : nullptr;
}

CWnd* CImageView::ProcessingPanel(int code) const
{
    switch (code) {
    case 12: return m_markerPanel.get();
    case 13: return m_multiplexPanel1.get();
    case 14: return m_multiplexPanel2.get();
    case 15: return m_backgroundPanel.get();
    case 16: return m_markerPanel2.get();
    case 18: return m_multiplexPanel3.get();
    case 21: return m_artifactsPanel2.get();
    case 22: return m_artifactsPanel1.get();
    case 25: return m_tovixPanel.get();
    default: return nullptr;
    }
}

bool CImageView::AreOtherProcessingPanelsClosed(int code) const
{
    if (!ProcessingPanel(code))
        return true;
    for (int other : kPanelOrder) {
        if (other == code || !IsPanelVisible(ProcessingPanel(other)))
            continue;
        // The image subtraction panel does not keep the paste, flat-field,
        // artefact and download panels from opening.
        if (other == 16 && (code == 18 || code == 21 || code == 22 || code == 25))
            continue;
        return false;
    }
    return true;
}

void CImageView::ToggleProcessingPanel(int code)
{
    CWnd* panel = ProcessingPanel(code);
    if (!panel)
        return;
    CImagesDoc* doc = GetImagesDoc();
    const bool displayKind6 = doc && doc->GetCurrentImageNumber() >= 1 && doc->GetCurrentDisplayKind() == 6;
    auto* multiplex = dynamic_cast<CDlgPP_Multiplex*>(panel);
    if (IsPanelVisible(panel)) {
        if (multiplex)
            multiplex->FreeImages();
        if (code == 25)
            m_tovixPanel->ClearDownloadFolder();
        panel->DestroyWindow();
        if (code != 25 && doc && doc->GetImageCount() >= 1)
            doc->GetImage(1)->SetPanel(0);
    } else {
        if (!panel->GetSafeHwnd()) {
            bool created = false;
            switch (code) {
            case 15:
                m_backgroundPanel->m_shownNegative = displayKind6;
                oz::acqview::PrepareBackgroundBar(*this, *m_backgroundPanel);
                created = m_backgroundPanel->CreateBar(this);
                break;
            case 21:
            case 22: {
                CDlgPPArtifacts* artefacts = static_cast<CDlgPPArtifacts*>(panel);
                artefacts->m_mode = code == 21 ? 1 : 0;
                artefacts->m_swapTexts = displayKind6 ? 1 : 0;
                // The threshold's default and range follow the image's depth.
                const bool hasImage = doc && doc->GetCurrentImageNumber() >= 1 && doc->GetCurrentImage();
                artefacts->m_greyLevels = hasImage ? doc->GetCurrentMaxPixelValue() + 1 : 256;
                artefacts->m_imageNumber = hasImage ? doc->GetCurrentImageNumber() : -1;
                created = artefacts->CreateBar(this);
                break;
            }
            case 25: created = m_tovixPanel->CreateModeless(this); break;
            default:
                created = static_cast<CDialog*>(panel)->Create(code == 12 || code == 16 ? CDlgPP_MarkerAdd::IDD
                                                                                       : CDlgPP_Multiplex::IDD,
                                                               this);
                if (created && code == 16)
                    m_markerPanel2->SetAdd(false);
                if (created && (code == 12 || code == 16))
                    static_cast<CDlgPP_MarkerAdd*>(panel)->SetHooks(oz::acqview::MarkerBarHooks(*this));
                break;
            }
            if (!created)
                return;
        }
        // A bar's own end (its close, OK or cancel) commits what it applied
        // and closes the bars, as leaving it for another does.
        if (auto* request = dynamic_cast<CPanelRequest*>(panel))
            request->SetCloseRequest([this] { SwitchProcessingPanel(-1); });
        CRect client;
        GetClientRect(&client);
        CRect own;
        panel->GetWindowRect(&own);
        panel->SetWindowPos(nullptr, 0, client.bottom - own.Height(), client.Width(), own.Height(),
                            SWP_NOOWNERZORDER | SWP_SHOWWINDOW);
        if (multiplex)
            multiplex->BuildMultiplexImage(m_multiplexImagePaths[0], m_multiplexImagePaths[1],
                                           m_multiplexImagePaths[2]);
        DockPanel(panel);
    }
    LayoutImageControl(true);
    if (doc && doc->GetCurrentImageNumber() >= 1 && m_imageControl->GetSafeHwnd()) {
        int x = 0, y = 0;
        doc->GetCurrentScrollPos(x, y);
        m_imageControl->SetScrollPositions(x, y);
    }
}

void CImageView::SwitchProcessingPanel(int code)
{
    CImagesDoc* doc = GetImagesDoc();
    const bool hasImage = doc && doc->GetCurrentImageNumber() >= 1;
    // The pending result of the panel being left. Its saved copy goes with
    // it, applied or not: a later Apply must start from the image as it is
    // then, not from the copy of an earlier opening.
    if (hasImage && IsPanelVisible(m_backgroundPanel.get())) {
        if (m_backgroundPanel->m_applied) {
            doc->GetCurrentOperations().AddItem(kOpBackground, m_backgroundPanel->GetRecordValue(), nullptr);
            RecordBackgroundRemoval(doc, m_backgroundPanel->m_strength);
            m_backgroundPanel->m_applied = false;
        }
        doc->DeleteCurrentBackgroundUndo();
    }
    if (hasImage && IsPanelVisible(m_artifactsPanel1.get())) {
        if (m_artifactsPanel1->m_applied) {
            int a = 0, b = 0;
            bool c = false;
            m_artifactsPanel1->GetParameters(a, b, c);
            const QString text = QString::asprintf("%d %d %d", a, b, c ? 1 : 0);
            doc->GetCurrentOperations().AddItem(kOpArtefacts, -1, &text);
            RecordArtefactCorrection(doc, a, b, c);
            m_artifactsPanel1->m_applied = false;
        }
        doc->DeleteCurrentProcessUndo();
    }
    if (hasImage && IsPanelVisible(m_artifactsPanel2.get())) {
        if (m_artifactsPanel2->m_applied) {
            int a = 0;
            bool b = false;
            m_artifactsPanel2->GetParameters2(a, b);
            const QString text = QString::asprintf("%d %d", a, b ? 1 : 0);
            doc->GetCurrentOperations().AddItem(kOpFlatField, -1, &text);
            RecordBandRemoval(doc, a, b);
            m_artifactsPanel2->m_applied = false;
        }
        doc->DeleteCurrentProcessUndo();
    }
    const int current = hasImage ? doc->GetCurrentImageNumber() : -1;
    for (int panelCode : kPanelOrder) {
        if (panelCode == code) {
            const bool sourceCheck = code == 12 || code == 13 || code == 16 || code == 18;
            if (!sourceCheck || !IsImageUsedByPanel(current))
                ToggleProcessingPanel(panelCode);
        } else if (IsPanelVisible(ProcessingPanel(panelCode))) {
            ToggleProcessingPanel(panelCode);
        }
    }
}

void CImageView::OnProcessingPanelCommand(int code)
{
    // The store asks no right; every other code needs right 0.
    if (code == 26)
        return OpenPlexaStudio();
    if (!ImageFrameHost().CheckUserRight(0, true))
        return;
    if (code == 17)
        return RunSpectralUnmixing();
    if (!AreOtherProcessingPanelsClosed(code))
        return;
    CImagesDoc* doc = GetImagesDoc();
    if (!doc)
        return;
    switch (code) {
    case 12:
    case 16: {
        auto* panel = static_cast<CDlgPP_MarkerAdd*>(ProcessingPanel(code));
        if (IsPanelVisible(panel)) {
            panel->FreeImages();
            SwitchProcessingPanel(code);
            break;
        }
        if (doc->CheckImageLimit(1, true))
            break;
        SwitchProcessingPanel(code);
        if (!m_metaImagesTaken) {
            // The images a finished multiple-imaging run left: role 0 is the
            // marker, role 1 the signal.
            CImageDoc* images[3];
            GetMetaProtocolImages(images);
            const auto buffer = [](const CImageDoc* image) -> const CBaseDib* {
                return image && image->GetDib() ? image->GetDib()->GetImage() : nullptr;
            };
            const auto name = [](const CImageDoc* image) { return image ? image->GetName() : QString(); };
            panel->SetAdd(code == 12);
            panel->SetImages(buffer(images[0]), name(images[0]), buffer(images[1]), name(images[1]));
            m_metaImagesTaken = 1;
        }
        break;
    }
    case 13:
    case 14:
    case 18: {
        auto* panel = static_cast<CDlgPP_Multiplex*>(ProcessingPanel(code));
        if (IsPanelVisible(panel)) {
            panel->FreeImages();
            SwitchProcessingPanel(-1);
            break;
        }
        if (doc->CheckImageLimit(1, true))
            break;
        const int count = code == 14 ? 2 : 3;
        const int kind = code == 13 ? 1 : code == 14 ? 2 : 5;
        // The chooser starts with nothing chosen (a choice left by the one
        // before would be un-chosen by the user's click).
        CDlgSelectImageMultiSplitter::ClearRememberedChoices();
        if (!m_metaImagesTaken) {
            // The images a finished multiple-imaging run left, by role.
            int numbers[3];
            GetMetaProtocolImageNumbers(numbers, m_multiplexImagePaths);
            for (int i = 0; i < 3; ++i)
                panel->SetImageIndex(i, numbers[i] >= 1 ? numbers[i] - 1 : -1);
            if (code != 13)
                panel->SetMode(code == 14 ? 1 : 2);
            SwitchProcessingPanel(code);
            m_metaImagesTaken = 1;
            break;
        }
        CDlgSelectImageMultiSplitter dialog(uint8_t(kind), this);
        if (dialog.DoModal() != IDOK)
            break;
        if (CWnd* frame = GetParentFrame())
            frame->PostMessage(WM_USER + 20, 4, 0);
        for (int i = 0; i < count; ++i) {
            m_multiplexImagePaths[i].clear();
            const int choice = dialog.m_slots[size_t(i)];
            if (choice == 255 || choice + 1 > doc->GetImageCount())
                continue;
            const QString path = doc->GetImage(choice + 1)->GetFilePath();
            m_multiplexImagePaths[i] = path.isEmpty() ? QStringLiteral("  ") : path;
            panel->SetImageIndex(i, choice);
        }
        if (code != 13)
            panel->SetMode(code == 14 ? 1 : 2);
        SwitchProcessingPanel(code);
        break;
    }
    case 15:
    case 21:
    case 22:
    case 25: SwitchProcessingPanel(code); break;
    default: break;
    }
}
