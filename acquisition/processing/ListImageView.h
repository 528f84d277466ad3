#pragma once
// The drop-down catalogue of a document's images: a borderless pop-up with
// one row per image (at most 12). A click on a row, or the loss of the
// activation, is posted to the owner (WM_USER+28).
#include "platform/ui/Dialog.h"

#include <array>
#include <memory>

class CBaseDib;
class CGridCtrl;

class CListImageView : public CDialog
{
    DECLARE_DYNAMIC(CListImageView)

public:
    static constexpr UINT IDD = 821;
    static constexpr int IDC_GRID = 1215;
    static constexpr int kMaxImages = 12;

    explicit CListImageView(CWnd* pParent = nullptr);
    ~CListImageView() override;

    void Clear();
    void SetColours(COLORREF background, COLORREF highlight);
    // Appends a row while fewer than 12 are filled.
    void AddImage(CBaseDib* pImage, const QString& name);
    // With at least one row: creates the pop-up at (x, y) of the owner.
    BOOL CreateList(CWnd* pOwner, int x, int y);

    int GetCount() const { return m_count; }
    QString GetName(int row) const { return row >= 0 && row < m_count ? m_names[size_t(row)] : QString(); }
    CBaseDib* GetImage(int row) const { return row >= 0 && row < m_count ? m_images[size_t(row)] : nullptr; }
    COLORREF GetBackgroundColour() const { return m_background; }
    COLORREF GetHighlightColour() const { return m_highlight; }
    // A row was chosen: tells the owner (WM_USER+28, 1, row).
    void ChooseRow(int row);

    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    CGridCtrl* GetGrid() const { return m_grid.get(); }
    // Fills the grid: a picture and a name a row, 50 pixels high.
    void FillList();
    // The picture's place in a cell: scaled to fit with its aspect ratio kept, centred.
    static CRect FitPicture(const CRect& cell, int width, int height);

protected:
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::array<CBaseDib*, kMaxImages> m_images{};
    std::array<QString, kMaxImages> m_names;
    int m_count = 0;
    CWnd* m_pOwner = nullptr;
    COLORREF m_background = RGB(255, 255, 255);
    COLORREF m_highlight = RGB(0, 0, 128);
    std::unique_ptr<CGridCtrl> m_grid;
};
