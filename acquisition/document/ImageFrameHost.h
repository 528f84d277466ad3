#pragma once
// What the image windows ask of the application and its main frame: the
// audit mode and the log-in, the user-right test, the language menu, the
// settings window, the cabinet name and the active image view and document.
// The acquisition program's application object answers; with none
// installed, the answers are those of a program outside the audit mode with
// no windows.
#include "platform/ui/WinMessages.h"

#include <QString>

#include <array>

class CCmdUI;
class CImagesDoc;
class CImageView;

class CImageFrameHost
{
public:
    virtual ~CImageFrameHost() = default;
    virtual bool IsCfr21Active() { return false; }
    virtual bool IsUserLoggedIn() { return false; }
    virtual void Login() {}
    virtual void LogoutUser() {}
    virtual bool CheckUserRight(int right, bool ask) { (void)right; (void)ask; return true; }
    virtual void UpdateLanguageMenu(CCmdUI* pCmdUI, UINT firstId) { (void)pCmdUI; (void)firstId; }
    virtual void OnLanguageCommand(UINT nID) { (void)nID; }
    virtual BOOL OpenSettingsWindow(bool filterUpgrade) { (void)filterUpgrade; return FALSE; }
    virtual QString GetCabinetName() { return QString(); }
    virtual QString LoadText(UINT id) { (void)id; return QString(); }
    virtual CImageView* GetActiveImageView() { return nullptr; }
    virtual CImagesDoc* GetActiveImageDocument() { return nullptr; }
    virtual void SetOpenPolarity(int mode, float level) { (void)mode; (void)level; }
    // The images chosen for the multiple-view window (one flag per image of
    // the image document) and that document; null when there is none.
    virtual const std::array<bool, 12>* GetCompareSelection() { return nullptr; }
    virtual CImagesDoc* GetCompareSourceDocument() { return nullptr; }
};

// The host in use (a default that answers as above when none is installed).
CImageFrameHost& ImageFrameHost();
void SetImageFrameHost(CImageFrameHost* host);
