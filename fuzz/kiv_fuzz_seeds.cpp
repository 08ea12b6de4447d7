// Writes the seed corpora of the fuzz targets from the project's own send paths:
//   kiv_fuzz_seeds <corpus directory>
// Each target gets a directory of inputs, one file each, named by what it holds. The results
// are committed; run again after a send path changes (secure seeds differ on every run, each
// message having a fresh IV).

#include "fuzz/kiv_fuzz_seeds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/cutil/luzo_sshwire.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_messages.h"
#include "fuzz/kiv_fuzz_receive.h"
#include "protocol/messages/filter/kivp_message_compression_filter.h"
#include "protocol/messages/filter/kivp_message_decryption_filter.h"
#include "protocol/messages/filter/kivp_message_encryption_filter.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_multiple_file_sync_request_message.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_secure_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_single_file_request_message.h"
#include "protocol/messages/kivp_single_file_sync_response_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/messages/struct/body/kivp_struct_file_response.h"
#include "testing/kivp_memory_filter.h"

using namespace _kiv::proto::msg;
using kiv_fuzz::Bytes;
using luzo::io::LuzoFileAttributes;

namespace kiv_fuzz::seeds {

// Set by main from its one argument before the first seed function runs. write joins each target's
// directory onto it, so a seed written earlier would land under the current directory instead.
std::filesystem::path root;
// Goes from false to true and is not reset: a bad seed is reported, the run carries on, and main
// turns the flag into exit status 1 at the end. One run can therefore report several bad seeds.
bool failed = false;

// Creates the target's directory when it is first needed and replaces a file of the same name.
// Files under other names are left alone, so a seed that is renamed or dropped in the code stays
// on disk until someone deletes it.
void write(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::filesystem::path dir = root / target;
    std::filesystem::create_directories(dir);
    // Binary mode keeps every byte as given, and trunc makes sure that a seed shorter than its
    // predecessor does not keep the old tail.
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies by the string's own length, not up to a zero byte, so texts that start with the byte 0
// arrive whole.
void writeText(const std::string& target, const std::string& name, const std::string& text) {
    write(target, name, Bytes(text.begin(), text.end()));
}

// Reports and returns, it does not stop the run. A caller that cannot go on after the failure has
// to return by itself.
void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    failed = true;
}

}  // namespace kiv_fuzz::seeds

using kiv_fuzz::seeds::failed;
using kiv_fuzz::seeds::root;
using kiv_fuzz::seeds::write;
using kiv_fuzz::seeds::writeText;

namespace {


// Gives a malloc block that nothing here frees: the callers pass it straight to setData or
// setDigest of a chunk message. Use it for those arguments only, since a copy kept elsewhere would
// need its own free.
void* heapCopy(const Bytes& bytes) {
    // malloc(0) may return null, so empty input still asks for one byte. memcpy is skipped in that
    // case because data() of an empty vector may be null as well.
    void* p = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty()) {
        std::memcpy(p, bytes.data(), bytes.size());
    }
    return p;
}

// Repeatable filler, so that seeds made from it do not change from run to run. The cast keeps the
// low eight bits: the bytes go 1, 14, 27 and so on up to 248 at index 19, then 261 wraps to 5 at
// index 20. As 13 is odd, the sequence repeats only after 256 bytes.
Bytes pattern(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    return bytes;
}

// While set, each message sent takes the next sequence of a bonded session's channels.
uint32_t* stampNext = nullptr;

// Turns a message into its wire bytes. The stamp is set first because wireOf reads the message as
// it stands at that moment. With stampNext null, sequence and acknowledgment are left as the
// message has them.
template <class Message>
Bytes sent(Message& message) {
    if (stampNext != nullptr) {
        // The number is taken before the counter moves on: with a counter of 0 the first message
        // gets 0 and the next one 1. Each call uses up a number, so the order of the sent calls
        // decides the numbering.
        message.setMessageSequence((*stampNext)++);
        message.setMessageAcknowledgment(0);
    }
    return kiv_fuzz::wireOf(message);
}

// Overload for a message made just for this call: it takes ownership and deletes the message once
// its bytes are copied out. A message that is needed afterwards must go through the reference
// overload, as in sent(*nop).
template <class Message>
Bytes sent(Message* taken) {
    std::unique_ptr<Message> message(taken);
    return sent(*message);
}

