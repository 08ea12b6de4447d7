#pragma once

#include <string>

namespace _kiv::driver {

// One question on the terminal and its answer line, shared by the drivers' default handlers.
class KivdTerminalPrompt {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdTerminalPrompt";
    // Room for an answer of 99 characters and the terminator.
    static constexpr int ANSWER_BUFFER_SIZE = 100;

    // Writes the prompt with standard output held and the progress line away, and reads one
    // answer line of at most 99 characters into the buffer; the rest of a longer line is read
    // and dropped, so it never answers the next question. Empty at the end of input, on a read
    // error and when a termination signal has been recorded. The line break is removed.
    static void ask(const std::string& prompt, char (&answer)[ANSWER_BUFFER_SIZE]);
    // Whether the answer begins with y or Y.
    static bool isYes(const char* answer);
};

}  // namespace _kiv::driver
