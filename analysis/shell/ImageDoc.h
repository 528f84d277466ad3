#pragma once
// The analysis program's document: one image with its records, the analysis
// that runs on it, its annotations and its palette. It comes from the image
// handed over on the clipboard or from an image file (in the audit mode only
// from an audit image archive), and is shown in turn by the frames of the
// program's templates: a mode switch attaches it to a new frame before the
// old one closes.
#include "acquisition/records/AuditRecord.h"
#include "acquisition/document/ImageOpList.h"
#include "acquisition/records/ImageRecord.h"
#include "analysis/shell/ReportHeader.h"
#include "analysis/tools/AnalyseAuditTrace.h"
#include "analysis/tools/Commentaire.h"
#include "platform/ui/DocView.h"

#include <QString>

#include <memory>
#include <vector>

class CBaseDib;
class CDib;
class CDibOpen;
class CDC;

namespace lanix {

class CAnalyse;
class CFormImageView;

class CImageDoc : public CDocument
{
    DECLARE_DYNCREATE(CImageDoc)

public:
    CImageDoc();
    ~CImageDoc() override;

    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(const QString& path) override;
    BOOL OnSaveDocument(const QString& path) override;
    void OnCloseDocument() override;

    // ---- image
    CDib* GetImage() const { return m_pImage.get(); }
    CDib* GetSourceImage() const { return m_pSource.get(); }
    // The band polarity (0 automatic with the tolerance, 1 white spots on a
    // black background, 2 black spots on a white background) of the image,
    // its source and its enhancement start, audited with the old and the new.
    void SetPolarity(uint8_t mode, float tolerance);
    // The polarity's text in the audit trail.
    QString PolarityText(uint8_t mode, float tolerance) const;
    void GetImageSize(int& width, int& height) const;
    bool DrawImage(CDC* dc, const RECT& rect, bool stretch);
    // Replaces the image by a copy of the given one.
    void SetImage(const CDib& image);
    // The image as it was opened or handed over becomes the image again.
    void RestoreSourceImage();
    // Rebuilds the pixel reader of the image and drops its quarter-turned
    // copy (x and y exchanged: its pixel (x, y) is the image's (y, x), so
    // lanes whose points are swapped read the same samples from it), which
    // is made again from the image when it is next asked for; with no image,
    // there is no copy and no reader.
    void BuildDisplayImages();
    // The quarter-turned copy with its reader, built from the image when it
    // is missing (it is as large as the image: only the drawings that read
    // lanes turned ask for it); null without image.
    CDib* GetTurnedImage();
    // The pixel readers (not opened) of the image and of the turned copy.
    CDibOpen* GetImageReader() const { return m_pImageReader.get(); }
    CDibOpen* GetTurnedReader() const { return m_pTurnedReader.get(); }

    // ---- files
    // Reads an image file (in the audit mode only an audit image archive);
    // false with text 172 when it cannot be read (the document is unchanged).
    bool OpenImageFile(const QString& path);
    // Takes the hand-over block of the clipboard; false when there is none.
    bool ReceiveClipboardImage();
    // ".MWI", ".ODI" or ".CCI" (upper case only): an analysis of the older
    // program, read by the old-format importer.
    static bool IsOldAnalysisPath(const QString& path);

    // ---- analysis
    CAnalyse* GetAnalyse() const { return m_pAnalyse.get(); }
    void NewAnalyse();

