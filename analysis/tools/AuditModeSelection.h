#pragma once
// The choice between the audit mode and the standard mode. Switching either
// way needs the administrator (the first user of the users file) to confirm
// with the password; every switch, and every refused one, goes into the
// activity log of the audit folder in force before the dialog.
#include "platform/ui/Dialog.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace lanix {

class CCFR21_ModeSelectionDlg : public CDialog
{
    DECLARE_DYNAMIC(CCFR21_ModeSelectionDlg)

public:
    static constexpr UINT IDD = 579;
    static constexpr int IDC_AUDIT = 1567, IDC_STANDARD = 1568;

    explicit CCFR21_ModeSelectionDlg(CWnd* pParent = nullptr);

    // Before the dialog opens: the application's flag (1 audit mode) and audit folder.
    void SetMode(uint8_t flag, const QString& folder);
    // The chosen flag; the folder is copied out.
    uint8_t GetMode(QString& folder) const;

    // The two buttons, callable by tests as by the clicks.
    void OnActivateAudit();
    void OnActivateStandard();

    BOOL OnInitDialog() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // The users file chosen by the user (its folder becomes the folder); false on Cancel.
    bool ChooseUserFile();
    // The first user of the folder's users file confirms with the password.
    bool ConfirmAdministrator();
    void RecordActivity(int32_t code) const;
    void ShowFlag();

    uint8_t m_bMode = 0;
    QString m_strFolder;
    QString m_strFolderBefore;   // where the activity is recorded
};

} // namespace lanix
