#include "operations/text/kivd_text_forms.h"

#include <unistd.h>

#include <cstdio>

namespace _kiv::driver::text {

std::string kivdTextForTerminal(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F) {
            c = '?';
        }
    }
    return shown;
}

bool kivdTextStdoutIsTerminal() { return isatty(fileno(stdout)) == 1; }

}  // namespace _kiv::driver::text