    CImageRecord& GetImageRecord() { return m_imageRecord; }
    CCFR21_ImageRecord& GetAuditRecord() { return m_auditRecord; }
    const QString& GetPathText() const { return m_strDocumentPath; }
    QString GetFileTitle() const;
    // The name a save dialog suggests for a file of this extension ("Xls",
    // ".Mk" or "*.Bmp" alike): the analysis file's base name, else the
    // image's; empty when there is neither.
    QString SuggestedFileName(const QString& extension) const;
    // ---- analysis files and templates (written whole or not at all; a
    // failed read leaves the document as it was and is reported with text 281)
    bool LoadAnalysisFile(const QString& path);
    bool SaveAnalysisFile(const QString& path);
    bool LoadTemplateArchive(const QString& path);
    bool SaveTemplateArchive(const QString& path);
    // The save dialog of the analysis image view: ".ANA" writes the whole
    // analysis file, any other extension the analysis body as a template.
    bool SaveAnalysisAs();
    // Saves the analysis into the analysis file it came from or was last
    // saved as; the save dialog only when there is none.
    bool SaveAnalysis();
    // That analysis file, or empty.
    QString AnalysisFilePath() const;
    // ".ANA", in any case.
    static bool IsAnalysisFilePath(const QString& path);
    // An analysis (molecular weight, optical density, colonies) is open in
    // an analysis window of this document.
    bool HasOpenAnalysis() const;
    // The analysis as its file would hold it, the page it stands on, the
    // scale it is drawn at and the tool switched on left out; the analysis
    // counts as changed while this differs from what was last saved, opened
    // or started.
    QByteArray AnalysisBodyBytes();
    bool AnalysisChanged();
    // Called when the analysis window has set its analysis up (new or opened).
    void MarkAnalysisUnchanged();
    // Leaving a changed analysis asks "Do you want to save analysis first ?":
    // Yes saves (a cancelled or failed save stays), No discards, Cancel stays.
    BOOL SaveModified() override;
    BOOL IsModified() override;
    // The window titles after the document's name changed.
    void UpdateFrameTitles();
    // The working-folder file of pseudo-colour design n of this document.
    QString PseudoColorFile(int n) const;
    // The pseudo-colour palette of a code: 0 the user's design (this
    // document's, else the last one, else the default), other codes a preset
    // kind (kind 4 with its colours crosswise). The palette holds the
    // design's colour table in reverse entry order.
    void LoadPseudoColors(int32_t code);
    // The analysis window's image column at the first percentage, then the second.
    void SetSplitPercents(int first, int second);

    // Save and Save As: the image with its side blocks (palette and display,
    // record, annotations), a screen copy, or in the audit mode the audit
    // image archive; false when nothing was written.
    bool SaveImage();
    // The record's information text, naming the image file, beside the
    // image: the path without its extension, then ".GLP" (errors are not
    // reported).
    bool SaveGlpFile(const QString& pathWithoutExtension, const QString& extension);
    // Enhancement documents with annotations: asks (text 273) whether to keep them.
    bool ConfirmSaveWithComments();
    // The template dialog of the mode switch: true when a template was chosen
    // (whether or not it could be read).
    bool AskTemplateFile();
    CListCommentaire& GetAnnotations() { return m_annotations; }
    // The image pane that shows this document (the image enhancement's
    // tools live there), or null.
    CFormImageView* GetImagePane() const;
    // Copy (57634): the analysis image pane puts what it shows on the clipboard.
    void OnEditCopy();
    int32_t GetPseudoColorCount() const { return m_nPseudoColorCount; }
    void SetPseudoColorCount(int32_t count) { m_nPseudoColorCount = count; }

    // Approve image (audit mode): the signer's right is tested and the
    // signer's password asked in the "Enter password" prompt before the
    // approval, with the signer's full printed name, is journalled; true when
    // the image was signed. A refused right is recorded and told.
    bool SignApproval(CWnd* parent);
    // An audit entry with old and new values (audit mode only).
    void LogAuditAction(const QString& oldValue, const QString& newValue, int type);
    // An audit treatment with its count and an audit change with its text (audit mode only).
    void LogAuditTreatment(int type, int value);
    void LogAuditChange(const QString& value, int type);

