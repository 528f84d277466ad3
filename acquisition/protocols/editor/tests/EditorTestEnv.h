#pragma once
// What the protocol editor's window tests share: a headless application home
// that records every rights test, the scripted cabinet, the shipped texts and
// dialog templates, and the service doubles.
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/app/tests/AppTestUtil.h"
#include "acquisition/protocols/MetaProtocol.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/resources/Resources.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/ServiceDoubles.h"

#include <QByteArray>

#include <memory>
#include <vector>

// A home whose rights test answers what the test says and remembers each ask.
class CRecordingHome : public CAppHome
{
public:
    explicit CRecordingHome(const QString& folder)
        : CAppHome(std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(folder + "/settings.ini")))
    {
        m_pProtocol = std::make_unique<CAcqProtocol>();
    }
    bool IsActionDenied(int right) override
    {
        rightsAsked.push_back(right);
        return deny;
    }
    bool deny = false;
    std::vector<int> rightsAsked;
};

// The stored form of a protocol (to compare records byte for byte).
inline QByteArray StoredProtocol(const CAcqProtocol& protocol)
{
    CAcqProtocol copy = protocol;
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    copy.Serialize(ar);
    ar.Close();
    return mem.Data();
}

// Everything an editor test needs, installed for its scope.
class CEditorScope
{
public:
    CEditorScope() : home(folders.Path())
    {
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(qgetenv("OZ_SOURCE_DIR")) + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        oz::protocols::SetProtocolHome(&home);
        SetAppCabinet(&cabinet);
        previousDialogs = oz::InstallCommonDialogService(dialogs);
        doubles.boxes->Otherwise(IDOK);
        // The multiple-image protocol's own messages are recorded, not shown.
        CMetaProtocol::SetMessageHandler([this](const QString& text, const QString&, CMetaProtocol::MessagePlace) {
            metaMessages.push_back(text);
        });
    }
    ~CEditorScope()
    {
        CMetaProtocol::SetMessageHandler(nullptr);
        oz::InstallCommonDialogService(previousDialogs);
        SetAppCabinet(nullptr);
        oz::protocols::SetProtocolHome(nullptr);
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }

    CAppTestFolders folders;
    CTestCabinet cabinet;
    CRecordingHome home;
    oz::test::CServiceDoubles doubles;
    std::shared_ptr<oz::test::CScriptedCommonDialogs> dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    std::vector<QString> metaMessages;

private:
    std::shared_ptr<oz::ICommonDialogService> previousDialogs;
};
