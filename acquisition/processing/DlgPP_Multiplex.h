#pragma once
// The multiplex and bioluminescence bar of the image view: images of the
// document combined into one new colour image. One class serves three
// tools, told apart by the mode the view sets before the window is made.
#include "acquisition/image/BaseDib.h"
#include "acquisition/processing/Multiplex.h"
#include "acquisition/processing/PanelRequest.h"
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/BitmapSlider.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class CDlg_PseudoColor;
class CKDButton;
class CTransparentStatic;

class CDlgPP_Multiplex : public CBDialog, public CPanelRequest
{
    DECLARE_DYNAMIC(CDlgPP_Multiplex)

public:
    static constexpr UINT IDD = 442;
    static constexpr int IDC_CLOSE = 1109, IDC_PREVIEW0 = 1430, IDC_MIN_LABEL = 1058, IDC_MIN_EDIT = 1061,
                         IDC_MIN_SPIN = 1063, IDC_MAX_LABEL = 1060, IDC_MAX_EDIT = 1062, IDC_MAX_SPIN = 1064,
                         IDC_SCALE = 1059, IDC_DEFAULT = 1074, IDC_PSEUDO = 1057;
    // The paste tool (mode 2).
    static constexpr int IDC_INVERSE_MARKER = 1470, IDC_INVERSE_OPTIONAL = 1471, IDC_INVERSE_MARKER_LABEL = 1472,
                         IDC_INVERSE_OPTIONAL_LABEL = 1473, IDC_THRESHOLD_LABEL = 1491, IDC_THRESHOLD = 1492,
                         IDC_OFFSET = 1582, IDC_SHOW_RESULT = 1583, IDC_PASTE = 1057, IDC_UNDO = 1474,
                         IDC_CANCEL_BUTTON = 1110;
    static constexpr UINT_PTR kOffsetTimer = 1412;
    static constexpr UINT kOffsetTimerMs = 500;
    static constexpr UINT_PTR kTypingTimer = 1075, kDragTimer = 1433;
    static constexpr UINT kTypingTimerMs = 800, kDragTimerMs = 500;
    static constexpr int kTextColourImage = 571;
    // The paste tool's audit action when it ends with pasted regions.
    static constexpr int kPasteAuditAction = 133, kTextSource = 634, kTextTarget = 635;

    // What the result carries into the document: the audit action (12
    // multiplex, 13 bioluminescence) with its two texts.
    struct SResultRecord
    {
        int auditAction = 12;   // 0: none; 13 bioluminescence, 133 paste
        QString first, second;
        QStringList pastes;     // treatments of type 7 (paste), one text each
    };
    // What the bar asks of the view's document.
    struct SDocumentHooks
    {
        // A copy of the document image of that index (0-based) with its name
        // and, when it has one, its own pseudo-colour palette; false when
        // there is no such image.
        std::function<bool(int index, CBaseDib& image, QString& name, oz::processing::SlotPalette& palette,
                           bool& hasPalette)>
            copyImage;
        // Adds the result as a new image; its number, or -1 when refused.
        std::function<int(const CBaseDib& result, const SResultRecord& record)> addResult;
        // Puts the result into the document image of that number.
        std::function<void(int number, const CBaseDib& result, const SResultRecord& record)> replaceResult;
        std::function<void(int text)> showMessage;
        // The paste tool: the area tracker of a document image (made when it
        // has none), and making an image the view's current one.
        std::function<bool(int index, RECT& area)> sourceArea;
        std::function<void(int index)> makeCurrent;
        // The sideways shifts of the top and bottom edges of that image's
        // area (both 0 for a plain rectangle); optional.
        std::function<bool(int index, int& top, int& bottom)> sourceOffsets;
    };

    explicit CDlgPP_Multiplex(CWnd* pParent = nullptr);
    ~CDlgPP_Multiplex() override;

    void SetHooks(SDocumentHooks hooks) { m_hooks = std::move(hooks); }
    void SetMode(uint8_t mode) { m_mode = mode; }
    uint8_t GetMode() const { return m_mode; }
    // Document indices of the slots' source images (-1 none).
    void SetImageIndex(int slot, int index);
    int GetImageIndex(int slot) const;
    // Fills the empty slots from the named images and refreshes the result.
    void SetImages(const QString& first, const QString& second, const QString& third);
    void BuildMultiplexImage(const QString& first, const QString& second, const QString& third);
    void FreeImages();
    void RefreshIfChanged(bool force);

