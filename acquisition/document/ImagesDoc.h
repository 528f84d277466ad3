#pragma once
// The image document: the images of one image window (up to 12), which of
// them is current, adding images (new, opened, copied, inserted), asking
// whether modified images are to be saved, and the operations that views,
// panels and dialogs use on the current image.
#include "platform/core/Exceptions.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/DocView.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CBaseDib;
class CCFR21_ImageRecord;
class CCommentaire;
class CImageOpList;
class CImageRecord;
class CListCommentaire;
class CImageDoc;
class CImageView;
class CKDAreaRectTracker;
class CDib;
class CDC;
class CPalette;
struct HWND__;

// Thrown by the operations on the current image when there is none, and by
// image numbers outside the document.
class CInvalidArgException : public CException
{
public:
    explicit CInvalidArgException(const char* what) { m_what = what; }
};

class CImagesDoc : public CDocument
{
    DECLARE_DYNCREATE(CImagesDoc)

public:
    static constexpr int kMaxImages = 12;

    explicit CImagesDoc(int currentIndex = -1);
    ~CImagesDoc() override;

    void Serialize(CArchive& ar) override { (void)ar; }
    BOOL IsModified() override { return m_bModified; }
    void SetModifiedFlag(BOOL modified = TRUE) override { m_bModified = modified; }
    BOOL OnNewDocument() override;

    // ---- array and selection (numbers 1-based, indexes 0-based)
    int GetImageCount() const { return int(m_images.size()); }
    CImageDoc* GetImage(int number) const;
    CImageDoc* GetCurrentImage() const;
    int GetCurrentImageNumber() const { return m_currentIndex + 1; }
    void SetCurrentImage(int number);
    bool FindImageByName(const CImageDoc& image, int& number) const;
    int FindLastNewImage() const;
    void RemoveImageAt(int index);
    void DeleteAllImages();
    CImageView* GetImageView() const;

    // ---- adding images
    // Opens an image file as a further image; FALSE (reported) when it cannot.
    virtual BOOL OpenImageFile(const QString& path, int asAcquired);
    BOOL AddImageCopy(const CImageDoc& source, bool select, bool countUp, bool toPostProcessing, bool keep);
    BOOL AddProcessedImage(int position, const CImageDoc& source, bool select, bool countUp, bool toPostProcessing,
                           bool keep);
    BOOL ReplaceFirstImage(const CImageDoc& source, bool countUp, bool keep);
    BOOL CheckImageLimit(int n, bool withAdditional);

    // ---- closing and saving
    // Asks about modified images; false when the user aborts.
    virtual bool SaveModifiedImages(bool closing, const QString* text = nullptr);
    BOOL SaveCurrentImage();
    // Removes image number (not the first), asking first to save it when it
    // is modified; false when it stays. beforeRemoving runs just before it
    // goes (a view lets go of its picture there).
    bool RemoveImage(int number, const std::function<void()>& beforeRemoving = {});
    const QString& GetLastSavedName() const { return m_lastSavedName; }