// Every top-level kind a sender makes, by the target that reads it.
std::vector<std::pair<std::string, Bytes>> plainMessages() {
    // The order of this list matters to the callers. messageSeeds joins the messages in this order
    // into one stream, and receiveSeeds swaps the second and third of those it keeps, so new kinds
    // are best added after the three nops.
    std::vector<std::pair<std::string, Bytes>> messages;
    // Builds paths such as "message_nop/session". Callers cut them at the first slash into target
    // directory and file name, and pick out signals, welcomes and hellos by the part up to the
    // slash, so a kind must not contain a slash itself.
    auto add = [&](const std::string& kind, const std::string& name, const Bytes& bytes) {
        messages.emplace_back("message_" + kind + "/" + name, bytes);
    };
    add("nop", "session", sent(KivpNopMessage::createInstance(true)));
    add("nop", "operation", sent(KivpNopMessage::createInstance(false)));
    {
        // Messages with extra fields live in a variable, because the setters have to run before
        // sent takes the bytes. The unique_ptr keeps ownership, hence the call with *nop.
        std::unique_ptr<KivpNopMessage> nop(KivpNopMessage::createInstance(true));
        nop->setFlags(KivpNopMessage::FLAGS_PAUSE_);
        nop->setAbort(0x9FFD);
        add("nop", "pause_abort", sent(*nop));
    }
    add("signal", "reset", sent(KivpSignalMessage::createInstance(1, true)));
    add("signal", "operation", sent(KivpSignalMessage::createInstance(2, false)));
    add("welcome", "session", sent(KivpWelcomeMessage::createInstance(true)));
    add("hello", "session", sent(KivpHelloMessage::createInstance(true)));
    {
        std::unique_ptr<KivpHelloMessage> hello(KivpHelloMessage::createInstance(true));
        hello->setFlags(KivpHelloMessage::FLAGS_SRC_);
        hello->setApplicationType(1);
        hello->setModes(65, 3, 17);
        hello->setOptions(0x80000001u);
        hello->setSessionFlags(0x08);
        hello->setQwtpCongModeRequest(2);
        // The value needs 33 bits: the upper 32-bit half holds 1 and the lower one 0x23456789, so
        // the seed has something in both halves of the field.
        hello->setBufferSize(0x123456789ULL);
        add("hello", "settings", sent(*hello));
    }
    add("request", "session", sent(KivpRequestMessage::createInstance(true)));
    {
        std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(false));
        request->setFlags(KivpRequestMessage::FLAGS_FIN_);
        request->setOperationIndicatorType(3);
        request->setOperationIndicatorSequence(0x1234);
        request->setOperationIndicatorFlags(0x01);
        request->setModes(2, 3, 1);
        // Text goes in as a length and a pointer, and the length leaves out the terminating zero:
        // 4 for "/tmp" here and 5 for "ls -l" below. Change a text and its length together.
        request->setPath('/', 4, reinterpret_cast<const uint8_t*>("/tmp"));
        request->setFinFlags(0x80);
        request->setFinExitCode(23);
        request->setOperationOptionsFlagOptions(0x01020304);
        request->setTextBlockText(5, reinterpret_cast<const uint8_t*>("ls -l"));
        add("request", "operation", sent(*request));
    }
    add("response", "session", sent(KivpResponseMessage::createInstance(true)));
    {
        std::unique_ptr<KivpSingleFileRequestMessage> request(
            KivpSingleFileRequestMessage::createInstance(KivpMessageHeader::createInstance(false), 7));
        add("single_file_request", "empty", sent(*request));
        std::unique_ptr<KivpSingleFileRequestMessage> withPath(
            KivpSingleFileRequestMessage::createInstance(KivpMessageHeader::createInstance(false), 8));
        withPath->setPath('/', 5, "a.txt", true, false, true, true);
        add("single_file_request", "path", sent(*withPath));
    }
    {
        add("multiple_file_request", "empty", sent(KivpMultipleFileRequestMessage::createInstance()));
        // The setters take no entry index; they apply to the entry whose sequence was set last.
        // Here the second setFileSequence follows without a fixFileRequest in between, whereas the
        // next message closes each of its entries explicitly.
        std::unique_ptr<KivpMultipleFileRequestMessage> message(KivpMultipleFileRequestMessage::createInstance());
        message->setFileSequence(11);
        message->setSourceIndex(3);
        message->setFileRequestType(1);
        message->setPath('/', 5, reinterpret_cast<const uint8_t*>("a/b.c"), true, false, false, true);
        message->setFileLength(1000);
        message->setLastModified(1700000000);
        message->setFileAttributes(1, 4, reinterpret_cast<const uint8_t*>("ATTR"));
        message->setTransferFileRequestExtraOptionsFlags(0x2000);
        message->setFileSequence(12);
        message->setFileRequestType(2);
        message->setFileLength(24);
        add("multiple_file_request", "two_entries", sent(*message));
    }
    {
        // Entries with every body an entry may carry, one after another, and entries without any.
        std::unique_ptr<KivpMultipleFileRequestMessage> message(KivpMultipleFileRequestMessage::createInstance());
        const auto bytes = [](const char* text) { return reinterpret_cast<const uint8_t*>(text); };
        // Each round adds three entries, of request types 1, 2 and 4, which gives nine in all with
        // the sequences 1, 101, 201, 2, 102, 202, 3, 103, 203. The full entry is thus followed by
        // a digest entry and a bare one, and then by another full one.
        for (uint32_t sequence = 1; sequence <= 3; ++sequence) {
            message->setFileSequence(sequence);
            message->setSourceIndex(sequence);
            message->setFileRequestType(1);
            message->setPath('/', 7, bytes("d/e/l.k"), true, false, true, true);
            message->setFileAttributes(1, 6, bytes("ATTRIB"));
            message->setFileLength(sequence * 10);
            message->setLastModified(-1);
            message->setLinkTargetName(9, bytes("../target"));
            message->setResumeRequestFlags(0x80);
            // Two directory requests go inside one file entry, for "d" and then "d/e", the parents
            // of the entry's path "d/e/l.k". Each is closed by fixDirectoryRequest before the next
            // begins, and only the first carries attributes.
            message->setDirectoryRequestFlags(0x80);
            message->setDirectoryRequestFileAttributes(1, 3, bytes("DIR"));
            message->setDirectoryRequestPath(1, bytes("d"));
            message->fixDirectoryRequest();
            message->setDirectoryRequestFlags(0x80);
            message->setDirectoryRequestPath(3, bytes("d/e"));
            message->fixDirectoryRequest();
            message->setTransferFileRequestExtraOptionsFlags(0xC000);
            // Inner parts are closed before the outer one: the directory requests, then the extra
            // options, and fixFileRequest last, once the entry has everything it is to carry.
            message->fixExtraOptions();
            message->setFileAbortReason(0x0304);
            message->fixFileRequest();
            message->setFileSequence(sequence + 100);
            message->setFileRequestType(2);
            const Bytes digest = pattern(32);
            message->setDigest(3, 31, digest.data());
            message->fixFileRequest();
            message->setFileSequence(sequence + 200);
            message->setFileRequestType(4);
            message->fixFileRequest();
        }
        add("multiple_file_request", "every_body", sent(*message));
    }
    add("single_file_sync_request", "empty",
        sent(KivpSingleFileSyncRequestMessage::createInstance(KivpMessageHeader::createInstance(false), 0x01020304)));
    {
        std::unique_ptr<KivpSingleFileSyncRequestMessage> question(
            KivpSingleFileSyncRequestMessage::createInstance(KivpMessageHeader::createInstance(false), 0x01020304));
        question->setPath('/', 5, "a/b/c");
        add("single_file_sync_request", "path", sent(*question));
    }
    add("multiple_file_sync_request", "empty", sent(KivpMultipleFileSyncRequestMessage::createInstance()));
    {
        std::unique_ptr<KivpMultipleFileSyncRequestMessage> message(KivpMultipleFileSyncRequestMessage::createInstance());
        const std::vector<std::string> paths = {"a", "dir/b", "c.txt"};
        // Gives the sequences 100, 101 and 102. Only the middle entry has an abort reason, so an
        // entry with that extra part stands between two without it, and a reader that miscounts
        // its size would lose the third.
        for (size_t i = 0; i < paths.size(); ++i) {
            message->setFileSequence(static_cast<uint32_t>(100 + i));
            message->setType(1);
            message->setPath('/', static_cast<uint16_t>(paths[i].size()), paths[i].data());
            if (i == 1) {
                message->setFileAbortReason(0x2C03);
            }
            message->fixFileSyncRequest();
        }
        add("multiple_file_sync_request", "three_entries", sent(*message));
    }
    {
        std::unique_ptr<KivpSingleDataChunkMessage> chunk(KivpSingleDataChunkMessage::createInstance(0x01020304));
        const Bytes data = pattern(100);
        // The first argument has different values in its two 32-bit halves, 5 and 6, so swapped or
        // dropped halves would give another number. The data is passed as a heap copy; the local
        // vector stays with this block.
        chunk->setData(0x0000000500000006ULL, data.size(), heapCopy(data), 0, false, 0);
        add("single_data_chunk", "hundred_bytes", sent(*chunk));
        std::unique_ptr<KivpSingleDataChunkMessage> rich(KivpSingleDataChunkMessage::createInstance(9));
        const Bytes finDigest = pattern(32);
        // setFin is given a pointer into the local vector, while setDigest and setData below get
        // malloc blocks that this function does not free. Keep that difference when you change
        // these calls.
        rich->setFin(1 << 20, KivpDataChunkMessage::DIGEST_ALG_SHA_256_, 32, finDigest.data());
        rich->setFileOperation();
        rich->setSourceInfo(4096);
        rich->setExtraInfo(0x08, 0, 512);
        rich->setDigest(KivpDataChunkMessage::DIGEST_ALG_MD5_, 16, heapCopy(pattern(16)));
        rich->setData(100, 37, heapCopy(pattern(37)), 0, false, 0);
        add("single_data_chunk", "bodies", sent(*rich));
    }
    {
        add("multiple_data_chunk", "empty", sent(KivpMultipleDataChunkMessage::createInstance()));
        std::unique_ptr<KivpMultipleDataChunkMessage> message(KivpMultipleDataChunkMessage::createInstance());
        // The slices have sequences 50, 51 and 52 and carry 10, 11 and 12 bytes. Different lengths
        // mean that the start of each slice follows only from the length of the one before. Every
        // slice is closed by fixDataChunkSlice before the next sequence is set.
        for (uint32_t i = 0; i < 3; ++i) {
            const Bytes data = pattern(10 + i);
            message->setFileSequence(50 + i);
            message->setData(i * 1000, data.size(), heapCopy(data), 0, false, 0);
            if (i == 2) {
                message->setFin(2010, 0, 0, nullptr);
            }
            message->fixDataChunkSlice();
        }
        add("multiple_data_chunk", "three_slices", sent(*message));
    }
    {
        using _struct::body::KivpStructFileResponse;
        std::unique_ptr<KivpSingleFileResponseMessage> ack(KivpSingleFileResponseMessage::createInstance(0xA1B2C3D4));
        ack->setFlags(KivpStructFileResponse::FLAGS_ACK_);
        // Eight different bytes, so that any change of byte order gives another number.
        ack->setAcknowledgementSequence(0x0102030405060708ULL);
        add("single_file_response", "ack", sent(*ack));
        std::unique_ptr<KivpSingleFileResponseMessage> neg(KivpSingleFileResponseMessage::createInstance(7));
        neg->setFlags(KivpStructFileResponse::FLAGS_NEG_ | KivpStructFileResponse::FLAGS_FIN_);
        neg->setError(0xA00C);
        neg->setResumeSpec(4096);
        add("single_file_response", "negative", sent(*neg));
    }
    {
        add("multiple_file_response", "empty", sent(KivpMultipleFileResponseMessage::createInstance()));
        std::unique_ptr<KivpMultipleFileResponseMessage> message(KivpMultipleFileResponseMessage::createInstance());
        message->setFileSequence(11);
        message->setResponseFlags(0x80);
        message->setAcknowledgementSequence(0x0102030405060708ULL);
        message->setError(0xA003);
        message->setFileSequence(12);
        // This is 2 to the power of 32, the smallest value that no longer fits 32 bits; cut to 32
        // bits it would read as 0.
        message->setResumeSpec(0x100000000ULL);
        message->setFileStatSpecifier('/', 3, "a/b");
        message->setFileStatDeleteResultReason(0x2C01);
        add("multiple_file_response", "two_entries", sent(*message));
    }
    {
        // Answers with every optional body, then bare ones.
        std::unique_ptr<KivpMultipleFileResponseMessage> message(KivpMultipleFileResponseMessage::createInstance());
        // Full and bare answers alternate, with the sequences 1, 101, 2, 102, 3, 103. A field left
        // over from a full answer would show up in the bare one after it. The resume values are
        // 4096, 8192 and 12288.
        for (uint32_t sequence = 1; sequence <= 3; ++sequence) {
            message->setFileSequence(sequence);
            message->setResponseFlags(0x02);
            message->setError(0x2C08);
            message->setResumeSpec(sequence * 4096);
            message->setFileStatFileAttributes(1, 6, "ATTRIB");
            message->setFileStatFileAnalysisInformation(2, 4, "INFO");
            message->setFileStatDeleteResultReason(0x2C01);
            message->fixFileResponse();
            message->setFileSequence(sequence + 100);
            message->setResponseFlags(0x81);
            message->setAcknowledgementSequence(sequence);
            message->fixFileResponse();
        }
        add("multiple_file_response", "every_body", sent(*message));
    }
    add("single_file_sync_response", "empty",
        sent(KivpSingleFileSyncResponseMessage::createInstance(KivpMessageHeader::createInstance(false), 5)));
    add("multiple_file_sync_response", "empty", sent(KivpMultipleFileSyncResponseMessage::createInstance()));
    {
        std::unique_ptr<KivpMultipleFileSyncResponseMessage> message(KivpMultipleFileSyncResponseMessage::createInstance());
        message->setFileSequence(5);
        message->fixFileResponse();
        message->setFileSequence(6);
        message->setError(0xA001);
        message->fixFileResponse();
        add("multiple_file_sync_response", "two_answers", sent(*message));
    }
    {
        std::unique_ptr<KivpSingleTextBlockMessage> block(
            KivpSingleTextBlockMessage::createInstance(KivpMessageHeader::createInstance(false)));
        block->setTextBlockFlags(0x40);
        block->setTextBlockHeaderSeparator(0x01);
        block->setTextBlockFooterSeparator(0x80);
        block->setTextBlockSequence(7);
        block->setTextBlockText(7, "/home/u");
        add("single_text_block", "text", sent(*block));
    }
    add("multiple_text_block", "empty", sent(KivpMultipleTextBlockMessage::createInstance()));
    return messages;
}

