/*
 * Checks the wire form of a signature record, of a credential body that may carry one, and of a
 * bundle that sends several bodies as a run. Tests build an object through its setters, send it
 * into a memory filter that collects the bytes, and compare sizes or literal bytes. They then feed
 * bytes to a fresh object, because a record or body is written only once per object. Contradictory
 * content is expected to raise KivpStructException, while input that ends too early raises
 * KivtIOException.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "protocol/messages/struct/body/kivp_struct_digital_signature.h"
#include "protocol/messages/struct/body/kivp_struct_x509_credential_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_x509_credential_extension_bundle.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using namespace _kiv::proto::msg::_struct::body;
using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::transport::io::KivtIOException;
using Bytes = std::vector<uint8_t>;
using Credential = KivpStructX509CredentialExtensionBody;
using Bundle = KivpStructX509CredentialExtensionBundle;

// Byte i is start + 7 * i modulo 256, so pattern(3, 1) gives 1, 8, 15. Neighbouring bytes differ,
// which makes a copy shifted by one or taken from the wrong field fail the comparison.
Bytes pattern(size_t n, uint8_t start) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(start + i * 7);
    }
    return b;
}

// Takes the body by non-const reference because fixing changes it; callers read the computed
// length and padding from the same object afterwards. Lengths are fixed before the next id is set,
// and the returned bytes cover both send calls, so a second write would show up as extra data.
Bytes sentBody(Credential& body, uint8_t next = 0) {
    kiv_testing::KivpMemoryFilter memory;
    body._fix2send();
    body.setNextMessageBody(next);
    body.s_send(memory.filter.get());
    body.s_send(memory.filter.get());  // written once
    return memory.stage->sent;
}

// The record is an eight-byte fixed part (algorithm, three reserved bytes, two 16-bit lengths with
// the high byte first) followed by message and signature: 8 + 3 + 2 = 13.
TEST(KivpStructDigitalSignatureTest, RecordLayoutAndEmptyRecord) {
    KivpStructDigitalSignature record;
    record.setAlgorithm(1);
    // The temporary vector dies at the end of the statement, so the comparison further down holds
    // only if the setter copies the bytes.
    record.setMessage(3, Bytes{'a', 'b', 'c'}.data());
    record.setSignature(2, Bytes{0xEE, 0xFF}.data());
    EXPECT_EQ(record._length(), 13u);
    kiv_testing::KivpMemoryFilter out;
    EXPECT_EQ(record.s_send(out.filter.get()), 13u);
    EXPECT_EQ(record.s_send(out.filter.get()), 0u);
    EXPECT_EQ(out.stage->sent, (Bytes{1, 0, 0, 0, 0, 3, 0, 2, 'a', 'b', 'c', 0xEE, 0xFF}));

    KivpStructDigitalSignature back;
    kiv_testing::KivpMemoryFilter in;
    in.feed({1, 9, 9, 9, 0, 3, 0, 2, 'a', 'b', 'c', 0xEE, 0xFF});  // reserved bytes ignored
    EXPECT_EQ(back.s_recv(in.filter.get()), 13u);
    EXPECT_EQ(back.getAlgorithm(), 1u);
    EXPECT_EQ(Bytes(back.getMessagePtr(), back.getMessagePtr() + 3), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(Bytes(back.getSignaturePtr(), back.getSignaturePtr() + 2), (Bytes{0xEE, 0xFF}));

    // With both lengths zero the record is just its fixed eight bytes, and the pointers stay null
    // instead of pointing at empty buffers.
    KivpStructDigitalSignature empty;
    kiv_testing::KivpMemoryFilter none;
    none.feed({1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(empty.s_recv(none.filter.get()), 8u);
    EXPECT_EQ(empty.getMessagePtr(), nullptr);
    EXPECT_EQ(empty.getSignaturePtr(), nullptr);
    EXPECT_EQ(empty._length(), 8u);
}

TEST(KivpStructDigitalSignatureTest, RefusalsAndShortReads) {
    KivpStructDigitalSignature record;
    // Both setters share a signature, so one loop over member pointers checks that they refuse a
    // null buffer of length 4 with the same text.
    for (auto set : {&KivpStructDigitalSignature::setMessage, &KivpStructDigitalSignature::setSignature}) {
        try {
            (record.*set)(4, nullptr);
            // Reached only when the setter returns without throwing.
            ADD_FAILURE();
        } catch (const KivpStructException& e) {
            EXPECT_EQ(e.getMessage(), "The given length of a path is over zero, but the given buffer for that is null.");
        }
    }
    // Position 5 falls inside the fixed eight bytes and position 10 falls two bytes into the
    // three-byte message, so both the fixed read and the variable read are seen to fail.
    for (size_t cut : {size_t{5}, size_t{10}}) {
        KivpStructDigitalSignature back;
        kiv_testing::KivpMemoryFilter in;
        in.feed({1, 0, 0, 0, 0, 3, 0, 2, 'a', 'b', 'c', 0xEE, 0xFF}, cut);
        EXPECT_THROW(back.s_recv(in.filter.get()), KivtIOException);
    }
}

TEST(KivpStructX509CredentialTest, CertificateWithoutSignature) {
    const Bytes certificate = pattern(1000, 1);
    Credential body;
    body.setFlags(Credential::FLAGS_CERTIFICATE_);
    body.setEncoded(1000, certificate.data());
    const Bytes wire = sentBody(body, 18);
    // 8 fixed bytes + 1000 encoded bytes = 1008, already a multiple of 8, so there is no padding
    // and the length field holds 1008 / 8 = 126.
    EXPECT_EQ(body._mean_length(), 1008u);
    EXPECT_EQ(body._get_pad_length(), 0u);
    EXPECT_EQ(body.getLength(), 126u);
    ASSERT_EQ(wire.size(), 1008u);
    // In order: next id, pad length, 16-bit length in eight-byte units, flags, a zero byte, and
    // the encoded length 1000 as 0x03E8.
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 8), (Bytes{18, 0, 0, 126, 0x80, 0, 0x03, 0xE8}));

    Credential back;
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    EXPECT_EQ(back.s_recv(in.filter.get()), 1008u);
    EXPECT_TRUE(back.hasFlags(Credential::FLAGS_CERTIFICATE_));
    EXPECT_FALSE(back.hasDigitalSignature());
    EXPECT_EQ(Bytes(back.getEncodedPtr(), back.getEncodedPtr() + back.getEncodedLength()), certificate);
}

TEST(KivpStructX509CredentialTest, CertificateWithSignature) {
    const Bytes certificate = pattern(1000, 2);
    const Bytes message = pattern(32, 3);
    const Bytes signature = pattern(256, 4);
    Credential body;
    body.setFlags(Credential::FLAGS_CERTIFICATE_);
    body.setEncoded(1000, certificate.data());
    body.setDigitalSignature(1, 32, message.data(), 256, signature.data());
    const Bytes wire = sentBody(body);
    // The signature record adds 8 + 32 + 256 = 296 bytes to the 1008 of the body, giving 1304, or
    // 163 units of eight.
    EXPECT_EQ(body._mean_length(), 1304u);
    EXPECT_EQ(body._get_pad_length(), 0u);
    EXPECT_EQ(body.getLength(), 163u);
    ASSERT_EQ(wire.size(), 1304u);
    // The certificate bit 0x80 joined by the signature bit 0x01, which the test never set itself:
    // attaching the record did.
    EXPECT_EQ(wire[4], 0x81u);
    // The record starts right behind the encoded data, at 8 + 1000. Its last two bytes are the
    // signature length 256.
    EXPECT_EQ(Bytes(wire.begin() + 1008, wire.begin() + 1016), (Bytes{1, 0, 0, 0, 0, 32, 1, 0}));

    Credential back;
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    EXPECT_EQ(back.s_recv(in.filter.get()), 1304u);
    ASSERT_TRUE(back.hasDigitalSignature());
    EXPECT_EQ(back.getDigitalSignatureAlgorithm(), 1u);
    EXPECT_EQ(Bytes(back.getDigitalSignatureMessagePtr(),
                    back.getDigitalSignatureMessagePtr() + back.getDigitalSignatureMessageLength()),
              message);
    EXPECT_EQ(Bytes(back.getDigitalSignatureSignaturePtr(),
                    back.getDigitalSignatureSignaturePtr() + back.getDigitalSignatureSignatureLength()),
              signature);

    // Clearing has to drop flag and record together; the getter then answers null rather than a
    // pointer into the removed record.
    body.clearDigitalSignature();
    EXPECT_FALSE(body.hasFlags(Credential::FLAGS_DIGITAL_SIGNATURE_));
    EXPECT_EQ(body.getDigitalSignatureMessagePtr(), nullptr);
}

TEST(KivpStructX509CredentialTest, SignatureBitFollowsTheRecordOnly) {
    Credential body;
    // Asking for the signature bit directly has no effect, because the bit on the wire must match
    // the presence of a record.
    body.setFlags(Credential::FLAGS_PUBLIC_KEY_ | Credential::FLAGS_DIGITAL_SIGNATURE_);
    EXPECT_FALSE(body.hasFlags(Credential::FLAGS_DIGITAL_SIGNATURE_));
    // A length of 4 with a null buffer is refused before any record is attached, so the body stays
    // as it was.
    EXPECT_THROW(body.setDigitalSignature(1, 4, nullptr, 0, nullptr), KivpStructException);
    EXPECT_FALSE(body.hasDigitalSignature());  // nothing changed
    // Null buffers are accepted when their lengths are zero, and even such an empty record turns
    // the bit on. Clearing the flag afterwards does not remove it.
    body.setDigitalSignature(1, 0, nullptr, 0, nullptr);
    body.clearFlags(Credential::FLAGS_DIGITAL_SIGNATURE_);
    EXPECT_TRUE(body.hasFlags(Credential::FLAGS_DIGITAL_SIGNATURE_));
    EXPECT_THROW(body.setEncoded(3, nullptr), KivpStructException);
    const Bytes wire = sentBody(body);
    // 8 + 8 bytes make two units; 0x41 is the public key bit 0x40 with the signature bit 0x01. The
    // encoded length is 0 since the refused setEncoded left nothing behind.
    EXPECT_EQ(wire, (Bytes{0, 0, 0, 2, 0x41, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(KivpStructX509CredentialTest, InconsistentBodiesAreRefused) {
    struct Case {
        const char* name;
        Bytes wire;
    };
    // The second case has one unit, all used by the fixed part, yet claims 4 encoded bytes. The
    // third needs 8 + 8 + 9 = 25 bytes in a body of 16. The last adds up (8 + 0 + 8 = 16), so only
    // the pad is wrong: rounding up to eight never takes more than 7.
    const Case cases[] = {
        // No signature flag, but 8 signature-like bytes inside the declared length.
        {"signature without flag", {0, 0, 0, 2, 0x80, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"encoded past body", {0, 0, 0, 1, 0x80, 0, 0, 4, 1, 2, 3, 4}},
        {"record past body", {0, 0, 0, 2, 0x81, 0, 0, 0, 1, 0, 0, 0, 0, 9, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"pad of eight", {0, 8, 0, 2, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Credential back;
        kiv_testing::KivpMemoryFilter in;
        in.feed(c.wire);
        EXPECT_THROW(back.s_recv(in.filter.get()), KivpStructException);
    }
}

TEST(KivpStructX509CredentialTest, ShortEncodedData) {
    Credential back;
    kiv_testing::KivpMemoryFilter in;
    // The lengths agree here, 8 + 4 + 4 of padding = 16, but the input stops after two of the four
    // encoded bytes. The failure is therefore an I/O one and not a refused structure.
    in.feed({0, 4, 0, 2, 0x80, 0, 0, 4, 1, 2});
    EXPECT_THROW(back.s_recv(in.filter.get()), KivtIOException);
}

TEST(KivpStructX509CredentialBundleTest, ThreeEntriesTravelAsARun) {
    Bundle bundle;
    const Bytes own = pattern(40, 1);
    bundle.setFlags(Credential::FLAGS_CERTIFICATE_);
    bundle.setEncoded(40, own.data());
    bundle.setDigitalSignature(1, 2, Bytes{7, 8}.data(), 3, Bytes{4, 5, 6}.data());
    // fix() appends the current entry, so the next setter starts a new entry instead of changing
    // this one.
    bundle.fix();
    for (uint8_t i = 0; i < 2; ++i) {
        const Bytes chain = pattern(10 + i, static_cast<uint8_t>(0x40 + i));
        bundle.setEncoded(static_cast<uint16_t>(chain.size()), chain.data());
        bundle.fix();
    }
    bundle.setEncoded(5, pattern(5, 0).data());  // built, never fixed: not sent
    EXPECT_EQ(bundle.size(), 3u);

    bundle._fix2send();
    bundle.setNextMessageBody(19);  // reaches the last entry
    kiv_testing::KivpMemoryFilter out;
    bundle.s_send(out.filter.get());
    const Bytes& wire = out.stage->sent;
    ASSERT_EQ(wire.size(), bundle._length());
    // 8 + 40 + 13 = 61 -> 64; 8 + 10 -> 24; 8 + 11 -> 24.
    ASSERT_EQ(wire.size(), 112u);
    // The entries start at 0, 64 and 64 + 24 = 88. The first two name 18, another credential, as
    // what follows, and only the last carries the id given to the bundle.
    EXPECT_EQ(wire[0], 18u);
    EXPECT_EQ(wire[64], 18u);
    EXPECT_EQ(wire[88], 19u);

    Bundle back;
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    // One call reads the whole run and takes in all three entries.
    EXPECT_EQ(back.s_recv(in.filter.get()), 112u);
    EXPECT_EQ(back.size(), 3u);
    EXPECT_EQ(back.getNextMessageBody(), 19u);
    back.resetIterator();
    ASSERT_TRUE(back.hasNext());
    back.next();
    EXPECT_TRUE(back.hasFlags(Credential::FLAGS_CERTIFICATE_));
    EXPECT_EQ(Bytes(back.getEncodedPtr(), back.getEncodedPtr() + back.getEncodedLength()), own);
    EXPECT_EQ(back.getDigitalSignatureSignatureLength(), 3u);
    back.next();
    EXPECT_FALSE(back.hasDigitalSignature());
    EXPECT_EQ(back.getEncodedLength(), 10u);
    back.next();
    EXPECT_EQ(back.getEncodedLength(), 11u);
    EXPECT_FALSE(back.hasNext());
    EXPECT_THROW(back.next(), KivpStructException);
}

TEST(KivpStructX509CredentialBundleTest, IteratorAndCurrentEntry) {
    Bundle bundle;
    EXPECT_FALSE(bundle.hasNext());
    // With no current entry the getters answer null or false instead of failing.
    EXPECT_EQ(bundle.getEncodedPtr(), nullptr);
    EXPECT_FALSE(bundle.hasFlags(Credential::FLAGS_CERTIFICATE_));
    bundle.fix();  // nothing current: nothing appended
    EXPECT_EQ(bundle.size(), 0u);
    for (uint8_t i = 1; i <= 2; ++i) {
        // The pointer refers to the loop variable, so reading 2 back later also shows that the
        // entry holds its own copy.
        bundle.setEncoded(1, &i);
        bundle.fix();
    }
    bundle.resetIterator();
    bundle.next();
    bundle.fix();  // an entry reached by next() is not appended again
    EXPECT_EQ(bundle.size(), 2u);
    bundle.next();
    EXPECT_EQ(bundle.getEncodedPtr()[0], 2u);
    EXPECT_THROW(bundle.next(), KivpStructException);
    EXPECT_THROW(bundle.setNextMessageBody(0x80 | 19), KivpStructException);

    // An empty bundle goes through the normal call order without an error and writes nothing.
    Bundle empty;
    empty._fix2send();
    empty.setNextMessageBody(5);
    EXPECT_EQ(empty._length(), 0u);
    kiv_testing::KivpMemoryFilter out;
    empty.s_send(out.filter.get());
    EXPECT_TRUE(out.stage->sent.empty());
}

TEST(KivpStructX509CredentialBundleTest, MustUnderstandBitIsRefusedAtTheLastEntry) {
    Bundle bundle;
    bundle.setEncoded(1, Bytes{1}.data());
    bundle.fix();
    // The bit is accepted and readable at first; the refusal comes only when the bundle is fixed
    // for sending.
    bundle.setMustUnderstand();
    EXPECT_TRUE(bundle.isMustUnderstand());
    EXPECT_THROW(bundle._fix2send(), KivpStructException);
}

}  // namespace
