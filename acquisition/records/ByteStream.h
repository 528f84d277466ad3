#pragma once
// Little-endian byte forms of the records' memory blocks: a bounded reader
// that never reads past the bytes it was given (it throws
// CArchiveException(endOfFile) instead) and an appending writer.
#include "platform/core/Codepage.h"
#include "platform/core/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>

class CByteReader
{
public:
    CByteReader(const uint8_t* data, size_t size) : m_p(data), m_end(data + size), m_begin(data) {}

    size_t Left() const { return size_t(m_end - m_p); }
    size_t Offset() const { return size_t(m_p - m_begin); }
    const uint8_t* Position() const { return m_p; }
    void Need(size_t n) const
    {
        if (n > Left())
            throw CArchiveException(CArchiveException::endOfFile);
    }
    void Skip(size_t n)
    {
        Need(n);
        m_p += n;
    }
    uint8_t U8()
    {
        Need(1);
        return *m_p++;
    }
    int32_t I32()
    {
        Need(4);
        const uint32_t v = uint32_t(m_p[0]) | uint32_t(m_p[1]) << 8 | uint32_t(m_p[2]) << 16 | uint32_t(m_p[3]) << 24;
        m_p += 4;
        return int32_t(v);
    }
    float F32()
    {
        const int32_t bits = I32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // A count of elements that need at least elementSize bytes each.
    int32_t Count(size_t elementSize)
    {
        const int32_t n = I32();
        if (n < 0 || (elementSize && size_t(n) > Left() / elementSize))
            throw CArchiveException(CArchiveException::badIndex);
        return n;
    }
    // int32 length L, then L single-byte characters.
    QString Text()
    {
        const int32_t n = Count(1);
        const QString s = FromAnsi(QByteArrayView(reinterpret_cast<const char*>(m_p), n));
        m_p += n;
        return s;
    }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
    const uint8_t* m_begin;
};

class CByteWriter
{
public:
    QByteArray bytes;

    void U8(uint8_t v) { bytes.append(char(v)); }
    void I32(int32_t v)
    {
        const uint32_t u = uint32_t(v);
        const char b[4] = {char(u & 0xFF), char(u >> 8 & 0xFF), char(u >> 16 & 0xFF), char(u >> 24 & 0xFF)};
        bytes.append(b, 4);
    }
    void F32(float f)
    {
        int32_t bits;
        std::memcpy(&bits, &f, 4);
        I32(bits);
    }
    void Text(const QString& s)
    {
        const QByteArray a = ToAnsi(s);
        I32(int32_t(a.size()));
        bytes.append(a);
    }
};
