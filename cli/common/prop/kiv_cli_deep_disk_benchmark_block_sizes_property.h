#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/common/prop/kiv_cli_property.h"

namespace _kiv::_cli::_common::prop {

// The configuration key DeepDiskBenchmarkBlockSizes: the block sizes in bytes that the
// deep disk benchmark measures. The first add after creation or resetAdding() replaces
// the list; later ones append.
class KivCLIDeepDiskBenchmarkBlockSizesProperty : public KivCLICompositeProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIDeepDiskBenchmarkBlockSizesProperty";

    static constexpr uint64_t DEF_16KB_ = 16384;
    static constexpr uint64_t DEF_32KB_ = 32768;
    static constexpr uint64_t DEF_64KB_ = 65536;
    static constexpr uint64_t DEF_128KB_ = 131072;
    static constexpr uint64_t DEF_256KB_ = 262144;
    static constexpr uint64_t DEF_512KB_ = 524288;
    static constexpr uint64_t DEF_1MB_ = 1048576;
    static constexpr uint64_t DEF_2MB_ = 2097152;
    static constexpr uint64_t DEF_4MB_ = 4194304;
    static constexpr uint64_t DEF_8MB_ = 8388608;
    static constexpr uint64_t DEF_16MB_ = 16777216;
    static constexpr uint64_t DEF_24MB_ = 25165824;
    static constexpr uint64_t DEF_32MB_ = 33554432;

    KivCLIDeepDiskBenchmarkBlockSizesProperty() = default;
    KivCLIDeepDiskBenchmarkBlockSizesProperty(const std::string& name, const std::string& id, bool given);
    ~KivCLIDeepDiskBenchmarkBlockSizesProperty() override;

    // Not given, holding the thirteen defaults.
    static KivCLIDeepDiskBenchmarkBlockSizesProperty* createInstance(const std::string& name);

    KivCLIDeepDiskBenchmarkBlockSizesProperty* createClone() const override;
    // Adds the one size of text.
    void update(const std::string& text) override;
    virtual void clearBlockSizes();
    // values: null-terminated sizes with optional units (K or KB, M or MB, ...); a null or
    // empty array changes nothing. A size that does not read as positive raises
    // LuzoIllegalArgumentException; the sizes before it stay.
    virtual void addBlockSizes(const char** values);

    void resetAdding() { adding_ = false; }
    size_t getNumberOfBlockSizes() const { return blockSizes_.size(); }
    uint64_t getBlockSize(size_t index) const { return blockSizes_.at(index); }
    // The sizes in short units joined by blanks, such as "16KB 1.50MB 512B".
    std::string getDescription() const;

private:
    void _addBlockSizes(const char* const* values);

    std::vector<uint64_t> blockSizes_;
    bool adding_ = false;
};

}  // namespace _kiv::_cli::_common::prop
