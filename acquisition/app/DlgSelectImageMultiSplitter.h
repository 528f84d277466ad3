#pragma once
// "Images to compare": the modal choice of images of the current document
// for an operation that needs several of them. The caller gives a mode
// (0 compare, 1 multiplexing, 2 bioluminescence, 3 marker, 4 signal,
// 5 paste marker, 6 spectral unmixing, 7 reference for a normalisation),
// which sets the title, how many images may be chosen, whether a chosen
// image gets a role (asked with the channel chooser and shown as a label
// beside its row) and when OK is allowed. The images are listed by name in a
// grid of 12 rows; a click on a row toggles its selection flag in the
// application (one flag per image of the document, cleared by the caller
// before). "From disk" opens more files through the application's File Open
// and lists the images again. The caller reads the slots, the count and the
// chosen name after OK.
#include "acquisition/ui/BaseDialog.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class CDlgChanelSelection;
class CKDGrid;

class CDlgSelectImageMultiSplitter : public CBDialog
{
    DECLARE_DYNAMIC(CDlgSelectImageMultiSplitter)

public:
    static constexpr UINT IDD = 367;
    enum : UINT { IDC_PROMPT = 1599, IDC_IMAGES = 1215, IDC_LABEL1 = 1549, IDC_LABEL2 = 1550, IDC_LABEL3 = 1551,
                  IDC_LABEL4 = 1552, IDC_FROM_DISK = 1057 };
    static constexpr uint8_t kNoSlot = 255;
    static constexpr int kMaxRows = 12;
    static constexpr int kRowHeight = 25;
    static constexpr int kColumnWidth = 310;
    // The background of a chosen row in mode 0.
    static constexpr COLORREF kChosenColour = RGB(50, 150, 250);

    explicit CDlgSelectImageMultiSplitter(uint8_t mode = 0, CWnd* pParent = nullptr);
    ~CDlgSelectImageMultiSplitter() override;

    // Forgets the choices of the chooser before (every caller clears them
    // before it shows the chooser, so that a click chooses a row again).
    static void ClearRememberedChoices();

    // Lists the images of the active image document, one a row (the rows of
    // images not among the reference names in mode 7, and of a first image
    // that holds no picture yet, get no height), and sizes the grid to its rows.
    void FillList();
    // A click on row `row` (0-based), as the grid reports it.
    void OnRowClick(int row);
    // Moves the slot's label beside the row and shows it with the text.
    void PlaceLabel(int slot, int row, const QString& text);
    // The selected look and the background of every row, then OK.
    void UpdateRows();
    // How many selection flags are set.
    int ChosenCount() const;
    bool IsOkAllowed() const;
    // A row shows the grid's selected look (modes 3 to 7).
    bool HasSelectedLook(int row) const;
    CKDGrid* GetGrid() const { return m_grid.get(); }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    uint8_t m_nMode = 0;
    std::array<uint8_t, 4> m_slots{kNoSlot, kNoSlot, kNoSlot, kNoSlot};
    uint8_t m_nCount = 0;
    QStringList m_referenceNames;
    QString m_strChosenName;
    // Runs the channel chooser (tests script it); empty: modally.
    std::function<intptr_t(CDlgChanelSelection&)> m_channelRunner;

protected:
    void OnOK() override;
    void UpdateOkButton();

private:
    int ImageRows() const;
    // The role of a slot: its label text and its row's background (kDefault: white).
    QString RoleText(int slot) const;
    COLORREF SlotColour(int slot) const;
    void ClearLabel(int slot);
    void ChooseWithRole(int row, bool chosen);
    void ChooseInOrder(int row, bool chosen);

    std::unique_ptr<CKDGrid> m_grid;
    int m_nImageRows = 0;
};
