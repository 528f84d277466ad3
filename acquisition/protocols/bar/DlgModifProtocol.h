#pragma once
// The protocol bar that the image view opens along its bottom edge during
// acquisitions: the exposure page of the current protocol, editable in
// place. The bar keeps a snapshot of the protocol taken when it opens;
// closing it writes the snapshot back.
//
// The protocol itself belongs to the application: the bar reaches it
// through the installable CProtocolBarEnv (the application installs it; by
// default there is no protocol and the bar holds an empty snapshot).
#include "acquisition/ui/BaseDialog.h"

#include <QByteArray>

#include <functional>

namespace oz::protocolbar {

struct CProtocolBarEnv
{
    // The current protocol in its stored form, and putting such a form back.
    std::function<QByteArray()> saveCurrentProtocol;
    std::function<void(const QByteArray&)> loadCurrentProtocol;
    // The exposure page: filled for an exposure mode, controls enabled, refreshed.
    std::function<void(CWnd* bar, int exposureMode)> fillExposurePage;
    std::function<void(CWnd* bar, bool enable, bool preview, bool lock)> enableExposureControls;
    std::function<void(CWnd* bar)> refreshExposurePage;
    std::function<void(CWnd* bar)> refreshBoardControls;
    // The page's title with the modified mark, and the bar's save routine.
    std::function<void(CWnd* bar, bool modified)> showModified;
    std::function<bool(CWnd* bar)> saveApplication;
};

CProtocolBarEnv& Env();
void ResetEnv();

} // namespace oz::protocolbar

class CDlgModifProtocol : public CBDialog
{
    DECLARE_DYNAMIC(CDlgModifProtocol)

public:
    static constexpr UINT IDD = 221;

    explicit CDlgModifProtocol(CWnd* pParent = nullptr);

    // Creates the bar with the view as parent; non-zero on success.
    BOOL CreateBar(CWnd* pView);
    // x 0, y = client bottom - bar height, client width, own height; moved
    // (shown, invalidated) only when its rectangle differs.
    // bottom: where its bottom edge goes (-1: the view's bottom; see DockToBottom).
    void PlaceInView(CWnd* pView, int bottom = -1);
    // TRUE when the current protocol differs from the snapshot.
    BOOL IsModified() const;
    // Writes the snapshot back into the current protocol.
    void ApplyToProtocol();
    void FillExposurePage(int exposureMode);
    int EnableExposureControls(bool enable, bool preview, bool lock);
    void UpdateExposurePage();
    int RefreshExposurePage();
    void RefreshBoardControls();
    void SetProtocolModified(BOOL modified);
    BOOL SaveApplication();

    CRect GetPageRect() const { return m_pageRect; }
    const QByteArray& GetSnapshot() const { return m_snapshot; }
    int GetExposureMode() const { return m_exposureMode; }
    bool GetShownModified() const { return m_bModified; }

    BOOL OnInitDialog() override;

protected:
    CRect m_pageRect{0, 0, 0, 0};
    QByteArray m_snapshot;
    int m_exposureMode = -1;
    bool m_bModified = false;
};
