#include "cli/common/prop/kiv_cli_deep_disk_benchmark_block_sizes_property.h"

#include "runtime/kiv_text.h"
#include "runtime/util/kivu_number_in_bytes_or_bits.h"

namespace _kiv::_cli::_common::prop {

KivCLIDeepDiskBenchmarkBlockSizesProperty::KivCLIDeepDiskBenchmarkBlockSizesProperty(const std::string& name,
                                                                                     const std::string& id,
                                                                                     bool given)
    : KivCLICompositeProperty(name, id, given),
      blockSizes_{DEF_16KB_, DEF_32KB_, DEF_64KB_, DEF_128KB_, DEF_256KB_, DEF_512KB_, DEF_1MB_,
                  DEF_2MB_,  DEF_4MB_,  DEF_8MB_,  DEF_16MB_,  DEF_24MB_,  DEF_32MB_} {}

KivCLIDeepDiskBenchmarkBlockSizesProperty::~KivCLIDeepDiskBenchmarkBlockSizesProperty() = default;

KivCLIDeepDiskBenchmarkBlockSizesProperty* KivCLIDeepDiskBenchmarkBlockSizesProperty::createInstance(
    const std::string& name) {
    return _allocate<KivCLIDeepDiskBenchmarkBlockSizesProperty>(__LINE__, name, std::string(), false).release();
}

KivCLIDeepDiskBenchmarkBlockSizesProperty* KivCLIDeepDiskBenchmarkBlockSizesProperty::createClone() const {
    return _allocate<KivCLIDeepDiskBenchmarkBlockSizesProperty>(__LINE__, *this).release();
}

void KivCLIDeepDiskBenchmarkBlockSizesProperty::update(const std::string& text) {
    const char* values[] = {text.c_str(), nullptr};
    _onSetting();
    _addBlockSizes(values);
    _onSet();
}

void KivCLIDeepDiskBenchmarkBlockSizesProperty::clearBlockSizes() { blockSizes_.clear(); }

void KivCLIDeepDiskBenchmarkBlockSizesProperty::addBlockSizes(const char** values) {
    if (values == nullptr || values[0] == nullptr) return;
    _onSetting();
    _addBlockSizes(values);
    _onSet();
}

void KivCLIDeepDiskBenchmarkBlockSizesProperty::_addBlockSizes(const char* const* values) {
    if (!adding_) {
        blockSizes_.clear();
        adding_ = true;
    }
    for (const char* const* value = values; *value != nullptr; ++value) {
        uint64_t size = _kiv::util::KivuNumberInBytesOrBits::parse(*value, false);
        if (size == 0) throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        blockSizes_.push_back(size);
    }
}

std::string KivCLIDeepDiskBenchmarkBlockSizesProperty::getDescription() const {
    std::string description;
    for (uint64_t size : blockSizes_) {
        char buffer[100];
        std::string text;
        if (_kiv::util::KivuNumberInBytesOrBits::formatNumber(static_cast<unsigned long long>(size),
                                                              _kiv::util::KivuNumberInBytesOrBits::STYLE_KILO_1024,
                                                              buffer, sizeof(buffer)) >= 0) {
            text = buffer;
        } else {
            text = _kiv::_rt::to_tstring(static_cast<unsigned long long>(size));
        }
        text += "B";
        _kiv::_rt::tstring_replace(text, ".00", "");
        if (!description.empty()) description += ' ';
        description += text;
    }
    return description;
}

}  // namespace _kiv::_cli::_common::prop
