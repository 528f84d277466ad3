#pragma once
// For tests: while a CFullDisk lives, no file of this process may grow beyond
// 64 bytes, so every write past that meets a full disk (the write fails as the
// system reports one). Not on Windows.
#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>

namespace oz::test {

class CFullDisk
{
public:
    CFullDisk()
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_saved;
        small.rlim_cur = 64;
        m_active = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~CFullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previous);
    }
    CFullDisk(const CFullDisk&) = delete;
    CFullDisk& operator=(const CFullDisk&) = delete;

    // The limit took effect.
    bool IsActive() const { return m_active; }

private:
    rlimit m_saved{};
    void (*m_previous)(int) = SIG_DFL;
    bool m_active = false;
};

} // namespace oz::test
#endif
