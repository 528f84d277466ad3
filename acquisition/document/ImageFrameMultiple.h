#pragma once
// The frame of the multiple-view window, the second image template's frame
// (opened by the "Multiple views" command to show chosen images side by
// side). A tool bar of three buttons (Close, Normalize, Overlay; Overlay only
// with two images) over one column a chosen image, each an image view in
// pane 0 of a side-by-side splitter nested in pane 1 of the one before; the
// last splitter's pane 1 holds a spare view kept hidden. At activation the
// chosen images of the image document are copied into this window's document,
// one a pane. Its document's images are the shown ones, in pane order. Normalize
// gives every image of the reference's depth the reference's display
// settings; Overlay shows two images combined half and half in both panes
// and, the second time, puts both images back as they were.
#include "acquisition/document/ImageFrame.h"
#include "acquisition/ui/KDToolBar.h"

#include <QString>

#include <array>
#include <memory>

class CImageDoc;
class CImageRecord;
class CImagesDoc;
class CImageView;
class ST_SplitterWnd;

class CImageFrameMultiple : public CImageFrame
{
    DECLARE_DYNCREATE(CImageFrameMultiple)

public:
    CImageFrameMultiple();
    ~CImageFrameMultiple() override;

    // The document whose images the panes show (the active document unless set).
    CImagesDoc* GetShownDocument() const;
    void SetShownDocument(CImagesDoc* doc) { m_shownDoc = doc; }

    // Normalize: asks for the reference image ("Images to compare", mode 7).
    void OnNormalize();
    // Every other shown image of the reference's maximum pixel value takes
    // the reference's window, gamma, saturation mark, display kind and palette.
    void NormalizeTo(int referenceNumber);
    // Overlay on and off (only with two images shown).
    void OnOverlay();
    // Close: the application's command, handed to the main window.
    void OnCloseMultiple();
    bool IsOverlayOn() const { return m_overlay; }
    // "Overlay", or "Overlay on" while it is shown, padded to 11 characters.
    QString OverlayLabel() const;

    // Half of each image added into target (the smaller width and height of
    // the two); false after its message when the images cannot be combined.
    // Both the target's record and record get the treatment entry.
    static bool CombineImages(CImageDoc& first, CImageDoc& second, CImageDoc& target, CImageRecord& record);
    // The first grey level above 0 that occurs in the image (0 when none).
    static int FirstUsedLevel(const CImageDoc& image);

    static constexpr UINT ID_CLOSE_MULTIPLE = 32774, ID_NORMALIZE = 32819, ID_OVERLAY = 32820;
    static constexpr UINT kToolBar = 368;
    static constexpr int kMaxPanes = 12;

    // Number of images shown (2 to 12 once created).
    int GetPaneCount() const { return m_imageCount; }
    // The view of pane n (1-based); the spare view is pane count + 1.
    CImageView* GetPaneView(int n) const;
    ST_SplitterWnd* GetPaneSplitter(int k) const;
    CKDToolBar& GetToolBar() { return m_toolBar; }
    // Copies the chosen images of the image document into this window's
    // document, one a pane, and sizes the columns.
    void FillPanes(int columnWidth);
    // The Overlay button's label from OverlayLabel, redrawn at once.
    void UpdateOverlayLabel();

    void RecalcLayout(BOOL bNotify = TRUE) override;
    void ActivateFrame(int nCmdShow = -1) override;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    const CCommandMap* GetCommandMap() const override;
    // A frame whose creation failed is deleted by the template that made it.
    void PostNcDestroy() override;

private:
    BOOL CreatePanes(CCreateContext* pContext);
    void RefreshPanes();
    // Pane n's view shows image n of the document.
    void ShowPaneImage(CImageView& view, int n);
    CKDToolBar m_toolBar;
    std::array<std::unique_ptr<ST_SplitterWnd>, kMaxPanes> m_paneSplitters;
    // A second table of splitters that no layout fills; whatever it holds
    // goes with the frame, before the pane splitters.
    std::array<std::unique_ptr<ST_SplitterWnd>, kMaxPanes> m_spareSplitters;
    int m_imageCount = 0;
    CImageView* m_spareView = nullptr;
    bool m_creationFailed = false;
    CImagesDoc* m_shownDoc = nullptr;
    bool m_overlay = false;
    std::unique_ptr<CImageDoc> m_savedFirst;
    std::unique_ptr<CImageDoc> m_savedSecond;
};