// A message through the compression stage: the compressed message, and the stream it carries.
void compress(KivpNopMessage& message, Bytes& wire, Bytes& stream) {
    // The message is completed by _fix2send, then written into the filter, and only then can the
    // compressed message be taken out of it. stream gets the compressed data alone, wire the whole
    // message around it.
    std::unique_ptr<filter::KivpMessageIOFilter> compressor(filter::KivpMessageIOFilter::createCompressionIOFilter(0x0001));
    message._fix2send();
    message.s_send(compressor.get());
    std::unique_ptr<KivpCompressedMessage> compressed(compressor->getCompressionFilter()->takeCompressed());
    const auto* data = static_cast<const uint8_t*>(compressed->getCompressedPtr());
    stream.assign(data, data + compressed->getCompressedLength());
    wire = sent(*compressed);
    // The caller still owns the message that was compressed, so the source is taken back out
    // before compressed is destroyed at the end of this function.
    compressed->takeSource();
}

// Messages through one encryption stage with the fixed key, in the order they were written.
std::vector<Bytes> encrypt(uint8_t cipherId, std::vector<KivpNopMessage*> messages) {
    const Bytes key = kiv_fuzz::fixedDataKey();
    const Bytes aa = kiv_fuzz::fixedAAData();
    // One encryptor serves all messages, so the results belong together: the second one follows
    // the first in the stage's sequence and is meant to be read after it. Key and additional data
    // are declared first and so outlive the encryptor.
    std::unique_ptr<filter::KivpMessageIOFilter> encryptor(filter::KivpMessageIOFilter::createEncryptionIOFilter(
        cipherId, key.data(), key.size(), kiv_fuzz::DIGEST_SHA256, false, aa.data(), aa.size()));
    std::vector<Bytes> wires;
    for (KivpNopMessage* message : messages) {
        message->_fix2send();
        message->s_send(encryptor.get());
        // Each encrypted message is taken out before the next is written. As in compress, the
        // source goes back before secure is destroyed, because the caller owns the clear messages.
        std::unique_ptr<KivpSecureMessage> secure(encryptor->getEncryptionFilter()->takeEncrypted());
        wires.push_back(sent(*secure));
        secure->takeSource();
    }
    return wires;
}

