#pragma once
// The multiplex and bioluminescence bar of the image view: images of the
// document combined into one new colour image. One class serves three
// tools, told apart by the mode the view sets before the window is made.
#include "acquisition/processing/PanelRequest.h"
#include "acquisition/ui/BaseDialog.h"

#include <array>
#include <cstdint>

class CDlgPP_Multiplex : public CBDialog, public CPanelRequest
{
    DECLARE_DYNAMIC(CDlgPP_Multiplex)

public:
    static constexpr UINT IDD = 442;
    static constexpr int IDC_CLOSE = 1109;

    explicit CDlgPP_Multiplex(CWnd* pParent = nullptr);
    ~CDlgPP_Multiplex() override;

    void SetMode(uint8_t mode) { m_mode = mode; }
    uint8_t GetMode() const { return m_mode; }
    // Document indices of the slots' source images (-1 none).
    void SetImageIndex(int slot, int index);
    int GetImageIndex(int slot) const;
    // Fills the empty slots from the named images and refreshes the result.
    void SetImages(const QString& first, const QString& second, const QString& third);
    // Builds or refreshes the result image from the three channel images.
    void BuildMultiplexImage(const QString& first, const QString& second, const QString& third);
    void FreeImages();
    void RefreshIfChanged(bool force);

    int GetResultIndex() const { return m_resultIndex; }
    int GetSelectedSlot() const { return m_selectedSlot; }
    const std::array<QString, 3>& GetSlotNames() const { return m_slotNames; }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    uint8_t m_mode = 0;
    std::array<QString, 3> m_slotNames;
    std::array<int, 3> m_sourceIndex{-1, -1, -1};
    int m_resultIndex = -1;
    int m_selectedSlot = -1;
};
