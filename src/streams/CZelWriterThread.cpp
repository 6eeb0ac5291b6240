#include "streams/CZelWriterThread.h"

#include "common/Seams.h"

#include <new>

namespace {

const DWORD kPollMilliseconds = 10;
// Reserved, not committed: a host with a hundred asynchronous logs keeps its address
// space. The drain needs little stack: it writes from where the bytes lie in the channel.
const SIZE_T kThreadStackReservation = 64 * 1024;
const DWORD kBeginWaitMilliseconds = 500;

enum LaunchState { kWaiting, kRunning, kAbandoned };

} // namespace

// What the thread starts from. Whichever of the thread and the stop moves its state out of
// kWaiting first decides: kRunning, the thread runs and the writer frees this; kAbandoned,
// the thread frees it and ends without running.
struct CZelWriterThread::Launch {
    std::atomic<int> state;
    CZelWriterThread* owner;
    // A reference to the library, so that a thread held at the loader lock until after its
    // log is gone still finds the library's code when it begins.
    HMODULE library;
};

extern "C" DWORD WINAPI ZelWriterThreadStart(LPVOID launch);

// The start function. Its last instruction in the library is the jump into SetEvent: the
// event's waiter may unmap the library at once, and SetEvent returns straight into the
// system's thread start. Compiled for that whatever the build's optimisation, and checked
// in the built DLL (cmake/CheckWriterThreadEnd.cmake).
extern "C" __attribute__((optimize("O2", "optimize-sibling-calls"), noinline)) DWORD WINAPI
ZelWriterThreadStart(LPVOID launch)
{
    return SetEvent(CZelWriterThread::Run(static_cast<CZelWriterThread::Launch*>(launch)));
}

CZelWriterThread::CZelWriterThread(Work& work)
    : m_work(work), m_wakeRequested(false), m_stopRequested(false), m_launch(nullptr), m_threadHoldsLibrary(false)
{
}

CZelWriterThread::~CZelWriterThread()
{
    if (m_thread.IsValid())
        Stop();
}

bool CZelWriterThread::Start()
{
    // Manual reset: the stop may look at it twice.
    m_stopped.Reset(CreateEventW(NULL, TRUE, FALSE, NULL));
    HMODULE library = NULL;
    if (!m_stopped.IsValid() ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&ZelWriterThreadStart)), &library))
        return false;
    Launch* launch = new (std::nothrow) Launch{{kWaiting}, this, library};
    if (launch)
        m_thread.Reset(CreateThread(NULL, kThreadStackReservation, ZelWriterThreadStart, launch,
                                    STACK_SIZE_PARAM_IS_A_RESERVATION, NULL));
    if (!m_thread.IsValid()) {
        delete launch;
        FreeLibrary(library);
        return false;
    }
    SetThreadPriority(m_thread.Get(), THREAD_PRIORITY_LOWEST);
    // Under Wine a thread that ExitProcess ends while it is still being started takes the
    // whole process down, and a host that writes a few records and exits at once can get
    // there within microseconds: the thread is given the moment it needs to begin. Bounded:
    // under the loader lock (a GetLog from a DllMain) it cannot begin until later.
    DWORD start = GetTickCount();
    while (launch->state.load() == kWaiting && GetTickCount() - start < kBeginWaitMilliseconds)
        Sleep(1);
    if (launch->state.load() == kRunning) {
        // Begun: past the loader, it needs no reference of its own; the host's keeps the
        // library until the log is gone.
        delete launch;
        FreeLibrary(library);
    } else {
        m_launch = launch;
        m_threadHoldsLibrary.store(true);
    }
    return true;
}

HANDLE CZelWriterThread::Run(Launch* launch)
{
    CZelWriterThread* self = launch->owner;
    HMODULE library = launch->library;
    int waiting = kWaiting;
    if (!launch->state.compare_exchange_strong(waiting, kRunning)) {
        delete launch;
        FreeLibraryAndExitThread(library, 0);
    }
    self->Loop();
    self->m_work.Finish();
    HANDLE stopped = self->m_stopped.Get();
    if (self->m_threadHoldsLibrary.load()) {
        // The reference keeps the code mapped past the signal.
        SetEvent(stopped);
        FreeLibraryAndExitThread(library, 0);
    }
    return stopped;
}

void CZelWriterThread::Loop()
{
    auto asked = [this] { return m_wakeRequested.load() || m_stopRequested.load(); };
    for (;;) {
        m_wake.SleepUnless(asked, kPollMilliseconds);
        if (m_stopRequested.load())
            return;
        if (m_wakeRequested.exchange(false))
            ZEL_SEAM(kWriterWokenByFill, this);
        else
            ZEL_SEAM(kWriterWokenByPoll, this);
        m_work.Poll();
    }
}

void CZelWriterThread::Wake()
{
    if (!m_wakeRequested.exchange(true))
        m_wake.WakeOne();
}

bool CZelWriterThread::Stop()
{
    if (!m_thread.IsValid())
        return false;
    if (m_launch) {
        int waiting = kWaiting;
        if (m_launch->state.compare_exchange_strong(waiting, kAbandoned)) {
            // It frees the launch and ends without touching this writer.
            m_launch = nullptr;
            m_thread.Reset();
            return false;
        }
        delete m_launch;
        m_launch = nullptr;
    }
    m_stopRequested.store(true);
    m_wake.WakeAll();
    // The thread's end signals too when it was ended from outside before its final drains
    // (its handle then signals at once; a thread that runs signals the event first).
    HANDLE waits[2] = {m_stopped.Get(), m_thread.Get()};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    bool finished = WaitForSingleObject(m_stopped.Get(), 0) == WAIT_OBJECT_0;
    m_thread.Reset();
    return finished;
}
