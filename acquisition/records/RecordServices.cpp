/*
 * Holds the services object that the image records ask for texts, error boxes and dates, with
 * default answers. RecordServices falls back to a static default when none is installed, so
 * callers need no null test; InstallRecordServices returns the previous pointer so that it can be
 * put back.
 */
#include "acquisition/records/RecordServices.h"

#include "platform/services/Services.h"
#include "platform/texts/StringTable.h"
#include "platform/texts/TableFiles.h"

#include <QDate>
#include <QLocale>

#include <mutex>

namespace {

CRecordServices g_defaults;
CRecordServices* g_installed = nullptr;

} // namespace

QString CRecordServices::LoadText(uint32_t number)
{
    static std::once_flag once;
    static oz::CStringTable table;
    // The catch inside the lambda makes a failed load count as done, so it is not tried again at
    // each text.
    std::call_once(once, [] {
        try {
            table.Load(oz::TextTablePath("ozmira"));
        } catch (...) {
            // No table: every text is empty.
        }
    });
    return table.Text(number);
}

void CRecordServices::ShowError(const QString& text, uint32_t textNumber)
{
    oz::CMessageBoxRequest box;
    box.text = text;
    box.textId = textNumber;
    box.type = MB_OK | MB_ICONEXCLAMATION;
    oz::ShowMessageBox(box); // captioned as the program's boxes are
}

// The C locale keeps the month names English whatever the user's language.
QString CRecordServices::FormatNow() { return QLocale::c().toString(QDate::currentDate(), QStringLiteral("d MMM yy")); }

CRecordServices* InstallRecordServices(CRecordServices* services)
{
    CRecordServices* previous = g_installed;
    g_installed = services;
    return previous;
}

CRecordServices& RecordServices() { return g_installed ? *g_installed : g_defaults; }
