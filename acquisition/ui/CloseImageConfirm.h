#pragma once
// CCloseImageConfirm: asks what to do with a modified image that is being
// closed: save it, close it without saving, close all images without saving,
// or abort the closing. The caller fills in the two lines, runs the dialog and
// reads the answer; only "Save this image" ends with IDOK.
#include "platform/ui/Dialog.h"

#include <cstdint>

class CCloseImageConfirm : public CDialog
{
    DECLARE_DYNAMIC(CCloseImageConfirm)

public:
    static constexpr UINT IDD = 580;
    static constexpr int IDC_QUESTION = 1437, IDC_MESSAGE = 1438, IDC_CLOSE_ALL = 3, IDC_ABORT = 1057;
    enum Answer : uint8_t { kSave = 0, kCloseWithoutSaving = 1, kCloseAllWithoutSaving = 2, kAbort = 3 };

    explicit CCloseImageConfirm(CWnd* pParent = nullptr);

    QString m_strQuestion;     // with the image's name (control 1437)
    QString m_strMessage;      // the caller's further text (control 1438)
    bool m_bClosingAll = false;
    uint8_t m_nAnswer = kCloseWithoutSaving;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
