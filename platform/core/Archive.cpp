/*
 * Moves numbers, text and arrays between callers and a CFile through one buffer. When storing,
 * m_pos counts the bytes waiting to be written; when loading, the bytes from m_pos to m_end have
 * been read ahead of the caller. Numbers go through put and get, which work inside the buffer when
 * they can and otherwise fall back on Write and ReadExact. Strings and arrays add a length or
 * count in front, and on reading it is checked before memory is reserved. The archive does not own
 * the file, which must outlive it unless Close has been called.
 */
#include "platform/core/Archive.h"

#include "platform/core/Codepage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

// Maps each number type to the unsigned integer of the same size, so that put and get can shift
// its bits; float, for example, travels as uint32_t. The general template has no body, so an
// unlisted type does not compile.
template <class T> struct Unsigned;
template <> struct Unsigned<uint8_t> { using type = uint8_t; };
template <> struct Unsigned<int8_t> { using type = uint8_t; };
template <> struct Unsigned<uint16_t> { using type = uint16_t; };
template <> struct Unsigned<int16_t> { using type = uint16_t; };
template <> struct Unsigned<uint32_t> { using type = uint32_t; };
template <> struct Unsigned<int32_t> { using type = uint32_t; };
template <> struct Unsigned<float> { using type = uint32_t; };
template <> struct Unsigned<uint64_t> { using type = uint64_t; };
template <> struct Unsigned<int64_t> { using type = uint64_t; };
template <> struct Unsigned<double> { using type = uint64_t; };

} // namespace

// A requested size of 0 becomes 64, so the largest number, 8 bytes, fits into an empty buffer.
CArchive::CArchive(CFile* file, Mode mode, size_t bufferSize)
    : m_file(file), m_mode(mode), m_buf(std::max<size_t>(bufferSize, 64))
{
}

CArchive::~CArchive()
{
    if (m_closed || !m_file)
        return;
    // An exception leaving a destructor would end the program.
    try {
        Flush();
    } catch (...) {
    }
}

void CArchive::fail(int cause) const
{
    throw CArchiveException(cause, m_file ? m_file->GetFilePath() : QString());
}

// The closed state is tested before the direction, so a closed archive reports genericException
// whichever way it was used.
void CArchive::checkUsable(bool storing) const
{
    if (m_closed || !m_file)
        fail(CArchiveException::genericException);
    if (storing && m_mode == load)
        fail(CArchiveException::readOnly);
    if (!storing && m_mode == store)
        fail(CArchiveException::writeOnly);
}

// The buffer is empty afterwards, so when loading, the next read continues from wherever the
// caller leaves the file. After Close the pointer is still returned, without a flush.
CFile* CArchive::GetFile()
{
    if (!m_closed && m_file)
        Flush();
    return m_file;
}

void CArchive::flushBuffer()
{
    if (m_pos == 0)
        return;
    // The buffer is emptied first: after a failed write its bytes are lost
    // anyway, and must not be written a second time by the destructor.
    const size_t n = m_pos;
    m_pos = 0;
    m_file->Write(m_buf.data(), n);
}

void CArchive::Flush()
{
    if (m_closed || !m_file)
        return;
    if (m_mode == store) {
        flushBuffer();
    } else {
        // The file stands at the end of the read-ahead, not where the caller is. With 4096 bytes
        // read and 100 used, the file goes back 3996 bytes to position 100.
        const size_t ahead = m_end - m_pos;
        m_pos = m_end = 0;
        if (ahead)
            m_file->Seek(-static_cast<int64_t>(ahead), CFile::current);
    }
}

void CArchive::Close()
{
    if (m_closed)
        return;
    Flush();
    // Set only after Flush has succeeded; if it throws, the archive still counts as open.
    m_closed = true;
}

// Takes what is buffered, then refills or reads directly until count is reached or the file ends.
// A result below count means the end was met.
size_t CArchive::Read(void* buffer, size_t count)
{
    checkUsable(false);
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = std::min(count, m_end - m_pos);
    if (done) {
        std::memcpy(out, m_buf.data() + m_pos, done);
        m_pos += done;
    }
    while (done < count) {
        const size_t want = count - done;
        // The buffer is used up here, so a large rest can go straight to the caller without
        // upsetting the order. With 96 bytes buffered out of 4096 and 5000 requested, the
        // remaining 4904 are read directly; with 200 requested, the buffer is refilled and 104 are
        // taken from it.
        if (want >= m_buf.size()) {
            const size_t n = m_file->Read(out + done, want);
            done += n;
            break;
        }
        m_pos = 0;
        m_end = m_file->Read(m_buf.data(), m_buf.size());
        if (m_end == 0)
            break;
        const size_t n = std::min(want, m_end);
        std::memcpy(out + done, m_buf.data(), n);
        m_pos = n;
        done += n;
    }
    return done;
}

// When this throws, the bytes that were there have already been consumed and copied to the
// caller's buffer.
void CArchive::ReadExact(void* buffer, size_t count)
{
    if (Read(buffer, count) != count)
        fail(CArchiveException::endOfFile);
}

