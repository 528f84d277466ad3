#pragma once
// A small framed tile showing one image with its name underneath, in a normal
// or a selected text colour. A name A///B///C is drawn with B smaller (a
// chemical formula's index, for example). The tile has no input of its own.
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Wnd.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class CBaseDib;

class CStaticImageCtrl1 : public CWnd
{
    DECLARE_DYNAMIC(CStaticImageCtrl1)

public:
    CStaticImageCtrl1();
    ~CStaticImageCtrl1() override;

    // The image stays the caller's; the caller redraws.
    void SetImage(const QString& name, CBaseDib* pImage);
    void SetSelected(bool selected) { m_selected = selected ? 1 : 0; }
    bool IsSelected() const { return m_selected != 0; }
    void SetColors(COLORREF background, COLORREF normalText, COLORREF selectedText, COLORREF frame);
    // Arial of the pixel height, bold or normal, antialiased, as the tile's font.
    void SetFont(int pixelHeight, bool bold);

    // The parts of a marked name A///B///C (B not empty); none for any other name.
    struct SMarkedName
    {
        QString a, b, c;
    };
    static std::optional<SMarkedName> SplitMarkedName(const QString& name);

    QString GetName() const { return m_name; }
    CBaseDib* GetImage() const { return m_pImage; }

protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;

    std::unique_ptr<CBrush> m_brush;
    std::unique_ptr<CPen> m_pen;
    CBaseDib* m_pImage = nullptr;
    QString m_name;
    uint8_t m_selected = 0;
    std::unique_ptr<CFont> m_font;
    COLORREF m_normalText = RGB(0, 0, 0);
    COLORREF m_selectedText = RGB(0, 0, 0);
};
