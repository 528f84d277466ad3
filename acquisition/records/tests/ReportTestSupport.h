#pragma once
// Test helpers of the information texts, the audit-trail report and the GLP
// window: a fully filled record, the cabinet's further answers, golden files.
#include "acquisition/records/ImageRecord.h"

#include "acquisition/records/ActivityLog.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/LoginUsers.h"

#include "RecordTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <sodium.h>

#include <QFile>
#include <QString>

namespace rectest {

class CReportServices : public CTestServices
{
public:
    bool HasMotorizedZoom() override { return motorizedZoom; }
    int GetLightTableType() override { return lightTableType; }
    bool IsControllerFirmware28x() override { return firmware28x; }
    bool IsLateControllerFirmware() override { return lateFirmware; }
    bool IsAuditModeOn() override { return auditMode; }
    int GetStoredTableType() override { return cabinetTable; }

    bool motorizedZoom = false;
    int lightTableType = 0;
    bool firmware28x = false;
    bool lateFirmware = false;
    bool auditMode = false;
    int cabinetTable = -1;
};

// A record with every part of the texts filled in.
inline CImageRecord FixedRecord()
{
    CImageRecord r;
    r.SetGeneralInfo(QStringLiteral("Ozmira 4.2.1"), QStringLiteral("CAM-00417"));
    r.m_strDate = QStringLiteral("03 Feb 26");
    r.m_strTime = QStringLiteral("09:05:07");
    r.SetImageName(QStringLiteral("/data/gels/western 12.tif"));
    r.SetTitle(QStringLiteral("Western blot, anti-actin"));
    r.SetComments(QStringLiteral("Lane 1 ladder\r\n\r\nLanes 2-6 samples, 20 µg\r\n"));
    r.SetLensInfo(1, QStringLiteral("35 cm"), QStringLiteral("f/1.2"), QStringLiteral("12.5 mm"));
    r.SetAcquisitionParameters(true, 3, 5, 2, true, 1, SRecordRect{0, 0, 2048, 1536}, false,
                               QStringLiteral("Chemi blot"), 2);
    r.SetExposureTime(61040);
    r.SetSeriesInfo(true, QStringLiteral("3/8"));
    r.SetVignettingText(QStringLiteral("f/1.2"));
    r.SetConfigName(QStringLiteral("chemi-default"));
    r.SetFocusValue(-1);
    r.SetSystemInfo(1, 0, QStringLiteral("USB 2.0"), QStringLiteral("Cabinet 3"), QStringLiteral("SN 7781"),
                    QStringLiteral("C2"), QStringLiteral("-25.0"),
                    {QStringLiteral("Open"), QStringLiteral("EtBr"), QStringLiteral("SYBR"), QStringLiteral("Cy3"),
                     QStringLiteral("Cy5"), QStringLiteral("IR")},
                    0, QStringLiteral("done"), true, true, true, 2);
    r.m_nStoredTableType = 1;
    r.SetLighting(1, 8, QStringLiteral("2: EtBr"));
    r.AddContrastStep(60);
    r.AddBrightnessStep(45);
    r.SetInversionModified(true);
    r.SetCropRect(SRecordRect{10, 20, 1000, 800});
    r.AddTreatment(1);
    r.AddOtherTreatment(6, {QStringLiteral("12")});
    return r;
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString DataPath(const char* name)
{
    return qEnvironmentVariable("OZ_SOURCE_DIR") + QStringLiteral("/acquisition/records/tests/data/") +
           QString::fromLatin1(name);
}

// Compares with a golden file; OZ_UPDATE_GOLDEN=1 writes it instead.
inline bool MatchesGolden(const QByteArray& bytes, const char* name)
{
    if (qEnvironmentVariableIntValue("OZ_UPDATE_GOLDEN") == 1) {
        QFile f(DataPath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return true;
    }
    return ReadBytes(DataPath(name)) == bytes;
}

// An audit folder in force, with a users file made on demand.
struct CAuditFolder
{
    QTemporaryDir dir;
    QString folder;

    CAuditFolder()
    {
        folder = dir.path() + QStringLiteral("/audit");
        QDir().mkpath(folder);
        SAuditConfig c;
        c.active = true;
        c.folder = folder;
        c.lockWaitMs = 600;
        c.lockStaleSeconds = 120;
        SetAuditConfig(c);
        SetAuditIdentity(QStringLiteral("Cabinet"), QStringLiteral("1.0"));
        passwords::SetParameters(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }
    ~CAuditFolder() { SetAuditConfig(SAuditConfig()); }

    struct User
    {
        const char* name;
        int32_t role;
        const char* first = "";
        const char* last = "";
        bool renewal = false;
        bool defineNew = false;
    };
    // Users whose password is their name followed by "pw".
    bool MakeUsers(std::initializer_list<User> users)
    {
        CCFR21_LoginUserList list;
        for (const User& in : users) {
            auto u = std::make_unique<CCFR21_LoginUser>();
            u->m_strName = QString::fromLatin1(in.name);
            u->m_nRole = in.role;
            u->m_strNameB = QString::fromUtf8(in.first);
            u->m_strNameA = QString::fromUtf8(in.last);
            u->m_history.assign(3, QByteArray());
            u->SetPassword(u->m_strName + QStringLiteral("pw"));
            u->m_nRenewalPeriod = 0;
            u->m_bRenewalRequested = in.renewal ? 1 : 0;
            u->m_bDefineNew = in.defineNew ? 1 : 0;
            if (!list.AddUser(std::move(u)))
                return false;
        }
        return list.Save(folder, true);
    }
    int CountActivity(int32_t code) const
    {
        CCFR21_ActivityLogList log;
        log.Load(folder);
        int n = 0;
        for (const auto& e : log.Entries())
            n += e.m_nCode == code ? 1 : 0;
        return n;
    }
};

} // namespace rectest
