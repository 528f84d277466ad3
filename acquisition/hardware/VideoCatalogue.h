#pragma once
// The image series catalogue docked along the bottom of the image view:
// four thumbnails of the series side by side, each with a bar that shows the
// image's grey range within the full scale of its depth and its number,
// scrolled by one image; a click opens the image; "Open a catalogue" opens a
// series from disk, "View summed images" switches between single and summed
// images and "Show kinetics" opens the series' kinetics chart. While a series
// acquisition runs the catalogue is locked: only the view adds images, and
// the catalogue keeps showing the last four.
#include "acquisition/hardware/series/ImageCapture.h"
#include "acquisition/hardware/series/ListDib.h"
#include "acquisition/hardware/series/Thumbnail.h"
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TransparentControls.h"

#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Controls.h"

#include <QStringList>

#include <array>
#include <memory>

class CDib;
class CMemFileBuffer;
class CVideoKinetics;

// The label of the summed-images switch: a click on it tells the panel as a
// click on the switch does.
class CCatalogueLabel : public CTransparentStatic
{
protected:
    void OnLButtonUp(UINT nFlags, CPoint point) override;
};

class CVideoCatalogue : public CBDialog
{
    DECLARE_DYNAMIC(CVideoCatalogue)

public:
    static constexpr UINT IDD = 426;
    static constexpr int IDC_OPEN = 1107, IDC_BACK = 1244, IDC_FORWARD = 1245, IDC_SUMMED = 1470,
                         IDC_SUMMED_LABEL = 1578, IDC_KINETICS = 1579, IDC_PROGRESS = 1591;
    static constexpr int kSlots = 4;

    explicit CVideoCatalogue(CWnd* pParent = nullptr);
    ~CVideoCatalogue() override;

    // ---- Called by the image view
    // Creates the panel as a child of the parent; clear empties the lists.
    // Without clear an empty catalogue asks for a series to open.
    BOOL CreateModeless(CWnd* pParent, bool clear);
    // Docks the panel along the bottom of the parent's client area.
    // Docked at the parent's bottom (or with its bottom edge at `bottom`).
    void FitToParent(CWnd* pParent, int bottom = -1);
    // Empties both lists and locks the catalogue (a series acquisition starts).
    void ClearSeries();
    // The series of an image the view stores: the first image ("_1.") gives
    // the pattern ("_*.") and the folder; other paths change nothing.
    void SetSeriesPattern(const QString& imagePath);
    // mode 1: the view adds a newly acquired image it stored (its display
    // range and number of grey levels; the first image of a series sets the
    // series pattern); 0: the catalogue loads a series.
    void AddCapture(const QString& path, int displayLow, int displayHigh, int greyScale, int mode);
    // After the view added an image.
    void Refresh();
    // The series acquisition ended: unlocks and reloads the series from its files.
    void Reset();
    // Reloads the series measured within an area of the image, then shows the kinetics.
    void LoadSeries(const CRect& area);
    void OpenLastImage();
    // Opens the image of the kinetics chart's selected bar and closes the chart.
    void OpenSelected();
    void UpdateKineticsButton(bool fromCatalogue);
    // The series pattern.
    QString GetSeriesName() const { return m_pattern; }
    // The thumbnail file of an image (the view deletes a stale one when it
    // stores a new image under an existing name).
    QString GetSeriesName(const QString& imagePath) const { return GetThumbnailPath(imagePath); }
    QString GetThumbnailPath(const QString& imagePath) const;
    BOOL RenameSeriesFile(const QString& from, const QString& to);

    // ---- Commands
    void ScrollNext();
    void OnPrevious();
    void OnOpenCatalogue();
    void ToggleSummed();
    void OnShowKinetics();
    // Fills the kinetics chart from the list of images.
    void ComputeKinetics();

    // ---- Thumbnails
    bool LoadThumbnail(CDib& target, const QString& imagePath, CMemFileBuffer& block, bool rebuild, bool direct);
    void ApplyThumbnailBlock(CDib& thumbnail, CMemFileBuffer& block);
    void LoadSeriesFromPattern(const CRect* area);
    void ReloadVisible();
    void LayoutThumbnails();
    void RedrawThumbnails();

    // ---- State
    bool IsLocked() const { return m_locked; }
    bool IsSummed() const { return m_summed; }
    bool IsTogglePending() const { return m_pendingToggle; }
    bool IsOpenedFromFile() const { return m_openedFromFile; }
    int GetCount() const { return m_images.GetCount(); }
    int GetScroll() const { return m_scroll; }
    QStringList GetPaths() const;
    QString GetSeriesFolder() const { return m_folder; }
    const CListImageCapture& GetImages() const { return m_images; }
    const CListDib& GetThumbnails() const { return m_thumbnails; }
    CRect GetSlotRect(int slot) const { return m_slots[size_t(slot)]; }
    CVideoKinetics* GetKinetics() const { return m_kinetics.get(); }

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnDestroy() override;

    void EmptyLists();
    void ShowArrows();
    void SetSummedCheck();
    void EnableKinetics(bool enable);
    void ShowSummedControls(bool show);
    void CloseKinetics();
    void PaintLabel();
    // A thumbnail for a slot (null when the image has none).
    std::unique_ptr<CDib> MakeThumbnail(const QString& imagePath, bool rebuild);
    void ShowFrom(int scroll);
    void OpenImage(const CImageCapture& image);
    CWnd* View() const { return m_pParentWnd; }

    CListImageCapture m_images;
    CListDib m_thumbnails;
    bool m_locked = false;
    int m_scroll = 0;
    std::array<CRect, kSlots> m_slots{};
    CPen m_normalPen, m_bestPen;
    CBrush m_normalBrush, m_bestBrush;
    QString m_pattern;
    QString m_folder;
    bool m_pendingToggle = false;
    std::unique_ptr<CVideoKinetics> m_kinetics;
    bool m_summed = true;
    bool m_openedFromFile = false;

    CButtonST m_btnBack, m_btnForward;
    CCatalogueLabel m_stSummed;
    CProgressCtrl m_progress;
};