void CArchive::Write(const void* buffer, size_t count)
{
    checkUsable(true);
    const auto* in = static_cast<const uint8_t*>(buffer);
    // Compared with the free space rather than by adding count to m_pos, which could overflow for
    // a huge count.
    if (count <= m_buf.size() - m_pos) {
        // memcpy must not be given a null pointer even for zero bytes, and an empty array may have
        // one.
        if (count)
            std::memcpy(m_buf.data() + m_pos, in, count);
        m_pos += count;
        return;
    }
    // Older bytes must reach the file before the new ones. With 4000 of 4096 bytes used, a write
    // of 200 first sends the 4000, then starts the buffer again with the 200.
    flushBuffer();
    if (count >= m_buf.size()) {
        m_file->Write(in, count);
        return;
    }
    std::memcpy(m_buf.data(), in, count);
    m_pos = count;
}

// Adds the unread part of the buffer to what lies beyond the file position, since the file is
// already ahead of the caller. A position past the end counts as nothing left.
uint64_t CArchive::BytesLeft() const
{
    if (m_mode != load || m_closed || !m_file)
        return 0;
    const uint64_t length = m_file->GetLength();
    const uint64_t position = m_file->GetPosition();
    return (m_end - m_pos) + (length > position ? length - position : 0);
}

// Divides instead of multiplying, so a huge count cannot overflow. With 10 bytes left and elements
// of 4, 10 / 4 is 2, so a count of 3 is refused.
void CArchive::CheckCount(uint64_t count, size_t elementSize) const
{
    if (count == 0 || elementSize == 0)
        return;
    // Within what is already buffered: no need to ask the file.
    if (count <= (m_end - m_pos) / elementSize)
        return;
    if (count > BytesLeft() / elementSize)
        fail(CArchiveException::endOfFile);
}

// Copies the bits into an unsigned integer and sends its low byte first, whatever the byte order
// of the machine: 0x0102 becomes 02 01.
template <class T> void CArchive::put(T v)
{
    using U = typename Unsigned<T>::type;
    U u;
    std::memcpy(&u, &v, sizeof u);
    uint8_t bytes[sizeof u];
    for (size_t i = 0; i < sizeof u; ++i)
        bytes[i] = static_cast<uint8_t>(u >> (8 * i));
    // Fast path for a number that fits. A closed or loading archive goes to Write instead, whose
    // check throws.
    if (m_buf.size() - m_pos >= sizeof bytes && !m_closed && m_mode == store) {
        std::memcpy(m_buf.data() + m_pos, bytes, sizeof bytes);
        m_pos += sizeof bytes;
    } else {
        Write(bytes, sizeof bytes);
    }
}

