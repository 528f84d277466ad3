#pragma once
// The borderless pop-up in which the introduction movie is played once at
// the image view's first update, then the pop-up destroys its window. It can
// be dragged by any point. This platform layer plays no video, so the pop-up
// is prepared and stays hidden.
#include "platform/ui/Dialog.h"

class CAnimationDlg : public CDialog
{
    DECLARE_DYNAMIC(CAnimationDlg)

public:
    static constexpr UINT IDD = 190;
    static constexpr UINT_PTR kStartTimer = 1000;
    static constexpr UINT kStartMs = 500;
    static constexpr int kMaxPath = 259;

    explicit CAnimationDlg(CWnd* pParent = nullptr);
    ~CAnimationDlg() override;

    // Creates the hidden pop-up for the movie file (its name cut to 259
    // characters), to open at (x, y), and starts the 500 ms timer after which
    // it shows and plays when the movie could be prepared; FALSE when the
    // pop-up cannot be made.
    BOOL CreateWithText(const QString& path, int x, int y);
    QString GetPath() const { return m_path; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    // The result of preparing the movie (negative: it cannot be played).
    long GetLastResult() const { return m_hr; }

protected:
    void OnTimer(UINT_PTR nIDEvent) override;

    QString m_path;
    int m_x = 0, m_y = 0;
    CWnd* m_pParentView = nullptr;
    long m_hr = -1;
};
