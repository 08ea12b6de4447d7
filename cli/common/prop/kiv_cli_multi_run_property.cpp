/*
 * Splits a multi-run text at its colon into a record path and an output switch, each kept as a
 * string property of its own. createInstance and update share _parse, which fills in THRU for a
 * missing switch, rejects unknown ones and writes both parts through store. The getters reach the
 * parts through _checkPart, and the two logging questions are worked out from the stored switch
 * text at each call.
 */
#include "cli/common/prop/kiv_cli_multi_run_property.h"

#include <vector>

#include "cli/common/prop/kiv_cli_text_fields.h"
#include "runtime/kiv_text.h"

namespace _kiv::_cli::_common::prop {

namespace {

// An existing part is updated in place; partName is used only when the part is first made.
void store(std::unique_ptr<KivCLIStringProperty>& part, const char* partName, const std::string& value) {
    if (part) {
        part->update(value);
    } else {
        part.reset(KivCLIStringProperty::createInstance(partName, value, false));
    }
}

bool isWord(const std::string& text, const char* word) { return _kiv::_rt::tcscasecmp(text.c_str(), word) == 0; }

// Capitals only, in any order and with repeats: "LA" and "AAL" pass, "l" does not. Empty text
// would pass too, but _parse has replaced it by then.
bool isSwitchLetters(const std::string& text) {
    for (char c : text) {
        if (c != 'A' && c != 'T' && c != 'R' && c != 'L') return false;
    }
    return true;
}

}  // namespace

KivCLIMultiRunProperty::~KivCLIMultiRunProperty() = default;

KivCLIMultiRunProperty* KivCLIMultiRunProperty::createInstance(const std::string& name, const std::string& text,
                                                               bool hasDefault) {
    // If the text is refused, the smart pointer frees the half-built property; otherwise release
    // gives it to the caller.
    auto property = _allocate<KivCLIMultiRunProperty>(__LINE__, name, std::string(), !hasDefault);
    property->_parse(text);
    return property.release();
}

KivCLIMultiRunProperty* KivCLIMultiRunProperty::createClone() const {
    auto clone = _allocate<KivCLIMultiRunProperty>(__LINE__);
    // The parts are held by unique_ptr and cannot simply be copied, so they are cloned one by one
    // after the base. A part added to the class must be cloned here too.
    clone->_copyInDeep(*this);
    clone->recordPath_ = _cloneOf(recordPath_);
    clone->outputSwitch_ = _cloneOf(outputSwitch_);
    return clone.release();
}

void KivCLIMultiRunProperty::update(const std::string& text) {
    _onSetting();
    _parse(text);
    _onSet();
}

void KivCLIMultiRunProperty::_parse(const std::string& text) {
    // Every colon ends a field: ":T" has an empty record path.
    std::vector<std::string> fields = splitFieldsKeepingEmpty(text, ":", 2);
    // The path is written before the switch is checked: updating with "dir:X" raises, yet leaves
    // "dir" as the path beside the old switch.
    store(recordPath_, RECORD_PATH_, fields.empty() ? std::string() : fields[0]);
    // "dir" and "dir:" both end up with THRU.
    std::string outputSwitch = fields.size() < 2 || fields[1].empty() ? OUTPUT_SWITCH_THRU_ : fields[1];
    if (!isWord(outputSwitch, OUTPUT_SWITCH_FULL_) && !isWord(outputSwitch, OUTPUT_SWITCH_THRU_) &&
        !isSwitchLetters(outputSwitch)) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    store(outputSwitch_, OUTPUT_SWITCH_, outputSwitch);
}

const std::string& KivCLIMultiRunProperty::getRecordPath() const {
    return _checkPart(recordPath_, CLAZZ, __LINE__).getValue();
}

const std::string& KivCLIMultiRunProperty::getOutputSwitch() const {
    return _checkPart(outputSwitch_, CLAZZ, __LINE__).getValue();
}

bool KivCLIMultiRunProperty::isOutputSwitchThroughOnApplicationLogging() const {
    return isWord(_checkPart(outputSwitch_, CLAZZ, __LINE__).getValue(), OUTPUT_SWITCH_THRU_);
}

bool KivCLIMultiRunProperty::isOutputSwitchSetOnApplicationLogging() const {
    const std::string& outputSwitch = _checkPart(outputSwitch_, CLAZZ, __LINE__).getValue();
    // The words are tested before the letters because they match in either case: "full" has no
    // capital L and would wrongly read as off. Among letters, "AL" gives true and "AT" false.
    if (isWord(outputSwitch, OUTPUT_SWITCH_THRU_)) return false;
    if (isWord(outputSwitch, OUTPUT_SWITCH_FULL_)) return true;
    return outputSwitch.find(OUTPUT_SWITCH_LOG_) != std::string::npos;
}

}  // namespace _kiv::_cli::_common::prop
