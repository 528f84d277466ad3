#include "platform/ui/IPAddressCtrl.h"

#include <QStringList>

#include <algorithm>

IMPLEMENT_DYNAMIC(CIPAddressCtrl, CEdit)

void CIPAddressCtrl::SetAddress(BYTE nField0, BYTE nField1, BYTE nField2, BYTE nField3)
{
    SetWindowText(QStringLiteral("%1.%2.%3.%4").arg(nField0).arg(nField1).arg(nField2).arg(nField3));
}

int CIPAddressCtrl::GetAddress(BYTE& nField0, BYTE& nField1, BYTE& nField2, BYTE& nField3) const
{
    const QStringList parts = GetWindowText().split(QLatin1Char('.'));
    BYTE* fields[4] = {&nField0, &nField1, &nField2, &nField3};
    int filled = 0;
    for (int i = 0; i < 4; ++i) {
        *fields[i] = 0;
        if (i >= parts.size())
            continue;
        bool ok = false;
        const int value = parts[i].trimmed().toInt(&ok);
        if (ok) {
            *fields[i] = BYTE(std::clamp(value, 0, 255));
            ++filled;
        }
    }
    return filled;
}

void CIPAddressCtrl::ClearAddress()
{
    SetWindowText(QString());
}

BOOL CIPAddressCtrl::IsBlank() const
{
    BYTE a = 0, b = 0, c = 0, d = 0;
    return GetAddress(a, b, c, d) == 0;
}
