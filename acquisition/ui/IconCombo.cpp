#include "acquisition/ui/IconCombo.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Controls.h"

#include <algorithm>

CIconComboItems::CIconComboItems() = default;
CIconComboItems::~CIconComboItems() = default;

void CIconComboItems::SetIcons(const std::vector<QImage>& icons)
{
    m_icons.clear();
    m_bitmaps.clear();
    for (const QImage& icon : icons) {
        m_icons.push_back(icon.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        m_bitmaps.push_back(std::make_shared<CBitmap>(m_icons.back()));
    }
}

void CIconComboItems::Fill(CComboBox& combo)
{
    combo.ResetContent();
    for (size_t i = 0; i < m_icons.size(); ++i)
        combo.AddString(QString::number(i + 1));
    combo.ModifyStyle(0, CBS_OWNERDRAWFIXED | CBS_HASSTRINGS);
    oz::ui::SetOwnerDraw(combo, this);
}

void CIconComboItems::DrawItem(LPDRAWITEMSTRUCT item)
{
    CDC* dc = item->hDC;
    if (!dc)
        return;
    const CRect row(item->rcItem);
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    dc->FillSolidRect(&row, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const size_t index = item->itemID;
    if (index < m_icons.size()) {
        const QImage& icon = m_icons[index];
        // Whole in the list; in the closed box as high as the box allows.
        const int room = std::max(1, int(row.Height()) - 2);
        const int height = std::min(icon.height(), room);
        const int width = icon.height() > 0 ? icon.width() * height / icon.height() : 0;
        CDC source;
        source.CreateCompatibleDC(dc);
        CBitmap* old = source.SelectObject(m_bitmaps[index].get());
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        const int x = row.left + (row.Width() - width) / 2, y = row.top + (row.Height() - height) / 2;
        dc->AlphaBlend(x, y, width, height, &source, 0, 0, icon.width(), icon.height(), blend);
        source.SelectObject(old);
    }
    if (item->itemState & ODS_FOCUS)
        dc->DrawFocusRect(&row);
}

void CIconComboItems::MeasureItem(LPMEASUREITEMSTRUCT measure)
{
    int height = 16;
    for (const QImage& icon : m_icons)
        height = std::max(height, icon.height() + 4);
    measure->itemHeight = UINT(height);
}
