/*
 * Plays the video of an AVI file in a window, paced by the clock service. RenderFile loads the
 * whole file and must succeed before the graph can be shown, run or positioned. Run then starts a
 * timer whose ticks work out the due frame from the time elapsed and pass it to the video window.
 * When the frames run out, a completion event is queued and the notify window gets a posted
 * message, upon which its owner collects the event with GetEvent.
 */
#include "platform/media/MediaGraph.h"

#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/media/AviReader.h"
#include "platform/services/Services.h"
#include "platform/ui/WindowDC.h"
#include "platform/ui/Wnd.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>

namespace oz::media {

namespace {

constexpr UINT_PTR kFrameTimer = 1;

// The window that shows the current frame, stretched to its client area.
class CVideoWindow : public CWnd
{
public:
    QImage picture;

    // Keeps the picture even without a window. The invalidation asks for no background erase,
    // since OnPaint covers the whole client area.
    void Show(const QImage& next)
    {
        picture = next;
        if (GetSafeHwnd())
            Invalidate(FALSE);
    }

protected:
    // Reports the background as erased, which avoids a flash between two frames.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        if (picture.isNull() || client.IsRectEmpty()) {
            dc.FillSolidRect(&client, RGB(0, 0, 0));
            return;
        }
        CBitmap frame(picture);
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        CBitmap* old = mem.SelectObject(&frame);
        dc.SetStretchBltMode(COLORONCOLOR);
        dc.StretchBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, picture.width(), picture.height(), SRCCOPY);
        // The old bitmap goes back first, because a bitmap should not be destroyed while a device
        // context has it selected.
        mem.SelectObject(old);
    }
};

// The timer of the playback: a headless window whose timer runs on the clock
// service.
class CGraphClock : public CMsgWnd
{
public:
    explicit CGraphClock(std::function<void()> tick) : m_tick(std::move(tick)) {}
    ~CGraphClock() override { Stop(); }
    void Start(UINT ms) { m_running = oz::ClockService().StartTimer(*this, kFrameTimer, ms); }
    // Can be called repeatedly: the flag holds the result of StartTimer, so StopTimer is called
    // only for a timer that did start.
    void Stop()
    {
        if (m_running)
            oz::ClockService().StopTimer(*this, kFrameTimer);
        m_running = false;
    }

protected:
    void OnTimer(UINT_PTR id) override
    {
        if (id == kFrameTimer)
            m_tick();
    }

private:
    std::function<void()> m_tick;
    bool m_running = false;
};

} // namespace

