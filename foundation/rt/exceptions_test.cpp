/*
 * Builds exceptions of the library's classes, mostly as rows of tables, and compares what they
 * report with expected text. One line shape runs through the tests: type name, raising class, line
 * number and message, with a cause appended after " > ". The same state is then followed through
 * createClone(), copy construction, assignment and the copy kept of a cause, since an exception
 * has to outlive the objects it was built from. Expected system error texts are fetched at run
 * time, because their wording belongs to the platform. Each test builds its own objects, so the
 * tests may run in any order.
 */
#include "foundation/rt/exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/io/io_exceptions.h"
#include "foundation/util/interaction/interaction_exceptions.h"
#include "foundation/util/zip/zip_exceptions.h"

namespace {

using luzo::_rt::LuzoException;
using luzo::_rt::LuzoStdException;
using luzo::io::LuzoIOException;

constexpr const char* RAF = "luzo::io::LuzoRandomAccessFile";

// Lets a test change the message after what() was composed, as no raising site does.
class RelabelledException : public luzo::_rt::LuzoRuntimeException {
public:
    using LuzoRuntimeException::LuzoRuntimeException;
    void relabel(const std::string& text) { _setMessage(text); }
    // Hands the object on as its own class; without the override a clone would come from the
    // parent's createClone(). The narrower return type still overrides the root's virtual, so it
    // is also reached through a LuzoException.
    RelabelledException* createClone() const noexcept override { return _cloneOf(*this); }
};

// A cause whose copy cannot be made.
class UnclonableException : public LuzoException {
public:
    using LuzoException::LuzoException;
    // Null stands for a copy that failed. An exception given this object as its cause asks it for
    // a clone, and so has to cope with getting none.
    LuzoException* createClone() const noexcept override { return nullptr; }
};

// A row holds a factory and not an exception, because a LuzoException member would slice the
// derived classes and lose the type name under test. The pointer that make returns belongs to the
// caller.
struct WhatCase {
    const char* label;
    std::function<LuzoException*()> make;
    std::string expected;
};

TEST(LuzoExceptionTest, WhatLineNamesTypeClassLineAndMessage) {
    using namespace luzo;
    // The expected text is type, " @ ", class, ":L", line, " : ", message. The separators stay
    // when a part is empty, so the default exception gives "@ :L0 : " with a trailing space. The
    // printed type need not match the namespace used to name the class: the util::zip row prints
    // luzo::_rt::, and the interaction row prints luzo::security::. The required size 99 and the
    // text of std::bad_alloc do not appear in the line.
    const std::vector<WhatCase> cases = {
        {"io", [] { return new io::LuzoIOException(RAF, 1112, "File already closed."); },
         "luzo::io::LuzoIOException @ luzo::io::LuzoRandomAccessFile:L1112 : File already closed."},
        {"root without message", [] { return new LuzoException("luzo::X", 7); }, "luzo::_rt::LuzoException @ luzo::X:L7 : "},
        {"default", [] { return new LuzoException(); }, "luzo::_rt::LuzoException @ :L0 : "},
        {"negative line", [] { return new LuzoException("luzo::X", -3, "m"); }, "luzo::_rt::LuzoException @ luzo::X:L-3 : m"},
        {"runtime", [] { return new _rt::LuzoRuntimeException("a::B", 1, "m"); },
         "luzo::_rt::LuzoRuntimeException @ a::B:L1 : m"},
        {"illegal argument", [] { return new _rt::LuzoIllegalArgumentException("a::B", 2); },
         "luzo::_rt::LuzoIllegalArgumentException @ a::B:L2 : "},
        {"illegal state", [] { return new _rt::LuzoIllegalStateException("a::B", 3, "s"); },
         "luzo::_rt::LuzoIllegalStateException @ a::B:L3 : s"},
        {"null pointer", [] { return new _rt::LuzoNullPointerException("a::B", 4, "p"); },
         "luzo::_rt::LuzoNullPointerException @ a::B:L4 : p"},
        {"no such element", [] { return new _rt::LuzoNoSuchElementException("a::B", 5, "e"); },
         "luzo::_rt::LuzoNoSuchElementException @ a::B:L5 : e"},
        {"insufficient buffer", [] { return new _rt::LuzoInsufficientBufferException("a::B", 6, 99, "small"); },
         "luzo::_rt::LuzoInsufficientBufferException @ a::B:L6 : small"},
        {"unsupported", [] { return new _rt::LuzoUnsupportedOperationException("a::B", 7, "u"); },
         "luzo::_rt::LuzoUnsupportedOperationException @ a::B:L7 : u"},
        {"security", [] { return new _rt::LuzoSecurityException("a::B", 8, "d"); },
         "luzo::_rt::LuzoSecurityException @ a::B:L8 : d"},
        {"unpermitted", [] { return new _rt::LuzoUnpermittedOperationException("a::B", 9, "n"); },
         "luzo::_rt::LuzoUnpermittedOperationException @ a::B:L9 : n"},
        {"std", [] { return new _rt::LuzoStdException("a::B", 10, "x"); }, "luzo::_rt::LuzoStdException @ a::B:L10 : x"},
        {"std bad_alloc", [] { return new _rt::LuzoStdException("a::B", 11, std::bad_alloc()); },
         "luzo::_rt::LuzoStdException @ a::B:L11 : "},
        {"file not found", [] { return new io::LuzoFileNotFoundException("a::B", 12, "f"); },
         "luzo::io::LuzoFileNotFoundException @ a::B:L12 : f"},
        {"closed channel", [] { return new io::LuzoClosedChannelException("a::B", 13); },
         "luzo::io::LuzoClosedChannelException @ a::B:L13 : "},
        {"lock interrupted", [] { return new io::LuzoFileLockInterruptionException("a::B", 14, "i"); },
         "luzo::io::LuzoFileLockInterruptionException @ a::B:L14 : i"},
        {"data format", [] { return new util::zip::LuzoDataFormatException("luzo::util::zip::LuzoInflater", 15, "z"); },
         "luzo::_rt::LuzoDataFormatException @ luzo::util::zip::LuzoInflater:L15 : z"},
        {"interaction", [] { return new util::interaction::LuzoInteractionException("a::B", 16, "q"); },
         "luzo::security::LuzoInteractionException @ a::B:L16 : q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Takes ownership of the raw pointer, so a failing assertion further down does not leak
        // it.
        std::unique_ptr<LuzoException> e(c.make());
        EXPECT_EQ(c.expected, e->what());
        // The same line through the standard base, and again from the kept text.
        const std::exception& base = *e;
        EXPECT_EQ(c.expected, base.what());
        // A clone is of the same class and prints the same line.
        std::unique_ptr<LuzoException> clone(e->createClone());
        // Fatal on purpose, since the lines below dereference the clone.
        ASSERT_NE(nullptr, clone);
        const LuzoException& original = *e;
        const LuzoException& cloned = *clone;
        // On a reference to a polymorphic class typeid gives the dynamic type, so a clone sliced
        // to the root would fail here for the derived rows even if its text were right.
        EXPECT_EQ(typeid(original), typeid(cloned));
        EXPECT_EQ(c.expected, clone->what());
    }
}

// Catching by reference keeps the thrown object's dynamic type, which is why what() can still name
// LuzoFileNotFoundException inside a handler for the root.
TEST(LuzoExceptionTest, ThrownByValueCaughtThroughTheRoot) {
    try {
        throw luzo::io::LuzoFileNotFoundException(RAF, 40, "gone");
    } catch (const LuzoException& e) {
        EXPECT_STREQ("luzo::io::LuzoFileNotFoundException @ luzo::io::LuzoRandomAccessFile:L40 : gone", e.what());
        EXPECT_EQ(RAF, e.getClazzName());
        EXPECT_EQ(40, e.getLineNumber());
        EXPECT_EQ("gone", e.getMessage());
    }
}

// The chain is built from the innermost out, as each constructor takes the address of an existing
// cause. getMessage() gives the exception's own message, getMessages() joins the chain with spaces
// ("a b c"), and what() joins whole lines with " > ".
TEST(LuzoExceptionTest, ChainedMessagesAndWhatOverThreeLevels) {
    const LuzoIOException c("luzo::C", 3, "c");
    const luzo::_rt::LuzoIllegalStateException b("luzo::B", 2, "b", &c);
    const LuzoException a("luzo::A", 1, "a", &b);

    EXPECT_EQ("a b c", a.getMessages());
    EXPECT_EQ("b c", b.getMessages());
    EXPECT_EQ("c", c.getMessages());
    EXPECT_EQ("a", a.getMessage());
    EXPECT_STREQ(
        "luzo::_rt::LuzoException @ luzo::A:L1 : a > "
        "luzo::_rt::LuzoIllegalStateException @ luzo::B:L2 : b > "
        "luzo::io::LuzoIOException @ luzo::C:L3 : c",
        a.what());

    // These are fatal because the checks after them walk one and two causes deep, and a missing
    // link would make their failures misleading.
    ASSERT_TRUE(a.hasCause());
    ASSERT_TRUE(a.getCause().hasCause());
    EXPECT_FALSE(a.getCause().getCause().hasCause());
    // The causes are copies of their own class, not the caller's objects.
    EXPECT_NE(&b, &a.getCause());
    // Holds only if copying b into a also copied b's cause as a LuzoIOException, so the copy is
    // deep and keeps classes at the second level too.
    EXPECT_TRUE(LuzoIOException::clazzOf(a.getCause().getCause()));
}

// The space between messages is added only when there is text on both sides: "" with cause "inner"
// gives "inner", not " inner", while "outer" gives "outer inner".
TEST(LuzoExceptionTest, ChainedMessagesSkipEmptyParts) {
    const LuzoException inner("luzo::C", 3, "inner");
    struct Case {
        const char* label;
        LuzoException e;
        std::string messages;
    };
    // Holding the rows by value slices nothing here, as they are built as the root class itself. A
    // null cause pointer is accepted and behaves as if no cause had been given.
    const Case cases[] = {
        {"cause only", LuzoException("luzo::A", 1, &inner), "inner"},
        {"empty own message", LuzoException("luzo::A", 1, "", &inner), "inner"},
        {"own and cause", LuzoException("luzo::A", 1, "outer", &inner), "outer inner"},
        {"no cause, no message", LuzoException("luzo::A", 1), ""},
        {"null cause", LuzoException("luzo::A", 1, "m", nullptr), "m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.messages, c.e.getMessages());
    }
    // Unlike getMessages(), what() does not skip an empty message. The outer line ends in " : "
    // and " > " follows it directly, hence the two spaces in a row.
    EXPECT_STREQ("luzo::_rt::LuzoException @ luzo::A:L1 :  > luzo::_rt::LuzoException @ luzo::C:L3 : inner",
                 cases[0].e.what());
}

TEST(LuzoExceptionTest, WithoutCauseGetCauseIsTheNullCause) {
    const LuzoException e("luzo::A", 1, "m");
    EXPECT_FALSE(e.hasCause());
    const LuzoException& none = e.getCause();
    // Compares addresses, so an equal but separate empty exception would not pass.
    EXPECT_EQ(&LuzoException::NULL_CAUSE_, &none);
    EXPECT_EQ("", none.getClazzName());
    EXPECT_EQ("", none.getMessage());
    EXPECT_EQ(0, none.getLineNumber());
    EXPECT_FALSE(none.hasCause());
    EXPECT_STREQ("luzo::_rt::LuzoException @ :L0 : ", none.what());
}

// Losing the cause must not spoil the outer exception: it reports its own message and line as if
// it had been built without one.
TEST(LuzoExceptionTest, CauseThatCannotBeClonedIsNotHeld) {
    const UnclonableException cause("luzo::C", 3, "c");
    const LuzoException e("luzo::A", 1, "a", &cause);
    EXPECT_FALSE(e.hasCause());
    EXPECT_EQ("a", e.getMessages());
    EXPECT_STREQ("luzo::_rt::LuzoException @ luzo::A:L1 : a", e.what());
}

// Heap objects let the test end the lifetimes of the cause and the source at chosen points, before
// the copies are read.
TEST(LuzoExceptionTest, CopiesAndClonesOutliveTheirSource) {
    auto cause = std::make_unique<LuzoIOException>("luzo::C", 3, "c");
    auto source = std::make_unique<luzo::_rt::LuzoNullPointerException>("luzo::B", 2, "b", cause.get());
    cause.reset();  // the exception holds its own copy
    // Taken while the source is still alive and after its cause is gone, so it already depends on
    // the held copy.
    const std::string line = source->what();

    std::unique_ptr<LuzoException> clone(source->createClone());
    luzo::_rt::LuzoNullPointerException copy(*source);
    // Starts with another class name, line, message and a cause of its own, so the assignment
    // below has to replace old state and not merely fill empty fields.
    luzo::_rt::LuzoNullPointerException assigned("luzo::Z", 9, "z", &copy);
    assigned = *source;
    // The checks come after this, so a copy that still pointed into the source or its cause would
    // be reading freed memory.
    source.reset();

    // Non-owning pointers to the root, so one loop covers the clone, the copy and the assigned
    // object.
    const LuzoException* held[] = {clone.get(), &copy, &assigned};
    for (const LuzoException* e : held) {
        ASSERT_TRUE(e->hasCause());
        EXPECT_EQ("luzo::C", e->getCause().getClazzName());
        EXPECT_EQ("c", e->getCause().getMessage());
        EXPECT_EQ("b c", e->getMessages());
        EXPECT_EQ(line, e->what());
        EXPECT_TRUE(LuzoIOException::clazzOf(e->getCause()));
    }
    // An assignment that released its old cause before copying the new one would lose it here,
    // where both sides are the same object.
    const auto& self = assigned;
    assigned = self;  // self-assignment keeps everything
    EXPECT_EQ(line, assigned.what());
}

// The order matters: what() is called before relabel(), so the line with "first" is already
// composed. Afterwards getMessage() says "second" while what() still says "first".
TEST(LuzoExceptionTest, WhatIsComposedOnceAndCopiesKeepIt) {
    RelabelledException e("luzo::A", 1, "first");
    const std::string line = e.what();
    e.relabel("second");
    EXPECT_EQ("second", e.getMessage());
    EXPECT_EQ(line, e.what());

    // The clone carries the composed line as well as the new message; if it composed the line
    // afresh, it would print "second".
    std::unique_ptr<LuzoException> clone(e.createClone());
    EXPECT_EQ(line, clone->what());
    EXPECT_EQ("second", clone->getMessage());
}

// clazzOf() tests for the exact class and not for kinship. A LuzoFileNotFoundException converts to
// LuzoIOException, yet LuzoIOException::clazzOf() answers false for it, so code that wants the
// derived classes too cannot rely on this call.
TEST(LuzoExceptionTest, ClazzOfAnswersOnlyForTheClassItself) {
    using namespace luzo;
    const io::LuzoIOException io("a", 1);
    const io::LuzoFileNotFoundException notFound("a", 1);
    const io::LuzoClosedChannelException closed("a", 1);
    const io::LuzoFileLockInterruptionException interrupted("a", 1);
    const _rt::LuzoUnsupportedOperationException unsupported("a", 1);
    const _rt::LuzoSecurityException security("a", 1);
    const _rt::LuzoUnpermittedOperationException unpermitted("a", 1);
    const _rt::LuzoRuntimeException runtime("a", 1);

    struct Case {
        const char* label;
        bool answer;
        bool expected;
    };
    // The answers are computed while the table is built, so the label is what ties a failure in
    // the loop to the pair that was asked.
    const Case cases[] = {
        {"io on io", io::LuzoIOException::clazzOf(io), true},
        {"io on not found", io::LuzoIOException::clazzOf(notFound), false},
        {"io on closed", io::LuzoIOException::clazzOf(closed), false},
        {"not found on itself", io::LuzoFileNotFoundException::clazzOf(notFound), true},
        {"not found on io", io::LuzoFileNotFoundException::clazzOf(io), false},
        {"closed on itself", io::LuzoClosedChannelException::clazzOf(closed), true},
        {"interrupted on itself", io::LuzoFileLockInterruptionException::clazzOf(interrupted), true},
        {"interrupted on closed", io::LuzoFileLockInterruptionException::clazzOf(closed), false},
        {"unsupported on itself", _rt::LuzoUnsupportedOperationException::clazzOf(unsupported), true},
        {"unsupported on runtime", _rt::LuzoUnsupportedOperationException::clazzOf(runtime), false},
        {"security on itself", _rt::LuzoSecurityException::clazzOf(security), true},
        {"security on unpermitted", _rt::LuzoSecurityException::clazzOf(unpermitted), false},
        {"unpermitted on itself", _rt::LuzoUnpermittedOperationException::clazzOf(unpermitted), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.expected, c.answer);
    }
}

// A positive errno appends the system's text to the message after a space, and alone if the
// message is empty. Zero and negative values add nothing, and getErrno() then gives 0: for -5 the
// message stays "m".
TEST(LuzoExceptionTest, IOExceptionErrnoAddsTheSystemText) {
    const std::string ebadf = LuzoStdException::toErrorMessage(EBADF);
    // With an empty system text the first two rows could not show that anything was appended.
    ASSERT_FALSE(ebadf.empty());
    struct Case {
        const char* label;
        LuzoIOException e;
        int32_t errnum;
        std::string message;
    };
    // The not-found row is sliced to LuzoIOException when stored. Its errno and message survive
    // because they belong to the base part.
    const Case cases[] = {
        {"positive", LuzoIOException(RAF, 1, "Getting a current position was failed.", EBADF), EBADF,
         "Getting a current position was failed. " + ebadf},
        {"empty message", LuzoIOException(RAF, 1, "", EBADF), EBADF, ebadf},
        {"zero", LuzoIOException(RAF, 1, "m", 0), 0, "m"},
        {"negative", LuzoIOException(RAF, 1, "m", -5), 0, "m"},
        {"not found passes it on", luzo::io::LuzoFileNotFoundException(RAF, 1, "m", ENOENT), ENOENT,
         "m " + LuzoStdException::toErrorMessage(ENOENT)},
        {"without errno", LuzoIOException(RAF, 1, "m"), 0, "m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.errnum, c.e.getErrno());
        EXPECT_EQ(c.message, c.e.getMessage());
        // The rows have no cause, so the chained text must equal the exception's own message.
        EXPECT_EQ(c.message, c.e.getMessages());
    }
    // Copies keep the errno value.
    const luzo::io::LuzoFileNotFoundException notFound(RAF, 1, "m", ENOENT);
    // The clone is owned through the parent type, so getErrno() is reached without a cast.
    std::unique_ptr<LuzoIOException> clone(notFound.createClone());
    EXPECT_EQ(ENOENT, clone->getErrno());
    LuzoIOException assigned;
    assigned = cases[0].e;
    EXPECT_EQ(EBADF, assigned.getErrno());
}

// The required size is kept beside the message and not written into it: withCause has size 12, yet
// its chained text is just "c". Without a size the value is 0.
TEST(LuzoExceptionTest, InsufficientBufferKeepsTheRequiredSize) {
    using luzo::_rt::LuzoInsufficientBufferException;
    const LuzoException cause("luzo::C", 1, "c");
    const LuzoInsufficientBufferException plain("a", 1);
    const LuzoInsufficientBufferException sized("a", 1, 4096);
    const LuzoInsufficientBufferException withCause("a", 1, 12, &cause);
    // 1ULL << 40 is 1099511627776, too large for 32 bits. Narrowing it to 32 bits anywhere on the
    // way would leave 0, so the check also covers the width of the field.
    const LuzoInsufficientBufferException both("a", 1, 1ULL << 40, "m", &cause);
    EXPECT_EQ(0U, plain.getRequired());
    EXPECT_EQ(4096U, sized.getRequired());
    EXPECT_EQ(12U, withCause.getRequired());
    EXPECT_EQ("c", withCause.getMessages());
    EXPECT_EQ(1ULL << 40, both.getRequired());
    EXPECT_EQ("m c", both.getMessages());

    std::unique_ptr<LuzoInsufficientBufferException> clone(both.createClone());
    EXPECT_EQ(1ULL << 40, clone->getRequired());
    LuzoInsufficientBufferException assigned;
    assigned = sized;
    EXPECT_EQ(4096U, assigned.getRequired());
}

// The constructors differ in their arguments: a lone number is an error code, while a number with
// a bool is a signal, where true means stopped and false means signalled. Signal numbers that were
// not given read -1, and a missing error code reads 0.
TEST(LuzoExceptionTest, StdExceptionForms) {
    const std::string text2 = LuzoStdException::toErrorMessage(ENOENT);
    const std::string text0 = LuzoStdException::toErrorMessage(0);
    ASSERT_FALSE(text2.empty());
    const std::string code2 = "Error code (" + std::to_string(ENOENT) + ", " + text2 + ")";
    // The system may have no text for 0, in which case the comma goes as well and the result is
    // "Error code (0)".
    const std::string code0 = "Error code (0" + (text0.empty() ? std::string() : ", " + text0) + ")";
    const std::string segv = "Signal (" + std::to_string(SIGSEGV) + ")";
    const std::string stop = "Signal (" + std::to_string(SIGSTOP) + ")";

    struct Case {
        const char* label;
        LuzoStdException e;
        std::string message;
        bool hasCode;
        int32_t code;
        int32_t signaled;
        int32_t stopped;
    };
    // With a code, an empty message still gets its separating space, so the text starts with a
    // blank, unlike in LuzoIOException. The text of a std::exception is dropped. A signal number
    // of 0 or below produces the error code form for 0, although hasErrorCode() stays false; the
    // number itself is kept, as -4 in getStoppedSignum() shows.
    const Case cases[] = {
        {"plain", LuzoStdException("a", 1), "", false, 0, -1, -1},
        {"message", LuzoStdException("a", 1, "m"), "m", false, 0, -1, -1},
        {"bad_alloc", LuzoStdException("a", 1, std::bad_alloc()), "", false, 0, -1, -1},
        {"std exception", LuzoStdException("a", 1, std::runtime_error("not kept")), "", false, 0, -1, -1},
        {"error code", LuzoStdException("a", 1, ENOENT), code2, true, ENOENT, -1, -1},
        {"message and code", LuzoStdException("a", 1, "open", ENOENT), "open " + code2, true, ENOENT, -1, -1},
        {"empty message and code", LuzoStdException("a", 1, "", ENOENT), " " + code2, true, ENOENT, -1, -1},
        {"signalled", LuzoStdException("a", 1, SIGSEGV, false), segv, false, 0, SIGSEGV, -1},
        {"stopped", LuzoStdException("a", 1, SIGSTOP, true), stop, false, 0, -1, SIGSTOP},
        {"message and signal", LuzoStdException("a", 1, "run", SIGSEGV, false), "run " + segv, false, 0, SIGSEGV, -1},
        {"message and stop", LuzoStdException("a", 1, "run", SIGSTOP, true), "run " + stop, false, 0, -1, SIGSTOP},
        {"signal zero", LuzoStdException("a", 1, 0, false), code0, false, 0, 0, -1},
        {"stopped negative", LuzoStdException("a", 1, -4, true), code0, false, 0, -1, -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.message, c.e.getMessage());
        EXPECT_EQ(c.hasCode, c.e.hasErrorCode());
        EXPECT_EQ(c.code, c.e.getErrorCode());
        EXPECT_EQ(c.signaled, c.e.getSignaledSignum());
        EXPECT_EQ(c.stopped, c.e.getStoppedSignum());
        // Presence means a number above zero, so -1, 0 and -4 alike answer no.
        EXPECT_EQ(c.signaled > 0, c.e.hasSignaledSignum());
        EXPECT_EQ(c.stopped > 0, c.e.hasStoppedSignum());
        EXPECT_EQ("luzo::_rt::LuzoStdException @ a:L1 : " + c.message, c.e.what());

        // The numbers are stored apart from the message, so equal text would not prove that the
        // clone has them.
        std::unique_ptr<LuzoStdException> clone(c.e.createClone());
        EXPECT_EQ(c.code, clone->getErrorCode());
        EXPECT_EQ(c.signaled, clone->getSignaledSignum());
        EXPECT_EQ(c.stopped, clone->getStoppedSignum());
    }
}

// A cause can be given without a message; the empty part then leaves two spaces before the ">" in
// what(), but none in getMessages().
TEST(LuzoExceptionTest, StdExceptionWithCauseAndAssignment) {
    const LuzoIOException cause("luzo::C", 2, "c");
    const LuzoStdException e("a", 1, &cause);
    EXPECT_EQ("c", e.getMessages());
    EXPECT_STREQ("luzo::_rt::LuzoStdException @ a:L1 :  > luzo::io::LuzoIOException @ luzo::C:L2 : c", e.what());

    LuzoStdException assigned("b", 5, SIGSEGV, false);
    assigned = LuzoStdException("a", 1, ENOENT);
    EXPECT_TRUE(assigned.hasErrorCode());
    EXPECT_EQ(-1, assigned.getSignaledSignum());
    EXPECT_EQ(1, assigned.getLineNumber());
}

TEST(LuzoExceptionTest, ToErrorMessageIsTheSystemText) {
    // strerror() may reuse its buffer on a later call, so its text is copied into a string for the
    // comparison.
    EXPECT_EQ(std::string(strerror(EACCES)), LuzoStdException::toErrorMessage(EACCES));
    EXPECT_FALSE(LuzoStdException::toErrorMessage(ENOENT).empty());
}

}  // namespace
