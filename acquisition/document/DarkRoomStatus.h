#pragma once
// The darkroom status panel on the capture side of the function pane: a
// picture of the light source in use with its caption, and a seven-line
// summary of the acquisition setting (light kind, filter, aperture,
// sensitivity, tray, door, system). Shown only on cabinets whose controller
// reports a lighting board.
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The summary button: its caption on as many lines as it holds.
class CSummaryButton : public CButtonST
{
public:
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
};

class CDarkRoomStatus : public CBDialog
{
    DECLARE_DYNAMIC(CDarkRoomStatus)

public:
    enum { IDD = 191 };
    enum : UINT { IDC_LIGHTING = 1057, IDC_SUMMARY = 1058 };

    // What the lighting picture is chosen from (the facade's answers).
    struct SLighting
    {
        bool transReadable = false, transOn = false;
        bool managed = false;        // the controller manages the lighting
        int tableType = 0;           // the light table type
        bool mousePadSetting = false;   // "Kind of Othertable" is 1
        bool firmware28x = false;
        bool epiReadable = false, epi1 = false, epi2 = false, epi3 = false, epi4 = false;
        bool uvEpiReadable = false, uvEpiOn = false;
        bool sourcesReadable = false, source1 = false, source2 = false, source3 = false;
        int epiModuleKind = 0;
        int storedTableType = 0;
        bool bit3Readable = false, bit3 = false;
    };
    struct SChoice
    {
        UINT bitmap = 610;
        UINT caption = 0;   // text number; 0: no caption
    };

    CDarkRoomStatus();
    ~CDarkRoomStatus() override;

    // Creates the window in the parent, refreshes it and, when asked, lays
    // the two buttons out side by side.
    BOOL Create(CWnd* pParent, bool layout);
    // Rebuilds picture, caption and summary from the cabinet's state.
    void Update();

    // The rules of the lighting picture (the last one that applies wins).
    static SChoice ChooseLighting(const SLighting& s);
    // A filter name of at most 20 characters: cut at its last blanks while
    // longer, then to 20.
    static QString ShortenFilterName(QString name);
    // The sensitivity line of a binning code.
    static QString BinningText(int code);

    QString GetSummaryText() const;
    QString GetLightingCaption() const { return m_strCaption; }
    UINT GetLightingBitmap() const { return m_nBitmap; }
    // The pane clears it when it shows a capture-side panel, so that the
    // next update styles the picture again.
    void ForgetLightingBitmap() { m_nBitmap = 0; }

    void DoDataExchange(CDataExchange* pDX) override;

    CButtonST m_btnLighting;
    CSummaryButton m_btnSummary;

protected:
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;

private:
    UINT m_nBitmap = 0;
    QString m_strCaption;
    uint8_t m_nTray = 0;
};
