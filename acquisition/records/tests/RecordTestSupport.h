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
    QString FormatNow() override { return QStringLiteral("17 Dec 26"); }
    bool HasLightingBoard() override { return lightingBoard; }
    bool HasLightingControl() override { return lightingControl; }
    int GetFilterSlotCount() override { return filterSlots; }
    int GetStoredTableType() override { return storedTable; }
    QString GetControllerProductString() override { return product; }

    std::vector<uint32_t> messages;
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

} // namespace rectest
