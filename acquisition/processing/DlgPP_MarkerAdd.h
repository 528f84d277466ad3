#pragma once
// The marker merge and image subtraction bar of the image view: a marker
// image and a signal image of the document, blended into a new image.
#include "acquisition/processing/PanelRequest.h"
#include "acquisition/ui/BaseDialog.h"

#include <cstdint>

class CImageDoc;

class CDlgPP_MarkerAdd : public CBDialog, public CPanelRequest
{
    DECLARE_DYNAMIC(CDlgPP_MarkerAdd)

public:
    static constexpr UINT IDD = 441;
    static constexpr int IDC_CLOSE = 1109, IDC_BLEND = 1478;

    explicit CDlgPP_MarkerAdd(CWnd* pParent = nullptr);
    ~CDlgPP_MarkerAdd() override;

    // true: merge (tool 12); false: subtraction (tool 16).
    void SetAdd(bool add) { m_add = add; }
    bool IsAdd() const { return m_add; }
    // Takes copies of the images given (either may be null).
    void SetImages(CImageDoc* pMarker, CImageDoc* pSignal);
    void FreeImages();

    int GetResultNumber() const { return m_resultNumber; }
    int GetBlendPosition() const { return m_blend; }
    bool GetReverseMarker() const { return m_reverseMarker; }
    CImageDoc* GetMarker() const { return m_pMarker; }
    CImageDoc* GetSignal() const { return m_pSignal; }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    bool m_add = true;
    // The images last given; the copies come with the merge itself.
    CImageDoc* m_pMarker = nullptr;
    CImageDoc* m_pSignal = nullptr;
    bool m_reverseMarker = true;
    bool m_inverseSignal = false;
    int m_blend = 100;
    int m_resultNumber = -1;
};
