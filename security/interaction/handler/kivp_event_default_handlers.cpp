#include "security/interaction/handler/kivp_event_default_handlers.h"

#include <openssl/crypto.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "foundation/cutil/luzo_tty.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_system.h"
#include "foundation/rt/text.h"
#include "foundation/util/interaction/interaction_exceptions.h"
#include "runtime/kiv_text.h"
#include "runtime/std/kiv_std_stoppable_stream.h"

namespace _kiv::proto::interaction::handler {

namespace {

using ::luzo::_rt::LuzoSystem;
using ::luzo::util::interaction::LuzoInteractionException;

// Room for a visible answer: 99 characters and the terminator.
constexpr size_t LINE_BUFFER_SIZE = 100;
// Room for a hidden answer: 1,023 characters and the terminator.
constexpr size_t HIDDEN_BUFFER_SIZE = 1024;

// Holds the standard-output lock so that no other output comes between a prompt and its answer.
class StdoutLock {
public:
    StdoutLock() { LuzoSystem::lockStdout(); }
    ~StdoutLock() { LuzoSystem::unlockStdout(); }
    StdoutLock(const StdoutLock&) = delete;
    StdoutLock& operator=(const StdoutLock&) = delete;
};

// A read buffer that is wiped when it goes.
template <size_t Size>
class WipedBuffer {
public:
    WipedBuffer() { OPENSSL_cleanse(bytes_, Size); }
    ~WipedBuffer() { OPENSSL_cleanse(bytes_, Size); }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    char* get() noexcept { return bytes_; }
    static constexpr size_t size() noexcept { return Size; }

private:
    char bytes_[Size];
};

// Standard input as the prompts read it: its reads wait in short slices and end at a stop, since
// the stop signal may be taken by another thread than the one reading, and a read it does not
// interrupt would hold the program for ever. The same stream for every prompt, so that what one
// read ahead the next one finds.
FILE* promptInput() {
    struct Closer {
        void operator()(FILE* stream) const { (void)std::fclose(stream); }
    };
    static const std::unique_ptr<FILE, Closer> input(::_kiv::_std::openStoppableStream(STDIN_FILENO, false));
    return input != nullptr ? input.get() : stdin;
}

// Takes what is left of the current input line, line feed included. False when that was more
// than the line feed or the end of input, i.e. the line did not fit.
bool consumeRestOfLine() {
    bool nothingLeft = true;
    for (int c = std::getc(promptInput()); c != EOF && c != '\n'; c = std::getc(promptInput())) {
        nothingLeft = false;
    }
    return nothingLeft;
}

// Reads one whole line of standard input and keeps at most size - 1 characters of it, without
// the line feed; an end of input before any character gives an empty text. False when the
// line held more than was kept.
bool readLine(char* buffer, size_t size) {
    size_t count = 0;
    bool fits = true;
    for (int c = std::getc(promptInput()); c != EOF && c != '\n'; c = std::getc(promptInput())) {
        if (count + 1 < size) {
            buffer[count++] = static_cast<char>(c);
        } else {
            fits = false;
        }
    }
    buffer[count] = '\0';
    return fits;
}

// Shows the prompt and reads one whole line with echo off, as readLine does; a stop at the prompt
// (Ctrl-Z) shows it again when continued.
bool readHiddenLine(const std::string& prompt, char* buffer, size_t size) {
    size_t length = size;
    if (tgetpass_prompted(prompt.c_str(), promptInput(), buffer, &length) != 0) {
        buffer[0] = '\0';
        return true;
    }
    // A full buffer means the line feed, if any, is still unread.
    if (length + 1 >= size) {
        return consumeRestOfLine();
    }
    return true;
}

// A line written on another system ends in CR LF; the CR is not part of the answer.
void dropCarriageReturn(char* line) {
    const size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\r') {
        line[length - 1] = '\0';
    }
}

void putPrompt(const std::string& text) { (void)tputprompt(text.c_str()); }

// What a pass-phrase prompt asks for: "alice@example.invalid's password" as it stands, "Password:"
// as "the password".
std::string askedFor(const std::string& prompt) {
    std::string what = prompt;
    if (!what.empty() && what.back() == ':') {
        what.pop_back();
    }
    if (!what.empty() && what[0] >= 'A' && what[0] <= 'Z') {
        what[0] = static_cast<char>(what[0] - 'A' + 'a');
        what.insert(0, "the ");
    }
    return what;
}

// The questions standard input, being no terminal, has answered, each by its prompt and pre-prompt
// line: one asked again (a wrong answer tried again) finds no second answer there.
std::mutex g_inputAnsweredLock;
std::set<std::string> g_inputAnswered;

bool answeredFromInput(const std::string& question) {
    const std::lock_guard<std::mutex> lock(g_inputAnsweredLock);
    return g_inputAnswered.count(question) != 0;
}

void noteAnsweredFromInput(const std::string& question) {
    const std::lock_guard<std::mutex> lock(g_inputAnsweredLock);
    g_inputAnswered.insert(question);
}
// Set where standard input is the run's data.
std::atomic<bool> g_standardInputCarriesData{false};

// The response for a read pass phrase; the temporary copy is wiped.
KivpPassphraseInputEventResponse* passphraseResponse(const char* read) {
    constexpr const char* CLAZZ = KivpPassphraseInputEventDefaultHandler::CLAZZ;
    std::string text;
    try {
        text.assign(read);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    KivpPassphraseInputEventResponse* response = nullptr;
    try {
        response = KivpPassphraseInputEventResponse::createInstance(text);
    } catch (...) {
        ::luzo::_rt::tsclear(text);
        throw;
    }
    ::luzo::_rt::tsclear(text);
    return response;
}

}  // namespace

KivpUsernameInputEventResponse* KivpUsernameInputEventDefaultHandler::_createPerform(const KivpUsernameInputEvent&) {
    // Without a terminal nobody sees the prompt, and standard input's first line is the password:
    // taking it as the name would show and log it.
    if (::isatty(STDIN_FILENO) == 0) {
        throw LuzoInteractionException(CLAZZ, __LINE__,
                                       "no terminal to ask for the user name; write USER@HOST or set USER");
    }
    WipedBuffer<LINE_BUFFER_SIZE> buffer;
    bool fits = false;
    {
        StdoutLock lock;
        putPrompt("Login as:");
        fits = readLine(buffer.get(), buffer.size());
    }
    if (!fits) {
        throw LuzoInteractionException(CLAZZ, __LINE__, "The user name is too long.");
    }
    ::_kiv::_rt::ttrim_line_breaks(buffer.get(), nullptr);
    return KivpUsernameInputEventResponse::createInstance(buffer.get());
}

void KivpPassphraseInputEventDefaultHandler::setStandardInputCarriesData(bool carries) {
    g_standardInputCarriesData.store(carries);
}

KivpPassphraseInputEventResponse* KivpPassphraseInputEventDefaultHandler::_createPerform(
    const KivpPassphraseInputEvent& event) {
    std::string prompt;
    std::string prePrompt;
    try {
        if (!event.getUsername().empty() && !event.getHostname().empty()) {
            prompt.append(event.getUsername()).append("@").append(event.getHostname()).append("'s");
        }
        if (!prompt.empty()) {
            prompt.append(" ");
        }
        if (!event.getPromptMessage().empty()) {
            prompt.append(event.getPromptMessage()).append(":");
        } else {
            prompt.append(prompt.empty() ? "Password:" : "password:");
        }
        if (!event.getPrePromptMessage().empty()) {
            prePrompt.append(event.getPrePromptMessage()).append("\n");
        }
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }

    // Without a terminal on standard input each pass-phrase question takes the next line standard
    // input holds (printf 's3cret\n' | kivpwd H), in the order asked, without a prompt: nobody is
    // there to see one. A question is answered from there once, since nobody can type a second
    // answer; an end of input or an empty line is nobody to ask at all.
    if (::isatty(STDIN_FILENO) == 0) {
        if (g_standardInputCarriesData.load()) {
            throw LuzoInteractionException(CLAZZ, __LINE__,
                                           "no terminal to ask for " + askedFor(prompt) + "; set KIV_PASSWORD");
        }
        const std::string question = prompt + "\n" + prePrompt;
        if (answeredFromInput(question)) {
            throw LuzoInteractionException(CLAZZ, __LINE__,
                                           askedFor(prompt) +
                                               " was read from standard input once; no terminal to "
                                               "ask again");
        }
        WipedBuffer<HIDDEN_BUFFER_SIZE> piped;
        const bool fits = readLine(piped.get(), piped.size());
        dropCarriageReturn(piped.get());
        if (fits && piped.get()[0] == '\0') {
            throw LuzoInteractionException(CLAZZ, __LINE__,
                                           "no terminal to ask for " + askedFor(prompt) + "; set KIV_PASSWORD");
        }
        noteAnsweredFromInput(question);
        if (!fits) {
            throw LuzoInteractionException(CLAZZ, __LINE__, "The pass phrase is too long.");
        }
        return passphraseResponse(piped.get());
    }

    WipedBuffer<HIDDEN_BUFFER_SIZE> buffer;
    bool fits = false;
    {
        StdoutLock lock;
        if (!prePrompt.empty()) {
            putPrompt(prePrompt);
        }
        fits = readHiddenLine(prompt, buffer.get(), buffer.size());
    }
    if (!fits) {
        throw LuzoInteractionException(CLAZZ, __LINE__, "The pass phrase is too long.");
    }
    return passphraseResponse(buffer.get());
}

KivpKnownHostsKeyConfirmationEventResponse* KivpKnownHostsKeyConfirmationEventDefaultHandler::_createPerform(
    const KivpKnownHostsKeyConfirmationEvent& event) {
    std::string question;
    try {
        if (event.isHitAlternativeKnownHostKey()) {
            question.append("!![WARNING] A server key might be changed or unexpected key might be requested.!!")
                .append("\n")
                .append("A new RSA key fingerprint is ")
                .append(event.getFingerPrintAlgorithm())
                .append(":")
                .append(event.getFingerPrint())
                .append("\n")
                .append("If your are not sure about that change please contact your system administrator.")
                .append("\n")
                .append("Or continue if you are sure.")
                .append("\n")
                .append("Are you sure you want to continue connecting [yes/no] ?");
        } else if (event.isNewUnknownHostKey()) {
            question.append("A secure connection for host ")
                .append(event.getHostname())
                .append(" can't be established.")
                .append("\n")
                .append("RSA key fingerprint is ")
                .append(event.getFingerPrintAlgorithm())
                .append(": ")
                .append(event.getFingerPrint())
                .append(".")
                .append("\n")
                .append("Are you sure you want to continue connecting [yes/no] ?");
        } else {
            throw LuzoInteractionException(CLAZZ, __LINE__, "The key is neither new nor changed.");
        }
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }

    // Nobody can answer without a terminal: no question, one line that says what would be asked.
    if (::isatty(STDIN_FILENO) == 0) {
        std::string line = std::string("no terminal to confirm the ") +
                           (event.isHitAlternativeKnownHostKey() ? "changed" : "unknown") + " key " +
                           event.getFingerPrintAlgorithm() + ":" + event.getFingerPrint() + " of host " +
                           event.getHostname();
        if (!event.getKnownHostsPath().empty()) {
            line.append(" (known hosts file ").append(event.getKnownHostsPath()).append(")");
        }
        throw LuzoInteractionException(CLAZZ, __LINE__, line);
    }

    WipedBuffer<LINE_BUFFER_SIZE> buffer;
    {
        StdoutLock lock;
        putPrompt(question);
        // Only the first character counts, so a long answer is not refused.
        (void)readLine(buffer.get(), buffer.size());
    }
    ::_kiv::_rt::ttrim_line_breaks(buffer.get(), nullptr);
    const bool accepted = ::_kiv::_rt::tcsncasecmp(buffer.get(), "y", 1) == 0;
    return KivpKnownHostsKeyConfirmationEventResponse::createInstance(accepted);
}

KivpWebSocketProxyAuthenticationEventDefaultHandler*
KivpWebSocketProxyAuthenticationEventDefaultHandler::createInstance() {
    auto* handler = new (std::nothrow) KivpWebSocketProxyAuthenticationEventDefaultHandler();
    if (handler == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return handler;
}

KivpWebSocketProxyAuthenticationEventResponse* KivpWebSocketProxyAuthenticationEventDefaultHandler::_createPerform(
    const KivpWebSocketProxyAuthenticationEvent& event) {
    if (cached_) {
        return cached_->createClone();
    }
    std::string prompt;
    try {
        prompt.append("Login as for an HTTP proxy");
        if (!event.getName().empty()) {
            prompt.append(" (").append(event.getName()).append(")");
        }
        if (!event.getRealm().empty()) {
            prompt.append(" of ").append(event.getRealm());
        }
        prompt.append(":");
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }

    // The proxy's name and password are asked only on a terminal: standard input's line is the
    // login's password.
    if (::isatty(STDIN_FILENO) == 0) {
        throw LuzoInteractionException(CLAZZ, __LINE__, "no terminal to ask for the HTTP proxy's user name and password");
    }
    WipedBuffer<LINE_BUFFER_SIZE> name;
    bool fits = false;
    {
        StdoutLock lock;
        putPrompt(prompt);
        fits = readLine(name.get(), name.size());
    }
    if (!fits) {
        throw LuzoInteractionException(CLAZZ, __LINE__, "The user name is too long.");
    }
    ::_kiv::_rt::ttrim_line_breaks(name.get(), nullptr);

    WipedBuffer<HIDDEN_BUFFER_SIZE> password;
    {
        StdoutLock lock;
        fits = readHiddenLine("Password for the proxy:", password.get(), password.size());
    }
    if (!fits) {
        throw LuzoInteractionException(CLAZZ, __LINE__, "The pass phrase is too long.");
    }
    ::_kiv::_rt::ttrim_line_breaks(password.get(), nullptr);

    std::string username;
    std::string passphrase;
    std::unique_ptr<KivpWebSocketProxyAuthenticationEventResponse> response;
    try {
        username.assign(name.get());
        passphrase.assign(password.get());
        response.reset(KivpWebSocketProxyAuthenticationEventResponse::createInstance(username, passphrase));
        cached_.reset(response->createClone());
    } catch (const std::bad_alloc& e) {
        ::luzo::_rt::tsclear(passphrase);
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    } catch (...) {
        ::luzo::_rt::tsclear(passphrase);
        throw;
    }
    ::luzo::_rt::tsclear(passphrase);
    return response.release();
}

}  // namespace _kiv::proto::interaction::handler
