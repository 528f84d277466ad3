#pragma once
// The two pages of the protocol editor that edit a multiple-image protocol:
// one single-image application and exposure mode per image, and the
// post-process function with the role of each image. Both work directly on
// the editor's working copy of the record and never own it.
#include "acquisition/protocols/editor/ApplicationCells.h"
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TransparentControls.h"

#include <QString>

#include <array>
#include <cstdint>

class CMetaProtocol;
class CComboBox;

// Base of both pages: the record, the title, the drag of the editor from
// the page's background and the three colours of their tables (header and
// cell backgrounds, and the cells' text: colour 452 is a text colour, near
// black, which as a background made the unselected rows black).
class CMetaConfigPage : public CBDialog
{
    DECLARE_DYNAMIC(CMetaConfigPage)

public:
    static constexpr int IDC_TITLE = 1498;

    CMetaConfigPage(UINT nIDTemplate, CWnd* pParent);
    CMetaProtocol* GetMeta() const { return m_pMeta; }

protected:
    BOOL CreateOn(int left, int top, int right, int bottom, CMetaProtocol* meta, CWnd* parent);
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void ShowItem(int id, bool show);
    // True when the user may change the record now (asked every time).
    static bool MayChange();
    static void Message(uint32_t text);

    CMetaProtocol* m_pMeta = nullptr;
    CTransparentStatic m_title;
    COLORREF m_headerBack;
    COLORREF m_tableBack;
    COLORREF m_cellText;
};

// One application per image (up to three) and each image's exposure mode.
class CMetaConfig_Protocol : public CMetaConfigPage
{
    DECLARE_DYNAMIC(CMetaConfig_Protocol)

public:
    static constexpr UINT IDD = 649;
    enum : int { IDC_ADD = 1057, IDC_REMOVE = 1058, IDC_APPLICATIONS = 1500, IDC_IMAGES = 1499,
                 IDC_MODE1 = 1256, IDC_MODE2 = 1257, IDC_MODE3 = 1258 };
    static constexpr int kModeComboWidth = 170;

    explicit CMetaConfig_Protocol(CWnd* pParent = nullptr);

    BOOL CreatePage(int left, int top, int right, int bottom, CMetaProtocol* meta, CWnd* parent);
    // Rebuilds the image table and its rows from the record.
    void RefreshImages();
    // With a defined filter list: removes image `row` (1 to 3) and every later one.
    void RemoveInvalidImage(int row);

    // ---- Actions (public for the editor's tests)
    void OnAdd();
    void OnRemove();
    void OnApplicationClick(int row);
    void OnImageClick(int row);
    void OnModeChosen(int image);
    // The check after a change: what is wrong is shown; with a defined
    // filter list the image it names goes with every later one.
    void CheckAfterChange();

    int GetSelectedApplication() const { return m_nSelectedApplication; }
    QString GetSelectedFile() const { return m_selectedFile; }
    int GetSelectedImage() const { return m_nSelectedImage; }
    CClickGrid& Applications() { return m_applications; }
    CClickGrid& Images() { return m_images; }
    CComboBox* ModeCombo(int image);

    // Entry of a mode in the combo box and back (-1: not shown).
    static int ModeToEntry(int32_t mode);
    static int32_t EntryToMode(int entry);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void FillApplications();
    void FillImageRow(int row);
    void SelectImageRow(int row);
    void RemoveFrom(int row);

    int m_nSelectedApplication = -1;
    QString m_selectedFile;
    int m_nSelectedImage = -1;
    CButtonST m_add;
    CButtonST m_remove;
    CClickGrid m_applications;
    CClickGrid m_images;
};

// The post-process function and the role of each image.
class CMetaConfig_PostProcess : public CMetaConfigPage
{
    DECLARE_DYNAMIC(CMetaConfig_PostProcess)

public:
    static constexpr UINT IDD = 650;
    enum : int { IDC_PARAMETERS = 1215, IDC_ROLE1 = 1512, IDC_ROLE2 = 1513, IDC_ROLE3 = 1514,
                 IDC_LABEL1 = 1515, IDC_LABEL2 = 1516, IDC_LABEL3 = 1517 };
    static constexpr int kRoleComboWidth = 160;
    // Function code -> radio button and label.
    static constexpr std::array<int, 6> kRadios = {1500, 1503, 1505, 1507, 1509, 1511};
    static constexpr std::array<int, 6> kLabels = {1501, 1502, 1504, 1506, 1508, 1510};

    explicit CMetaConfig_PostProcess(CWnd* pParent = nullptr);

    BOOL CreatePage(int left, int top, int right, int bottom, CMetaProtocol* meta, CWnd* parent);
    // Checks the record's function and rebuilds the parameter rows.
    void Refresh();

    void OnFunctionChosen(int32_t function);
    void OnRoleChosen(int row);
    CComboBox* RoleCombo(int row);
    int GetSelectedRow() const { return m_nSelectedRow; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void BuildRows();

    CClickGrid m_parameters;
    int m_nSelectedRow = -1;
};
