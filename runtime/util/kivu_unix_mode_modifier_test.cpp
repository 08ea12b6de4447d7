#include "runtime/util/kivu_unix_mode_modifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"

namespace {

using _kiv::util::KivuUnixModeModifier;
using _kiv::util::KivuUnixModeModifierList;
using _kiv::util::KivuUnixModeModifiersParser;

struct Expected {
    uint16_t flags;
    uint16_t mask;
    uint16_t bits;
    std::vector<uint8_t> operations;
};

std::vector<Expected> parsed(const std::string& text) {
    KivuUnixModeModifierList list;
    list.load(text, false);
    std::vector<Expected> out;
    list.resetIterator();
    while (list.hasNext()) {
        const KivuUnixModeModifier* m = list.getNext();
        uint8_t codes[8];
        m->getOperations(codes);
        std::vector<uint8_t> operations;
        for (uint8_t code : codes) {
            if (code != 0) operations.push_back(code);
        }
        out.push_back({m->getFlags(), m->getMask(), m->getModifier(), operations});
    }
    return out;
}

void expectParsed(const std::string& text, const std::vector<Expected>& expected) {
    std::vector<Expected> got = parsed(text);
    ASSERT_EQ(got.size(), expected.size()) << text;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].flags, expected[i].flags) << text << " #" << i;
        EXPECT_EQ(got[i].mask, expected[i].mask) << text << " #" << i;
        EXPECT_EQ(got[i].bits, expected[i].bits) << text << " #" << i;
        EXPECT_EQ(got[i].operations, expected[i].operations) << text << " #" << i;
    }
}

constexpr uint8_t SET = 1, ADD = 2, REMOVE = 4;

TEST(KivuUnixModeModifierParse, SymbolicAndOctalItems) {
    expectParsed("u+rwx,g-w,o=", {{0, 04700, 0777, {ADD}}, {0, 02070, 0222, {REMOVE}}, {0, 01007, 0, {SET}}});
    expectParsed("Fu+r-w", {{0x8000, 04700, 0444, {ADD}}, {0, 04700, 0222, {REMOVE}}});
    expectParsed("Dg+s", {{0x4000, 02070, 06000, {ADD}}});
    expectParsed("755", {{0, 07777, 0755, {SET}}});
    expectParsed("+755", {{0, 07777, 0755, {ADD}}});
    expectParsed("0", {{0, 07777, 0, {SET}}});
    expectParsed("a=rX", {{0x0080, 07777, 0444, {SET}}});
    expectParsed("go=u", {{0x0040, 03077, 0, {SET}}});
    expectParsed("u=g+w", {{0x0020, 04700, 0, {SET}}, {0, 04700, 0222, {ADD}}});
    expectParsed("u=+g", {{0x0020, 04700, 0, {SET, ADD}}});
    expectParsed("u+-r", {{0, 04700, 0444, {ADD, REMOVE}}});
    expectParsed("ur", {{0, 04700, 0444, {}}});
    expectParsed("u", {{0, 04700, 0, {}}});
    expectParsed("+", {{0, 0, 0, {ADD}}});
    expectParsed("=", {{0, 0, 0, {SET}}});
    expectParsed("u+r,", {{0, 04700, 0444, {ADD}}});
    expectParsed("", {});
    expectParsed("o+t,u+s", {{0, 01007, 01000, {ADD}}, {0, 04700, 06000, {ADD}}});
    expectParsed("+r-w+x", {{0, 0, 0444, {ADD}}, {0, 0, 0222, {REMOVE}}, {0, 0, 0111, {ADD}}});
    expectParsed("177777", {{0, 07777, 0177777, {SET}}});
}

TEST(KivuUnixModeModifierParse, RefusedTexts) {
    for (const char* text : {",u+r", "u+r,,g+w", "F", "D", ","}) {
        EXPECT_THROW(KivuUnixModeModifierList::validate(text, false), luzo::_rt::LuzoIllegalStateException) << text;
    }
    for (const char* text : {"FD", "DFu+x", "g+7", "u+q", "+u", "r", "X", "8", "U+x", "u+r g+w", "u+a", "7u",
                             "u+r-7", "200000"}) {
        EXPECT_THROW(KivuUnixModeModifierList::validate(text, false), luzo::_rt::LuzoIllegalArgumentException) << text;
    }
    try {
        KivuUnixModeModifierList::validate("u+++++++++r", false);
        FAIL() << "nine operators";
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_NE(std::string(e.what()).find(KivuUnixModeModifier::CLAZZ), std::string::npos);
    }
    EXPECT_NO_THROW(KivuUnixModeModifierList::validate("u++++++++r", false));
}

TEST(KivuUnixModeModifierParse, LoadKeepsWhatCameBeforeAFailure) {
    KivuUnixModeModifierList list;
    list.load("o=", false);
    EXPECT_THROW(list.load("u+r,g+w,q", false), luzo::_rt::LuzoIllegalArgumentException);
    // The parser reads one ahead: the failure of the third item surfaces while the second
    // is handed out.
    EXPECT_EQ(list.size(), 2u);
}