template <class T> T CArchive::get()
{
    using U = typename Unsigned<T>::type;
    uint8_t bytes[sizeof(U)];
    // A number split across the end of the buffer goes through ReadExact, which refills and joins
    // its parts.
    if (m_end - m_pos >= sizeof bytes && !m_closed && m_mode == load) {
        std::memcpy(bytes, m_buf.data() + m_pos, sizeof bytes);
        m_pos += sizeof bytes;
    } else {
        ReadExact(bytes, sizeof bytes);
    }
    U u = 0;
    for (size_t i = 0; i < sizeof bytes; ++i)
        u = static_cast<U>(u | (static_cast<U>(bytes[i]) << (8 * i)));
    T v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// The overload chosen by the argument's type fixes how many bytes enter the stream, so changing a
// variable's type changes the stored format.
CArchive& CArchive::operator<<(uint8_t v) { put(v); return *this; }
CArchive& CArchive::operator<<(int8_t v) { put(v); return *this; }
CArchive& CArchive::operator<<(uint16_t v) { put(v); return *this; }
CArchive& CArchive::operator<<(int16_t v) { put(v); return *this; }
CArchive& CArchive::operator<<(uint32_t v) { put(v); return *this; }
CArchive& CArchive::operator<<(int32_t v) { put(v); return *this; }
CArchive& CArchive::operator<<(uint64_t v) { put(v); return *this; }
CArchive& CArchive::operator<<(int64_t v) { put(v); return *this; }
CArchive& CArchive::operator<<(float v) { put(v); return *this; }
CArchive& CArchive::operator<<(double v) { put(v); return *this; }
CArchive& CArchive::operator<<(const QString& v) { WriteString(v); return *this; }

// If the stream ends, get throws before the assignment and v keeps its old value.
CArchive& CArchive::operator>>(uint8_t& v) { v = get<uint8_t>(); return *this; }
CArchive& CArchive::operator>>(int8_t& v) { v = get<int8_t>(); return *this; }
CArchive& CArchive::operator>>(uint16_t& v) { v = get<uint16_t>(); return *this; }
CArchive& CArchive::operator>>(int16_t& v) { v = get<int16_t>(); return *this; }
CArchive& CArchive::operator>>(uint32_t& v) { v = get<uint32_t>(); return *this; }
CArchive& CArchive::operator>>(int32_t& v) { v = get<int32_t>(); return *this; }
CArchive& CArchive::operator>>(uint64_t& v) { v = get<uint64_t>(); return *this; }
CArchive& CArchive::operator>>(int64_t& v) { v = get<int64_t>(); return *this; }
CArchive& CArchive::operator>>(float& v) { v = get<float>(); return *this; }
CArchive& CArchive::operator>>(double& v) { v = get<double>(); return *this; }
CArchive& CArchive::operator>>(QString& v) { v = ReadString(); return *this; }

uint32_t CArchive::ReadCount(size_t elementSize)
{
    uint32_t count = get<uint16_t>();
    if (count == 0xFFFF)
        count = get<uint32_t>();
    CheckCount(count, elementSize);
    return count;
}

// 65534 still fits in the short form, FE FF. 65535 equals the marker, so it takes the long form:
// FF FF, then FF FF 00 00.
void CArchive::WriteCount(uint32_t count)
{
    if (count < 0xFFFF) {
        put(static_cast<uint16_t>(count));
    } else {
        put(uint16_t(0xFFFF));
        put(count);
    }
}

// Sets wide when the marker is met; the prefix then starts afresh, counting characters. FF FE FF
// 05 means five wide characters. As a second marker throws, the recursion goes one level deep at
// most.
uint32_t CArchive::readLength(bool& wide)
{
    const auto b = get<uint8_t>();
    if (b < 0xFF)
        return b;
    const auto w = get<uint16_t>();
    if (w == 0xFFFE) {
        if (wide) // the wide marker only once
            fail(CArchiveException::genericException);
        wide = true;
        return readLength(wide);
    }
    if (w < 0xFFFE)
        return w;
    return get<uint32_t>();
}

// 254 is one byte, FE; 255 becomes FF FF 00. 65534 would read as the wide marker in 16 bits, so it
// takes the 32-bit form.
void CArchive::writeLength(uint32_t length)
{
    if (length < 0xFF) {
        put(static_cast<uint8_t>(length));
    } else if (length < 0xFFFE) {
        put(uint8_t(0xFF));
        put(static_cast<uint16_t>(length));
    } else {
        put(uint8_t(0xFF));
        put(uint16_t(0xFFFF));
        put(length);
    }
}

QString CArchive::ReadString()
{
    checkUsable(false);
    bool wide = false;
    const uint32_t length = readLength(wide);
    const size_t unit = wide ? 2 : 1;
    CheckCount(length, unit);
    if (length == 0)
        return QString();
    const size_t bytes = size_t(length) * unit;
    if (!wide) {
        QByteArray raw(static_cast<qsizetype>(bytes), Qt::Uninitialized);
        ReadExact(raw.data(), bytes);
        return FromAnsi(raw);
    }
    std::vector<uint8_t> raw(bytes);
    ReadExact(raw.data(), bytes);
    QString text(static_cast<qsizetype>(length), Qt::Uninitialized);
    QChar* d = text.data();
    // Joins each pair low byte first, so 41 00 gives U+0041 on every machine.
    for (size_t i = 0; i < length; ++i)
        d[i] = QChar(static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8)));
    return text;
}

void CArchive::WriteString(const QString& text)
{
    checkUsable(true);
    // The prefix counts the converted bytes, not the characters of the QString, so conversion
    // comes first.
    const QByteArray bytes = ToAnsi(text);
    if (static_cast<uint64_t>(bytes.size()) > 0xFFFFFFFEull)
        fail(CArchiveException::genericException);
    writeLength(static_cast<uint32_t>(bytes.size()));
    Write(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QStringList CArchive::ReadStringArray()
{
    // Even an empty text takes one prefix byte, so a count above the bytes left cannot be genuine
    // and is refused before reserve.
    const uint32_t count = ReadCount(1);
    QStringList texts;
    texts.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        texts.append(ReadString());
    return texts;
}

void CArchive::WriteStringArray(const QStringList& texts)
{
    // Checked before the cast, which would otherwise silently cut the count.
    if (static_cast<uint64_t>(texts.size()) > 0xFFFFFFFFull)
        fail(CArchiveException::genericException);
    WriteCount(static_cast<uint32_t>(texts.size()));
    for (const QString& t : texts)
        WriteString(t);
}

std::vector<int32_t> CArchive::ReadIntArray()
{
    // Four bytes is the stored size of each element, which bounds the vector by the data left.
    const uint32_t count = ReadCount(4);
    std::vector<int32_t> values(count);
    for (auto& v : values)
        v = get<int32_t>();
    return values;
}

void CArchive::WriteIntArray(std::span<const int32_t> values)
{
    if (values.size() > 0xFFFFFFFFull)
        fail(CArchiveException::genericException);
    WriteCount(static_cast<uint32_t>(values.size()));
    for (int32_t v : values)
        put(v);
}
