#include "acquisition/image/IntBuffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

CIntBuffer::CIntBuffer(uint16_t width, uint16_t height) { Create(width, height); }

CIntBuffer::~CIntBuffer() { Unlock(); }

bool CIntBuffer::Create(uint16_t width, uint16_t height)
{
    Unlock();
    m_hBlock.Free();
    m_hBlock = CGlobalMemory::Alloc(size_t(width) * size_t(height) * sizeof(int32_t));
    m_nWidth = m_hBlock ? width : 0;
    m_nHeight = m_hBlock ? height : 0;
    return !m_hBlock.IsNull();
}

bool CIntBuffer::Lock()
{
    if (m_pData)
        return true;
    if (m_hBlock.IsNull())
        return false;
    m_pData = reinterpret_cast<int32_t*>(m_hBlock.Lock());
    return m_pData != nullptr;
}

void CIntBuffer::Unlock()
{
    if (!m_pData)
        return;
    m_hBlock.Unlock();
    m_pData = nullptr;
}

bool CIntBuffer::RunInside(int x, int y, int count, bool alongRow) const
{
    if (!m_pData || count <= 0 || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
        return false;
    return alongRow ? x + int64_t(count) <= m_nWidth : y + int64_t(count) <= m_nHeight;
}

void CIntBuffer::GetRow(int x, int y, int count, int32_t* out) const
{
    if (RunInside(x, y, count, true))
        std::memcpy(out, m_pData + x + size_t(y) * m_nWidth, size_t(count) * sizeof(int32_t));
}

void CIntBuffer::PutRow(int x, int y, int count, const int32_t* in)
{
    if (RunInside(x, y, count, true))
        std::memcpy(m_pData + x + size_t(y) * m_nWidth, in, size_t(count) * sizeof(int32_t));
}

void CIntBuffer::GetColumn(int x, int y, int count, int32_t* out) const
{
    if (!RunInside(x, y, count, false))
        return;
    for (int i = 0; i < count; ++i)
        out[i] = m_pData[x + size_t(y + i) * m_nWidth];
}

void CIntBuffer::PutColumn(int x, int y, int count, const int32_t* in)
{
    if (!RunInside(x, y, count, false))
        return;
    for (int i = 0; i < count; ++i)
        m_pData[x + size_t(y + i) * m_nWidth] = in[i];
}

void CIntBuffer::DrawLine(int x0, int y0, int x1, int y1, int32_t value)
{
    if (!m_pData)
        return;
    ForEachLinePoint(x0, y0, x1, y1, [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < m_nWidth && y < m_nHeight)
            m_pData[x + size_t(y) * m_nWidth] = value;
    });
}

void CIntBuffer::Fill(int32_t value)
{
    if (!m_pData)
        return;
    const size_t total = size_t(m_nWidth) * m_nHeight;
    for (size_t start = 0; start < total; start += 32768)
        std::fill(m_pData + start, m_pData + std::min(total, start + 32768), value);
}

void MedianFilter3(int count, int32_t* values)
{
    if (count < 3 || !values)
        return;
    const std::vector<uint32_t> old(reinterpret_cast<const uint32_t*>(values),
                                    reinterpret_cast<const uint32_t*>(values) + count);
    for (int i = 1; i <= count - 2; ++i) {
        const uint32_t a = old[size_t(i - 1)], b = old[size_t(i)], c = old[size_t(i + 1)];
        values[i] = int32_t(std::max(std::min(a, b), std::min(std::max(a, b), c)));
    }
    values[0] = int32_t(std::min(old[0], old[1]));
    values[count - 1] = int32_t(std::min(old[size_t(count - 2)], old[size_t(count - 1)]));
}

void ResampleArray(int count, int n, int32_t* values)
{
    if (count < 2 || n < 2 || count == n || !values)
        return;
    const std::vector<int32_t> old(values, values + count);
    if (n < count) {
        for (int i = 0; i < n; ++i)
            values[i] = old[size_t(int64_t(i) * (count - 1) / (n - 1))];
        return;
    }
    int previous = 0;
    for (int i = 0; i < count; ++i) {
        const int e = int(int64_t(i) * (n - 1) / (count - 1));
        values[e] = old[size_t(i)];
        for (int j = previous + 1; j < e; ++j)
            values[j] = int32_t(values[previous] + int64_t(values[e] - int64_t(values[previous])) * (j - previous) /
                                                       (e - previous));
        previous = e;
    }
}
