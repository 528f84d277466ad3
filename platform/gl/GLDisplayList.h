#pragma once
// CGLDisplayList: geometry recorded once and replayed by an OpenGL view from a
// vertex buffer. It is filled the way immediate-mode drawing reads (Begin,
// Colour, Vertex, End), but it is plain data: it can be built and checked
// without a rendering context, and a view uploads it only when it changed.
#include <cstdint>
#include <string>
#include <vector>

struct GLVertex
{
    float x, y, z;
    float r, g, b;
};

enum class GLPrimitive : uint8_t
{
    Lines,      // pairs of vertices
    QuadStrip,  // the classic quad strip: drawn as a triangle strip of its even vertices
    Quads,      // groups of four
};

struct GLRange
{
    GLPrimitive kind;
    uint32_t first;
    uint32_t count;
};

// A text drawn at a model point with the view's bitmap font.
struct GLLabel
{
    float x, y, z;
    float r, g, b;
    std::string text;
};

class CGLDisplayList
{
public:
    void Begin(GLPrimitive kind);
    void Colour(float r, float g, float b) { m_r = r, m_g = g, m_b = b; }
    void Vertex(float x, float y, float z) { m_vertices.push_back({x, y, z, m_r, m_g, m_b}); }
    void End();
    // A line segment in the current colour.
    void Line(float x0, float y0, float z0, float x1, float y1, float z1);
    void Label(float x, float y, float z, std::string text);
    void Clear();
    void Reserve(size_t vertices, size_t ranges);

    const std::vector<GLVertex>& Vertices() const { return m_vertices; }
    const std::vector<GLRange>& Ranges() const { return m_ranges; }
    const std::vector<GLLabel>& Labels() const { return m_labels; }
    bool Empty() const { return m_vertices.empty() && m_labels.empty(); }
    // Changes whenever the list is cleared or filled, so that a view knows
    // when its copy in the vertex buffer is stale.
    uint64_t Generation() const { return m_generation; }

private:
    std::vector<GLVertex> m_vertices;
    std::vector<GLRange> m_ranges;
    std::vector<GLLabel> m_labels;
    float m_r = 1, m_g = 1, m_b = 1;
    uint32_t m_open = UINT32_MAX;
    GLPrimitive m_kind = GLPrimitive::Lines;
    uint64_t m_generation = 0;
};
