#pragma once
// The base of the protocol editor's pages: a child dialog created into the
// editor's page area and bound by pointer to the record it edits. Every
// control change goes straight into that record; the editor never reads a
// page back. A press on the page's background drags the editor.
#include "acquisition/ui/BaseDialog.h"

#include <functional>

class CAcqProtocol;
class CAppHome;
class CComboBox;
class CDlgEditProtocol;
class QComboBox;

class CProtocolPage : public CBDialog
{
    DECLARE_DYNAMIC(CProtocolPage)

public:
    CProtocolPage(UINT nIDTemplate, CWnd* pParent);

    // Creates the page from its template as a child of the parent, binds the
    // record, moves the page to the rectangle, fills and loads its controls.
    BOOL CreatePage(int left, int top, int right, int bottom, CAcqProtocol* protocol, CWnd* parent);
    // Re-reads every control from the record.
    virtual void RefreshControls() {}
    CAcqProtocol* GetProtocol() const { return m_pProtocol; }

protected:
    virtual void FillControls() {}
    void OnLButtonDown(UINT nFlags, CPoint point) override;

    template <class T> T* Item(int id) { return dynamic_cast<T*>(GetDlgItem(id)); }
    void Show(int id, bool show);
    void ShowIds(std::initializer_list<int> ids, bool show);
    void SetCheck(int id, bool on);
    bool IsChecked(int id);
    void SetText(int id, const QString& text);
    QString Text(int id);
    // The editor this page lives in (null outside one).
    CDlgEditProtocol* Editor() const;
    static CAppHome* Home();
    static QString T(uint32_t number);

    CAcqProtocol* m_pProtocol = nullptr;
};

// Fills a dialog combo through one of the application's fillers (which fill
// widget combos): the items in their order replace the combo's.
void FillComboFrom(CComboBox& combo, const std::function<void(QComboBox&)>& filler);