// Whether the secure message, through the fixed-key decryption stage, gives back a message of
// the clear bytes' length.
bool opensTo(uint8_t cipher, const Bytes& secure, const Bytes& clear) {
    // An empty result holds no message to read, so it counts as not opened before any receiving
    // starts.
    if (secure.empty()) {
        return false;
    }
    try {
        kiv_testing::KivpMemoryFilter memory;
        memory.feed(secure);
        // Reading goes from the outside in: the outer header, the secure message's body from the
        // same memory filter, then the inner header and message from the decryption stage. The
        // secure message takes over its header through release().
        std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
        bool endOfStream = false;
        header->s_recv(memory.filter.get(), &endOfStream);
        std::unique_ptr<KivpSecureMessage> message(KivpSecureMessage::createInstance(header.release(), nullptr));
        message->s_recv(memory.filter.get());
        std::unique_ptr<filter::KivpMessageIOFilter> stage = kiv_fuzz::createFixedDecryptor(cipher);
        // The stage gets a plain pointer while message keeps ownership. message is declared before
        // the stage, so it is destroyed after it; keep that order.
        stage->getDecryptionFilter()->setEncrypted(message.get());
        std::unique_ptr<KivpMessageHeader> inner(KivpMessageHeader::createInstance(false));
        inner->s_recv(stage.get(), &endOfStream);
        kiv_fuzz::Receiver receiver(stage.get(), false);
        std::unique_ptr<KivpMessage> opened = receiver.receiveMessage(stage.get(), inner.release(), 1);
        // The length in the inner header has to equal the size of the whole clear message, header
        // included, since the clear bytes are what wireOf gave for it. The contents are not
        // compared.
        return opened != nullptr && opened->getHeader()->getLength() == clear.size();
    } catch (const luzo::_rt::LuzoException& e) {
        std::fprintf(stderr, "refused: %s\n", e.what());
        return false;
    }
}

