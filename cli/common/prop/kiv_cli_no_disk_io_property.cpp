/*
 * Turns a text of two fields into an owned 32-bit file count and an owned 64-bit file size.
 * Creation and update share _parse, which splits the text and passes each field to store; a getter
 * raises an illegal state while its part is absent.
 */
#include "cli/common/prop/kiv_cli_no_disk_io_property.h"

#include <vector>

#include "cli/common/prop/kiv_cli_text_fields.h"

namespace _kiv::_cli::_common::prop {

namespace {

// Updates a part that exists and creates it on first use, so _parse serves both new and filled
// properties.
template <class P>
void store(std::unique_ptr<P>& part, const char* partName, const std::string& text) {
    if (part) {
        part->update(text);
    } else {
        part.reset(P::createInstance(partName, text, false));
    }
}

}  // namespace

KivCLINoDiskIOProperty::~KivCLINoDiskIOProperty() = default;

KivCLINoDiskIOProperty* KivCLINoDiskIOProperty::createInstance(const std::string& name, const std::string& text,
                                                               bool hasDefault) {
    auto property = _allocate<KivCLINoDiskIOProperty>(__LINE__, name, std::string(), !hasDefault);
    // No _onSet here: it would mark a default as given. If parsing throws, the unique_ptr frees
    // the half-built object.
    property->_parse(text);
    return property.release();
}

KivCLINoDiskIOProperty* KivCLINoDiskIOProperty::createClone() const {
    auto clone = _allocate<KivCLINoDiskIOProperty>(__LINE__);
    clone->_copyInDeep(*this);
    clone->numberOfFiles_ = _cloneOf(numberOfFiles_);
    clone->fileSize_ = _cloneOf(fileSize_);
    return clone.release();
}

void KivCLINoDiskIOProperty::update(const std::string& text) {
    _onSetting();
    _parse(text);
    _onSet();
}

void KivCLINoDiskIOProperty::_parse(const std::string& text) {
    std::vector<std::string> fields = splitFields(text, ":", 2);
    // Checked before either part is touched, so a text with too few fields changes nothing.
    if (fields.size() < 2) throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    store(numberOfFiles_, NUMBER_OF_FILES_, fields[0]);
    store(fileSize_, FILE_SIZE_, fields[1]);
}

uint32_t KivCLINoDiskIOProperty::getNumberOfFiles() const {
    return _checkPart(numberOfFiles_, CLAZZ, __LINE__).getValue();
}

uint64_t KivCLINoDiskIOProperty::getFileSize() const { return _checkPart(fileSize_, CLAZZ, __LINE__).getValue(); }

}  // namespace _kiv::_cli::_common::prop
