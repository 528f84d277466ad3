#pragma once
// CMemFileBuffer: the carrier of one private data block of a TIFF file. The
// document writes a record through an archive on GetFile() and hands the
// buffer to the TIFF writer, which stores GetLength() bytes of GetBuffer();
// the reader allocates it with the block's length, fills GetBuffer(), calls
// Attach() and sets the filled flag, and the document then reads the record
// through an archive on GetFile().
#include <QByteArray>

#include <cstdint>
#include <memory>

class CFile;
class CMemFile;

class CMemFileBuffer
{
public:
    CMemFileBuffer();   // a first buffer of 2048 bytes
    ~CMemFileBuffer();
    CMemFileBuffer(const CMemFileBuffer&) = delete;
    CMemFileBuffer& operator=(const CMemFileBuffer&) = delete;

    // Releases the old buffer and memory file and makes a buffer of
    // (length / 2048 + 1) x 2048 bytes with a new growable memory file over
    // it. False when the buffer cannot be allocated (the old one is gone then
    // too and the capacity is 0).
    bool Allocate(uint32_t length);
    // Hands the buffer's bytes to the memory file for reading (position 0).
    void Attach();
    CFile* GetFile();
    // The buffer: after writing through GetFile(), the bytes written.
    uint8_t* GetBuffer();
    // The number of bytes written into the memory file (its position).
    uint32_t GetLength() const;
    int32_t GetCapacity() const { return m_nCapacity; }
    // The length given to the last Allocate: the size of a block read from a
    // file (the buffer itself is padded to its capacity).
    uint32_t GetAllocatedLength() const { return m_nAllocated; }

    bool IsFilled() const { return m_bFilled != 0; }
    void SetFilled(bool on) { m_bFilled = on ? 1 : 0; }

private:
    uint8_t m_bFilled = 0;
    QByteArray m_buffer;
    int32_t m_nCapacity = 0;
    uint32_t m_nAllocated = 0;
    std::unique_ptr<CMemFile> m_pMemFile;
    bool m_bWrittenThrough = false;   // the memory file holds newer bytes than m_buffer
};
