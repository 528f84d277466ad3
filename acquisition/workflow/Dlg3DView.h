#pragma once
// The 3-D intensity view of an image: a dialog that takes the image
// control's place in the image view and shows the image as a surface, with
// its zoom and scale-mode sliders, colour bar and buttons. It keeps one
// colour table per image in a small palette file.
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/BitmapSlider.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TransparentControls.h"
#include "acquisition/view3d/Relief3D.h"
#include "platform/ui/Static.h"

#include <QByteArray>
#include <QImage>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class CImageDoc;
class CKDOpenGlView;
class CDlg_PseudoColor;

class CDlg3DView : public CBDialog
{
    DECLARE_DYNAMIC(CDlg3DView)

public:
    static constexpr UINT IDD = 714;
    static constexpr UINT_PTR kRotationTimer = 1000;
    static constexpr int kBarWidth = 20;
    static constexpr int kBarHeight = 260;

    // What the dialog takes from the program: the working folder, the bit
    // depth code of the acquisition protocol and the folder of saved images.
    struct Environment
    {
        std::function<QString(const QString&)> workingPath;
        std::function<int()> bitDepthCode;
        std::function<QString()> imageFolder;
    };
    static Environment& Env();

    // The palette file: 768 table bytes, the default-shown flag, the preset index.
    struct PaletteFile
    {
        oz::view3d::ColourTable table{};
        bool defaultShown = false;
        int32_t presetIndex = 0;
    };
    static QByteArray WritePaletteFile(const PaletteFile& file);
    // Null for a file shorter than table and flag; a missing index reads 0.
    static std::optional<PaletteFile> ReadPaletteFile(const QByteArray& bytes);

    // The colour bar: rows in the table's colours (entry 255 at the top) and
    // the value scale's eight labels.
    static QImage BuildColourBar(const oz::view3d::ColourTable& table, int fullScale);
    // The value scale's full scale: the image's highest value + 1, or from
    // the acquisition's bit-depth code.
    static int ColourBarFullScale(bool fromAcquisition, int bitDepthCode, int maxPixelValue);
    static int ZoomPercent(int position, bool reduced) { return position * 50 + (reduced ? 25 : 100); }

    // reduced: the view is a pane of the image comparison frame.
    explicit CDlg3DView(CWnd* pParent = nullptr, bool reduced = false);
    ~CDlg3DView() override;

    // Opens the view over the rectangle (parent coordinates) for an image;
    // FALSE for no image, a colour image or when the window cannot be made.
    BOOL CreateView(CWnd* pView, const CRect& rect, CImageDoc* pImage);
    void SetPosition(int left, int top, int right, int bottom);
    void SetPosition(const CRect& rect) { SetPosition(rect.left, rect.top, rect.right, rect.bottom); }
    BOOL ShowImage(CImageDoc* pImage);
    void SetLivePreview(bool live, CImageDoc* pImage);
    // The image view's frames: held (live) while streamed frames come in,
    // released with the frame taken at the end.
    void FreezeForImage(bool freeze, CImageDoc* pImage)
    {
        m_frozen = freeze;
        SetLivePreview(freeze, pImage);
    }
    void RedrawView();
    void StopRotation();
    void PrintView(CDC* pDC, void* pPrintInfo);
    void DrawToDC(CDC* pDC);
    void EndPrinting();
    BOOL OnCopy();

    CImageDoc* GetImage() const { return m_pImage; }
    CKDOpenGlView* GetSurfaceView() const { return m_pView; }
    CDlg_PseudoColor* GetPaletteDialog() const { return m_pPalette; }
    bool IsReduced() const { return m_reduced; }
    bool IsRotating() const { return m_rotationTimer != 0; }
    bool AreButtonsHidden() const { return m_buttonsHidden; }
    bool IsDefaultShown() const { return m_defaultShown; }
    int GetPresetIndex() const { return m_presetIndex; }
    QString PaletteFilePath() const;
    const QImage& ColourBarPicture() const { return m_barPicture; }
    int PegLevel() const;

    // The commands (also reached by the buttons).
    void OnDefault();
    void OnPlay();
    void OnSave();
    void OnCopyCommand();
    void OnPrint();
    void OnPalette();
    void OnGrid();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnPaint() override;
    void OnDestroy() override;

    void ShowButtons(bool show);
    void LayoutControls();
    void SetupSliders();
    void UpdateZoom();
    void UpdateScaleMode();
    void DrawColourBar(bool fromAcquisition);
    void ApplyDefaultPalette(bool save);
    void SavePaletteFile();
    void LoadPaletteFile();
    void OnDesignChanged();
    CRect BarRect() const;
    static CRect SurfaceRect(const CRect& client);
    void DropView();

    CKDOpenGlView* m_pView = nullptr;
    CDlg_PseudoColor* m_pPalette = nullptr;
    QImage m_barPicture;
    CImageDoc* m_pImage = nullptr;
    UINT_PTR m_rotationTimer = 0;
    bool m_reduced = false;
    int m_initialZoomPosition = 2;
    int m_lastScaleMode = -1;
    int m_savedScalePosition = 2;
    bool m_defaultShown = false;
    int m_presetIndex = 0;
    bool m_buttonsHidden = false;
    bool m_frozen = false;

    CTransparentStatic m_title, m_zoomLabel, m_zoomValue, m_scaleLabel;
    CButtonST m_default, m_play, m_save, m_copy, m_print, m_palette, m_grid;
    CBitmapSlider m_zoomSlider, m_scaleSlider;
    CStatic m_barPlace;
};
