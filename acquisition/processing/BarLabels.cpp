/*
 * Subclasses a bar's static controls as skinned labels and keeps them alive for as long as the bar
 * uses them.
 */
#include "acquisition/processing/BarLabels.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TransparentControls.h"
#include "platform/ui/Dialog.h"

#include <cstdint>

namespace {
constexpr uint32_t kTextStatic = 153;
}

CBarLabels::CBarLabels() = default;
CBarLabels::~CBarLabels() = default;

void CBarLabels::Clear()
{
    m_labels.clear();
}

CTransparentStatic* CBarLabels::Take(CDialog& bar, int id, int pixelHeight)
{
    if (!bar.GetDlgItem(id))
        return nullptr;
    auto label = std::make_unique<CTransparentStatic>();
    if (!bar.SubclassDlgItem(UINT(id), label.get()))
        return nullptr;
    label->SetTextColor(oz::toolkit::SkinColour(kTextStatic));
    label->SetFont(pixelHeight, true);
    // The list owns the label, so the returned pointer holds until Clear or destruction; growing
    // the list moves only the owning pointers.
    m_labels.push_back(std::move(label));
    return m_labels.back().get();
}
