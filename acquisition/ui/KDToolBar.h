#pragma once
// The tool bar of the multiple-view window: buttons drawn from bitmap image
// lists (normal, disabled, hot and pressed), an optional background bitmap
// stretched over the bar, and text labels painted over the buttons.
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/ControlBars.h"

#include <QImage>
#include <QStringList>

#include <memory>

class CKDToolBar : public CToolBar
{
    DECLARE_DYNAMIC(CKDToolBar)

public:
    CKDToolBar();
    ~CKDToolBar() override;

    BOOL CreateAndLoad(CWnd* pParent, UINT nIDResource);
    void LoadBackground(UINT nIDBitmap);
    void SetImageLists(UINT normal, UINT disabled, UINT hot, int width, int height, int count, int keyType,
                       UINT pressed = 0);
    // The bitmap resource with its key colour replaced; null when missing.
    QImage LoadImageList(UINT nIDBitmap, int width, int height, int count, int keyType, COLORREF colour) const;
    // Every pixel exactly of the key colour becomes colour. Key colours:
    // type 1 (242, 242, 242), type 2 (117, 4, 4), any other (192, 192, 192).
    static void ReplaceKeyColour(QImage& bitmap, int keyType, COLORREF colour);
    void SetLabelFont();
    BOOL DeleteButton(int nIndex) { return CToolBar::DeleteButton(nIndex); }

    QStringList m_labels;
    std::unique_ptr<CFont> m_pLabelFont;
    COLORREF m_crLabel = 0;
    COLORREF m_crFirstLabel = 0;
    COLORREF m_crKeyReplacement;
    QImage m_disabledList, m_hotList, m_normalList, m_pressedList;
    QImage m_background;
    int m_nBackgroundWidth = 0;
    int m_nBackgroundHeight = 0;
    bool m_bPressed = false;

protected:
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
};
