/*
 * Writes a program's lines and its progress animation to standard output and standard error
 * through one shared state. Set-up builds that state and publishes it in g_state; before set-up
 * and after teardown the calls do nothing or return false or null. The variadic calls format their
 * text first and pass it to emit, which takes the lock and decides by kind, quiet mode and
 * animation state whether and how to write it. A frame leaves its line open, so lines, suspension
 * and stopping first end it. Teardown deletes the state, so it must come after the last use by any
 * thread.
 */
#include "runtime/log/kiv_cli_terminal_log.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

#include "runtime/log/kiv_log.h"
#include "runtime/log/kiv_log_text.h"

namespace {

constexpr const char* CLAZZ = "_kiv::_cli::KIVCLITerminalLog";

// The handlers, stdoutNotTTY, acceptProgress and acceptResult are settled before the state is
// published and stay so until teardown, so they are read without the lock. The other flags and the
// count change while in use and need it.
struct TerminalState {
    LUZOLogHandler* out = nullptr;
    LUZOLogHandler* err = nullptr;
    bool quiet = false;
    // Notices and progress on standard error, leaving standard output to a program's results.
    bool noticesToStderr = false;
    bool stdoutNotTTY = false;
    bool acceptProgress = false;
    bool acceptResult = true;
    // True from start to stop of the animation, also while it is suspended.
    bool working = false;
    bool suspended = false;
    // Depth of nested suspensions; whenever the lock is free, suspended is true exactly when this
    // is above 0.
    uint32_t suspendCount = 0;
    // Stays set once raised: starting or stopping the animation does not clear it, only a teardown
    // and new set-up.
    bool suspendIllegalState = false;
    // True while the last frame stands on a line without a break.
    bool linePending = false;
    pthread_mutex_t lock;
};

std::atomic<TerminalState*> g_state{nullptr};

// Holds the state's lock for a scope. A null state counts as not held, so one held() test covers
// both a missing set-up and a failed lock. The mutex is not recursive: code that runs under it
// must not call a function that locks again, such as readFlag or emit.
class Locked {
public:
    explicit Locked(TerminalState* s) : s_(s), held_(s != nullptr && pthread_mutex_lock(&s->lock) == 0) {}
    ~Locked() { unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    bool held() const { return held_; }
    // False when the lock could not be released.
    bool unlock() {
        if (!held_) {
            return true;
        }
        // Cleared before the release, so that the destructor does not try a second time.
        held_ = false;
        return pthread_mutex_unlock(&s_->lock) == 0;
    }

private:
    TerminalState* s_;
    bool held_;
};

// Each text is handed over as made, never read as a format again, and written whole.
void writeLine(LUZOLogHandler* h, const char* text) { _LUZOOLog(h, CLAZZ, 0, __LINE__, "%s", text); }

void writeNoBreak(LUZOLogHandler* h, const char* text) { _LUZOOLogNoLB(h, CLAZZ, 0, __LINE__, "%s", text); }

void writeCarriageReturned(LUZOLogHandler* h, const char* text) {
    _LUZOOLogCRPrefixedNoLB(h, CLAZZ, 0, __LINE__, "%s", text);
}

LUZOLogHandler* noticeHandler(const TerminalState* s) { return s->noticesToStderr ? s->err : s->out; }

// Call with the lock held. An empty record writes just the line break that the frame left out.
void endPendingLine(TerminalState* s) {
    if (s->linePending) {
        _LUZOOLog(noticeHandler(s), CLAZZ, 0, __LINE__, "%s", "");
        s->linePending = false;
    }
}

// LINE_ERR is the one kind that quiet mode lets through. FIRST_FRAME starts a line, while FRAME
// returns to the start of the line and draws over it.
enum class Kind { FIRST_FRAME, FRAME, RESULT, LINE_OUT, LINE_ERR };

void emit(TerminalState* s, Kind kind, const char* text) {
    Locked locked(s);
    if (!locked.held() || (kind != Kind::LINE_ERR && s->quiet)) {
        return;
    }
    // While this is false no frame is pending: suspending and stopping both end the line, and
    // frames are not drawn.
    const bool drawing = s->working && !s->suspended;
    switch (kind) {
        case Kind::FIRST_FRAME:
        case Kind::FRAME:
            if (drawing) {
                if (kind == Kind::FIRST_FRAME) {
                    writeNoBreak(noticeHandler(s), text);
                } else {
                    writeCarriageReturned(noticeHandler(s), text);
                }
                s->linePending = true;
            }
            break;
        case Kind::RESULT:
            // A result given before the start or during a suspension is dropped, not kept for
            // later.
            if (!drawing) {
                break;
            }
            // The result takes the place of the open frame and then ends the line: "frame 2"
            // followed by "done f" is written as "frame 2\rdone f\n". Without an open frame it is
            // an ordinary line with no carriage return.
            if (s->acceptProgress && s->linePending) {
                writeCarriageReturned(noticeHandler(s), text);
                _LUZOOLog(noticeHandler(s), CLAZZ, 0, __LINE__, "%s", "");
            } else {
                writeLine(noticeHandler(s), text);
            }
            s->linePending = false;
            break;
        case Kind::LINE_OUT:
        case Kind::LINE_ERR: {
            LUZOLogHandler* h = kind == Kind::LINE_ERR ? s->err : noticeHandler(s);
            if (!drawing) {
                writeLine(h, text);
            } else if (s->suspendCount == 0) {
                // Suspends for just this one line. The lock is held throughout, so other threads
                // see neither the flag nor the count change.
                s->suspended = true;
                s->suspendCount = 1;
                endPendingLine(s);
                writeLine(h, text);
                s->suspendCount = 0;
                s->suspended = false;
            } else {
                // The animation is drawing although the count is not 0, so the two disagree; the
                // line is still written.
                s->suspendIllegalState = true;
                writeLine(h, text);
            }
            break;
        }
    }
}

// Formats and emits one text of kind; nothing on a formatting error.
void emitFormatted(TerminalState* s, Kind kind, const char* fmt, va_list args) {
    // Formatting comes before the lock, so a long text does not hold up other threads.
    std::string text;
    if (::_kiv::_rt::formatWholeText(text, fmt, args)) {
        emit(s, kind, text.c_str());
    }
}

// False also stands for no set-up or a failed lock, so it does not prove that the flag itself is
// false.
template <class F>
bool readFlag(F read) {
    TerminalState* s = g_state.load();
    Locked locked(s);
    if (!locked.held()) {
        return false;
    }
    return read(s);
}

}  // namespace

extern "C" {

// Builds the state in full before publishing it, and undoes each finished step on failure. A call
// while already set up returns true and changes nothing; calls are not counted, so one teardown
// ends it.
bool KIVCLITerminalLogHandlerSetup(void) {
    if (g_state.load() != nullptr) {
        return true;
    }
    TerminalState* s = new (std::nothrow) TerminalState();
    if (s == nullptr) {
        return false;
    }
    if (pthread_mutex_init(&s->lock, nullptr) != 0) {
        delete s;
        return false;
    }
    s->out = KIVStdoutLogHandlerCreate();
    s->err = KIVStderrLogHandlerCreate();
    // Either handler may have failed alone, so each is tested before its release.
    if (s->out == nullptr || s->err == nullptr) {
        if (s->out != nullptr) {
            LUZOLogHandlerRelease(s->out);
        }
        if (s->err != nullptr) {
            LUZOLogHandlerRelease(s->err);
        }
        pthread_mutex_destroy(&s->lock);
        delete s;
        return false;
    }
    // Kept only to be reported; it does not hold back the frames.
    s->stdoutNotTTY = isatty(STDOUT_FILENO) != 1;
    // A pipe or file gets the frames too, each written out at once: a log read while a file is on
    // its way shows how far it has come, as on a terminal.
    s->acceptProgress = true;
    // Comes last, so that a thread which sees the pointer also sees the finished state.
    g_state.store(s);
    return true;
}

// Takes the pointer out first, so later calls find nothing and a second teardown returns at once.
// It does not end an open frame; stop the animation before this.
void KIVCLITerminalLogHandlerTeardown(void) {
    TerminalState* s = g_state.exchange(nullptr);
    if (s == nullptr) {
        return;
    }
    LUZOLogHandlerRelease(s->out);
    LUZOLogHandlerRelease(s->err);
    pthread_mutex_destroy(&s->lock);
    delete s;
}

// Tells whether set-up has been done, not whether an animation runs.
bool KIVCLITerminalLogHandlerGetWorking(void) { return g_state.load() != nullptr; }

bool KIVCLITerminalLogHandlerHasStdout(void) {
    TerminalState* s = g_state.load();
    return s != nullptr && s->out != nullptr;
}

bool KIVCLITerminalLogHandlerHasStderr(void) {
    TerminalState* s = g_state.load();
    return s != nullptr && s->err != nullptr;
}

// The handler stays owned by the state and is valid until teardown. Writing to it directly goes
// around the lock and does not end an open frame.
LUZOLogHandler* KIVCLITerminalLogHandlerGetStdout(void) {
    TerminalState* s = g_state.load();
    return s != nullptr ? s->out : nullptr;
}

LUZOLogHandler* KIVCLITerminalLogHandlerGetStderr(void) {
    TerminalState* s = g_state.load();
    return s != nullptr ? s->err : nullptr;
}

void KIVCLITerminalLogHandlerSetQuiet(bool quiet) {
    TerminalState* s = g_state.load();
    Locked locked(s);
    if (locked.held()) {
        s->quiet = quiet;
    }
}

// Choose before the animation starts: an open frame is ended on the stream that is chosen at that
// moment, not on the one it was drawn on.
void KIVCLITerminalLogHandlerSetNoticesToStderr(bool toStderr) {
    TerminalState* s = g_state.load();
    Locked locked(s);
    if (locked.held()) {
        s->noticesToStderr = toStderr;
    }
}

bool KIVCLITerminalLogHandlerGetQuiet(void) {
    return readFlag([](TerminalState* s) { return s->quiet; });
}

bool KIVCLITerminalLogHandlerGetStdoutNotTTY(void) {
    TerminalState* s = g_state.load();
    return s != nullptr && s->stdoutNotTTY;
}

bool KIVCLITerminalLogHandlerGetAcceptAnimationProgress(void) {
    TerminalState* s = g_state.load();
    return s != nullptr && s->acceptProgress;
}

bool KIVCLITerminalLogHandlerGetAcceptAnimationResult(void) {
    TerminalState* s = g_state.load();
    return s != nullptr && s->acceptResult;
}

bool KIVCLITerminalLogHandlerGetAnimationWorking(void) {
    return readFlag([](TerminalState* s) { return s->working; });
}

bool KIVCLITerminalLogHandlerGetAnimationSuspended(void) {
    return readFlag([](TerminalState* s) { return s->suspended; });
}

bool KIVCLITerminalLogHandlerGetAnimationSuspendIllegalState(void) {
    return readFlag([](TerminalState* s) { return s->suspendIllegalState; });
}

// Drops any suspension left over, whatever its depth.
void KIVCLITerminalLogHandlerStartAnimation(void) {
    TerminalState* s = g_state.load();
    Locked locked(s);
    if (locked.held()) {
        s->working = true;
        s->suspended = false;
        s->suspendCount = 0;
    }
}

void KIVCLITerminalLogHandlerStopAnimation(void) {
    TerminalState* s = g_state.load();
    Locked locked(s);
    if (locked.held()) {
        endPendingLine(s);
        s->working = false;
        s->suspended = false;
        // Stopping clears a suspension with its nesting, so a later start begins balanced.
        s->suspendCount = 0;
    }
}

// Ends the open line but leaves the animation running, so the next frame is drawn on a new line.
void KIVCLITerminalLogHandlerFlushPrintingAnimation(void) {
    TerminalState* s = g_state.load();
    Locked locked(s);
    if (locked.held() && s->working) {
        endPendingLine(s);
    }
}

// Each successful call needs its own resume. Returns false when no animation runs, when the state
// is inconsistent, or when the lock cannot be released.
bool KIVCLITerminalLogHandlerSuspendAnimation(void) {
    TerminalState* s = g_state.load();
    Locked locked(s);
    if (!locked.held() || !s->working) {
        return false;
    }
    if (s->suspended && s->suspendCount >= 1) {
        // One more would wrap the count to 0 while suspended is still true, so the call is
        // refused.
        if (s->suspendCount == UINT32_MAX) {
            s->suspendIllegalState = true;
            return false;
        }
        ++s->suspendCount;
    } else if (s->suspended || s->suspendCount != 0) {
        s->suspendIllegalState = true;
        return false;
    } else {
        s->suspended = true;
        s->suspendCount = 1;
    }
    // Gives the prompt a line of its own; a nested call finds nothing open and writes nothing.
    endPendingLine(s);
    // Released by hand so that a failure reaches the caller, which the destructor could not
    // report.
    return locked.unlock();
}

bool KIVCLITerminalLogHandlerResumeAnimation(void) {
    TerminalState* s = g_state.load();
    Locked locked(s);
    if (!locked.held() || !s->working) {
        return false;
    }
    if (s->suspended && s->suspendCount >= 1) {
        // After two suspensions the first resume takes the count from 2 to 1 and frames stay
        // hidden; the second reaches 0 and lets them through.
        if (--s->suspendCount == 0) {
            s->suspended = false;
        }
        return locked.unlock();
    }
    s->suspendIllegalState = true;
    return false;
}

void _KIV_CLITerminalLog(bool toStderr, const char* fmt, ...) {
    TerminalState* s = g_state.load();
    if (s == nullptr) {
        return;
    }
    va_list args;
    va_start(args, fmt);
    emitFormatted(s, toStderr ? Kind::LINE_ERR : Kind::LINE_OUT, fmt, args);
    va_end(args);
}

void _KIV_CLITerminalLine(bool toStderr, const char* text) {
    TerminalState* s = g_state.load();
    if (s == nullptr || text == nullptr) {
        return;
    }
    emit(s, toStderr ? Kind::LINE_ERR : Kind::LINE_OUT, text);
}

void _KIV_CLITerminalNotice(const char* fmt, ...) {
    TerminalState* s = g_state.load();
    // Quiet is tested here because emit lets LINE_ERR through even in quiet mode.
    if (s == nullptr || KIVCLITerminalLogHandlerGetQuiet()) {
        return;
    }
    va_list args;
    va_start(args, fmt);
    emitFormatted(s, Kind::LINE_ERR, fmt, args);
    va_end(args);
}

namespace {
// Written once at start-up, before other threads read it.
char g_programName[256];
}  // namespace

// A null name clears it, and a name over 255 characters is cut to fit.
void KIVCLITerminalLogSetProgramName(const char* name) {
    (void)std::snprintf(g_programName, sizeof(g_programName), "%s", name != nullptr ? name : "");
}

void _KIV_CLITerminalNamedError(const char* fmt, ...) {
    TerminalState* s = g_state.load();
    if (s == nullptr) {
        return;
    }
    std::string text;
    va_list args;
    va_start(args, fmt);
    const bool formatted = ::_kiv::_rt::formatWholeText(text, fmt, args);
    va_end(args);
    if (!formatted) {
        return;
    }
    if (g_programName[0] != '\0') {
        // The name goes in after formatting, so a percent sign in it is plain text.
        text.insert(0, std::string(g_programName) + ": ");
    }
    emit(s, Kind::LINE_ERR, text.c_str());
}

void _KIV_CLITerminalAnimationProgress(bool first, const char* fmt, ...) {
    TerminalState* s = g_state.load();
    // Tested before formatting, to save the work; whether the animation is running is left to
    // emit.
    if (s == nullptr || !s->acceptProgress) {
        return;
    }
    va_list args;
    va_start(args, fmt);
    emitFormatted(s, first ? Kind::FIRST_FRAME : Kind::FRAME, fmt, args);
    va_end(args);
}

void _KIV_CLITerminalAnimationResult(const char* fmt, ...) {
    TerminalState* s = g_state.load();
    if (s == nullptr || !s->acceptResult) {
        return;
    }
    va_list args;
    va_start(args, fmt);
    emitFormatted(s, Kind::RESULT, fmt, args);
    va_end(args);
}

}  // extern "C"