    CCFR21_ImageRecord m_auditRecord;
    CAnalyseAuditTrace m_analysisTrace;
    QString m_strTemplatePath;
    std::unique_ptr<CAnalyse> m_pAnalyse;
    uint8_t m_nPreviousType = 0;
    uint8_t m_bSwitchDone = 1;
    std::unique_ptr<CBaseDib> m_pEnhStartBuffer;
    std::unique_ptr<CImageRecord> m_pEnhStartRecord;
    uint8_t m_bHandOver = 1;
    uint8_t m_bOldAnalysisFile = 0;
    uint8_t m_bInvertedPalette = 0;
    int32_t m_nImageState = 0;
    CReportHeader m_reportHeader;
    // (added for the report step) Set when the report step of an analysis was entered.
    uint8_t m_bReport = 0;
    // (added for the result pane's printing) The print state: a real print
    // captures the grid's print zoom (capture flag set), which a later
    // preview takes; a preview asked for again, and a cancelled print.
    uint8_t m_bZoomCapture = 1;
    uint8_t m_bPreviewPending = 0;
    int32_t m_nGridPrintZoom = 0;
    uint8_t m_bForcePreview = 0;
    uint8_t m_bPrintCancelled = 0;
    bool m_bTemplateLoaded = false;
    uint8_t m_bLoadedFromAnalysisFile = 0;
    int32_t m_nPseudoColorCount = 0;
    // Set when the temporary pseudo-colour palette files go with the analysis window.
    uint8_t m_bClearPaletteFiles = 0;
    std::unique_ptr<CDib> m_pImage;
    CImageRecord m_imageRecord;
    uint8_t m_bCropDocument = 0;
    int32_t m_nPaletteCode = 1;
    QString m_strImagePath;
    std::unique_ptr<CDib> m_pSource;
    std::unique_ptr<CDib> m_pTurnedImage;
    std::unique_ptr<CDibOpen> m_pImageReader;
    std::unique_ptr<CDibOpen> m_pTurnedReader;
    QString m_strDocumentPath;
    CListCommentaire m_annotations;
    std::unique_ptr<CImageOpList> m_pImageOps = std::make_unique<CImageOpList>();
    int32_t m_nImageChanged = 0;
    std::vector<uint8_t> m_palette; // 1024 bytes or empty
    int32_t m_nDisplayLow = 0, m_nDisplayHigh = 0;
    // The result grid's print preview: the pages the grid is printed on, the
    // preview to be opened again after its layout, and the count the next
    // layout computes to be kept (the preview's edit then does not set it).
    int m_nGridPageCount = 10;
    bool m_bGridPreviewReopen = false;
    bool m_bGridKeepPageCount = true;
    // The analysis as last saved, opened or started (AnalysisBodyBytes), and
    // whether the user chose to leave its changes unsaved.
    QByteArray m_savedBody;
    bool m_bChangesDiscarded = false;

protected:
    const CCommandMap* GetCommandMap() const override;
    void OnFileSave();
    void OnFileClose();
    // Save As: the analysis file while an analysis is open, else the image.
    void OnFileSaveAs();
    void OnUpdateEditCopy(CCmdUI* pCmdUI);

private:
    bool SaveAuditArchive(const QString& path);
    // The image as the analysis image pane shows it, annotations drawn in.
    bool RenderShownImage(CBaseDib& target);
    CFormImageView* FindFormImageView() const;
    bool SaveWithBlocks(QString path, int saveType);
    bool OpenAuditArchive(const QString& path);
    bool OpenPlainImage(const QString& path);
    bool OpenOldAnalysisFile(const QString& path);

    // (added for the document made from a crop rectangle)
public:
    // True when a new document is to come from the crop area of the active
    // enhancement window rather than from the hand-over.
    static bool IsNewDocumentFromCrop();
    // The new document from the crop area of the active enhancement window
    // (ImageDocCrop.cpp): false, with nothing made, when that window has no
    // crop area.
    BOOL NewDocumentFromCrop();
    // The image of a rectangle of the source (right and bottom excluded,
    // clipped to the image) with the source's display values; false when
    // nothing of it lies inside the image.
    static bool CropImage(const CDib& source, CRect rect, CDib& target);
};

} // namespace lanix
