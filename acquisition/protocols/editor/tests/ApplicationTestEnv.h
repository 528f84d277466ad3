#pragma once
// What the application list and panel tests share: protocol files registered
// in the application's single-image list, and a parent window that records
// what the panels send it.
#include "EditorTestEnv.h"
#include "acquisition/app/AppHome.h"
#include "platform/testing/WindowDriver.h"

#include <QStringList>

#include <gtest/gtest.h>

class CApplicationScope : public CEditorScope
{
public:
    CApplicationScope()
    {
        cabinet.cameraReady = true;
        home.LoadUserConfigList();   // the placeholder entry, and the markers written
        home.LoadMetaConfigList();
    }
    // Writes a protocol file for each name and registers it (user "Lab", avatar = position);
    // the first entries replace the placeholder, and the first is in use.
    void AddApplications(const QStringList& names)
    {
        for (const QString& name : names) {
            CAcqProtocol protocol;
            protocol.SetName(name);
            const QString path = folders.Path() + QStringLiteral("/") + name + QStringLiteral(".prt");
            ASSERT_TRUE(protocol.SaveToFile(path, false)) << name.toStdString();
            home.AddUserConfigFile(path, QStringLiteral("Lab"), int32_t(home.m_userConfigs.GetCount() % 9));
        }
        home.SaveUserConfigList();
        home.LoadUserConfigList();
        home.m_nCurrentConfig = 0;
    }
    QString NameAt(int visible) const
    {
        QString name, file, user;
        int32_t avatar = 0;
        home.m_userConfigs.GetConfig(visible, name, file, user, avatar);
        return name;
    }
};