// The welcome and the hello come only before the session's stages and routing stand.
bool isNegotiation(const std::string& path) {
    // With start position 0, rfind can match only at the very beginning, so this is a prefix test:
    // "message_hello/settings" matches, "message_nop/session" does not. The slash in the prefix
    // keeps longer kind names from matching.
    return path.rfind("message_welcome/", 0) == 0 || path.rfind("message_hello/", 0) == 0;
}

// A negotiated session's channel receiving every kind a peer sends after the negotiation (the
// signals, which end it, last): as sent through each mix of stages, and clear for the target to
// seal; and a protected session sent clear messages, which it refuses.
void receiveSeeds(const std::vector<std::pair<std::string, Bytes>>& messages) {
    namespace rc = ::kiv_fuzz::receive;
    // Signals are gathered apart and appended after the loop, because a signal ends the session
    // and whatever followed it would not be received. count includes them but not the negotiation
    // messages.
    Bytes clear;
    Bytes signals;
    int count = 0;
    for (const auto& [path, bytes] : messages) {
        if (isNegotiation(path)) {
            continue;
        }
        Bytes& into = path.rfind("message_signal/", 0) == 0 ? signals : clear;
        into.insert(into.end(), bytes.begin(), bytes.end());
        ++count;
    }
    clear.insert(clear.end(), signals.begin(), signals.end());
    // The name goes into the file names, and the bits become the first byte of each seed, where
    // they tell the target which stages to set up. 0 stands for no stage at all.
    const std::vector<std::pair<std::string, uint8_t>> mixes = {
        {"plain", 0},
        {"protected", rc::HEADER_SECURITY | rc::CONTENT_SECURITY},
        {"content_protected", rc::CONTENT_SECURITY},
        {"compressed", rc::HEADER_COMPRESSION | rc::CONTENT_COMPRESSION},
        {"protected_compressed",
         rc::HEADER_SECURITY | rc::CONTENT_SECURITY | rc::HEADER_COMPRESSION | rc::CONTENT_COMPRESSION},
        {"headers_protected_compressed", rc::HEADER_SECURITY | rc::HEADER_COMPRESSION},
    };
    for (const auto& [name, mix] : mixes) {
        // The stream is sealed and received back with the same mix before it is kept. Fewer
        // messages than were put in marks the run as failed, though the files are still written.
        const Bytes stream = rc::sealedStream(mix, clear.data(), clear.size());
        const int received = rc::receiveStream(mix, stream);
        if (received != count) {
            std::fprintf(stderr, "session_receive %s: %d of %d messages received\n", name.c_str(), received, count);
            failed = true;
        }
        // Braces make a vector of one byte with the value mix; parentheses would make mix zero
        // bytes. Each of the six mixes gives two files: "sent_" with the stream already sealed,
        // and "clear_" with the clear bytes and the SEAL_HERE bit added.
        Bytes sent = {mix};
        sent.insert(sent.end(), stream.begin(), stream.end());
        write("session_receive", "sent_" + name, sent);
        Bytes sealHere = {static_cast<uint8_t>(mix | rc::SEAL_HERE)};
        sealHere.insert(sealHere.end(), clear.begin(), clear.end());
        write("session_receive", "clear_" + name, sealHere);
    }
    // A bonded session's channel: every kind stamped with its sequence as the sending side's
    // bonding filter stamps it, in order, and with two of them swapped.
    uint32_t next = 0;
    // The messages are built a second time, as the stamps must be in them before they become
    // bytes. The pointer refers to a local counter, so it is cleared right after; left set, it
    // would stamp later messages too and dangle once this function returns.
    stampNext = &next;
    const auto stamped = plainMessages();
    stampNext = nullptr;
    std::vector<Bytes> pieces;
    for (const auto& [path, bytes] : stamped) {
        if (!isNegotiation(path) && path.rfind("message_signal/", 0) != 0) {
            pieces.push_back(bytes);
        }
    }
    // The swap changes pieces in place, so the run in order has to come first. The swapped pair
    // are the second and third nops, which now arrive with the higher sequence ahead of the lower
    // one.
    for (const bool swapped : {false, true}) {
        if (swapped) {
            std::swap(pieces[1], pieces[2]);
        }
        Bytes bonded;
        for (const Bytes& piece : pieces) {
            bonded.insert(bonded.end(), piece.begin(), piece.end());
        }
        for (const auto& [name, mix] : std::vector<std::pair<std::string, uint8_t>>{
                 {"plain", 0}, {"protected_compressed", rc::HEADER_SECURITY | rc::CONTENT_SECURITY |
                                                            rc::HEADER_COMPRESSION | rc::CONTENT_COMPRESSION}}) {
            const uint8_t selector = static_cast<uint8_t>(mix | rc::BONDED);
            const Bytes stream = rc::sealedStream(selector, bonded.data(), bonded.size());
            const int received = rc::receiveStream(selector, stream);
            // The full count is demanded only for the stream in order. For the swapped one the
            // received number is not checked, and the seed is written whatever it is.
            if (!swapped && received != static_cast<int>(pieces.size())) {
                std::fprintf(stderr, "session_receive bonded %s: %d of %zu messages received\n", name.c_str(),
                             received, pieces.size());
                failed = true;
            }
            // Two orders, two mixes and two forms make eight files, with names such as
            // "sent_bonded_plain" and "clear_bonded_out_of_order_protected_compressed".
            const std::string label = std::string(swapped ? "bonded_out_of_order_" : "bonded_") + name;
            Bytes sentBytes = {selector};
            sentBytes.insert(sentBytes.end(), stream.begin(), stream.end());
            write("session_receive", "sent_" + label, sentBytes);
            Bytes sealHere = {static_cast<uint8_t>(selector | rc::SEAL_HERE)};
            sealHere.insert(sealHere.end(), bonded.begin(), bonded.end());
            write("session_receive", "clear_" + label, sealHere);
        }
    }
    // The first byte asks for protection but lacks the SEAL_HERE bit, so the clear bytes behind it
    // reach the receiver as they are.
    Bytes unprotected = {rc::HEADER_SECURITY | rc::CONTENT_SECURITY};
    unprotected.insert(unprotected.end(), clear.begin(), clear.end());
    write("session_receive", "unprotected_in_protected", unprotected);
}

