#pragma once
// "Reset automatic parameters": the analysis kinds whose template files are
// deleted from the working folder, so that their next analysis starts from
// the built-in values. Shown modally after the right check of the function
// selection; Cancel deletes nothing.
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TransparentControls.h"
#include "analysis/app/SkinnedDialog.h"
#include "analysis/mw/MwPageControls.h"

#include <QString>

#include <array>

namespace lanix {

class CDeleteTemplate : public CSingleDialog
{
    DECLARE_DYNAMIC(CDeleteTemplate)

public:
    static constexpr UINT IDD = 436;
    enum : UINT {
        IDC_GROUP = 1076,
        IDC_MOLECULAR_WEIGHT = 1259,   // check boxes in the order of the template kinds
        IDC_OD_RECTANGLES = 1260,
        IDC_OD_FREE_FORM = 1261,
        IDC_OD_GRID = 1262,
        IDC_COLONIES = 1263,
        IDC_MOLECULAR_WEIGHT_LABEL = 1520,
        IDC_OD_RECTANGLES_LABEL = 1555,
        IDC_OD_FREE_FORM_LABEL = 1556,
        IDC_OD_GRID_LABEL = 1557,
        IDC_COLONIES_LABEL = 1558,
    };

    explicit CDeleteTemplate(CWnd* pParent = nullptr);

    // The folder the template files lie in: the application's working
    // folder unless one is set here.
    void SetWorkingFolder(const QString& folder) { m_strFolder = folder; }
    QString WorkingFolder() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    std::array<CTransparentButton, 5> m_boxes;
    std::array<CClickLabel, 5> m_labels;
    ::CTransparentGroupBox m_group;
    CButtonST m_ok, m_cancel;
    QString m_strFolder;
};

} // namespace lanix
