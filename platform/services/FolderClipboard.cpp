/*
 * Serialises a list of named byte blocks into one flat file and reads it back, so that separate
 * processes can pass clipboard contents through a folder. Nothing is cached in memory: a write
 * builds the whole file anew and swaps it in, and a lookup loads and parses the whole file again,
 * which is how a change made by another process is seen. Parsing is all or nothing, so a damaged
 * file never yields part of its formats.
 */
#include "platform/services/FolderClipboard.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace oz {

namespace {

constexpr char kMagic[4] = {'O', 'Z', 'C', 'B'};
constexpr uint32_t kVersion = 1;
// Larger files are not read (a clipboard hand-over is one image and its record).
constexpr qint64 kMaxFile = qint64(1) << 30;

void PutU32(QByteArray& out, uint32_t v)
{
    // Lowest byte first, whatever the machine's own byte order: 0x00000102 is written as 02 01 00
    // 00.
    for (int k = 0; k < 4; ++k)
        out.append(char(v >> (8 * k) & 0xFF));
}

bool GetU32(const QByteArray& in, qsizetype& at, uint32_t& v)
{
    // Leaves at and v untouched when fewer than four bytes remain.
    if (in.size() - at < 4)
        return false;
    v = 0;
    for (int k = 0; k < 4; ++k)
        v |= uint32_t(uint8_t(in[at + k])) << (8 * k);
    at += 4;
    return true;
}

bool GetBytes(const QByteArray& in, qsizetype& at, QByteArray& bytes)
{
    uint32_t length = 0;
    // The length comes from the file, so it is checked against the bytes left, in 64 bits, before
    // anything is copied.
    if (!GetU32(in, at, length) || uint64_t(in.size() - at) < length)
        return false;
    bytes = in.mid(at, qsizetype(length));
    at += qsizetype(length);
    return true;
}

QString FilePath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("clipboard"));
}

} // namespace

QByteArray WriteClipboardFile(const ClipboardFormats& formats)
{
    QByteArray out(kMagic, 4);
    PutU32(out, kVersion);
    PutU32(out, uint32_t(formats.size()));
    for (const auto& [name, data] : formats) {
        const QByteArray utf8 = name.toUtf8();
        PutU32(out, uint32_t(utf8.size()));
        out.append(utf8);
        PutU32(out, uint32_t(data.size()));
        out.append(data);
    }
    return out;
}

std::optional<ClipboardFormats> ReadClipboardFile(const QByteArray& bytes)
{
    // 12 is the smallest valid file: magic, version and a count of zero, four bytes each.
    if (bytes.size() < 12 || std::memcmp(bytes.constData(), kMagic, 4) != 0)
        return std::nullopt;
    qsizetype at = 4;
    uint32_t version = 0, count = 0;
    if (!GetU32(bytes, at, version) || version != kVersion || !GetU32(bytes, at, count))
        return std::nullopt;
    ClipboardFormats formats;
    for (uint32_t n = 0; n < count; ++n) {
        QByteArray name, data;
        if (!GetBytes(bytes, at, name) || !GetBytes(bytes, at, data))
            return std::nullopt;
        formats.emplace_back(QString::fromUtf8(name), std::move(data));
    }
    // Bytes left over after the last format also make the file invalid.
    if (at != bytes.size())
        return std::nullopt;
    return formats;
}

CFolderClipboard::CFolderClipboard(QString folder) : m_folder(std::move(folder)) {}

ClipboardFormats CFolderClipboard::Load() const
{
    QFile file(FilePath(m_folder));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFile)
        return {};
    return ReadClipboardFile(file.readAll()).value_or(ClipboardFormats());
}

bool CFolderClipboard::SetData(const ClipboardFormats& formats)
{
    // A later name replaces an earlier one of the same name.
    ClipboardFormats unique;
    // The first position and the last data are kept: A=1, B=2, A=3 is stored as A=3, B=2.
    for (const auto& entry : formats) {
        auto it = std::find_if(unique.begin(), unique.end(), [&](const auto& e) { return e.first == entry.first; });
        if (it != unique.end())
            it->second = entry.second;
        else
            unique.push_back(entry);
    }
    if (!QDir().mkpath(m_folder))
        return false;
    QSaveFile file(FilePath(m_folder));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Narrowed before the data is written, so the contents are not exposed under wider
    // permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(WriteClipboardFile(unique));
    // An earlier write error makes commit fail and leaves the old file in place, so the result of
    // write needs no check of its own.
    return file.commit();
}

QByteArray CFolderClipboard::GetData(const QString& format)
{
    for (const auto& [name, data] : Load())
        if (name == format)
            return data;
    return {};
}

QStringList CFolderClipboard::Formats()
{
    QStringList names;
    for (const auto& entry : Load())
        names << entry.first;
    return names;
}

// Writes a file with a count of zero instead of deleting it; a failure is not reported.
void CFolderClipboard::Empty()
{
    (void)SetData({});
}

} // namespace oz
