#pragma once
// The borderless pop-up in which the introduction movie is played once at
// the image view's first update: it is made hidden, renders the movie with the
// platform's media graph (MediaGraph.h) and puts the video window into itself
// at the video's native size; half a second later it shows and plays. At the
// end of the stream it destroys its window. It can be dragged by any point.
#include "platform/ui/Dialog.h"

#include <memory>

namespace oz::media { class CMediaGraph; }

class CAnimationDlg : public CDialog
{
    DECLARE_DYNAMIC(CAnimationDlg)

public:
    static constexpr UINT IDD = 190;
    static constexpr UINT_PTR kStartTimer = 1000;
    static constexpr UINT kStartMs = 500;
    static constexpr int kMaxPath = 259;
    // The graph's events are announced with this message.
    static constexpr UINT WM_GRAPH_NOTIFY = WM_USER + 1;

    explicit CAnimationDlg(CWnd* pParent = nullptr);
    ~CAnimationDlg() override;

    // Creates the hidden pop-up for the movie file (its name cut to 259
    // characters), renders the movie and, when that worked, sizes the pop-up
    // to the video at (x, y); then starts the 500 ms timer after which it
    // shows and plays when the movie could be prepared. FALSE when the pop-up
    // cannot be made.
    BOOL CreateWithText(const QString& path, int x, int y);
    QString GetPath() const { return m_path; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    // The result of the last call to the media graph (negative: a failure).
    long GetLastResult() const { return m_hr; }
    // The media graph (null before CreateWithText).
    oz::media::CMediaGraph* GetGraph() const { return m_graph.get(); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    LRESULT OnGraphNotify(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnDestroy() override;

    QString m_path;
    int m_x = 0, m_y = 0;
    CWnd* m_pParentView = nullptr;
    std::unique_ptr<oz::media::CMediaGraph> m_graph;
    long m_hr = -1;
};