    int GetResultIndex() const { return m_resultIndex; }
    int GetSelectedSlot() const { return m_selectedSlot; }
    const std::array<QString, 3>& GetSlotNames() const { return m_slotNames; }
    const CBaseDib* GetSlotImage(int slot) const;
    const CBaseDib* GetResult() const { return m_pResult.get(); }
    // A slot's preview as painted: 24 bit, the display through its palette.
    const CBaseDib& GetPreview(int slot) const { return m_slots[size_t(slot)].preview; }
    const oz::processing::SlotPalette& GetSlotPalette(int slot) const { return m_palettes[size_t(slot)]; }
    void GetWindow(int& minimum, int& maximum) const { minimum = m_minimum, maximum = m_maximum; }
    // Where slot previews and the scale lie in the bar's client area.
    CRect GetPreviewRect(int slot) const;
    CRect GetScaleRect() const;
    // Selects a slot; in the paste tool the view is asked to show its image
    // (the result for the blot signal).
    void SelectSlot(int slot);
    // The paste tool.
    const CBaseDib* GetTarget() const { return m_pTarget.get(); }
    int GetOffset() const { return m_offset; }
    RECT GetSecondaryArea(int source) const { return m_secondary[size_t(source)]; }
    RECT GetSourceArea(int source) const { return m_areas[size_t(source)]; }
    // The top and bottom shifts of a paste rectangle: the source area's,
    // scaled by the width ratio.
    std::array<int, 2> GetSecondaryOffsets(int source) const { return m_secondaryOffsets[size_t(source)]; }
    // Set when the view's refresh measured the threshold again: the pending
    // typed offset then does not paste again.
    bool IsRepasteSuppressed() const { return m_repasteSuppressed; }
    bool IsPasted() const { return m_pasted; }
    void Paste();
    void UndoPaste();

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void DoDataExchange(CDataExchange* pDX) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;

    struct SSlot
    {
        std::unique_ptr<CBaseDib> image;
        bool inverted = false;
        int low = 0, high = 255;
        CBaseDib preview;   // 24 bit: the display through the slot palette
    };

    void FillSlot(int slot);
    void RefreshPreview(int slot);
    // Builds the composite and adds (first time) or replaces the result.
    void ApplyComposite();
    void ApplyWindow();
    void ShowWindowValues();
    void OnWindowTyped(bool minimum);
    void ShowWindowControls(bool show);
    void OpenPseudoColours();
    int LevelsOf(int slot) const;
    void TakePasteImages();
    void ComputeThreshold();
    bool InverseRule() const;
    int OffsetAt(int position) const;
    void ShowOffset();
    void OnOffsetTimer();
    void EndPaste(bool cancel);
    void ShowItem(int id, bool show);
    // "<text> <name of the slot's image>".
    QString LabelledName(int text, int slot) const;
    CRect FrameRect(int id) const;
    bool FollowTrackers();
    void PaintPasteAreas(CDC& dc);

    uint8_t m_mode = 0;
    std::array<QString, 3> m_slotNames;
    std::array<int, 3> m_sourceIndex{-1, -1, -1};
    std::array<SSlot, 3> m_slots;
    std::array<oz::processing::SlotPalette, 3> m_palettes{};
    oz::processing::SlotPalette m_backupPalette{};
    std::unique_ptr<CDlg_PseudoColor> m_pPseudo;
    bool m_pseudoRunning = false;
    std::unique_ptr<CBaseDib> m_pResult;
    int m_resultIndex = -1;
    int m_selectedSlot = -1;
    int m_minimum = 0, m_maximum = 255, m_levels = 256, m_dragStep = 200;
    enum class Drag { None, Minimum, Maximum };
    Drag m_drag = Drag::None;
    bool m_writingValues = false;
    bool m_dragTimerPending = false;
    bool m_windowShown = false;
    SDocumentHooks m_hooks;
    // The paste tool: the copy of the blot signal that the result shows,
    // its state before the last paste, the areas of the sources and their
    // places in the result.
    std::unique_ptr<CBaseDib> m_pTarget, m_pUndo;
    std::array<RECT, 2> m_areas{}, m_secondary{};
    std::array<std::array<int, 2>, 2> m_secondaryOffsets{};
    std::array<std::array<int, 2>, 2> m_areaOffsets{};   // the sources' own shifts (top, bottom)
    bool m_repasteSuppressed = false;
    int m_offset = 0, m_signalBackground = 0, m_sliderPosition = 0;
    bool m_pasted = false;
    bool m_writingOffset = false;
    CBitmapSlider m_threshold;
    std::array<std::unique_ptr<CTransparentStatic>, 2> m_labels;
    std::unique_ptr<CKDButton> m_default;
};
