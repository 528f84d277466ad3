#pragma once
// Error raised when a string table or colour table file cannot be read.
#include <stdexcept>
#include <string>

namespace oz {

class CTableError : public std::runtime_error {
public:
    // line: 1-based line of the fault, 0 when the fault concerns the whole file.
    CTableError(const std::string& message, int line);
    int Line() const noexcept { return m_line; }

private:
    int m_line;
};

} // namespace oz
