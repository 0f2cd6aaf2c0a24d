#include "platform/job_thread.hpp"

#include <atomic>
#include <process.h>
#include <windows.h>

namespace tarvane::platform {

namespace {

// What the stack overflow handler needs once the job stack's guard page has
// been hit: room to run on, reserved in the job thread beforehand.
constexpr ULONG overflow_stack_guarantee = 64 << 10;

std::atomic<DWORD> job_thread_id{0};
stack_overflow_exit overflow_exit;

// A vectored handler sees the overflow before any frame of the job does. The
// job thread's overflow ends the process with the job's message and status;
// any other thread's is left to the system.
LONG CALLBACK end_on_overflow(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW ||
        ::GetCurrentThreadId() != job_thread_id.load()) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), overflow_exit.message.data(),
                static_cast<DWORD>(overflow_exit.message.size()), &written, nullptr);
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(overflow_exit.status));
    return EXCEPTION_CONTINUE_SEARCH;
}

struct job_call {
    const std::function<int()>* job;
    int result = 1;
};

unsigned __stdcall run_job(void* argument) {
    auto& call = *static_cast<job_call*>(argument);
    ULONG guarantee = overflow_stack_guarantee;
    ::SetThreadStackGuarantee(&guarantee);
    job_thread_id.store(::GetCurrentThreadId());
    call.result = (*call.job)();
    job_thread_id.store(0);
    return 0;
}

} // namespace

// The stack size is a reservation: Windows commits the pages as the job
// touches them, behind a guard page that raises EXCEPTION_STACK_OVERFLOW.
// The heap needs no arenas of its own per thread here: prepare_job_allocator
// only matters to Linux's malloc.
int run_on_job_thread(const std::function<int()>& job, std::size_t stack_size,
                      const stack_overflow_exit& overflow) {
    overflow_exit = overflow;
    void* handler = ::AddVectoredExceptionHandler(1, end_on_overflow);
    job_call call{&job};
    const auto thread = reinterpret_cast<HANDLE>(
        ::_beginthreadex(nullptr, static_cast<unsigned>(stack_size), run_job, &call,
                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (thread != nullptr) {
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
    } else {
        call.result = job();
    }
    if (handler != nullptr) {
        ::RemoveVectoredExceptionHandler(handler);
    }
    return call.result;
}

void prepare_job_allocator(unsigned) {}

} // namespace tarvane::platform