    // ---- the current image (throw CInvalidArgException without one)
    CDib* GetCurrentDib() const;
    void GetCurrentImageSize(int& width, int& height) const;
    int GetCurrentMaxPixelValue() const;
    bool IsCurrentColorImage() const;
    bool IsCurrentImageNew() const;
    void SetCurrentModified(bool modified);
    bool HasCurrentDisplayState() const;
    void GetCurrentDisplayRange(int& low, int& high) const;
    void SetCurrentDisplayRange(int low, int high);
    // The automatic display window of the current image, snapped, stored and
    // remembered; the four values go to the levels computation (smallest
    // window width, rebuild of the display, window from 4000, the display
    // mode's adjustment).
    void ApplyAutoLevelsToCurrent(int& low, int& high, int minWidth = 0, bool rebuild = false, bool from4000 = false,
                                  bool adjust = false);
    // The display window differs from the one the image remembers.
    bool HasDisplayChanged() const;
    // Puts the remembered gamma back (nothing when none was remembered).
    void RestoreCurrentGamma();
    bool GetCurrentFixedWindow() const;
    void SetCurrentFixedWindow(bool on);
    // The display image's screen palette with the protocol's display settings.
    CPalette* CreateCurrentDisplayPalette();
    void SetCurrentKindFromProtocol(int paletteKind);
    void SetCurrentPalette(const uint8_t* entries);
    void ApplyCurrentPalette();
    void BuildCurrentDisplayPalette(int low, int high, float gamma);
    void ClearCurrentDisplayPalette();
    void ToggleCurrentPaletteReversal(bool onlyOn);
    void DeleteCurrentPalette();
    bool GetCurrentSharpenDisplay() const;
    void SetCurrentSharpenDisplay(bool on);
    void GetCurrentScrollPos(int& x, int& y) const;
    void SetCurrentImagePosition(int x, int y);
    int GetCurrentPanel() const;
    void SetCurrentPanel(int panel);
    bool IsCurrentFrameComplete() const;
    void SetCurrentFrameComplete(bool complete);
    void SetCurrentBrightness(int value, bool quiet);
    void SetCurrentContrast(int value, bool quiet);
    bool CropCurrentImage();
    bool UndoCurrentCrop();
    // The corrections report on the progress window when one is given (null:
    // none) and hide it when they end.
    bool AutoCorrectCurrent(int a, int b, HWND__* progress);
    bool RemoveCurrentArtefacts(int radius, int threshold, bool flag, HWND__* progress);
    bool UndoCurrentProcessing();
    bool RemoveCurrentBackground(int strength, bool keepPolarity, HWND__* progress);
    bool UndoCurrentBackground();
    void DeleteCurrentProcessUndo();
    void DeleteCurrentCropUndo();
    void DeleteCurrentBackgroundUndo();
    bool RevertCurrentImage();
    void KeepCurrentRevertCopy();
    void CreateCurrentAreaTracker(bool useCropRect);
    void DeleteCurrentAreaTracker();
    CKDAreaRectTracker* GetCurrentAreaTracker() const;
    CKDAreaRectTracker* GetCurrentTracker(int n) const;

    CBaseDib* GetCurrentBaseDib() const;
    CBaseDib* GetCurrentPaletteDib() const;
    int GetCurrentFullScale() const;
    bool IsCurrentHighBitDepth() const;
    bool IsCurrentImage14Bit() const;
    int GetCurrentDisplayKind() const;
    void SetCurrentDisplayKind(int kind);
    int GetCurrentImageKind() const;
    int GetCurrentMin() const;
    void SetCurrentMin(int low);
    int GetCurrentMax() const;
    void SetCurrentMax(int high);
    float GetCurrentGamma() const;
    void SetCurrentGamma(float gamma);
    void ResetCurrentDisplayRange();
    void RebuildCurrentDisplay(bool sharpen);
    void ComputeCurrentHistogram(int left, int top, int right, int bottom);
    void FreeCurrentHistogram();
    int GetCurrentHistogramMax() const;
    uint32_t GetCurrentHistogramValue(int n) const;
    const uint8_t* GetCurrentPalette() const;
    void SetCurrentPaletteFromTriples(const uint8_t* triples);
    void ApplyProtocolPaletteToCurrent(bool reverse, bool sharpen);
    bool GetCurrentSaturationMark() const;
    void SetCurrentSaturationMark(bool on);
    bool GetCurrentZoom(int& percent) const;
    void SetCurrentAutofit(bool on);
    int GetCurrentImagePercent() const;
    void SetCurrentImagePercent(int percent);
    void GetCurrentBrightnessContrast(int& brightness, int& contrast) const;
    void SetCurrentBrightnessContrast(int brightness, int contrast);
    void GetCurrentRotationSettings(uint8_t& option, double& angle) const;
    void SetCurrentRotationSettings(uint8_t option, double angle);
    int GetCurrentPseudoColorCount() const;
    void SetCurrentPseudoColorCount(int n);
    QString GetCurrentFileName() const;
    void SetCurrentFileName(const QString& name);
    QString GetCurrentFilePath() const;
    void ClearCurrentFilePath();
    QString MakeCurrentFileName(bool useGenerated) const;
    bool SaveCurrentArchive(const QString& path, QString* savedName);
    bool LogCurrentAuditEvent(const QString& text, int code);
    bool LogCurrentAuditValue(int value, int code);
    bool AddCurrentAuditAction(const QString& first, const QString& second, int code);
    uint8_t GetCurrentAnnotationMode() const;
    void SetCurrentAnnotationMode(uint8_t mode);
    // The annotations with the image's mode and selection and the blink phase.
    void DrawCurrentAnnotations(CDC* dc, double zoomX, double zoomY);
    void DrawCurrentCaption(CDC* dc, int bottom);
    RECT GetCurrentCropRect() const;
    bool HasCurrentAreaOrCrop() const;
    // Magnifier image of image n (the current image when n < 0).
    CBaseDib* GetImageAuxDib(int n) const;
    bool HasAuxDib(int n) const;
    void SetAuxDibShown(bool shown, int n);
    bool IsAuxDibNew(int n) const;
    void ClearAuxDibNew(int n);
    void CreateAuxDib(int width, int height, int n);
    void DeleteAuxDib(int n);
    // The first image (throw when the document is empty).
    uint8_t* LockFirstDisplayBits();
    void UnlockFirstDisplay();
    uint8_t* LockFirstSourceBits();
    void AlignFirstSamples();

