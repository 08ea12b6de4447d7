#include "operations/text/kivd_text_forms.h"

#include <unistd.h>

#include <cstdio>

namespace _kiv::driver::text {

std::string kivdTextForTerminal(const std::string& text) {
    std::string shown = text;
    for (size_t at = 0; at < shown.size(); ++at) {
        const auto byte = static_cast<unsigned char>(shown[at]);
        const auto next = at + 1 < shown.size() ? static_cast<unsigned char>(shown[at + 1]) : 0;
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) {
            shown[at] = '?';
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // A C1 control written as UTF-8 (U+009B starts a control sequence on some terminals).
            shown[at] = '?';
            shown[++at] = '?';
        }
    }
    return shown;
}

bool kivdTextStdoutIsTerminal() { return isatty(fileno(stdout)) == 1; }

}  // namespace _kiv::driver::text
