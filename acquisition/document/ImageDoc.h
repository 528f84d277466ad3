#pragma once
// One image of an image document: the image itself (a CDib with its source
// and 8-bit display image) and what the program keeps with it while it is
// open: names and files, its acquisition and audit records, annotations,
// display state (range, remembered window, palettes, zoom, brightness and
// contrast), workflow panel, trackers, undo copies and applied operations.
#include "acquisition/document/ImageOpList.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/workflow/ListCommentaire.h"
#include "platform/gdi/GdiTypes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CBaseDib;
class CCommentaire;
class CDC;
class CDib;
class CFile;
class CKDAreaRectTracker;
class CMemFileBuffer;
class CWnd;
struct HWND__;

// A palette: 256 entries of blue, green, red, reserved.
using CPaletteEntries = std::array<uint8_t, 1024>;

// The display-state block of the program's image files.
struct CDisplayState
{
    static constexpr size_t kSize = 1054;      // written form
    static constexpr size_t kRequired = 1044;  // palette to window high
    static constexpr size_t kOlderSize = 1050; // layout without the gamma

    CPaletteEntries palette{};
    int32_t displayKind = -1;
    int32_t rangeLow = -1, rangeHigh = -1;
    int32_t windowLow = 0, windowHigh = 0;
    float gamma = 1.0f;
    bool hasGamma = false;
    int32_t paletteIndex = 0;
    bool hasPaletteIndex = false;
    uint8_t sharpen = 0;
    bool hasSharpen = false;
    uint8_t reversed = 0;
    bool hasReversed = false;

    // The 1,054-byte written form.
    std::vector<uint8_t> Write() const;
    // Reads a block. withGamma: the block carries the gamma at 1044 (files
    // written on or after the gamma change and longer than 1,048 bytes).
    // False when the block is shorter than the required part. A gamma that
    // is not a finite positive number is dropped (hasGamma false).
    bool Read(const uint8_t* data, size_t size, bool withGamma);
};

class CImageDoc
{
public:
    static constexpr int kMaxLevelPosition = 512;
    // Palette indexes of the display: 0 grey, 1 to 7 the preset palettes.
    static constexpr int kMaxPaletteIndex = 7;

    CImageDoc(const QString& name, bool isNew);
    ~CImageDoc();
    CImageDoc(const CImageDoc&) = delete;
    CImageDoc& operator=(const CImageDoc&) = delete;

