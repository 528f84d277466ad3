#pragma once
// The window in which the introduction movie is shown at the image view's
// first update. The movie is not played here: the window opens at its
// position and closes itself.
#include "platform/ui/Dialog.h"

class CAnimationDlg : public CDialog
{
    DECLARE_DYNAMIC(CAnimationDlg)

public:
    static constexpr UINT IDD = 190;

    explicit CAnimationDlg(CWnd* pParent = nullptr);

    // Opens the window at (x, y) for the movie file; FALSE when the file
    // name is empty or too long (259 characters at most) or the window
    // cannot be made.
    BOOL CreateWithText(const QString& path, int x, int y);
    QString GetPath() const { return m_path; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }

protected:
    QString m_path;
    int m_x = 0, m_y = 0;
    CWnd* m_pParentView = nullptr;
};