struct CMediaGraph::Impl
{
    // The movie's frame offsets index into these bytes, so the two must be set together.
    QByteArray bytes;   // the whole movie file
    AviMovie movie;
    bool rendered = false;
    QString error;
    std::unique_ptr<CVideoWindow> video;
    HWND notifyWindow = nullptr;
    UINT notifyMessage = 0;
    LPARAM notifyInstance = 0;
    std::deque<MediaEvent> events;
    // The callback captures this, which holds because the Impl sits behind a unique_ptr and does
    // not move.
    CGraphClock clock{[this] { Tick(); }};
    bool running = false;
    bool ended = false;           // the end of the stream was reached while running
    int64_t positionMs = 0;       // where a stopped graph stands
    uint64_t startTick = 0;       // the clock time at which position 0 would have been shown
    size_t frame = 0;             // the frame shown
    QImage picture;

    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(bytes.constData()); }
    int64_t DurationMs() const { return int64_t(std::floor(movie.DurationMicroseconds() / 1000.0)); }
    // The added half microsecond absorbs rounding: with 33333.33 microseconds a frame, 100 ms must
    // give frame 3 and not fall just below it. The result can equal the frame count, one past the
    // last frame, which Tick takes as the end.
    size_t FrameAt(int64_t ms) const
    {
        const double f = std::floor((double(ms) * 1000.0 + 0.5) / movie.frameMicroseconds);
        return f < 0 ? 0 : size_t(std::min(f, double(movie.frames.size())));
    }
    // The rounding error does not add up, since Tick takes the frame from the clock and not from
    // the number of ticks.
    UINT PeriodMs() const
    {
        return UINT(std::max<double>(CMsgWnd::kMinTimerMs, std::round(movie.frameMicroseconds / 1000.0)));
    }
    // Shows frame i (an empty or undecodable chunk keeps the picture shown).
    void ShowFrame(size_t i)
    {
        // Moves on even if the chunk cannot be decoded; otherwise Tick would try the same frame
        // again at each timer message.
        frame = i;
        QImage next;
        if (DecodeAviFrame(movie, Data(), size_t(bytes.size()), i, next))
            picture = std::move(next);
        else if (picture.isNull())
            picture = BlackPicture();
        if (video && video->GetSafeHwnd())
            video->Show(picture);
    }
    QImage BlackPicture() const
    {
        QImage black(movie.width, movie.height, QImage::Format_RGB32);
        black.fill(Qt::black);
        return black;
    }
    void Queue(const MediaEvent& event)
    {
        // Queued before the message is posted, so that the receiver finds the event when it looks.
        events.push_back(event);
        if (notifyWindow)
            PostMessage(notifyWindow, notifyMessage, 0, notifyInstance);
    }
    void Tick()
    {
        if (!running || ended)
            return;
        const int64_t elapsed = int64_t(oz::ClockService().NowMs() - startTick);
        // A late tick skips frames to keep time: 130 ms into a movie of 40 ms frames shows frame
        // 3, whichever was shown before.
        const size_t at = FrameAt(elapsed);
        if (at >= movie.frames.size()) {
            // running stays true at the end and ended is set, so completion is reported once and
            // the last picture stays up.
            clock.Stop();
            ended = true;
            positionMs = DurationMs();
            Queue(MediaEvent{kEventComplete, 0, 0});
            return;
        }
        if (at != frame)
            ShowFrame(at);
    }
    void Play()
    {
        // Sets the start back by the position: at clock time 10000 and position 400 it is 9600, so
        // 40 ms later the elapsed time is 440.
        startTick = oz::ClockService().NowMs() - uint64_t(positionMs);
        ended = false;
        running = true;
        // At the very end FrameAt can return the frame count: 50 frames of 40 ms at 2000 ms give
        // 50, shown as frame 49. Subtracting 1 relies on ReadAvi refusing movies without frames.
        ShowFrame(std::min(FrameAt(positionMs), movie.frames.size() - 1));
        clock.Start(PeriodMs());
    }
};

CMediaGraph::CMediaGraph() : d(std::make_unique<Impl>()) {}

CMediaGraph::~CMediaGraph()
{
    // Stopped first, so that no tick reaches a window that is being destroyed.
    d->clock.Stop();
    if (d->video && d->video->GetSafeHwnd())
        d->video->DestroyWindow();
}

// Works on local variables and hands them to the graph only after everything has succeeded. A
// failure changes just the error text, and another file can be tried.
long CMediaGraph::RenderFile(const QString& path)
{
    if (d->rendered) {
        d->error = QStringLiteral("a file is already rendered");
        return kMediaBadArgument;
    }
    CFile file;
    CFileException fileError;
    if (path.isEmpty() || !file.Open(path, CFile::modeRead | CFile::typeBinary, &fileError)) {
        d->error = QStringLiteral("the file cannot be opened");
        return kMediaCannotOpen;
    }
    QByteArray bytes;
    try {
        const uint64_t length = file.GetLength();
        // Checked before the buffer is allocated, so the file's length cannot ask for more memory
        // than the limit.
        if (length > uint64_t(kMaxFileBytes)) {
            d->error = QStringLiteral("the file is larger than %1 MB").arg(kMaxFileBytes >> 20);
            return kMediaBadFile;
        }
        bytes.resize(qsizetype(length));
        if (file.Read(bytes.data(), size_t(length)) != size_t(length)) {
            d->error = QStringLiteral("the file cannot be read");
            return kMediaCannotOpen;
        }
    } catch (const CException&) {
        d->error = QStringLiteral("the file cannot be read");
        return kMediaCannotOpen;
    }
    AviMovie movie;
    QString why;
    if (ReadAvi(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), movie, &why) !=
        AviStatus::Ok) {
        d->error = why;
        return kMediaBadFile;
    }
    // Moving the bytes is harmless to the frame table, which holds offsets and no pointers.
    d->bytes = std::move(bytes);
    d->movie = std::move(movie);
    d->rendered = true;
    d->error.clear();
    return kMediaOk;
}