    // ---- entry
    void CopyFrom(const CImageDoc& source, bool countUp);
    bool Revert();
    void KeepRevertRecord();
    void KeepRevertCopy();
    const QString& GetName() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    uint8_t IsNewImage() const { return m_isNew; }
    void SetNewImage(bool on) { m_isNew = on ? 1 : 0; }
    // Modified: changed since it was opened, acquired or saved, its
    // annotations included (placed, written, moved or deleted since).
    uint8_t IsModified() const;
    void SetModified(uint8_t modified);
    bool GetZoom(int& percent) const { percent = m_zoomPercent; return m_autofit != 0; }
    void SetAutofit(bool on) { m_autofit = on ? 1 : 0; }
    int GetZoomPercent() const { return m_zoomPercent; }
    void SetZoomPercent(int percent) { m_zoomPercent = percent; }
    void SetFrameComplete(uint8_t complete);
    uint8_t IsFrameComplete() const { return m_frameComplete; }
    void SetPanel(int panel);
    int GetPanel() const { return m_panel; }
    void GetDisplayRange(int& low, int& high) const { low = m_rangeLow, high = m_rangeHigh; }
    void SetDisplayRange(int low, int high) { m_rangeLow = low, m_rangeHigh = high; }
    void SaveDisplayValues();
    void CopyDisplayValues(const CImageDoc& other);
    int GetMaxPixelValue() const;
    bool GetSharpenDisplay() const;
    int GetDisplayKind() const { return m_displayKind; }
    void SetDisplayKind(int kind) { m_displayKind = kind; }
    int GetImageKind() const { return m_imageKind; }
    void SetImageKind(int kind) { m_imageKind = kind; }
    int GetDisplayStateLevel() const { return m_displayStateLevel; }
    void SetDisplayStateLevel(int level) { m_displayStateLevel = level; }
    void GetBrightnessContrast(int& b, int& c) const { b = m_brightness, c = m_contrast; }
    void SetBrightnessContrast(int b, int c) { m_brightness = b, m_contrast = c; }
    void GetScrollPos(int& x, int& y) const { x = m_scrollX, y = m_scrollY; }
    void SetScrollPos(int x, int y) { m_scrollX = x, m_scrollY = y; }
    void GetSavedDisplayValues(int& low, int& high, float& gamma) const
    {
        low = m_savedLow, high = m_savedHigh, gamma = m_savedGamma;
    }
    const QString& GetFileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name; }
    const QString& GetFilePath() const { return m_filePath; }
    void SetFilePath(const QString& path) { m_filePath = path; }
    QString MakeFileName(bool useGenerated) const;
    void SnapLevels(int& low, int& high) const;
    // The caption lines of a print-out, upwards from bottom.
    void DrawCaption(CDC* dc, int bottom) const;
    static bool IsFileAfterGammaChange(const QString& path);

    CDib* GetDib() const { return m_pDib.get(); }
    CImageRecord& GetRecord() { return m_record; }
    const CImageRecord& GetRecord() const { return m_record; }
    CCFR21_ImageRecord& GetAuditRecord() { return m_auditRecord; }
    CListCommentaire& GetAnnotations() { return m_annotations; }
    CListCommentaire& GetAnnotationsSnapshot() { return m_annotationsSnapshot; }
    uint8_t GetAnnotationMode() const { return m_annotationMode; }
    void SetAnnotationMode(uint8_t mode);
    CCommentaire* GetSelectedAnnotation() const { return m_pSelectedAnnotation; }
    void SetSelectedAnnotation(CCommentaire* annotation) { m_pSelectedAnnotation = annotation; }
    CImageOpList& GetOperations() { return m_operations; }
    void AddOperationRecord(uint8_t kind, int32_t value, const QString* text = nullptr)
    {
        m_operations.AddItem(kind, value, text);
    }
    int GetPseudoColorCount() const { return m_pseudoColorCount; }
    void SetPseudoColorCount(int n) { m_pseudoColorCount = n; }
    void GetRotationSettings(uint8_t& option, double& angle) const { option = m_rotationOption, angle = m_rotationAngle; }
    void SetRotationSettings(uint8_t option, double angle) { m_rotationOption = option, m_rotationAngle = angle; }
    CBaseDib* GetAuxDib() const { return m_pAuxDib.get(); }
    // The magnifier image: a new 8-bit image (grey ramp) of the size (10 for
    // a side of -1), marked new until the image control fills it.
    void CreateAuxDib(int width, int height);
    void DeleteAuxDib();
    bool IsAuxDibShown() const { return m_auxDibShown != 0; }
    void SetAuxDibShown(bool on) { m_auxDibShown = on ? 1 : 0; }
    bool IsAuxDibNew() const { return m_auxDibNew != 0; }
    void ClearAuxDibNew() { m_auxDibNew = 0; }
    int GetPaletteIndex() const { return m_paletteIndex; }
    void SetPaletteIndex(int index) { m_paletteIndex = index; }

    // ---- audit events (nothing outside the audit mode). False when the
    // audit trail refused the action (the user has been told why).
    bool LogAuditEvent(const QString& text, int code);
    bool LogAuditValue(int value, int code);
    bool AddAuditAction(const QString& first, const QString& second, int code);
    // The document an audit action of this image names: its file once it has
    // one, until then the name the image strip shows. A save names the file
    // it writes.
    QString AuditDocument() const { return m_filePath.isEmpty() ? m_name : m_filePath; }

    // ---- palettes
    const CPaletteEntries* GetPalette() const { return m_pPalette.get(); }
    const CPaletteEntries* GetDisplayPalette() const { return m_pDisplayPalette.get(); }
    void DeletePalette() { m_pPalette.reset(); }
    bool IsPaletteReversed() const { return m_paletteReversed != 0; }
    void SetPaletteReversed(bool on) { m_paletteReversed = on ? 1 : 0; }
    void ApplyPalette(bool allowProtocolInverse);
    void SetPalette(const uint8_t* entries, bool reverse);
    void SetPaletteFromTriples(const uint8_t* triples);
    void BuildDisplayPalette(int low, int high, float gamma);
    void ClearDisplayPalette();
    void NormaliseGreyPalette();
    void TogglePaletteReversal(bool onlyOn);

    // ---- editing and undo copies
    void SaveUndoState();
    bool RestoreUndoState();
    void DeleteUndoState();
    bool HasUndoState() const { return m_pUndoDib != nullptr; }
    void SaveProcessUndo();
    bool UndoProcessing();
    void DeleteProcessUndo();
    bool AutoCorrect(int a, int b, HWND__* progress);
    bool RemoveArtefacts(int radius, int threshold, bool flag, HWND__* progress);
    bool RemoveBackground(int strength, bool keepPolarity, HWND__* progress);
    bool UndoBackground();
    void DeleteBackgroundUndo();
    bool Crop();
    bool UndoCrop();
    void DeleteCropUndo();
    const RECT& GetCropRect() const { return m_cropRect; }
    void CreateAreaTracker(bool useCropRect);
    void DeleteAreaTracker();
    CKDAreaRectTracker* GetAreaTracker() const { return m_pAreaTracker.get(); }
    void CreateRegionTrackers(const CKDAreaRectTracker* first, const CKDAreaRectTracker* second);
    void DeleteRegionTrackers();
    CKDAreaRectTracker* GetTracker(int n) const;
    bool ComposeRegion(CImageDoc& source, int n, int mode, int amount);
    // Rebuilds the display image and, when asked, applies the palette.
    void RebuildDisplay(bool withPalette);

    // ---- files
    bool OpenFile(const QString& path, bool& paletteLoaded);
    bool OpenCFR(const QString& path, bool& paletteLoaded);
    bool SaveAs(CWnd* parent, QString* savedName);
    bool SaveImage(const QString& path, int type, bool asCopy, bool withAnnotations, bool deep, CWnd* parent);
    bool SaveCFR(const QString& path, QString* savedName);
    static void EnsureExtension(int type, QString& path);
    void AskSaveChanges(CWnd* parent, bool useDialog, uint8_t& answer, bool closingAll, const QString* extraText);
    bool AskSaveAnnotations() const;
    // Writes the annotations into an open file; false (the error swallowed)
    // when the file refused them.
    bool WriteAnnotations(CFile& file);
    // The display-state block of this image (empty without a stored palette).
    std::vector<uint8_t> MakeDisplayStateBlock() const;
    // Takes a display-state block read from a file; false (nothing changed)
    // when it is shorter than the required part.
    bool ReadDisplayStateBlock(const uint8_t* data, size_t size, bool fileAfterGammaChange);

