/*
 * Tests the hash wrapper with real digest, checksum and hash objects. Two helpers feed text and
 * collect the result, and the tests compare it with known values or with that of a fresh wrapper.
 */
#include "runtime/util/kivu_hash_wrapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"

namespace {

using _kiv::util::KivuHashWrapper;
using luzo::security::LuzoMessageDigest;
using luzo::util::hash::LuzoChecksum;
using luzo::util::hash::LuzoNonCryptographicHash;

// The buffer gets the announced length and is then cut to the count that hash returns, so a
// disagreement between the two shows up in the comparison.
std::vector<unsigned char> finish(KivuHashWrapper& w) {
    std::vector<unsigned char> out(w.getHashLength());
    out.resize(w.hash(out.data(), out.size()));
    return out;
}

void feed(KivuHashWrapper& w, const char* text) { w.update(text, strlen(text)); }

TEST(KivuHashWrapperTest, ChecksumsAreWrittenMostSignificantByteFirst) {
    struct Case {
        const char* algorithm;
        const char* input;
        std::vector<unsigned char> expected;
    } cases[] = {
        {"CRC32", "123456789", {0xCB, 0xF4, 0x39, 0x26}},
        {"Adler32", "Wikipedia", {0x11, 0xE6, 0x03, 0x98}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<KivuHashWrapper> w(KivuHashWrapper::createInstance(LuzoChecksum::createInstance(c.algorithm)));
        EXPECT_EQ(w->getAlgorithm(), c.algorithm);
        EXPECT_EQ(w->getHashLength(), 4u);
        feed(*w, c.input);
        EXPECT_EQ(finish(*w), c.expected) << c.algorithm;
    }
}

// Three bytes are one too few. The null buffer is refused in spite of its stated size of 8, so the
// pointer counts as well as the size.
TEST(KivuHashWrapperTest, ChecksumIntoAShortBufferAsksForFour) {
    KivuHashWrapper w(LuzoChecksum::createInstance("CRC32"));
    unsigned char out[3];
    try {
        w.hash(out, sizeof(out));
        FAIL() << "3-byte buffer accepted";
    } catch (const luzo::_rt::LuzoInsufficientBufferException& e) {
        EXPECT_EQ(e.getRequired(), 4u);
    }
    EXPECT_THROW(w.hash(nullptr, 8), luzo::_rt::LuzoInsufficientBufferException);
}

// The expected value comes from a clone of an untouched wrapper. A clone taken after other data
// was fed, and the wrapper itself after reset, must both reproduce it; state carried over would
// change the result. One algorithm from each family takes every branch of createClone and reset.
TEST(KivuHashWrapperTest, ClonesStartFreshInEveryFamily) {
    std::vector<std::unique_ptr<KivuHashWrapper>> wrappers;
    wrappers.emplace_back(KivuHashWrapper::createInstance(LuzoMessageDigest::createInstance("MD5")));
    wrappers.emplace_back(KivuHashWrapper::createInstance(LuzoChecksum::createInstance("Adler32")));
    wrappers.emplace_back(KivuHashWrapper::createInstance(LuzoNonCryptographicHash::createInstance("XXH-64")));
    for (auto& w : wrappers) {
        std::unique_ptr<KivuHashWrapper> fresh(w->createClone());
        feed(*fresh, "abc");
        const std::vector<unsigned char> expected = finish(*fresh);

        feed(*w, "something else first");
        std::unique_ptr<KivuHashWrapper> clone(w->createClone());
        EXPECT_EQ(clone->getAlgorithm(), w->getAlgorithm());
        feed(*clone, "abc");
        EXPECT_EQ(finish(*clone), expected) << w->getAlgorithm();

        w->reset();
        feed(*w, "abc");
        EXPECT_EQ(finish(*w), expected) << w->getAlgorithm();
    }
    EXPECT_EQ(wrappers[0]->getHashLength(), 16u);
    EXPECT_EQ(wrappers[2]->getHashLength(), 8u);
}

// The casts choose the overload, since a bare nullptr would fit all three. Factories and
// constructors report null with different exception types, and both are pinned here.
TEST(KivuHashWrapperTest, NullObjectsAreRefused) {
    EXPECT_THROW(KivuHashWrapper::createInstance(static_cast<LuzoChecksum*>(nullptr)), luzo::_rt::LuzoStdException);
    EXPECT_THROW(KivuHashWrapper::createInstance(static_cast<LuzoMessageDigest*>(nullptr)),
                 luzo::_rt::LuzoStdException);
    EXPECT_THROW(KivuHashWrapper(static_cast<LuzoNonCryptographicHash*>(nullptr)),
                 luzo::_rt::LuzoNullPointerException);
}

}  // namespace
