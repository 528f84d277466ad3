#include "acquisition/workflow/DlgSymbolEditor.h"

#include "acquisition/ui/Grid.h"
#include "acquisition/workflow/AnnotationStyleEnv.h"
#include "acquisition/workflow/Commentaire.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/SystemTables.h"
#include "platform/ui/DocView.h"
#include "platform/ui/WindowDC.h"

#include <map>

namespace {
constexpr uint8_t kMacCharSet = 77;
constexpr int32_t kTypeScalable = 768, kTypeDevice = 1280, kTypeOther = 256;

int32_t TypeWord(DWORD fontType)
{
    if (fontType & TRUETYPE_FONTTYPE)
        return kTypeScalable;
    if (fontType & DEVICE_FONTTYPE)
        return kTypeDevice;
    return kTypeOther;
}
} // namespace

// The grid tells its parent of a double click (the toolkit's grid starts an
// edit there, which this read-only grid never does).
class CSymbolGrid : public CGridCtrl
{
public:
    CDlgSymbolEditor* m_owner = nullptr;

protected:
    void OnLButtonDblClk(UINT, CPoint point) override
    {
        const CCellID cell = GetCellFromPt(point);
        if (cell.IsValid() && m_owner)
            m_owner->PickCell(cell.row, cell.col, true);
    }
};

// ---------------------------------------------------------------- font list

IMPLEMENT_DYNAMIC(CFontComboBox, CComboBox)

CFontComboBox::~CFontComboBox()
{
    oz::ui::SetOwnerDraw(*this, nullptr);
}

void CFontComboBox::TakeOwnerDraw()
{
    ModifyStyle(0, CBS_OWNERDRAWFIXED | CBS_HASSTRINGS);
    oz::ui::SetOwnerDraw(*this, this);
}

void CFontComboBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    CDC* dc = lpDrawItemStruct->hDC;
    if (!dc)
        return;
    const CRect row(lpDrawItemStruct->rcItem);
    const bool selected = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
    const COLORREF oldText = dc->SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const COLORREF ground = selected ? GetSysColor(COLOR_HIGHLIGHT) : dc->GetBkColor();
    dc->FillSolidRect(&row, ground);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const int index = int(lpDrawItemStruct->itemID);
    if (index >= 0 && index < GetCount())
        dc->TextOut(row.left, row.top, GetLBText(index));
    if (lpDrawItemStruct->itemState & ODS_FOCUS)
        dc->DrawFocusRect(&row);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldText);
}

void CFontComboBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    CRect rc;
    GetWindowRect(&rc);
    lpMeasureItemStruct->itemWidth = UINT(rc.Width());
    CFont* font = GetFont();
    if (!font && GetParent())
        font = GetParent()->GetFont();
    lpMeasureItemStruct->itemHeight = font ? UINT(oz::gdi::MetricsOf(font->GetLogFont()).tmHeight) : 16u;
}

void CFontComboBox::FreeItemData()
{
    if (GetSafeHwnd())
        for (int i = 0; i < GetCount(); ++i)
            SetItemData(i, 0);
    m_itemData.clear();
}

void CFontComboBox::OnDestroy()
{
    FreeItemData();
    m_fonts.clear();
    CComboBox::OnDestroy();
}

void CFontComboBox::FillSymbolFonts(CDC* pDC)
{
    std::vector<SFontFamilyEntry> families;
    LOGFONT filter;
    filter.lfCharSet = ANSI_CHARSET;
    EnumFontFamiliesEx(pDC, &filter, [&](const SFontFamilyEntry& entry) {
        families.push_back(entry);
        return 1;
    });
    FillFromFamilies(families);
}

void CFontComboBox::FillFromFamilies(const std::vector<SFontFamilyEntry>& families)
{
    FreeItemData();
    ResetContent();
    m_fonts.clear();
    const bool doubleByte = HasDoubleByteSupport();
    for (const SFontFamilyEntry& family : families) {
        if (family.charSet == kMacCharSet || (doubleByte && family.faceName.startsWith(QLatin1Char('@'))))
            continue;
        auto entry = std::make_unique<SFontEntry>();
        entry->faceName = family.faceName;
        entry->scriptName = family.scriptName;
        entry->charSet = family.charSet;
        entry->pitchAndFamily = family.pitchAndFamily;
        entry->fontType = TypeWord(family.fontType);
        m_fonts.push_back(std::move(entry));
    }
    std::map<QString, int> seen;
    for (const auto& entry : m_fonts)
        ++seen[entry->faceName];
    for (const auto& entry : m_fonts) {
        if (entry->charSet != SYMBOL_CHARSET)
            continue;
        QString text = entry->faceName;
        if (seen[entry->faceName] > 1 && !entry->scriptName.isEmpty())
            text += QStringLiteral(" (") + entry->scriptName + QLatin1Char(')');
        // A sorted list: the item goes where its text belongs.
        int at = 0;
        while (at < GetCount() && CompareItem(GetLBText(at), text) <= 0)
            ++at;
        const int index = InsertString(at, text);
        if (index < 0)
            continue;
        m_itemData.push_back(std::make_unique<SFontEntry>(*entry));
        SetItemData(index, reinterpret_cast<uintptr_t>(m_itemData.back().get()));
    }
}

