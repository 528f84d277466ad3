#pragma once
// CDC: the base of the memory device context an image may own for painting.
// The painting code derives its context from it; the image only owns and
// deletes it.
class QPainter;

class CDC
{
public:
    CDC() = default;
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // The painter that draws into this context (Painting.h); null when the
    // context cannot draw.
    virtual QPainter* GetPainter() { return nullptr; }
};
