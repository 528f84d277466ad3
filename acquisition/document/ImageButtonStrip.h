#pragma once
// The strip of buttons under the image of an image window: six fixed
// navigation buttons, then a pair for each image of the document (a
// caption with the image's name and a companion beside it). The strip
// scrolls sideways a pair at a time when the images do not fit, marks the
// current image's caption with a colour, and sends the parent the command
// of the button pressed (1042, 1040, 1041, 1043, 1050, 1051 for the fixed
// ones, 1039 for every image button). Image n (1-based) has its caption at
// index 2n + 4 and its companion at 2n + 5.
//
// A second strip in the store look serves the store of ready-made
// applications.
#include "acquisition/ui/ButtonST.h"

#include <QString>

#include <functional>
#include <vector>

class CDC;

// A strip button: the kit's button with its tooltip text and whether the
// mouse is over it.
class CStripButton : public CButtonST
{
public:
    void SetTooltipText(const QString& text);
    QString GetTooltipText() const { return m_tooltip; }
    bool IsPointed() const { return m_mouseOnButton; }

private:
    QString m_tooltip;
};

class CImageButtonStrip
{
public:
    static constexpr int kFixedButtons = 6;
    static constexpr UINT kImageCommand = 1039;
    // Names longer than this show their first 21 characters and "...".
    static constexpr int kLongestShownName = 24, kCutNameLength = 21;

    CImageButtonStrip();
    ~CImageButtonStrip();
    CImageButtonStrip(const CImageButtonStrip&) = delete;
    CImageButtonStrip& operator=(const CImageButtonStrip&) = delete;

    // The store look before Attach gives the fixed buttons their store pictures.
    void SetStoreLook(bool store) { m_storeLook = store; }
    void Attach(CWnd* pParent, int x, int y);
    void AddFixedButtons();
    void AddFixedButton(UINT bitmapId, UINT commandId);
    void AddImageButtons(const QString& name, bool storeLook);
    // The caption of image index (0-based), or of the selected caption for a
    // negative index; false when there is no such caption.
    bool SetCaption(const QString& text, int imageIndex);
    // twiceImageNumber: twice the 1-based number of the image closed.
    void RemoveImageButtons(int twiceImageNumber);
    void RemoveAll();
    int GetImageCount() const;
    int GetPairWidth(int index) const;
    int RemoveButtonPair(int index);
    bool IsFullyVisible(CWnd* pButton) const;
    int ShiftButtons(int fromIndex, int dx);
    void RelayoutFixedButtons();
    bool ScrollAndHighlight(bool repeat);
    bool ScrollBack(bool toStart);
    bool ScrollToImage(int imageNumber);
    bool ScrollToImageVisible(int imageNumber);
    void SelectImageButton(int imageNumber, bool recolour);
    void SetSelection(int index);
    void RefreshSelection(int formerIndex);
    void SetButtonLook(CButtonST* pButton, bool selected);
    int GetPointedButton() const;
    void PrepareBackgrounds(CDC* pDC);
    void ShowAll(bool show);

    // The text a caption shows for a name: cut to 21 characters and "..."
    // when longer than 24, ampersands doubled so that they show as such.
    static QString ShownCaption(const QString& name);

    int GetButtonCount() const { return int(m_buttons.size()); }
    CStripButton* GetButton(int index) const;
    int GetFirstShown() const { return m_firstShown; }
    int GetSelected() const { return m_selected; }
    bool IsHidden() const { return m_hidden; }
    bool IsStoreLook() const { return m_storeLook; }
    CPoint GetNextPosition() const { return {m_nextX, m_nextY}; }
    CPoint GetImageAreaPosition() const { return {m_imageAreaX, m_imageAreaY}; }

    // Whether the program's multiple-view (compare) window is shown; the
    // strips then create, scroll, colour and find nothing. The program
    // installs the question; none means no.
    static std::function<bool()>& MultipleViewModeQuery();

private:
    static bool MultipleViewMode();
    COLORREF Colour(uint32_t number) const;
    void ShowPair(int index, bool show);
    bool ValidCaption(int index) const { return index >= kFixedButtons && index < GetButtonCount(); }

    bool m_hidden = false;
    std::vector<CStripButton*> m_buttons;
    CWnd* m_pParent = nullptr;
    int m_startX = 0, m_startY = 0;
    int m_nextX = 0, m_nextY = 0;
    int m_imageAreaX = 0, m_imageAreaY = 0;
    int m_firstShown = 0;
    int m_selected = -1;
    int m_parentWidth = -1;
    bool m_storeLook = false;
};
