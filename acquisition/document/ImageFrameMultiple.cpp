#include "acquisition/document/ImageFrameMultiple.h"

#include "acquisition/app/DlgSelectImageMultiSplitter.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/records/ImageRecord.h"
#include "platform/services/Services.h"

IMPLEMENT_DYNCREATE(CImageFrameMultiple, CImageFrame)

namespace {

void Tell(UINT textId, const QString& caption)
{
    oz::CMessageBoxRequest box;
    box.text = ImageFrameHost().LoadText(textId);
    box.caption = caption;
    box.type = MB_OK;
    box.textId = textId;
    oz::ShowMessageBox(box);
}

// A copy of an image that keeps its name and path.
std::unique_ptr<CImageDoc> KeepingCopy(const CImageDoc& source)
{
    auto copy = std::make_unique<CImageDoc>(source.GetName(), false);
    copy->CopyFrom(source, false);
    copy->SetName(source.GetName());
    copy->SetFilePath(source.GetFilePath());
    copy->SetModified(source.IsModified());
    return copy;
}

void BecomeCopy(CImageDoc& image, const CImageDoc& source, const QString& name, const QString& path)
{
    image.CopyFrom(source, false);
    image.SetName(name);
    image.SetFilePath(path);
}

// The stored palette, display kind, palette reversal and gamma of the image before the overlay.
void GiveBackDisplay(CImageDoc& image, const CImageDoc& saved)
{
    if (const CPaletteEntries* palette = saved.GetPalette())
        image.SetPalette(palette->data(), false);
    image.SetDisplayKind(saved.GetDisplayKind());
    image.SetPaletteReversed(saved.IsPaletteReversed());
    if (saved.IsPaletteReversed())
        image.GetDib()->Invert(image.GetDisplayKind() == 2);
    image.GetDib()->SetGamma(saved.GetDib()->GetGamma());
}

std::unique_ptr<CBaseDib> WorkingCopy(const CImageDoc& image)
{
    auto copy = std::make_unique<CBaseDib>();
    copy->Copy(image.GetDib()->GetImage());
    if (image.IsPaletteReversed())
        copy->Invert();
    return copy;
}

} // namespace

CImageFrameMultiple::CImageFrameMultiple() = default;
CImageFrameMultiple::~CImageFrameMultiple() = default;

CImagesDoc* CImageFrameMultiple::GetShownDocument() const
{
    if (m_shownDoc)
        return m_shownDoc;
    return dynamic_cast<CImagesDoc*>(const_cast<CImageFrameMultiple*>(this)->GetActiveDocument());
}

QString CImageFrameMultiple::OverlayLabel() const
{
    const QString overlay = ImageFrameHost().LoadText(831);
    const QString text = m_overlay ? QStringLiteral("%1 %2").arg(overlay, ImageFrameHost().LoadText(832)) : overlay;
    return text.rightJustified(11, QLatin1Char(' '));
}

int CImageFrameMultiple::FirstUsedLevel(const CImageDoc& image)
{
    CBaseDib* source = image.GetDib()->GetImage();
    if (!source)
        return 0;
    source->ComputeHistogram(0, 0, source->GetWidth(), source->GetHeight(), false);
    const uint32_t* histogram = source->GetHistogram();
    const int length = source->GetHistogramLength();
    int level = 0;
    for (int i = 1; histogram && i < length - 1; ++i)
        if (histogram[i] != 0) {
            level = i;
            break;
        }
    source->DeleteHistogram();
    return level;
}

bool CImageFrameMultiple::CombineImages(CImageDoc& first, CImageDoc& second, CImageDoc& target, CImageRecord& record)
{
    if (first.GetDib()->IsColor() || second.GetDib()->IsColor()) {
        Tell(571, QStringLiteral("Acquisition software"));
        return false;
    }
    if (first.GetDib()->GetNumLevels() != second.GetDib()->GetNumLevels()) {
        Tell(565, ImageFrameHost().GetCabinetName());
        return false;
    }
    CBaseDib* out = target.GetDib()->GetImage();
    if (!out)
        return false;
    oz::CWaitCursor wait;
    const int offset = FirstUsedLevel(first);
    std::unique_ptr<CBaseDib> a = WorkingCopy(first), b = WorkingCopy(second);
    const bool orange = target.GetDisplayKind() == 2;
    if (a->GetWidth() > b->GetWidth() && a->GetHeight() > b->GetHeight()) {
        target.GetDib()->StretchFromAndRebuild(a->GetHandle(), 0.5, orange);
        target.GetDib()->GetImage()->AddScaled(*b, offset, 0.5);
    } else if (b->GetWidth() > a->GetWidth() && b->GetHeight() > a->GetHeight()) {
        target.GetDib()->StretchFromAndRebuild(b->GetHandle(), 0.5, orange);
        target.GetDib()->GetImage()->AddScaled(*a, offset, 0.5);
    } else {
        out->AddScaled(*a, 0, 0.5);
        out->AddScaled(*b, offset, 0.5);
    }
    target.GetRecord() = first.GetRecord();
    const QStringList texts{QStringLiteral("%1 (%2%)").arg(first.GetName()).arg(50),
                            QStringLiteral("%1 (%2%)").arg(second.GetName()).arg(50)};
    target.GetRecord().AddOtherTreatment(1, texts);
    record.AddOtherTreatment(1, texts);
    target.GetDib()->RebuildDisplay(orange, true);
    target.ApplyPalette(false);
    return true;
}

