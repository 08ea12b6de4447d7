/*
 * Checks the digest and encoding list properties: canonical spelling, refusal of unknown names,
 * the switch between replacing and appending, and the unsupported update. Lists are passed as
 * null-terminated arrays and read back whole through methodsOf and encodingsOf. The order of calls
 * matters within a test, since the adding flag set by one call decides what the next add does.
 */
#include "cli/common/prop/kiv_cli_method_list_properties.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/common/prop/kiv_cli_property_exception.h"

namespace {

using namespace _kiv::_cli::_common::prop;

// Copies the list by index so that a single comparison covers length, order and duplicates.
std::vector<std::string> methodsOf(const KivCLIAcceptableDigestMethodProperty& p) {
    std::vector<std::string> methods;
    for (size_t i = 0; i < p.getNumberOfMethods(); ++i) methods.push_back(p.getMethod(i));
    return methods;
}

std::vector<std::string> encodingsOf(const KivCLITransportCharEncodingProperty& p) {
    std::vector<std::string> encodings;
    for (size_t i = 0; i < p.getNumberOfEncodings(); ++i) encodings.push_back(p.getEncoding(i));
    return encodings;
}

using Names = std::vector<std::string>;

TEST(KivCLIMethodListProperties, NamesAreStoredInCanonicalSpelling) {
    // Covers the whole digest table in mixed case, out of table order, to show that input order is
    // kept.
    const char* digests[] = {"sha256", "Xxh3", "none", "sha160", "Sha224", "sha384", "SHA512", "md5",
                             "mm32",   "MM128", "xxh128", "xxh64", "xxh32", nullptr};
    std::unique_ptr<KivCLIAcceptableDigestMethodProperty> d(
        KivCLIAcceptableDigestMethodProperty::createInstance("AcceptableDigestMethod", digests, false));
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(methodsOf(*d), (Names{"SHA256", "XXH3", "NONE", "SHA160", "SHA224", "SHA384", "SHA512", "MD5", "MM32",
                                    "MM128", "XXH128", "XXH64", "XXH32"}));
    EXPECT_TRUE(d->hasMethod("xXh3"));
    // The table knows this length as SHA160, so the name SHA1 is absent.
    EXPECT_FALSE(d->hasMethod("SHA1"));

    const char* encodings[] = {"us-ascii", "utf8", "Utf16", "UTF32", nullptr};
    std::unique_ptr<KivCLITransportCharEncodingProperty> e(
        KivCLITransportCharEncodingProperty::createInstance("TransportCharEncoding", encodings, false));
    EXPECT_EQ(encodingsOf(*e), (Names{"US-ASCII", "UTF8", "UTF16", "UTF32"}));
}

TEST(KivCLIMethodListProperties, UnknownNameRaises54KeepingEarlierValues) {
    const char* first[] = {"sha256", "Xxh3", nullptr};
    std::unique_ptr<KivCLIAcceptableDigestMethodProperty> d(
        KivCLIAcceptableDigestMethodProperty::createInstance("AcceptableDigestMethod", first, true));
    EXPECT_TRUE(d->hasDefault());
    // "md5" is stored, "SHA1" stops the loop, and "MM32" is not reached although it is valid.
    const char* more[] = {"md5", "SHA1", "MM32", nullptr};
    try {
        d->addMethods(more);
        ADD_FAILURE();
    } catch (const KivCLIPropertyException& e) {
        EXPECT_EQ(e.getErrorCode(), 54);
    }
    EXPECT_EQ(methodsOf(*d), (Names{"SHA256", "XXH3", "MD5"}));
    // The list has grown, yet the failed call did not finish as a setting, so the default mark
    // remains.
    EXPECT_TRUE(d->hasDefault());

    const char* bad[] = {"UTF-8", nullptr};
    // A refused name during creation leaves the caller with no object at all.
    EXPECT_THROW(KivCLITransportCharEncodingProperty::createInstance("TransportCharEncoding", bad, false),
                 KivCLIPropertyException);
}

TEST(KivCLIMethodListProperties, AddingReplacesThenAppends) {
    const char* two[] = {"SHA256", "MD5", nullptr};
    const char* one[] = {"XXH3", nullptr};
    std::unique_ptr<KivCLIAcceptableDigestMethodProperty> d(
        KivCLIAcceptableDigestMethodProperty::createInstance("AcceptableDigestMethod", two, true));
    // Creation already counted as the first add, so this one appends to its two names instead of
    // replacing them.
    d->addMethods(one);
    EXPECT_EQ(methodsOf(*d), (Names{"SHA256", "MD5", "XXH3"}));
    EXPECT_FALSE(d->hasDefault());

    // Resetting does not empty the list by itself; the old names go when the next add starts.
    d->resetAdding();
    d->addMethods(one);
    EXPECT_EQ(methodsOf(*d), (Names{"XXH3"}));

    // Clearing keeps the adding flag set, so the two adds below build up 2 + 1 = 3 names.
    d->clearMethods();
    EXPECT_EQ(d->getNumberOfMethods(), 0u);
    d->addMethods(two);
    d->addMethods(one);
    EXPECT_EQ(methodsOf(*d), (Names{"SHA256", "MD5", "XXH3"}));
    // With three names the last index is 2; the bounds check turns index 3 into an exception.
    EXPECT_THROW(d->getMethod(3), std::out_of_range);

    std::unique_ptr<KivCLIAcceptableDigestMethodProperty> clone(d->createClone());
    // Emptying the source after cloning shows that the clone has its own list.
    d->clearMethods();
    EXPECT_EQ(methodsOf(*clone), (Names{"SHA256", "MD5", "XXH3"}));
    // The clone keeps the adding flag: its next add appends.
    clone->addMethods(one);
    // 3 cloned names plus 1 make 4, with XXH3 now present twice.
    EXPECT_EQ(clone->getNumberOfMethods(), 4u);

    // Null values create an empty list but still count as the first add, so a reset is needed
    // before UTF16 can replace UTF8.
    std::unique_ptr<KivCLITransportCharEncodingProperty> e(
        KivCLITransportCharEncodingProperty::createInstance("TransportCharEncoding", nullptr, true));
    const char* utf8[] = {"UTF8", nullptr};
    e->addEncodings(utf8);
    e->resetAdding();
    const char* utf16[] = {"UTF16", nullptr};
    e->addEncodings(utf16);
    EXPECT_EQ(encodingsOf(*e), (Names{"UTF16"}));
    e->clearEncodings();
    EXPECT_THROW(e->getEncoding(0), std::out_of_range);
}

TEST(KivCLIMethodListProperties, UpdateIsNotSupported) {
    std::unique_ptr<KivCLIAcceptableDigestMethodProperty> d(
        KivCLIAcceptableDigestMethodProperty::createInstance("AcceptableDigestMethod", nullptr, true));
    std::unique_ptr<KivCLITransportCharEncodingProperty> e(
        KivCLITransportCharEncodingProperty::createInstance("TransportCharEncoding", nullptr, true));
    EXPECT_THROW(d->update("SHA256"), luzo::_rt::LuzoRuntimeException);
    EXPECT_THROW(e->update("UTF8"), luzo::_rt::LuzoRuntimeException);
    // The refused update changes neither the contents nor the default mark.
    EXPECT_EQ(d->getNumberOfMethods(), 0u);
    EXPECT_TRUE(d->hasDefault());
    EXPECT_TRUE(e->hasDefault());
}

}  // namespace
