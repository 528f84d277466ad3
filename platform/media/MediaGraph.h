#pragma once
// A small media graph that plays the video of an AVI file (AviReader.h) in a
// window: render a file, put its video window into a window of ours, run and
// stop it, set its position, and learn of the end of the stream through an
// event posted to a window. There is no sound.
//
//   oz::media::CMediaGraph graph;
//   if (graph.RenderFile(path) != oz::media::kMediaOk) ... graph.GetErrorText()
//   graph.SetNotifyWindow(GetSafeHwnd(), WM_USER + 1, 0);
//   int w = 0, h = 0;
//   graph.GetVideoSize(w, h);
//   graph.SetVideoWindow(this, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, CRect(0, 0, w, h));
//   graph.Run();
//   ...
//   // on WM_USER + 1:
//   oz::media::MediaEvent event;
//   while (graph.GetEvent(event)) {
//       if (event.code == oz::media::kEventComplete) ...
//       graph.FreeEventParams(event);
//   }
//
// Frames are shown at the movie's rate by a window timer, which runs on the
// clock service (Services.h), so a test's manual clock drives the playback.
#include "platform/messages/Messages.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

class CWnd;
class QImage;
struct RECT;

namespace oz::media {

// Results of the graph's operations: 0 success, negative a failure.
enum MediaResult : long {
    kMediaOk = 0,
    kMediaCannotOpen = -1,      // the file cannot be opened or read
    kMediaBadFile = -2,         // not a movie this graph plays (GetErrorText says why)
    kMediaNotRendered = -3,     // no file rendered yet
    kMediaBadArgument = -4,     // a window or position that cannot be used
    kMediaWindowFailed = -5,    // the video window could not be made
};

// Codes of the graph's events.
enum MediaEventCode : long {
    kEventComplete = 1,   // the stream played to its end
};

struct MediaEvent
{
    long code = 0;
    intptr_t param1 = 0;
    intptr_t param2 = 0;
};

class CMediaGraph
{
public:
    // Files above this size are refused: the graph keeps the movie in memory.
    static constexpr int64_t kMaxFileBytes = int64_t(512) << 20;

    CMediaGraph();
    ~CMediaGraph();
    CMediaGraph(const CMediaGraph&) = delete;
    CMediaGraph& operator=(const CMediaGraph&) = delete;

    // Reads the movie file and prepares its playback (stopped, position 0).
    // A graph renders one file; a second call fails. On failure nothing is
    // kept and GetErrorText says why.
    long RenderFile(const QString& path);
    QString GetErrorText() const;
    bool IsRendered() const;

    // The video's native size in pixels.
    long GetVideoSize(int& width, int& height) const;
    // Makes the video window: a window of the given style (WS_CHILD: a child
    // of owner) at the rectangle in owner's client coordinates. It shows the
    // current frame stretched to its size and takes no mouse input (presses
    // reach the window under it). Called again, it moves the window.
    long SetVideoWindow(CWnd* owner, uint32_t style, const RECT& rect);
    // The video window (null before SetVideoWindow or once it is destroyed).
    CWnd* GetVideoWindow() const;

    // Each event is announced by posting (message, 0, instance) to the window;
    // a null window announces nothing.
    long SetNotifyWindow(HWND window, UINT message, LPARAM instance);

    // Plays from the current position; at the end of the stream the graph
    // stays running at the last frame and queues kEventComplete.
    long Run();
    // Stops the playback; the position stays.
    long Stop();
    bool IsRunning() const;

    // The position in milliseconds from the start (0 to the duration);
    // a running graph goes on playing from there.
    long SetCurrentPosition(int64_t ms);
    int64_t GetCurrentPosition() const;
    int64_t GetDuration() const;
    // The frame shown and the number of frames.
    size_t GetCurrentFrame() const;
    size_t GetFrameCount() const;
    // The picture shown (null before the first frame is shown).
    const QImage& GetCurrentPicture() const;

    // Takes the oldest pending event; false when none is pending.
    bool GetEvent(MediaEvent& event);
    // Ends the life of a fetched event (call it for every event taken).
    void FreeEventParams(MediaEvent& event);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace oz::media