const SFontEntry* CFontComboBox::GetEntry(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return reinterpret_cast<const SFontEntry*>(GetItemData(index));
}

int CFontComboBox::CompareItem(const QString& first, const QString& second) const
{
    const int c = QString::localeAwareCompare(first, second);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// ---------------------------------------------------------------- dialog

IMPLEMENT_DYNAMIC(CDlgSymbolEditor, CBDialog)

CDlgSymbolEditor::CDlgSymbolEditor(CWnd* pParent) : CBDialog(IDD, pParent, 255) {}

CDlgSymbolEditor::~CDlgSymbolEditor()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

CGridCtrl* CDlgSymbolEditor::Grid() const
{
    return m_grid.get();
}

BOOL CDlgSymbolEditor::OnInitDialog()
{
    CBDialog::OnInitDialog();
    CRect me;
    GetWindowRect(&me);
    if (m_placeRight != 0 || m_placeBottom != 0)
        SetWindowPos(nullptr, m_placeRight - me.Width(), m_placeBottom - me.Height(), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    m_font = oz::annotation::DefaultStyle().GetLogFont();
    m_font.lfHeight = -15;
    m_font.lfWidth = 0;

    SubclassDlgItem(IDC_FONTS, &m_fonts);
    m_fonts.TakeOwnerDraw();
    // The grid fills the left part under the font list.
    CRect client, list;
    GetClientRect(&client);
    m_fonts.GetWindowRect(&list);
    ScreenToClient(&list);
    CRect ok;
    if (CWnd* okButton = GetDlgItem(IDOK)) {
        okButton->GetWindowRect(&ok);
        ScreenToClient(&ok);
    } else {
        ok = CRect(client.right - 80, 0, client.right - 10, 0);
    }
    const int top = list.top + 30;
    m_grid = std::make_unique<CSymbolGrid>();
    m_grid->m_owner = this;
    m_grid->Create(CRect(list.left, top, ok.left - 10, client.bottom - 8), this, IDC_GRID);
    m_grid->SetEditable(false);

    {
        CClientDC dc(this);
        m_fonts.FillSymbolFonts(&dc);
    }
    int wingdings = -1;
    for (int i = 0; i < m_fonts.GetCount() && wingdings < 0; ++i)
        if (m_fonts.GetLBText(i).startsWith(QStringLiteral("Wingdings")))
            wingdings = i;
    m_fonts.SetCurSel(wingdings >= 0 ? wingdings : (m_fonts.GetCount() > 0 ? 0 : -1));
    OnSelchangeFonts();
    return TRUE;
}

void CDlgSymbolEditor::OnSelchangeFonts()
{
    if (const SFontEntry* entry = m_fonts.GetEntry(m_fonts.GetCurSel())) {
        m_font.lfCharSet = entry->charSet;
        m_font.lfPitchAndFamily = entry->pitchAndFamily;
        // The face itself: an item's text may carry its script in parentheses.
        m_font.SetFaceName(entry->faceName.left(31));
    }
    m_font.lfItalic = 0;
    m_font.lfUnderline = 0;
    m_font.lfOrientation = 0;
    m_font.lfWeight = 400;
    m_font.lfStrikeOut = 0;
    if (!m_grid || !m_grid->GetSafeHwnd())
        return;
    m_grid->SetRowCount(0);
    m_grid->SetColumnCount(0);
    m_grid->ClearSelection();
    m_grid->SetRowCount(kRows);
    m_grid->SetFixedRowCount(0);
    m_grid->SetColumnCount(kColumns);
    m_grid->SetFixedColumnCount(0);
    m_grid->SetFont(m_font);
    for (int code = 0; code < 256; ++code)
        m_grid->SetItemText(RowOf(code), ColumnOf(code), code == 0 ? QString() : QString(QChar(code)));
    CRect area;
    m_grid->GetClientRect(&area);
    const int rowHeight = std::max(-m_font.lfHeight + 6, area.Height() / kRows);
    const int columnWidth = std::max(-m_font.lfHeight + 4, area.Width() / kColumns);
    for (int row = 0; row < kRows; ++row)
        m_grid->SetRowHeight(row, rowHeight);
    for (int col = 0; col < kColumns; ++col)
        m_grid->SetColumnWidth(col, columnWidth);
    m_grid->Invalidate();
}

void CDlgSymbolEditor::PickCell(int row, int col, bool close)
{
    if (!m_grid || !m_grid->IsValid(row, col))
        return;
    m_chosenText = m_grid->GetItemText(row, col);
    if (close)
        EndDialog(IDOK);
}

BOOL CDlgSymbolEditor::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && int(header->idFrom) == IDC_GRID && header->code == GVN_SELCHANGED) {
        const CCellID focus = m_grid->GetFocusCell();
        const CCellRange range = m_grid->GetSelectedCellRange();
        if (focus.IsValid())
            PickCell(focus.row, focus.col, false);
        else if (range.IsValid())
            PickCell(range.minRow, range.minCol, false);
        return TRUE;
    }
    return CBDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CDlgSymbolEditor::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = int(LOWORD(wParam));
    if (id == IDC_FONTS && HIWORD(wParam) == CBN_SELCHANGE) {
        OnSelchangeFonts();
        return TRUE;
    }
    if (id == IDC_HELP) {
        if (CWinApp* app = AfxGetApp())
            app->WinHelp(IDD);
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