void CImageFrameMultiple::OnOverlay()
{
    CImagesDoc* doc = GetShownDocument();
    if (!doc || doc->GetImageCount() < 2)
        return;
    CImageDoc& one = *doc->GetImage(1);
    CImageDoc& two = *doc->GetImage(2);
    m_overlay = !m_overlay;
    if (m_overlay) {
        m_savedFirst = KeepingCopy(one);
        m_savedSecond = KeepingCopy(two);
        CImageDoc combined(one.GetName(), false);
        const CBaseDib* firstSource = one.GetDib()->GetImage();
        const int width = std::min<int>(one.GetDib()->GetImage()->GetWidth(), two.GetDib()->GetImage()->GetWidth());
        const int height = std::min<int>(one.GetDib()->GetImage()->GetHeight(), two.GetDib()->GetImage()->GetHeight());
        combined.GetDib()->CreateImage(0, firstSource->GetBitCount(), one.GetDib()->GetFullScale(), width, height);
        if (const CPaletteEntries* palette = one.GetPalette())
            combined.SetPalette(palette->data(), false);
        CImageRecord secondRecord;
        secondRecord = two.GetRecord();
        if (CombineImages(one, two, combined, secondRecord)) {
            const QString overlaid = ImageFrameHost().LoadText(833);
            combined.SetName(m_savedFirst->GetName());
            BecomeCopy(one, combined, QStringLiteral("%1 %2").arg(m_savedFirst->GetName(), overlaid),
                       combined.GetName());
            GiveBackDisplay(one, *m_savedFirst);
            combined.SetName(m_savedSecond->GetName());
            BecomeCopy(two, combined, QStringLiteral("%1 %2").arg(m_savedSecond->GetName(), overlaid),
                       combined.GetName());
            GiveBackDisplay(two, *m_savedSecond);
            two.GetRecord() = secondRecord;
        } else {
            m_overlay = false;
            m_savedFirst.reset();
            m_savedSecond.reset();
        }
    } else if (m_savedFirst && m_savedSecond) {
        BecomeCopy(one, *m_savedFirst, m_savedFirst->GetName(), m_savedFirst->GetFilePath());
        BecomeCopy(two, *m_savedSecond, m_savedSecond->GetName(), m_savedSecond->GetFilePath());
        m_savedFirst.reset();
        m_savedSecond.reset();
    }
    RefreshPanes();
}

void CImageFrameMultiple::NormalizeTo(int referenceNumber)
{
    CImagesDoc* doc = GetShownDocument();
    if (m_overlay || !doc || referenceNumber < 1 || referenceNumber > doc->GetImageCount())
        return;
    const CImageDoc& reference = *doc->GetImage(referenceNumber);
    const CDib* shown = reference.GetDib();
    const int low = shown->GetLow(), high = shown->GetHigh();
    const float gamma = shown->GetGamma();
    const bool saturation = shown->GetShowSaturation();
    const int maxValue = reference.GetMaxPixelValue();
    const int kind = reference.GetDisplayKind();
    const CPaletteEntries* palette = reference.GetPalette();
    const CPaletteEntries kept = palette ? *palette : CPaletteEntries{};
    for (int n = 1; n <= doc->GetImageCount(); ++n) {
        CImageDoc& image = *doc->GetImage(n);
        if (n == referenceNumber || image.GetMaxPixelValue() != maxValue)
            continue;   // another depth keeps its settings
        CDib* dib = image.GetDib();
        dib->SetLevels(low, high);
        dib->SetGamma(gamma);
        dib->SetShowSaturation(saturation, kind == 2);
        image.SetDisplayKind(kind);
        if (palette)
            image.SetPalette(kept.data(), false);
        dib->RebuildDisplay(kind == 2, true);
        image.ApplyPalette(false);
    }
    RefreshPanes();
}

void CImageFrameMultiple::OnNormalize()
{
    CImagesDoc* doc = GetShownDocument();
    if (m_overlay || !doc)
        return;
    CDlgSelectImageMultiSplitter dialog(7, this);
    for (int n = 1; n <= doc->GetImageCount(); ++n)
        dialog.m_referenceNames << doc->GetImage(n)->GetName();
    if (dialog.DoModal() != IDOK)
        return;
    for (int n = 1; n <= doc->GetImageCount(); ++n)
        if (doc->GetImage(n)->GetName() == dialog.m_strChosenName) {
            NormalizeTo(n);
            return;
        }
}

void CImageFrameMultiple::RefreshPanes()
{
    CImagesDoc* doc = GetShownDocument();
    if (!doc)
        return;
    POSITION pos = doc->GetFirstViewPosition();
    while (pos) {
        auto* view = dynamic_cast<CImageView*>(doc->GetNextView(pos));
        if (!view || !view->GetSafeHwnd())
            continue;
        oz::acqview::RebindImage(*view);
        view->LayoutImageControl(true);
        view->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    }
}

const CCommandMap* CImageFrameMultiple::GetCommandMap() const
{
    using M = CCommandMapOf<CImageFrameMultiple>;
    static const CCommandMap map({
        M::Command(ID_NORMALIZE, &CImageFrameMultiple::OnNormalize),
        M::Command(ID_OVERLAY, &CImageFrameMultiple::OnOverlay),
    }, CImageFrame::GetCommandMap());
    return &map;
}