QString CMediaGraph::GetErrorText() const { return d->error; }
bool CMediaGraph::IsRendered() const { return d->rendered; }

long CMediaGraph::GetVideoSize(int& width, int& height) const
{
    if (!d->rendered)
        return kMediaNotRendered;
    width = d->movie.width;
    height = d->movie.height;
    return kMediaOk;
}

long CMediaGraph::SetVideoWindow(CWnd* owner, uint32_t style, const RECT& rect)
{
    if (!d->rendered)
        return kMediaNotRendered;
    if ((style & WS_CHILD) && (!owner || !owner->GetSafeHwnd()))
        return kMediaBadArgument;
    // With a window already there, only its place and size change; style and owner are not applied
    // again.
    if (d->video && d->video->GetSafeHwnd()) {
        d->video->MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        return kMediaOk;
    }
    d->video = std::make_unique<CVideoWindow>();
    if (!d->video->Create(QStringLiteral("VideoRenderer"), QString(), style | WS_VISIBLE, rect, owner, 0)) {
        // Dropped so that a later call tries to create the window afresh.
        d->video.reset();
        return kMediaWindowFailed;
    }
    // Presses and moves reach the window under the video (its owner).
    d->video->GetWidget()->setAttribute(Qt::WA_TransparentForMouseEvents);
    d->video->Show(d->picture.isNull() ? d->BlackPicture() : d->picture);
    return kMediaOk;
}

CWnd* CMediaGraph::GetVideoWindow() const
{
    return d->video && d->video->GetSafeHwnd() ? d->video.get() : nullptr;
}

long CMediaGraph::SetNotifyWindow(HWND window, UINT message, LPARAM instance)
{
    // With a null window nothing is posted, but events are still queued for GetEvent.
    d->notifyWindow = window;
    d->notifyMessage = message;
    d->notifyInstance = instance;
    return kMediaOk;
}

long CMediaGraph::Run()
{
    if (!d->rendered)
        return kMediaNotRendered;
    // A movie that has reached its end still counts as running, so Run does nothing until Stop or
    // SetCurrentPosition is called.
    if (!d->running)
        d->Play();
    return kMediaOk;
}

long CMediaGraph::Stop()
{
    if (!d->rendered)
        return kMediaNotRendered;
    // Saved while startTick still applies, so a later Run resumes here. After the end, Tick has
    // already stored the duration. The minimum covers a clock that has passed the end before the
    // next tick.
    if (d->running && !d->ended)
        d->positionMs = std::min<int64_t>(int64_t(oz::ClockService().NowMs() - d->startTick), d->DurationMs());
    d->clock.Stop();
    d->running = false;
    d->ended = false;
    return kMediaOk;
}

bool CMediaGraph::IsRunning() const { return d->running; }

long CMediaGraph::SetCurrentPosition(int64_t ms)
{
    if (!d->rendered)
        return kMediaNotRendered;
    if (ms < 0 || ms > d->DurationMs())
        return kMediaBadArgument;
    d->positionMs = ms;
    // Play takes a new start time from the position and clears ended, so this also restarts a
    // movie that has finished.
    if (d->running) {
        d->clock.Stop();
        d->Play();
    } else {
        d->ShowFrame(std::min(d->FrameAt(ms), d->movie.frames.size() - 1));
    }
    return kMediaOk;
}

int64_t CMediaGraph::GetCurrentPosition() const
{
    if (!d->running || d->ended)
        return d->positionMs;
    return std::min<int64_t>(int64_t(oz::ClockService().NowMs() - d->startTick), d->DurationMs());
}

int64_t CMediaGraph::GetDuration() const { return d->rendered ? d->DurationMs() : 0; }
size_t CMediaGraph::GetCurrentFrame() const { return d->frame; }
size_t CMediaGraph::GetFrameCount() const { return d->movie.frames.size(); }
const QImage& CMediaGraph::GetCurrentPicture() const { return d->picture; }

// Hands out the events oldest first, each once; the record is left as it was when the queue is
// empty.
bool CMediaGraph::GetEvent(MediaEvent& event)
{
    if (d->events.empty())
        return false;
    event = d->events.front();
    d->events.pop_front();
    return true;
}

void CMediaGraph::FreeEventParams(MediaEvent& event)
{
    // The events carry no memory of their own: the record is cleared.
    event = MediaEvent{};
}

} // namespace oz::media
