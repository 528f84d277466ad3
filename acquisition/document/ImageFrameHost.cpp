/*
 * Keeps one program-wide host pointer; while it is null, a default host answers.
 */
#include "acquisition/document/ImageFrameHost.h"

namespace {
CImageFrameHost* g_host = nullptr;
}

CImageFrameHost& ImageFrameHost()
{
    static CImageFrameHost none;
    return g_host ? *g_host : none;
}

void SetImageFrameHost(CImageFrameHost* host)
{
    g_host = host;
}
