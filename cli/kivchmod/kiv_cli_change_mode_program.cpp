/*
 * Supplies kivchmod's texts, options and configuration to the single-operation front end and turns
 * mode letters into a mode text. A letter is mapped to a dashed name, updateOption appends that
 * name to collected_, and the base class's takeOperands uses the collected text in place of the
 * MODE operand. createOptions and createConfiguration must run before the accessors that need
 * their objects, which otherwise throw LuzoIllegalStateException.
 */
#include "cli/kivchmod/kiv_cli_change_mode_program.h"

#include <cstring>
#include <string>

#include "foundation/rt/exceptions.h"
#include "platform/kiv_platform.h"

namespace _kiv::_cli::kivchmod {

namespace {

// "-r", "-w", ... in the order of the mode letters.
const char* const LETTER_NAMES[] = {"-r", "-w", "-x", "-X", "-t", "-s", "-u", "-g", "-o"};
// Both lists are indexed alike, so a new letter needs its name at the same place in the other
// list; this checks the length, not the order.
static_assert(sizeof(LETTER_NAMES) / sizeof(LETTER_NAMES[0]) ==
              std::char_traits<char>::length(KivCLIChangeModeCommandProperties::MODE_LETTERS_));

}  // namespace

KivCLIChangeModeProgram::KivCLIChangeModeProgram() {
    auto& texts = _texts();
    texts.defaultCommandPath = "/usr/local/bin/kivchmod";
    texts.prefixedConfPath = "/usr/local/etc/kiv/kivchmod.conf";
    texts.homeConfPath = "/.kiv/kivchmod.conf";
    texts.title = "kivchmod client (kivchmod)";
    texts.version = "1.6.2_18";
    texts.platform = kiv_platform_name();
    texts.shortOptions = KivCLIChangeModeCommandProperties::SHORT_OPTIONS_;
    texts.component = "kivchmod";
    texts.missingOperand = "missing mode operand";
    texts.missingDestinationOperand = "missing file operand";
}

KivCLIChangeModeProgram::~KivCLIChangeModeProgram() = default;

const char* KivCLIChangeModeProgram::getNameOfLetter(int letter) const {
    const char* letters = KivCLIChangeModeCommandProperties::MODE_LETTERS_;
    // strchr also finds the terminating zero, so letter 0 would give index 9, one past the last of
    // the nine names.
    const char* found = letter != 0 ? std::strchr(letters, letter) : nullptr;
    if (found != nullptr) return LETTER_NAMES[found - letters];
    return KivCLIChangeAttributeProgram::getNameOfLetter(letter);
}

void KivCLIChangeModeProgram::updateOption(const char* name, const char* value) {
    // The dash marks a mode letter: "-r", "-w" and "-x" in turn collect "-r-w-x". Other names,
    // such as "recursive", go to the command properties.
    if (name != nullptr && name[0] == '-') {
        collected_ += name;
        return;
    }
    _mode().update(name, value);
}

KivCLIChangeModeCommandProperties& KivCLIChangeModeProgram::_mode() const {
    if (!options_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return *options_;
}

::_kiv::_cli::kivchown::KivCLIChangeAttributeCommandProperties& KivCLIChangeModeProgram::_options() const {
    return _mode();
}

::_kiv::_cli::_common::KivCLISingleOperationConfigurationProperties& KivCLIChangeModeProgram::_configuration()
    const {
    if (!configuration_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return *configuration_;
}

::_kiv::_cli::_common::prop::KivCLIClientCommandProperties& KivCLIChangeModeProgram::createOptions() {
    options_.reset(KivCLIChangeModeCommandProperties::createInstance());
    // Letters of an earlier command line would otherwise lead the next mode text.
    collected_.clear();
    return *options_;
}

::_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties& KivCLIChangeModeProgram::createConfiguration() {
    configuration_.reset(KivCLIChangeModeConfigurationProperties::createInstance());
    return *configuration_;
}

}  // namespace _kiv::_cli::kivchmod