TEST(KivuUnixModeModifierParse, ParserHandsOutOneAhead) {
    std::unique_ptr<KivuUnixModeModifiersParser> parser(KivuUnixModeModifiersParser::createInstance("u+r,g-w", false));
    parser->init();
    ASSERT_TRUE(parser->hasNext());
    std::unique_ptr<KivuUnixModeModifier> first(parser->createNext());
    EXPECT_EQ(first->getMask(), 04700);
    ASSERT_TRUE(parser->hasNext());
    std::unique_ptr<KivuUnixModeModifier> second(parser->createNext());
    EXPECT_EQ(second->getMask(), 02070);
    EXPECT_FALSE(parser->hasNext());
    EXPECT_THROW(parser->createNext(), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivuUnixModeModifier, OperationsAndText) {
    KivuUnixModeModifier m;
    EXPECT_FALSE(m.hasOperations());
    EXPECT_THROW(m.addOperationAsChar('*'), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(m.addOperation(3), luzo::_rt::LuzoIllegalArgumentException);
    for (int i = 0; i < 8; ++i) m.addOperation(KivuUnixModeModifier::OPERATION_ADD);
    EXPECT_THROW(m.addOperation(KivuUnixModeModifier::OPERATION_ADD), luzo::_rt::LuzoIllegalStateException);

    const uint8_t codes[8] = {1, 4, 7, 2, 0, 0, 0, 0};
    EXPECT_THROW(m.setOperations(codes), luzo::_rt::LuzoIllegalArgumentException);
    uint8_t out[8];
    m.getOperations(out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(out[2], 0);
    EXPECT_TRUE(m.hasOperations());

    KivuUnixModeModifierList list;
    list.load("u+rwx", false);
    list.resetIterator();
    EXPECT_EQ(list.getNext()->toString(), "flags=00000000, mask=4700, op=2, modifier=0777");
    EXPECT_THROW(list.getNext(), luzo::_rt::LuzoIllegalStateException);
    KivuUnixModeModifierList fresh;
    EXPECT_THROW(fresh.hasNext(), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivuUnixModeModifier, CannotCrossProcesses) {
    KivuUnixModeModifier m;
    EXPECT_THROW(m.exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(m.importViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
}

struct ApplyCase {
    const char* text;
    uint16_t mode;
    bool directory;
    uint16_t umask;
    uint16_t fixedUmask;
    uint16_t result;
};

TEST(KivuUnixModeModifierApply, ModesAfterTheList) {
    const std::vector<ApplyCase> cases = {
        {"755", 0100644, false, 022, 0, 0100755},
        {"755", 0644, false, 0, 0, 0755},
        {"u+rwx,g-w,o=", 0666, false, 022, 0, 0740},
        {"+rwx", 0600, false, 022, 0, 0755},  // no classes: the umask's bits stay
        {"=", 0777, false, 022, 0, 0022},
        {"u=rwx", 0640, false, 0, 0, 0740},
        {"a+X", 0644, false, 0, 0, 0644},
        {"a+X", 0644, true, 0, 0, 0644},
        {"a+X", 0744, false, 0, 0, 0755},
        {"go=u", 0750, false, 0, 0, 0777},
        {"g=o", 0705, false, 0, 0, 0755},
        {"u+s,o+t", 0755, true, 0, 0, 05755},
        {"Dg+s", 0755, false, 0, 0, 0755},
        {"Dg+s", 040755, true, 0, 0, 042755},
        {"Fu+x", 040600, true, 0, 0, 040600},
        {"Fu+x", 0600, false, 0, 0, 0700},
        {"u+r-w", 0200, false, 0, 0, 0400},
        {"a+w", 0444, false, 022, 022, 0644},  // the fixed umask protects its bits
        {"ur", 0600, false, 0, 0, 0600},       // no operation: no change
        {"u=g+w", 0070, false, 0, 0, 0770},
        // After a copied class each operator is a clause of its own, as with chmod.
        {"o=g-w", 0640, false, 022, 0, 0644},
        {"o+u-w", 0640, false, 022, 0, 0644},
        {"g=u-x", 0700, false, 0, 0, 0760},
        {"go=u-w", 0640, false, 022, 0, 0644},
        {"o-g+x", 0644, false, 022, 0, 0641},
        {"g+u-r", 0600, false, 0, 0, 0620},
        {"u=+g", 0640, false, 0, 0, 0440},
    };
    for (const auto& c : cases) {
        KivuUnixModeModifierList list;
        list.load(c.text, false);
        EXPECT_EQ(list.apply(c.mode, c.directory, c.umask, c.fixedUmask), c.result) << c.text << " on " << std::oct
                                                                                    << c.mode;
    }
}

TEST(KivuUnixModeModifierApply, ModifierBuiltFromWireFields) {
    KivuUnixModeModifier m;
    m.setMask(07777);
    m.setModifier(0700);
    const uint8_t codes[8] = {2, 0, 0, 0, 0, 0, 0, 0};
    m.setOperations(codes);
    EXPECT_EQ(m.apply(0, false, 0, 0), 0700);
}

}  // namespace
