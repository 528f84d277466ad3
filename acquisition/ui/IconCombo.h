#pragma once
// The toolkit's icon combo box: an owner-drawn drop-down list whose items
// are pictures (large icons), each drawn whole and centred in its row of the
// list, and scaled down to the box's height in the closed box. One drawer may
// serve several combo boxes that show the same pictures.
#include "platform/ui/OwnerDraw.h"

#include <QImage>

#include <memory>
#include <vector>

class CBitmap;
class CComboBox;

class CIconComboItems : public COwnerDrawItems
{
public:
    CIconComboItems();
    ~CIconComboItems() override;
    void SetIcons(const std::vector<QImage>& icons);
    size_t Count() const { return m_icons.size(); }
    const QImage& Icon(size_t i) const { return m_icons[i]; }
    // Fills the combo box with one item per picture (its number as the
    // item's text) and draws its items.
    void Fill(CComboBox& combo);

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

private:
    std::vector<QImage> m_icons;
    std::vector<std::shared_ptr<CBitmap>> m_bitmaps;
};
