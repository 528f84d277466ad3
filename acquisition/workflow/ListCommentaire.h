#pragma once
// The annotation list of one image: its annotations (owned, drawn from head
// to tail and hit-tested from tail to head, so the last added is on top), the
// multiple selection with its reference annotation, the alignment and
// spacing of the selection, the mouse handling of annotation mode and the
// archive form, which also reads the lists of the older text objects.
#include "acquisition/workflow/Commentaire.h"
#include "platform/ui/Cursors.h"

#include <memory>
#include <vector>

class CArchive;
class CDC;
class CWnd;

// A text object of the older list form; read only.
class CTextObject : public CObject
{
    DECLARE_DYNCREATE(CTextObject)

public:
    CTextObject();
    // Loading only; storing throws CArchiveException(readOnly).
    void Serialize(CArchive& ar) override;
    // An annotation made of this object (texts only; null for an empty text).
    std::unique_ptr<CCommentaire> MakeAnnotation() const;

    RECT m_rect{0, 0, 0, 0};
    int32_t m_horizontal = 1;   // 1 horizontal, 0 stacked vertically
    uint8_t m_sizeCode = 0;
    uint8_t m_colourCode = 1;
    QString m_text;
    QString m_faceName;
    uint8_t m_charSet = 255;    // OEM
    int32_t m_unused = 1;
    uint8_t m_flag = 0;
};

class CListCommentaire
{
public:
    // Colour numbers of the frame, edited and selection pens.
    static constexpr uint32_t IDR_TXT_SURR_COL_NORM = 412, IDR_TXT_SURR_COL_HIGH = 413, IDR_SELECT_OMMENT = 414;
    // A hostile count is refused before anything is read: every record takes
    // at least this many bytes.
    static constexpr size_t kMinRecordBytes = 144, kMinLegacyRecordBytes = 33;

    CListCommentaire();
    ~CListCommentaire();
    CListCommentaire(const CListCommentaire& other);
    CListCommentaire& operator=(const CListCommentaire& other);

    // Appends at the tail and takes ownership.
    void Add(std::unique_ptr<CCommentaire> annotation);
    // Unlinks and deletes an annotation (the reference is cleared when it is the one).
    void Remove(CCommentaire* annotation);
    void RemoveAll();
    // True when at least one selected annotation was removed.
    bool RemoveSelected();
    // With two or more annotations: removes the first text annotation other
    // than keep whose text is empty (at most one).
    void RemoveOtherEmptyText(const CCommentaire* keep);
    int GetCount() const { return int(m_items.size()); }
    CCommentaire* GetAt(int index) const { return m_items[size_t(index)].get(); }
    // Annotations written by Serialize: those with a text or a frame.
    int GetStoredCount() const;
    // Iteration head to tail with the list's own cursor (null at the end).
    CCommentaire* GetFirst();
    CCommentaire* GetNext();
    // The tail annotation (the most recently added), null when the list is empty.
    CCommentaire* GetLast() const;
    // Replaces the list by copies of the other list's annotations.
    void Copy(const CListCommentaire& other);

    // Selection and the reference annotation of the alignments.
    CCommentaire* GetReference() const { return m_pReference; }
    void UpdateReference();
    void SelectAll();
    void DeselectAll();
    void SelectInRect(const RECT& rect);

    // Alignment on the reference: left edges, top edges, right edges, bottom edges.
    void AlignSelection();
    void AlignSelection2();
    void AlignSelectionRight(double zoomX, double zoomY);
    void AlignSelectionBottom(double zoomX, double zoomY);
    // Equal gaps between the selected annotations, along x or y.
    void DistributeHorizontally(double zoomX, double zoomY);
    void DistributeVertically(double zoomX, double zoomY);

    // Draws every annotation; while editing, the edited one again with its
    // frame and caret and the selection outlined.
    void Draw(CDC* dc, bool editing, CCommentaire* edited, double zoomX, double zoomY, bool showCaret);

    // Mouse of annotation mode (points in image pixels). The view sets the
    // owner window first. Each returns the annotation concerned, or null.
    void SetOwner(CWnd* owner) { m_pOwner = owner; }
    CCommentaire* OnLButtonDown(UINT flags, const CPoint& point, double zoomX, double zoomY);
    CCommentaire* OnMouseMove(UINT flags, const CPoint& point, double scale, double zoomX, double zoomY);
    void OnLButtonUp(const CPoint& point);
    CCommentaire* OnRButtonDown(const CPoint& point);
    CCommentaire* GetDragged() const { return m_pDragged; }

    // The size of the buffer for the stored list: never below what Serialize writes.
    uint32_t GetStorageSize() const;
    // int32 1000, int32 count, then the records (written with forceFont 0).
    // Reading appends; an annotation read with no text and kind 0 is dropped.
    // A first int32 below 1000 is the count of a list of older text objects.
    // A record of an unknown version throws CArchiveException(badSchema), a
    // negative or impossible count CArchiveException(badIndex / endOfFile).
    void Serialize(CArchive& ar, int forceFont);

private:
    void ToggleSelection(CCommentaire* annotation);
    std::vector<CCommentaire*> SelectedByAxis(bool horizontal) const;
    void Distribute(bool horizontal, double zoom);

    HCURSOR m_hTextCursor = nullptr;
    HCURSOR m_hArrowCursor = nullptr;
    CWnd* m_pOwner = nullptr;
    CCommentaire* m_pReference = nullptr;
    CPoint m_grab;
    CCommentaire* m_pDragged = nullptr;
    CPen m_framePen;
    CPen m_editedPen;
    CPen m_selectionPen;
    CPen m_referencePen;
    std::vector<std::unique_ptr<CCommentaire>> m_items;
    size_t m_iteration = 0;
};