    CImageRecord& GetCurrentImageRecord() const;
    CCFR21_ImageRecord& GetCurrentAuditRecord() const;
    CImageOpList& GetCurrentOperations() const;
    CListCommentaire& GetCurrentAnnotations() const;
    CCommentaire* GetCurrentAnnotationSelection() const;
    void SetCurrentAnnotationSelection(CCommentaire* annotation);
    bool CreateCurrentBlank(int width, int height, int depth);
    void AutoEnhanceCurrent();
    void ApplyDefaultFilterCurrent();
    void ApplyPresetCurrent(int type, int parameter);
    int ConvertCurrentType(int type);
    double MeasureCurrentDisplay(int left, int top, int right, int bottom, bool dimOutside);
    // Resampling of the current image into a new size of the same depth.
    void ResampleCurrent(int width, int height, bool withDisplay);
    void DoubleCurrentSize();
    void ResampleCurrentToWidth(int width);
    // To the frame size of the camera's model (types 4 to 9), binned.
    void ResampleCurrentToModelSize();
    // The frame of camera types 1 and 13 cut to what the sensor shows.
    void ResampleCurrentForCameraType();
    // To the fixed lens's sensor rectangle (camera type 12) over divisor.
    void ResampleCurrentToSensorRect(int divisor);
    // Doubled, the resampling's progress shown on the given progress bar.
    void DoubleCurrentSizeWithProgress(HWND__* progress);

    // ---- document trackers
    void CreateAutoExpoAreaTracker();
    void DeleteAutoExpoAreaTracker();
    void CreateKineticsAreaTracker();
    void DeleteKineticsAreaTracker();
    CKDAreaRectTracker* GetAutoExpoAreaTracker() const { return m_pAutoExpoAreaTracker.get(); }
    CKDAreaRectTracker* GetKineticsAreaTracker() const { return m_pKineticsAreaTracker.get(); }

    uint8_t m_ctrlClickMode = 0;
    uint8_t m_blinkPhase = 1;

private:
    CImageDoc* AuxTarget(int n) const;
    void ResampleCurrentWith(int width, int height, bool withDisplay, HWND__* progress);
    BOOL AddCopyAt(int position, const CImageDoc& source, bool select, bool countUp, bool toPostProcessing,
                   bool keep);
    void ShowLimit(uint32_t textId);
    void CloseDownToOne();
    std::unique_ptr<CKDAreaRectTracker> MakeWholeImageTracker() const;

    std::vector<std::unique_ptr<CImageDoc>> m_images;
    int m_currentIndex = -1;
    std::unique_ptr<CKDAreaRectTracker> m_pAutoExpoAreaTracker;
    std::unique_ptr<CKDAreaRectTracker> m_pKineticsAreaTracker;
    QString m_lastSavedName;
};
