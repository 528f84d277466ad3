#pragma once
// CDC: the base of the memory device context an image may own for painting.
// The painting code derives its context from it; the image only owns and
// deletes it.
class CDC
{
public:
    CDC() = default;
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
};
