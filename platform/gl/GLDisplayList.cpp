/*
 * Records vertices, ranges and labels into plain vectors and stamps the list with a fresh
 * generation number whenever a range, line or label is completed or the list is cleared.
 */
#include "platform/gl/GLDisplayList.h"

#include <atomic>

namespace {
// One counter serves every list, so a list built at a destroyed list's address does not match the
// old upload. It starts at 1 because 0 marks a buffer never filled.
std::atomic<uint64_t> g_generations{1};
}

void CGLDisplayList::Begin(GLPrimitive kind)
{
    if (m_open != UINT32_MAX)
        End();
    m_kind = kind;
    m_open = uint32_t(m_vertices.size());
}

void CGLDisplayList::End()
{
    if (m_open == UINT32_MAX)
        return;
    const uint32_t count = uint32_t(m_vertices.size()) - m_open;
    // A Begin without vertices leaves no range.
    if (count)
        m_ranges.push_back({m_kind, m_open, count});
    m_open = UINT32_MAX;
    m_generation = g_generations.fetch_add(1);
}

void CGLDisplayList::Line(float x0, float y0, float z0, float x1, float y1, float z1)
{
    // Consecutive lines share one range.
    if (m_open == UINT32_MAX && !m_ranges.empty() && m_ranges.back().kind == GLPrimitive::Lines &&
        m_ranges.back().first + m_ranges.back().count == m_vertices.size())
        m_ranges.back().count += 2;
    else if (m_open == UINT32_MAX)
        m_ranges.push_back({GLPrimitive::Lines, uint32_t(m_vertices.size()), 2});
    // Inside an open Begin neither branch runs: End counts these two vertices.
    Vertex(x0, y0, z0);
    Vertex(x1, y1, z1);
    m_generation = g_generations.fetch_add(1);
}

void CGLDisplayList::Label(float x, float y, float z, std::string text)
{
    m_labels.push_back({x, y, z, m_r, m_g, m_b, std::move(text)});
    m_generation = g_generations.fetch_add(1);
}

void CGLDisplayList::Clear()
{
    m_vertices.clear();
    m_ranges.clear();
    m_labels.clear();
    m_open = UINT32_MAX;
    m_generation = g_generations.fetch_add(1);
}

void CGLDisplayList::Reserve(size_t vertices, size_t ranges)
{
    m_vertices.reserve(vertices);
    m_ranges.reserve(ranges);
}