private:
    uint8_t* ShownTable() const;
    bool IsOrange() const { return m_displayKind == 2; }

    float m_zoomX = 1.0f, m_zoomY = 1.0f;
    CCFR21_ImageRecord m_auditRecord;
    std::unique_ptr<CBaseDib> m_pAuxDib;
    uint8_t m_auxDibShown = 0;
    uint8_t m_auxDibNew = 0;
    std::unique_ptr<CDib> m_pDib;
    std::unique_ptr<CDib> m_pRevertDib;
    uint8_t m_isNew = 0;
    CImageRecord m_record;
    std::unique_ptr<CImageRecord> m_pRevertRecord;
    int m_scrollX = 0, m_scrollY = 0;
    QString m_name;
    CCommentaire* m_pSelectedAnnotation = nullptr;
    CListCommentaire m_annotationsSnapshot;
    uint8_t m_paletteReversed = 0;
    int m_displayStateLevel = 0;
    uint8_t m_annotationMode = 0;
    CListCommentaire m_annotations;
    std::unique_ptr<CKDAreaRectTracker> m_pAreaTracker;
    std::array<std::unique_ptr<CKDAreaRectTracker>, 2> m_pRegionTracker;
    std::unique_ptr<CBaseDib> m_pCropUndoDib, m_pUndoDib, m_pProcessUndoDib, m_pBackgroundUndoDib;
    std::unique_ptr<CImageRecord> m_pUndoRecord, m_pProcessUndoRecord;
    RECT m_cropRect{0, 0, 0, 0};
    int m_undoLow = 0, m_undoHigh = 0;
    uint8_t m_modified = 0;
    // The annotations as last opened or saved, as they are written.
    QByteArray AnnotationBytes() const;
    QByteArray m_savedAnnotations;
    int m_displayKind = -1;
    int m_imageKind = -1;
    int m_rangeLow = -1, m_rangeHigh = -1;
    int m_pseudoColorCount = 0;
    int m_paletteIndex = 0;
    std::unique_ptr<CPaletteEntries> m_pPalette;
    std::unique_ptr<CPaletteEntries> m_pDisplayPalette;
    uint8_t m_autofit = 1;
    int m_zoomPercent = 100;
    uint8_t m_frameComplete = 0;
    int m_panel = 1;
    int m_savedLow = -1, m_savedHigh = -1;
    float m_savedGamma = -1.0f;
    CImageOpList m_operations;
    int m_brightness = 50, m_contrast = 50;
    QString m_fileName;
    QString m_filePath;
    uint8_t m_rotationOption = 1;
    double m_rotationAngle = 15.0;
};
