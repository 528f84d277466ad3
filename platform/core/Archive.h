#pragma once
// CArchive: the byte stream of our record and list files, loading or storing
// over a CFile or CMemFile, with a 4096-byte buffer.
//
//   CMemFile mem;
//   {
//       CArchive ar(&mem, CArchive::store);
//       ar << int32_t(12) << 3.5 << QString("name");
//       ar.WriteCount(uint32_t(list.size()));
//       ar.Close();                      // writes the buffer to the file
//   }
//   CArchive in(&file, CArchive::load);
//   int32_t version; in >> version;      // CArchiveException(endOfFile) at the end
//
// Numbers are little-endian; choose the width of each value explicitly (there
// is no operator for bool or char; an int literal is an int32_t). The other integer
// types of the same widths (long long, qint64, long) travel as the fixed type
// of their size and sign.
// Text form: the length prefix is one byte below 255; else 0xFF and a 16-bit
// length below 0xFFFE; else 0xFF, 0xFFFF and a 32-bit length; then the
// Windows-1252 bytes, no terminator. Reading also accepts the wide form
// 0xFF 0xFFFE then the same prefix counting UTF-16LE characters.
// Count form: 16 bits, or 0xFFFF then 32 bits.
// A length or count read from the stream is checked against what is left
// before anything is allocated.
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

class CFile;

namespace oz_archive_detail {
template <class T>
concept OtherInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>
    && !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t>
    && !std::is_same_v<T, char32_t> && (sizeof(T) == 4 || sizeof(T) == 8);
template <class T>
using FixedFor = std::conditional_t<sizeof(T) == 8, std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>,
                                    std::conditional_t<std::is_signed_v<T>, int32_t, uint32_t>>;
} // namespace oz_archive_detail

class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    CArchive(CFile* file, Mode mode, size_t bufferSize = 4096);
    // Writes what is still buffered (errors are swallowed here: call Close()
    // to see them).
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }
    // The file, with the archive's buffer flushed, so its position is the
    // archive's position.
    CFile* GetFile();
    // Storing: writes the buffer to the file. Loading: gives back to the file
    // what was read ahead.
    void Flush();
    // Flush, then the archive accepts no more reads or writes. The file stays open.
    void Close();

    size_t Read(void* buffer, size_t count);
    void ReadExact(void* buffer, size_t count);
    void Write(const void* buffer, size_t count);

    // Bytes between the reading position and the end of the file.
    uint64_t BytesLeft() const;
    // Throws CArchiveException(endOfFile) unless count elements of
    // elementSize bytes can still be in the file.
    void CheckCount(uint64_t count, size_t elementSize) const;

    // Count form; ReadCount rejects a count of more elements of elementSize
    // bytes than are left.
    uint32_t ReadCount(size_t elementSize = 1);
    void WriteCount(uint32_t count);

    QString ReadString();
    void WriteString(const QString& text);

    // Arrays as the class library stores them: count form, then the elements.
    QStringList ReadStringArray();
    void WriteStringArray(const QStringList& texts);
    std::vector<int32_t> ReadIntArray();
    void WriteIntArray(std::span<const int32_t> values);

    CArchive& operator<<(uint8_t v);
    CArchive& operator<<(int8_t v);
    CArchive& operator<<(uint16_t v);
    CArchive& operator<<(int16_t v);
    CArchive& operator<<(uint32_t v);
    CArchive& operator<<(int32_t v);
    CArchive& operator<<(uint64_t v);
    CArchive& operator<<(int64_t v);
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(const QString& v);
    CArchive& operator<<(const char* utf8) { return *this << QString::fromUtf8(utf8); }
    // A flag or a character has no width of its own: say uint8_t or int32_t.
    CArchive& operator<<(bool) = delete;
    CArchive& operator<<(char) = delete;
    CArchive& operator>>(bool&) = delete;
    CArchive& operator>>(char&) = delete;

    CArchive& operator>>(uint8_t& v);
    CArchive& operator>>(int8_t& v);
    CArchive& operator>>(uint16_t& v);
    CArchive& operator>>(int16_t& v);
    CArchive& operator>>(uint32_t& v);
    CArchive& operator>>(int32_t& v);
    CArchive& operator>>(uint64_t& v);
    CArchive& operator>>(int64_t& v);
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(QString& v);

    template <oz_archive_detail::OtherInteger T> CArchive& operator<<(T v)
    {
        return *this << static_cast<oz_archive_detail::FixedFor<T>>(v);
    }
    template <oz_archive_detail::OtherInteger T> CArchive& operator>>(T& v)
    {
        oz_archive_detail::FixedFor<T> x;
        *this >> x;
        v = static_cast<T>(x);
        return *this;
    }

private:
    template <class T> void put(T v);
    template <class T> T get();
    uint32_t readLength(bool& wide);
    void writeLength(uint32_t length);
    void checkUsable(bool storing) const;
    void flushBuffer();
    [[noreturn]] void fail(int cause) const;

    CFile* m_file;
    Mode m_mode;
    bool m_closed = false;
    std::vector<uint8_t> m_buf;
    size_t m_pos = 0; // next byte of the buffer to read; bytes used when storing
    size_t m_end = 0; // loading: end of the bytes read ahead
};
