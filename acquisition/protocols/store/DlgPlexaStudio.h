#pragma once
// The store window: the ready-made applications by category, five tiles a
// page, the selected one's preview and explanation, whether the cabinet can
// run it, and taking it into use (its protocol written read-only to the
// working folder and made the current application).
#include "acquisition/document/ImageButtonStrip.h"
#include "acquisition/processing/StaticImageCtrl1.h"
#include "acquisition/protocols/store/InfoTooltip.h"
#include "acquisition/protocols/store/PlexaStudioDef.h"
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TransparentControls.h"

#include <QStringList>

#include <array>
#include <memory>

class CAppHome;

// Where the selected application's preview is painted, unscaled from its
// top-left corner.
class CStorePreviewArea : public CWnd
{
public:
    void SetImage(const CBaseDib* image);

protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;

    const CBaseDib* m_image = nullptr;
};

class CDlgPlexaStudio : public CBDialog
{
public:
    static constexpr UINT IDD = 723;
    static constexpr int kTiles = 5;
    static constexpr int kTileIds[kTiles] = {1515, 1516, 1517, 1018, 1019};
    enum : int {
        IDC_PREVIOUS = 1013, IDC_NEXT = 1014, IDC_MARKER = 1020, IDC_PICTURE = 1021, IDC_TILES_GROUP = 1022,
        IDC_SELECTED_GROUP = 1023, IDC_HEADLINE = 1034, IDC_TITLE = 1270, IDC_DESCRIPTION = 1442, IDC_ICON = 1545,
        IDC_LOAD = 1572, IDC_AUTO_EXPOSURE = 1573, IDC_INFORMATION = 1574
    };

    explicit CDlgPlexaStudio(CWnd* pParent = nullptr);
    ~CDlgPlexaStudio() override;

    void SetImageRect(int left, int top, int right, int bottom);
    CRect GetImageRect() const { return m_windowRect; }
    void SetFolder(const QString& path) { m_folder = path; }
    bool IsAutoExposureRequested() const { return m_autoExposure != 0; }

    void LoadCategory(const QString& folder);
    void FillTiles(bool refreshSelection);
    void SelectTile();
    void UpdateButtons();
    bool CheckRequirements(const CPlexaStudioDef& def, bool report);
    void WriteApplicationFile();

    void OnCategory(int k);
    void OnPreviousPage();
    void OnNextPage();
    void OnTile(int k);
    void OnLoadApplication();
    void OnAutoExposure();
    void OnViewInformation();

    // For tests and the view.
    const CListPlexaStudioDef& GetDefinitions() const { return m_defs; }
    const CPlexaStudioDef* GetSelectedDefinition() const { return m_selectedDef; }
    int GetFirstShown() const { return m_firstShown; }
    int GetSelectedIndex() const { return m_selectedIndex; }
    const QStringList& GetCategoryFolders() const { return m_categoryFolders; }
    // Files the current category skipped as damaged, with their notes.
    const QStringList& GetSkippedNotes() const { return m_skipped; }
    CStaticImageCtrl1& Tile(int i) { return m_tiles[size_t(i)]; }
    // The information tip (null until a definition with information was selected).
    CInfoTooltip* GetInformationTip() { return m_infoTip.get(); }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

private:
    bool CategoryBlocksActions() const;
    int CurrentCategory() const;

    QString m_folder;
    QStringList m_categoryFolders;
    int m_firstShown = 0;
    CImageButtonStrip m_strip;
    int m_selectedIndex = -1;
    CRect m_windowRect;
    std::array<CStaticImageCtrl1, kTiles> m_tiles;
    CPlexaStudioDef* m_selectedDef = nullptr;
    CListPlexaStudioDef m_defs;
    CButtonST m_previous, m_next, m_marker;
    CStorePreviewArea m_picture;
    CTransparentGroupBox m_tilesGroup, m_selectedGroup;
    CTransparentStatic m_title, m_description, m_headline;
    uint8_t m_autoExposure = 0;
    CButtonST m_load, m_autoButton, m_close, m_information;
    QStringList m_skipped;
    int m_category = -1;
    std::unique_ptr<CInfoTooltip> m_infoTip;
};
