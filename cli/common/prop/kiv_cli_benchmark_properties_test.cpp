#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/common/prop/kiv_cli_deep_disk_benchmark_block_sizes_property.h"
#include "cli/common/prop/kiv_cli_no_disk_io_property.h"

namespace {

using namespace _kiv::_cli::_common::prop;

std::vector<uint64_t> sizesOf(const KivCLIDeepDiskBenchmarkBlockSizesProperty& p) {
    std::vector<uint64_t> sizes;
    for (size_t i = 0; i < p.getNumberOfBlockSizes(); ++i) sizes.push_back(p.getBlockSize(i));
    return sizes;
}

using Sizes = std::vector<uint64_t>;

TEST(KivCLINoDiskIOProperty, Texts) {
    struct Case {
        const char* text;
        uint32_t files;
        uint64_t size;
    };
    const Case cases[] = {
        {"100:1048576", 100, 1048576},
        {"::7:::8:9", 7, 8},
        {"4294967295:-1", 4294967295u, UINT64_MAX},
    };
    for (const Case& c : cases) {
        std::unique_ptr<KivCLINoDiskIOProperty> p(KivCLINoDiskIOProperty::createInstance("dry-run-spec", c.text, false));
        EXPECT_EQ(p->getNumberOfFiles(), c.files) << c.text;
        EXPECT_EQ(p->getFileSize(), c.size) << c.text;
    }
    // Numbers without units: "1MB" or "x" is refused rather than read as 1 or 0.
    for (const char* text : {"100", "100:", ":100", "", "100:1MB", "x:y", "10x:5"}) {
        EXPECT_THROW(KivCLINoDiskIOProperty::createInstance("dry-run-spec", text, false),
                     luzo::_rt::LuzoIllegalArgumentException)
            << text;
    }
    try {
        KivCLINoDiskIOProperty::createInstance("dry-run-spec", "4294967296:1", false);
        ADD_FAILURE();
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ(e.getMessage(), "The given unsigned integer value in string is over the range.");
    }
}

TEST(KivCLINoDiskIOProperty, StateAndClone) {
    KivCLINoDiskIOProperty empty;
    EXPECT_THROW(empty.getNumberOfFiles(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(empty.getFileSize(), luzo::_rt::LuzoIllegalStateException);

    std::unique_ptr<KivCLINoDiskIOProperty> p(KivCLINoDiskIOProperty::createInstance("dry-run-spec", "1:2", true));
    EXPECT_TRUE(p->hasDefault());
    EXPECT_THROW(p->update("3"), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(p->getNumberOfFiles(), 1u);
    EXPECT_TRUE(p->hasDefault());
    std::unique_ptr<KivCLINoDiskIOProperty> clone(p->createClone());
    p->update("5:6");
    EXPECT_FALSE(p->hasDefault());
    EXPECT_EQ(clone->getNumberOfFiles(), 1u);
    EXPECT_EQ(clone->getFileSize(), 2u);
    EXPECT_TRUE(clone->hasDefault());
}

TEST(KivCLIDeepDiskBenchmarkBlockSizesProperty, DefaultsAndTheirDescription) {
    std::unique_ptr<KivCLIDeepDiskBenchmarkBlockSizesProperty> p(
        KivCLIDeepDiskBenchmarkBlockSizesProperty::createInstance("DeepDiskBenchmarkBlockSizes"));
    EXPECT_TRUE(p->hasDefault());
    EXPECT_EQ(sizesOf(*p), (Sizes{16384, 32768, 65536, 131072, 262144, 524288, 1048576, 2097152, 4194304, 8388608,
                                  16777216, 25165824, 33554432}));
    EXPECT_EQ(p->getDescription(), "16KB 32KB 64KB 128KB 256KB 512KB 1MB 2MB 4MB 8MB 16MB 24MB 32MB");
    EXPECT_THROW(p->getBlockSize(13), std::out_of_range);
}

TEST(KivCLIDeepDiskBenchmarkBlockSizesProperty, Description) {
    struct Case {
        const char* values;
        const char* description;
    };
    const Case cases[] = {
        {"1536K", "1.50MB"}, {"512", "512B"}, {"1023", "1023B"}, {"1G", "1GB"}, {"1000K", "1000KB"},
        {"1025", "1KB"},  // 1.00K: the first ".00" goes
        {"8E", "8EB"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<KivCLIDeepDiskBenchmarkBlockSizesProperty> p(
            KivCLIDeepDiskBenchmarkBlockSizesProperty::createInstance("DeepDiskBenchmarkBlockSizes"));
        p->update(c.values);
        EXPECT_EQ(p->getDescription(), c.description) << c.values;
    }
    std::unique_ptr<KivCLIDeepDiskBenchmarkBlockSizesProperty> p(
        KivCLIDeepDiskBenchmarkBlockSizesProperty::createInstance("DeepDiskBenchmarkBlockSizes"));
    p->clearBlockSizes();
    EXPECT_EQ(p->getDescription(), "");
}

TEST(KivCLIDeepDiskBenchmarkBlockSizesProperty, AddingReplacesThenAppends) {
    std::unique_ptr<KivCLIDeepDiskBenchmarkBlockSizesProperty> p(
        KivCLIDeepDiskBenchmarkBlockSizesProperty::createInstance("DeepDiskBenchmarkBlockSizes"));
    // Nothing to add changes nothing, not even the default state.
    p->addBlockSizes(nullptr);
    const char* none[] = {nullptr};
    p->addBlockSizes(none);
    EXPECT_EQ(p->getNumberOfBlockSizes(), 13u);
    EXPECT_TRUE(p->hasDefault());

    const char* line1[] = {"4K", "1M", nullptr};
    const char* line2[] = {"8kb", nullptr};
    p->addBlockSizes(line1);
    EXPECT_EQ(sizesOf(*p), (Sizes{4096, 1048576}));
    EXPECT_FALSE(p->hasDefault());
    p->addBlockSizes(line2);
    EXPECT_EQ(sizesOf(*p), (Sizes{4096, 1048576, 8192}));

    std::unique_ptr<KivCLIDeepDiskBenchmarkBlockSizesProperty> clone(p->createClone());
    p->resetAdding();
    p->update("2M");
    EXPECT_EQ(sizesOf(*p), (Sizes{2097152}));
    EXPECT_EQ(sizesOf(*clone), (Sizes{4096, 1048576, 8192}));

    p->clearBlockSizes();
    p->addBlockSizes(line2);
    EXPECT_EQ(sizesOf(*p), (Sizes{8192}));
}

TEST(KivCLIDeepDiskBenchmarkBlockSizesProperty, RefusedSizes) {
    for (const char* value : {"0", "abc", "", "1.5M", "-1", "9E"}) {
        std::unique_ptr<KivCLIDeepDiskBenchmarkBlockSizesProperty> p(
            KivCLIDeepDiskBenchmarkBlockSizesProperty::createInstance("DeepDiskBenchmarkBlockSizes"));
        EXPECT_THROW(p->update(value), luzo::_rt::LuzoIllegalArgumentException) << value;
        EXPECT_TRUE(p->hasDefault()) << value;
    }
    std::unique_ptr<KivCLIDeepDiskBenchmarkBlockSizesProperty> p(
        KivCLIDeepDiskBenchmarkBlockSizesProperty::createInstance("DeepDiskBenchmarkBlockSizes"));
    p->resetAdding();
    const char* values[] = {"4K", "abc", "8K", nullptr};
    EXPECT_THROW(p->addBlockSizes(values), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(sizesOf(*p), (Sizes{4096}));
}

}  // namespace
