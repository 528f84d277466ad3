#pragma once
// Test helpers: hand-made little-endian byte fixtures, the records' services
// with the program's string table and a record of the messages shown.
#include "acquisition/records/RecordServices.h"

#include "platform/texts/StringTable.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <vector>

namespace rectest {

struct Bytes
{
    QByteArray b;
    Bytes& u8(uint8_t v)
    {
        b.append(char(v));
        return *this;
    }
    Bytes& i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.append(char((uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& f32(float f)
    {
        int32_t v;
        std::memcpy(&v, &f, 4);
        return i32(v);
    }
    Bytes& raw(const char* s, int n)
    {
        b.append(s, n);
        return *this;
    }
    Bytes& raw(const QByteArray& a)
    {
        b.append(a);
        return *this;
    }
    // int32 length, then the characters.
    Bytes& text(const char* s)
    {
        i32(int32_t(std::strlen(s)));
        b.append(s);
        return *this;
    }
    // The archive's text form for short texts: one length byte.
    Bytes& cstr(const char* s)
    {
        u8(uint8_t(std::strlen(s)));
        b.append(s);
        return *this;
    }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(b.constData()); }
    size_t size() const { return size_t(b.size()); }
};

class CTestServices : public CRecordServices
{
public:
    CTestServices();
    ~CTestServices() override;
    QString LoadText(uint32_t number) override { return m_table.Text(number); }
    void ShowMessage(uint32_t number) override { messages.push_back(number); }
    void ShowError(const QString& text, uint32_t) override { errors.push_back(text); }
    QString FormatNow() override { return QStringLiteral("17 Dec 26"); }
    bool HasLightingBoard() override { return lightingBoard; }
    bool HasLightingControl() override { return lightingControl; }
    int GetFilterSlotCount() override { return filterSlots; }
    int GetStoredTableType() override { return storedTable; }
    QString GetControllerProductString() override { return product; }

    std::vector<uint32_t> messages;
    std::vector<QString> errors;
    bool lightingBoard = false;
    bool lightingControl = false;
    int filterSlots = 0;
    int storedTable = -1;
    QString product;

private:
    oz::CStringTable m_table;
    CRecordServices* m_previous;
};

inline CTestServices::CTestServices()
{
    m_table.Load(qEnvironmentVariable("OZ_SOURCE_DIR") + QStringLiteral("/resources/texts/ozmira.ENU.texts"));
    m_previous = InstallRecordServices(this);
}
inline CTestServices::~CTestServices() { InstallRecordServices(m_previous); }

// An archive form written from the table, for any version 1 to 6.
inline QByteArray ArchiveFixture(int32_t version, bool epiFlag = true)
{
    Bytes b;
    b.cstr("_GLP_BPL_").i32(version);
    b.u8(1).cstr("T").cstr("C").cstr("1 Jan 26").cstr("10:00:00").cstr("gel").cstr("Soft 1.0");
    b.u8(0).u8(1).i32(2).cstr("od").cstr("f").cstr("fl");
    b.u8(1).u8(0).cstr("0 min 1 sec 0 msec").i32(1000).i32(2).u8(1).i32(3).cstr("cam").i32(1).cstr("");
    b.u8(0).i32(0).i32(0).i32(100).i32(80).cstr("cfg").i32(0).cstr("1/2").u8(1).i32(1).i32(7).cstr("1: f");
    b.u8(1).u8(0).i32(5).i32(6).i32(50).i32(60);
    b.i32(1).i32(1).i32(1).i32(55);           // contrast: one step
    b.i32(1).i32(0);                          // brightness: none
    b.i32(1).i32(2).i32(1).i32(1).i32(1).i32(4); // movements 1, 4
    b.i32(1).i32(1).i32(1).i32(6).u8(1).u8(0).cstr("12"); // other: background 12
    b.u8(0);
    if (version >= 2) {
        b.i32(3).cstr("app").i32(1).i32(2);
        b.cstr("usb V 3").cstr("sys").cstr("serial").cstr("coding").cstr("-20.00");
        for (const char* f : {"f1", "f2", "f3", "f4", "f5", "f6"})
            b.cstr(f);
        b.u8(2).cstr(" (1)").u8(0).u8(epiFlag ? 1 : 0).u8(1);
    }
    if (version >= 3)
        b.i32(85);
    if (version >= 4)
        b.u8(2).i32(3);
    if (version >= 5)
        b.i32(0xEA61);
    if (version >= 6)
        b.i32(7);
    return b.b;
}

} // namespace rectest