// A seed that the receiver does not read whole is no seed: it is reported and the run fails.
void expectReceived(const std::string& name, const Bytes& bytes, size_t messages) {
    // A wrong count and a refusal both set failed and return normally, so the caller goes on to
    // its next seed. Too many messages are as wrong as too few.
    try {
        const size_t received = kiv_fuzz::receiveStream(bytes.data(), bytes.size(), 64);
        if (received != messages) {
            std::fprintf(stderr, "%s: %zu of %zu messages received\n", name.c_str(), received, messages);
            failed = true;
        }
    } catch (const luzo::_rt::LuzoException& e) {
        std::fprintf(stderr, "%s: refused: %s\n", name.c_str(), e.what());
        failed = true;
    }
}

void messageSeeds() {
    const auto messages = plainMessages();
    Bytes stream;
    for (const auto& [path, bytes] : messages) {
        // Each message must be readable alone, as exactly one message, before it is joined with
        // the others. "message_nop/session" is written to message_nop/session and again to
        // io_filter_stream/message_nop_session, where the kind goes into the file name because all
        // kinds share one directory.
        expectReceived(path, bytes, 1);
        const size_t slash = path.find('/');
        write(path.substr(0, slash), path.substr(slash + 1), bytes);
        write("io_filter_stream", path.substr(0, slash) + "_" + path.substr(slash + 1), bytes);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    write("io_filter_stream", "all_kinds_in_a_row", stream);
    // The joined stream must give back as many messages as were put in. This fails if some
    // message's stated length differs from the bytes it really takes, even when that message can
    // be read alone.
    expectReceived("all_kinds_in_a_row", stream, messages.size());

    std::unique_ptr<KivpNopMessage> nop(KivpNopMessage::createInstance(true));
    nop->setFlags(KivpNopMessage::FLAGS_PAUSE_);
    nop->setAbort(0x9FFD);
    Bytes compressedWire, deflated;
    compress(*nop, compressedWire, deflated);
    write("message_compressed", "nop", compressedWire);
    // Selector 0: the stream as received; 1: each kind's clear bytes, deflated by the target.
    Bytes received = {0};
    received.insert(received.end(), deflated.begin(), deflated.end());
    // Both targets read the same input format, so they get the same seeds. Welcome and hello are
    // included here, unlike in the sealed seeds below.
    for (const char* target : {"stage_decompression", "session_decompression_stage"}) {
        write(target, "nop", received);
        for (const auto& [path, bytes] : messages) {
            Bytes clear = {1};
            clear.insert(clear.end(), bytes.begin(), bytes.end());
            const size_t slash = path.find('/');
            write(target, "clear_" + path.substr(0, slash) + "_" + path.substr(slash + 1), clear);
        }
    }
    // Selector bit 1: each kind's clear bytes, sealed by the target with the fixed key; a seed
    // whose inner message the stage does not give back is no seed.
    for (uint8_t cipher : {kiv_fuzz::CIPHER_AES256_CBC_HMAC, kiv_fuzz::CIPHER_AES256_GCM}) {
        const bool gcm = cipher == kiv_fuzz::CIPHER_AES256_GCM;
        for (const auto& [path, bytes] : messages) {
            if (isNegotiation(path)) {
                continue;
            }
            // The sealed bytes serve only for the check. What is written is the clear message
            // behind its selector, because the target does the sealing itself.
            const Bytes secure = kiv_fuzz::sealed(cipher, bytes.data(), bytes.size());
            if (!opensTo(cipher, secure, bytes)) {
                std::fprintf(stderr, "sealed %s: not opened\n", path.c_str());
                failed = true;
            }
            // Bit 1 asks the target to seal, and bit 0 picks the cipher: 2 is CBC with HMAC, 3 is
            // GCM. The ready-sealed seeds further down leave bit 1 clear and so use 0 and 1.
            Bytes clear = {static_cast<uint8_t>(gcm ? 3 : 2)};
            clear.insert(clear.end(), bytes.begin(), bytes.end());
            const size_t slash = path.find('/');
            const std::string name = std::string("sealed_") + (gcm ? "gcm_" : "cbc_hmac_") + path.substr(0, slash) +
                                     "_" + path.substr(slash + 1);
            write("stage_decryption", name, clear);
            write("session_decryption_stage", name, clear);
        }
    }
    receiveSeeds(messages);
    write("io_filter_stream", "compressed_nop", compressedWire);
    expectReceived("compressed_nop", compressedWire, 1);

    for (uint8_t cipher : {kiv_fuzz::CIPHER_AES256_CBC_HMAC, kiv_fuzz::CIPHER_AES256_GCM}) {
        std::unique_ptr<KivpNopMessage> first(KivpNopMessage::createInstance(true));
        std::unique_ptr<KivpNopMessage> second(KivpNopMessage::createInstance(false));
        second->setAbort(0x9FFD);
        // Both messages go through one encryptor in this order. Only the first is used alone as a
        // seed; the second appears solely behind the first, in the secure_nops stream.
        const std::vector<Bytes> wires = encrypt(cipher, {first.get(), second.get()});
        const bool gcm = cipher == kiv_fuzz::CIPHER_AES256_GCM;
        const std::string name = gcm ? "gcm" : "cbc_hmac";
        write("message_secure", name + "_nop", wires[0]);
        Bytes selected = {static_cast<uint8_t>(gcm ? 1 : 0)};
        selected.insert(selected.end(), wires[0].begin(), wires[0].end());
        write("stage_decryption", name + "_nop", selected);
        write("session_decryption_stage", name + "_nop", selected);
        if (!gcm) {
            // The stream's decryption stage uses CBC with HMAC and expects the sequence from 0.
            Bytes both = wires[0];
            both.insert(both.end(), wires[1].begin(), wires[1].end());
            write("io_filter_stream", "secure_nops", both);
            expectReceived("secure_nops", both, 2);
        }
    }
    {
        // A compressed message inside a secure one, as a session that compresses and encrypts sends it.
        std::unique_ptr<KivpNopMessage> inner(KivpNopMessage::createInstance(false));
        inner->setAbort(0x9FFD);
        // These steps repeat compress() because the encryptor needs the compressed message as an
        // object to send, while compress() gives back only bytes. The compressed message needs its
        // own _fix2send before it goes into the second filter.
        std::unique_ptr<filter::KivpMessageIOFilter> compressor(filter::KivpMessageIOFilter::createCompressionIOFilter(0x0001));
        inner->_fix2send();
        inner->s_send(compressor.get());
        std::unique_ptr<KivpCompressedMessage> compressed(compressor->getCompressionFilter()->takeCompressed());
        const Bytes key = kiv_fuzz::fixedDataKey();
        const Bytes aa = kiv_fuzz::fixedAAData();
        std::unique_ptr<filter::KivpMessageIOFilter> encryptor(filter::KivpMessageIOFilter::createEncryptionIOFilter(
            kiv_fuzz::CIPHER_AES256_CBC_HMAC, key.data(), key.size(), kiv_fuzz::DIGEST_SHA256, false, aa.data(), aa.size()));
        compressed->_fix2send();
        compressed->s_send(encryptor.get());
        std::unique_ptr<KivpSecureMessage> secure(encryptor->getEncryptionFilter()->takeEncrypted());
        Bytes selected = {0};
        const Bytes wire = sent(*secure);
        selected.insert(selected.end(), wire.begin(), wire.end());
        write("session_decryption_stage", "cbc_hmac_compressed_nop", selected);
        // Both releases come after the wire bytes are copied. Each inner message belongs to its
        // own unique_ptr here, so each outer one lets go of its source before the destructors run.
        secure->takeSource();
        compressed->takeSource();
    }
}

void textSeeds() {
    using namespace std::string_literals;
    // Files are named by position, seed_0, seed_1 and so on. Add new texts at the end of a list,
    // since one put in the middle would shift the contents of all later files.
    const std::vector<std::pair<std::string, std::vector<std::string>>> texts = {
        {"parse_size",
         {"0", "100", "10K", "10KB", "1MB", "2G", "1TB", "3P", "8E", "8EB", "10Ebit", "100kbit", "1Mbit", "1.5K",
          "10KiB", "10K+1", "1G-1", "1MB-1", ".5K", "2.5", "K+1", "9223372036854775807", "1e30"}},
        {"address_finder",
         {"127.0.0.1", "127.0.0.1:22", "10.0.0.1/8", "::1", "[::1]:22", "[fe80::1%eth0]", "2001:db8::1",
          "::ffff:127.0.0.1", "user@127.0.0.1", "256.1.1.1"}},
        {"base64", {"", "Zg==", "Zm9v", "Zm9vYmFy", "-_-_", "YWJj\nZGVm", "====", "QUJD"}},
    };
    for (const auto& [target, list] : texts) {
        for (size_t i = 0; i < list.size(); ++i) {
            writeText(target, "seed_" + std::to_string(i), list[i]);
        }
    }
    // Flag or kind byte first, then the text.
    const std::vector<std::pair<std::string, std::vector<std::string>>> flagged = {
        {"owner_group_pattern"s,
         {"\x01user\nuser"s, "\x01us?r*@127.0.0.0/8\nuser1"s, "\x00wheel\nwheel"s, "\x01*\nanyone"s,
          "\x01[!ab]x@::1/128\ncx"s, "\x01****x\naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"s,
          "\x01*a*a*a*a*a*a*b\naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"s}},
        {"owner_group_map"s,
         {"\x01"s "100-199:guest,build:staff,*:users\nbuild"s, "\x01:nobody\n"s, "\x00"s "*:1000\nstaff"s,
          "\x00**:x\nwheel"s, "\x01us*r:root\nuser"s}},
        {"mode_modifier"s, {"\x00u+rwx,g-w,o="s, "\x00"s "755"s, "\x01"s "D755,F644"s, "\x00"s "a+X"s, "\x00ug=rw,o-rwx"s,
                           "\x00u+s,g+s,+t"s, "\x01"s "Fu=rw,Dgo+x"s}},
    };
    // The s suffix in the table keeps the length of a literal, which a plain conversion would cut
    // at the byte 0. Some literals are split after the first byte because a hex escape takes in
    // all hex digits that follow: unsplit, \x01 before D755 would run on into the D.
    for (const auto& [target, list] : flagged) {
        for (size_t i = 0; i < list.size(); ++i) {
            writeText(target, "seed_" + std::to_string(i), list[i]);
        }
    }
}

void wireSeeds() {
    // Reader selectors, each followed by its field: a uint8, a uint32, a string, a text and mpints.
    const Bytes ssh = {0, 0x7F, 1, 0, 0, 1, 0, 2, 0, 0, 0, 3, 'a', 'b', 'c', 3, 'k', 'e', 'y', 0,
                       4, 0, 0, 0, 2, 0x00, 0x80, 5, 0, 0, 0, 1, 0x7F, 2, 0, 0, 0, 0};
    write("ssh_wire", "every_reader", ssh);
    // Hand-written lengths must stay in step with the text they count, as 7 does for "ssh-rsa".
    // The readers are not run here, so a mismatch would not be reported.
    write("ssh_wire", "ssh_rsa_header", {2, 0, 0, 0, 7, 's', 's', 'h', '-', 'r', 's', 'a', 4, 0, 0, 0, 3, 1, 0, 1});

    // Seconds, then nanoseconds. Both records could use it, but only the plain one does, for the
    // modification time and the access time alike.
    struct timespec time = {1700000000, 5};
    // The flags say which of the values that follow are present, so flags and arguments have to
    // change together. This record has times and no names; the mode, in octal, is a regular file
    // with permissions 644.
    std::unique_ptr<LuzoFileAttributes> plain(LuzoFileAttributes::createByLoadAttributes(
        LuzoFileAttributes::FLAG_MODE | LuzoFileAttributes::FLAG_UID | LuzoFileAttributes::FLAG_GID |
            LuzoFileAttributes::FLAG_MTIME | LuzoFileAttributes::FLAG_ATIME,
        0100644, 501, 20, &time, &time, nullptr, 0, 0, false, nullptr, 0, nullptr, 0));
    // The counterpart: owner and group names with their lengths, 4 for "root" and 5 for "wheel",
    // and null for the times, whose flags are absent. The mode is a directory with permissions
    // 755.
    std::unique_ptr<LuzoFileAttributes> named(LuzoFileAttributes::createByLoadAttributes(
        LuzoFileAttributes::FLAG_MODE | LuzoFileAttributes::FLAG_UID | LuzoFileAttributes::FLAG_GID |
            LuzoFileAttributes::FLAG_OWNER_NAME | LuzoFileAttributes::FLAG_GROUP_NAME,
        040755, 0, 0, nullptr, nullptr, nullptr, 0, 0, false, "root", 4, "wheel", 5));
    // The list borrows plain pointers; the two unique_ptrs above keep ownership and outlive the
    // loop.
    for (const auto& [name, attributes] :
         std::vector<std::pair<std::string, LuzoFileAttributes*>>{{"plain", plain.get()}, {"named", named.get()}}) {
        // The type goes first as a single byte, since the buffer is copied behind it by pointer
        // and length and the target needs the type to read it.
        Bytes record = {attributes->getType()};
        record.insert(record.end(), attributes->getBufferPtr(), attributes->getBufferPtr() + attributes->getLength());
        write("file_attributes", name, record);
    }
}

}  // namespace

// Exit status 2 means a wrong call with nothing written, 1 that at least one seed failed its
// check, and 0 that none did. The flag is looked at only after all seed functions have run, so
// status 1 still leaves files behind, the bad ones possibly among them; do not commit the results
// of such a run.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    root = argv[1];
    messageSeeds();
    textSeeds();
    wireSeeds();
    kiv_fuzz::seeds::decoderSeeds();
    kiv_fuzz::seeds::settingSeeds();
    kiv_fuzz::seeds::transferSeeds();
    kiv_fuzz::seeds::sessionSeeds();
    kiv_fuzz::seeds::peerSeeds();
    if (failed) {
        return 1;
    }
    std::printf("seeds written to %s\n", root.c_str());
    return 0;
}
