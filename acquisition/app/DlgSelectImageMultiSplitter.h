#pragma once
// "Images to compare": the modal choice of images of the current document
// for an operation that needs several of them. The caller gives a mode
// (0 compare, 1 multiplexing, 2 bioluminescence, 3 marker, 4 signal,
// 5 paste marker, 6 spectral unmixing, 7 reference for a normalisation),
// which sets the title and when OK is allowed; a click on a listed image
// toggles its selection flag in the application (one flag per image of the
// document, cleared by the caller before). "From disk" opens more files
// through the application's File Open and lists the images again.
//
// Built so far: the listing, the flags, the titles and OK rules of the
// modes, "From disk". The roles of the images (channels, parts, order) and
// their labels, and the reference names of mode 7, come with the
// post-processing tools that ask for them.
#include "acquisition/ui/BaseDialog.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class CDlgSelectImageMultiSplitter : public CBDialog
{
    DECLARE_DYNAMIC(CDlgSelectImageMultiSplitter)

public:
    static constexpr UINT IDD = 367;
    enum : UINT { IDC_PROMPT = 1599, IDC_IMAGES = 1215, IDC_LABEL1 = 1549, IDC_LABEL2 = 1550, IDC_LABEL3 = 1551,
                  IDC_LABEL4 = 1552, IDC_FROM_DISK = 1057 };
    static constexpr uint8_t kNoSlot = 255;
    static constexpr int kMaxRows = 12;

    explicit CDlgSelectImageMultiSplitter(uint8_t mode = 0, CWnd* pParent = nullptr);

    // Lists the images of the active image document (a chosen row marked).
    void FillList();
    // A click on row `row`: its flag toggles (an empty row stays unchosen),
    // then OK follows the mode's rule.
    void ToggleRow(int row);
    // How many selection flags are set.
    int ChosenCount() const;
    bool IsOkAllowed() const;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    uint8_t m_nMode = 0;
    std::array<uint8_t, 4> m_slots{kNoSlot, kNoSlot, kNoSlot, kNoSlot};
    uint8_t m_nCount = 0;
    QStringList m_referenceNames;
    QString m_strChosenName;

protected:
    void OnOK() override;
    void UpdateOkButton();
};
