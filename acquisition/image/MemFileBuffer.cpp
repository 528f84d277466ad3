/*
 * Keeps one block of bytes both in a padded array and in a memory file, and syncs them on demand.
 * Attach() passes the array to the file for reading; GetFile() marks the file as the newer side,
 * and GetBuffer() then brings its bytes back, replacing the array, so earlier buffer pointers must
 * be fetched again.
 */
#include "acquisition/image/MemFileBuffer.h"

#include "platform/core/File.h"

#include <new>

CMemFileBuffer::CMemFileBuffer()
{
    Allocate(0);
    m_bFilled = 0;
}

CMemFileBuffer::~CMemFileBuffer() = default;

bool CMemFileBuffer::Allocate(uint32_t length)
{
    m_pMemFile.reset();
    m_buffer = QByteArray();
    m_nCapacity = 0;
    m_nAllocated = 0;
    m_bWrittenThrough = false;
    // Length 2047 gives 2048, but 2048 gives 4096, so at least one zero byte follows the block;
    // 64-bit arithmetic keeps huge lengths from wrapping before the limit check.
    const uint64_t capacity = (uint64_t(length) / 2048 + 1) * 2048;
    if (capacity > uint64_t(INT32_MAX))
        return false;
    try {
        QByteArray buffer(qsizetype(capacity), '\0');
        if (buffer.size() != qsizetype(capacity))
            return false;
        m_buffer = std::move(buffer);
        m_pMemFile = std::make_unique<CMemFile>();
    } catch (const std::bad_alloc&) {
        m_buffer = QByteArray();
        m_pMemFile.reset();
        return false;
    }
    m_nCapacity = int32_t(capacity);
    m_nAllocated = length;
    return true;
}

void CMemFileBuffer::Attach()
{
    if (!m_pMemFile)
        m_pMemFile = std::make_unique<CMemFile>();
    m_pMemFile->Attach(m_buffer);
    m_bWrittenThrough = false;
}

CFile* CMemFileBuffer::GetFile()
{
    if (!m_pMemFile)
        m_pMemFile = std::make_unique<CMemFile>();
    // Whatever is written from now on lives in the memory file.
    m_bWrittenThrough = true;
    return m_pMemFile.get();
}

uint8_t* CMemFileBuffer::GetBuffer()
{
    if (m_bWrittenThrough && m_pMemFile) {
        QByteArray written = m_pMemFile->Data();
        if (written.size() < m_buffer.size())
            written.append(QByteArray(m_buffer.size() - written.size(), '\0'));
        m_buffer = std::move(written);
        m_bWrittenThrough = false;
        // Later writes go on where the file stands; keep both in step.
        const uint64_t pos = m_pMemFile->GetPosition();
        m_pMemFile->Attach(m_buffer);
        // Attaching rewinds to 0, and GetLength() reports the position, so without this seek the
        // written length would be lost.
        m_pMemFile->Seek(int64_t(pos), CFile::begin);
        // A caller may still hold the CFile pointer and write more, so the next call must copy
        // again.
        m_bWrittenThrough = true;
    }
    return reinterpret_cast<uint8_t*>(m_buffer.data());
}

uint32_t CMemFileBuffer::GetLength() const
{
    return m_pMemFile ? uint32_t(m_pMemFile->GetPosition()) : 0;
}
