#pragma once
// The symbol chooser of the annotation text bar: the installed symbol fonts
// in a list, the 256 character codes of the chosen one in a grid, and the
// picked character with the font's description handed back to the caller.
#include "acquisition/ui/BaseDialog.h"
#include "platform/gdi/FontEnum.h"
#include "platform/ui/Controls.h"
#include "platform/ui/OwnerDraw.h"

#include <cstdint>
#include <memory>
#include <vector>

class CGridCtrl;

// One installed face as the font list keeps it.
struct SFontEntry
{
    QString faceName;
    QString scriptName;
    uint8_t charSet = 0;
    uint8_t pitchAndFamily = 0;
    int32_t fontType = 0;   // 768 scalable, 1280 device, 256 other
};

class CFontComboBox : public CComboBox, public COwnerDrawItems
{
    DECLARE_DYNAMIC(CFontComboBox)

public:
    CFontComboBox() = default;
    ~CFontComboBox() override;

    // Lists the symbol fonts of the device context's families.
    void FillSymbolFonts(CDC* pDC);
    // Lists the symbol fonts among the entries (the enumeration's answers).
    void FillFromFamilies(const std::vector<SFontFamilyEntry>& families);
    // The entry an item carries (null outside the list).
    const SFontEntry* GetEntry(int index) const;
    void FreeItemData();

    // Two items by their texts in the locale's collation order.
    int CompareItem(const QString& first, const QString& second) const;

    // Draws its own items (once subclassed): each as its text at the row's
    // top-left, on the highlight colours when selected, else on the
    // context's background, with a focus rectangle when focused; a row is
    // as wide as the combo.
    void TakeOwnerDraw();
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

protected:
    void OnDestroy() override;

    std::vector<std::unique_ptr<SFontEntry>> m_fonts;   // every enumerated face
    std::vector<std::unique_ptr<SFontEntry>> m_itemData; // the items' own copies
};

class CSymbolGrid;

class CDlgSymbolEditor : public CBDialog
{
    DECLARE_DYNAMIC(CDlgSymbolEditor)

public:
    static constexpr UINT IDD = 415;
    static constexpr int IDC_GRID = 1215, IDC_FONTS = 1380, IDC_HELP = 1244;
    // The grid: 16 rows and 16 columns, code = column x 16 + row.
    static constexpr int kRows = 16, kColumns = 16;

    explicit CDlgSymbolEditor(CWnd* pParent = nullptr);
    ~CDlgSymbolEditor() override;

    int32_t m_placeRight = 0, m_placeBottom = 0;   // where the dialog's right and bottom edges go
    QString m_chosenText;
    LOGFONT m_font{};

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    CFontComboBox& Fonts() { return m_fonts; }
    CGridCtrl* Grid() const;
    // The font under choice changed: takes the item's font and rebuilds the grid.
    void OnSelchangeFonts();
    // A cell picked in the grid: kept as the chosen text; a double click ends the dialog.
    void PickCell(int row, int col, bool close);

    static int RowOf(int code) { return code % kRows; }
    static int ColumnOf(int code) { return code / kRows; }

private:
    std::unique_ptr<CSymbolGrid> m_grid;
    CFontComboBox m_fonts;
};
