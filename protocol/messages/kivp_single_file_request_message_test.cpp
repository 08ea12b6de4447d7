#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_single_file_request_message.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_body_wire.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::KivpMessageException;
using _kiv::proto::msg::KivpMessageHeader;
using _kiv::proto::msg::KivpSingleFileRequestMessage;
using namespace _kiv::proto::msg::_struct::body;
using Bytes = std::vector<uint8_t>;

std::unique_ptr<KivpMessageHeader> receiveHeader(kiv_testing::KivpMemoryFilter& memory) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool eos = false;
    header->s_recv(memory.filter.get(), &eos);
    EXPECT_FALSE(eos);
    return header;
}

std::unique_ptr<KivpSingleFileRequestMessage> newRequest(uint32_t sequence) {
    return std::unique_ptr<KivpSingleFileRequestMessage>(
        KivpSingleFileRequestMessage::createInstance(KivpMessageHeader::createInstance(false), sequence));
}

Bytes sent(KivpSingleFileRequestMessage& message) {
    message._fix2send();
    kiv_testing::KivpMemoryFilter out;
    message.s_send(out.filter.get());
    const size_t once = out.stage->sent.size();
    message.s_send(out.filter.get());
    EXPECT_EQ(out.stage->sent.size(), once) << "a second send wrote bytes";
    EXPECT_EQ(once, message._length());
    return out.stage->sent;
}

std::unique_ptr<KivpSingleFileRequestMessage> received(const Bytes& wire) {
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    auto header = receiveHeader(in);
    EXPECT_TRUE(header->isSingleFileRequest());
    std::unique_ptr<KivpSingleFileRequestMessage> message(KivpSingleFileRequestMessage::createInstance(header.release()));
    message->s_recv(in.filter.get());
    EXPECT_EQ(in.stage->position, wire.size());
    return message;
}

// The ids of the bodies on the wire, following the chain from the payload head.
std::vector<uint8_t> chainOf(const Bytes& wire, size_t payload) {
    std::vector<uint8_t> ids;
    uint8_t id = wire[payload];
    size_t at = payload + 8;
    while (id != 0 && at + 4 <= wire.size()) {
        ids.push_back(id);
        id = wire[at] & 0x7F;
        at += 8u * ((wire[at + 2] << 8) | wire[at + 3]);
    }
    EXPECT_EQ(at, wire.size());
    return ids;
}

// A single file request framed around the given payload, as a peer would send it.
Bytes framed(const Bytes& payload) {
    const size_t total = 12 + payload.size();
    Bytes wire = {0x13, 0x20, 0, 0, 0xC1, 0, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total), 0, 0, 0, 0};
    wire.insert(wire.end(), payload.begin(), payload.end());
    return wire;
}

template <class Body>
void append(Bytes& payload, Body& body, uint8_t next) {
    const Bytes bytes = kiv_testing::kivpBodySent(body, next);
    payload.insert(payload.end(), bytes.begin(), bytes.end());
}

TEST(KivpSingleFileRequestMessageTest, WithoutBodiesThePayloadIsItsHead) {
    auto message = newRequest(0xA1B2C3D4);
    message->setFlags(0x05);
    const Bytes wire = sent(*message);
    EXPECT_EQ(message->_length(), 12u + 8u);
    EXPECT_EQ(wire[4], 0xC1);
    EXPECT_EQ(Bytes(wire.begin() + 12, wire.end()), (Bytes{0x00, 0x05, 0x00, 0x00, 0xA1, 0xB2, 0xC3, 0xD4}));
    auto back = received(wire);
    EXPECT_EQ(back->getFileSequence(), 0xA1B2C3D4u);
    EXPECT_TRUE(back->hasFlags(0x05));
    EXPECT_EQ(back->getNumberOfFileRequests(), 1u);
    EXPECT_EQ(back->_lengthInFile(), 0u);
}

TEST(KivpSingleFileRequestMessageTest, BodiesFilledInAnyOrderGoOutInChainOrder) {
    auto message = newRequest(7);
    message->setTransferFileRequestExtraOptionsFlags(0x8000);
    message->fixExtraOptions();
    message->setFileStatDeleteResultReason(0xA001);
    message->setLinkFileRequestPath('/', 4, "link");
    message->setAbort(0x9FFD);
    message->setResumeRequestFlags(0x80);
    message->setChangeFileAttributesRequestType(2);
    message->setRenameFileRequestFlagsExtension(0x01);
    message->setMakeDirectoryRequestPath('/', 3, "dir");
    message->clearRemoveFileRequestFlags(0x01);
    message->setPath('/', 5, "a.txt", true, false, true, true);
    message->setFileLength(1234);
    message->setLastModified(-5);
    message->setSourceIndex(3);
    message->clearTransferFileRequestExtraOptionsFlags(0x0001);
    message->fixExtraOptions();

    const Bytes wire = sent(*message);
    EXPECT_EQ(chainOf(wire, 12), (std::vector<uint8_t>{78, 66, 77, 82, 84, 85, 86, 126, 75, 87, 88, 88}));

    auto back = received(wire);
    EXPECT_EQ(back->getSourceIndex(), 3u);
    EXPECT_TRUE(back->hasFileRequest());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->getPathPtr()), back->getPathLength()), "a.txt");
    EXPECT_TRUE(back->isPathIndicateFile());
    EXPECT_FALSE(back->isPathIndicateDirectory());
    EXPECT_TRUE(back->isPathIndicatePath());
    EXPECT_TRUE(back->isPathIndicateRelative());
    EXPECT_TRUE(back->hasFileLength());
    EXPECT_EQ(back->getFileLength(), 1234u);
    EXPECT_EQ(back->getLastModified(), -5);
    EXPECT_EQ(back->getMakeDirectoryRequestPathLength(), 3u);
    EXPECT_TRUE(back->hasRenameFileRequestFlagsExtension(0x01));
    EXPECT_EQ(back->getLinkFileRequestPathLength(), 4u);
    EXPECT_TRUE(back->isChangeFileAttributesRequestType(2));
    EXPECT_EQ(back->getAbortReason(), 0x9FFD);
    EXPECT_TRUE(back->hasResumeRequestFlags(0x80));
    EXPECT_EQ(back->getFileStatDeleteResultReason(), 0xA001);
    ASSERT_EQ(back->getNumberOfExtraOptions(), 2u);
    back->resetExtraOptionsIterator();
    back->nextExtraOptions();
    EXPECT_TRUE(back->hasTransferFileRequestExtraOptionsFlags(0x8000));
    back->nextExtraOptions();
    EXPECT_TRUE(back->hasTransferFileRequestExtraOptions());
    EXPECT_FALSE(back->hasTransferFileRequestExtraOptionsFlags(0x8000));
    EXPECT_FALSE(back->hasNextExtraOptions());
    // The extra options cursor raises the struct failure, unlike the directory cursor.
    EXPECT_THROW(back->nextExtraOptions(), _kiv::proto::msg::_struct::KivpStructException);
}

TEST(KivpSingleFileRequestMessageTest, ReceivedBodiesLandInTheirSlotsWhateverTheOrder) {
    KivpStructFileStatExtensionBody stat;
    stat.setDeleteResultReason(0x2C03);
    KivpStructSourceIndicatorExtensionBody first;
    first.setIndex(1);
    KivpStructModeExtensionBody mode;
    mode.setModes(4, 1, 1);
    KivpStructDirectoryRequestExtensionBody directories[3];
    KivpStructSourceIndicatorExtensionBody second;
    second.setIndex(2);
    for (int i = 0; i < 3; ++i) {
        const std::string path = "d" + std::to_string(i);
        directories[i].setPath(static_cast<uint16_t>(path.size()), reinterpret_cast<const uint8_t*>(path.data()));
        directories[i].setFlags(0x80);
    }
    Bytes payload = {87, 0x11, 0, 0, 0, 0, 0, 9};
    append(payload, stat, 78);
    append(payload, first, 70);
    append(payload, directories[0], 65);
    append(payload, mode, 70);
    append(payload, directories[1], 78);
    append(payload, second, 70);
    append(payload, directories[2], 0);

    auto message = received(framed(payload));
    EXPECT_EQ(message->getFileSequence(), 9u);
    EXPECT_TRUE(message->hasFlags(0x11));
    EXPECT_EQ(message->getFileStatDeleteResultReason(), 0x2C03);
    // Two bodies of one single kind: the later stays.
    EXPECT_EQ(message->getSourceIndex(), 2u);
    ASSERT_EQ(message->getNumberOfDirectoryRequests(), 3u);
    message->resetDirectoryRequestIterator();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(message->hasNextDirectoryRequest());
        message->nextDirectoryRequest();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(message->getDirectoryRequestPathPtr()),
                              message->getDirectoryRequestPathLength()),
                  "d" + std::to_string(i));
        EXPECT_TRUE(message->hasDirectoryRequestFlags(0x80));
    }
    EXPECT_THROW(message->nextDirectoryRequest(), KivpMessageException);

    // The received mode body is kept with the rest: it counts in the message's length, the
    // replaced source indicator does not.
    message->_reset_length_cache();
    EXPECT_EQ(message->_length(), framed(payload).size() - 8);
}

TEST(KivpSingleFileRequestMessageTest, UnknownBodyIdIsRefused) {
    kiv_testing::KivpLogCapture log;
    for (uint8_t unknown : {0x59, 0x14, 0x7F}) {
        KivpStructSourceIndicatorExtensionBody source;
        Bytes payload = {78, 0, 0, 0, 0, 0, 0, 1};
        append(payload, source, unknown);
        payload.resize(payload.size() + 8, 0);
        kiv_testing::KivpMemoryFilter in;
        in.feed(framed(payload));
        auto header = receiveHeader(in);
        std::unique_ptr<KivpSingleFileRequestMessage> message(
            KivpSingleFileRequestMessage::createInstance(header.release()));
        try {
            message->s_recv(in.filter.get());
            ADD_FAILURE() << "accepted " << static_cast<int>(unknown);
        } catch (const KivpMessageException& e) {
            EXPECT_EQ(e.getMessage(), "Unknown next message body on KivpSingleFileRequestMessage.");
        }
    }
}

TEST(KivpSingleFileRequestMessageTest, BodyFailuresBecomeMessageFailures) {
    kiv_testing::KivpLogCapture log;
    // A received body that declares another length.
    Bytes payload = {78, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    kiv_testing::KivpMemoryFilter in;
    in.feed(framed(payload));
    auto header = receiveHeader(in);
    std::unique_ptr<KivpSingleFileRequestMessage> message(KivpSingleFileRequestMessage::createInstance(header.release()));
    try {
        message->s_recv(in.filter.get());
        ADD_FAILURE() << "accepted";
    } catch (const KivpMessageException& e) {
        EXPECT_TRUE(e.hasCause());
    }

    // A wrapped setter.
    auto request = newRequest(1);
    EXPECT_THROW(request->setPath('/', 3, nullptr, true, false, false, false), KivpMessageException);
    EXPECT_THROW(request->setFileAttributes(1, 4, nullptr), KivpMessageException);

    // A short payload head.
    kiv_testing::KivpMemoryFilter cut;
    cut.feed(framed(Bytes(8, 0)), 12 + 3);
    auto cutHeader = receiveHeader(cut);
    std::unique_ptr<KivpSingleFileRequestMessage> shortened(
        KivpSingleFileRequestMessage::createInstance(cutHeader.release()));
    EXPECT_THROW(shortened->s_recv(cut.filter.get()), _kiv::transport::io::KivtIOException);
    EXPECT_TRUE(log.contains("Unexpected end of stream (3 < 8)."));
}

TEST(KivpSingleFileRequestMessageTest, WhatCreatesABodyAndWhatDoesNot) {
    auto message = newRequest(1);
    message->clearFileLength();
    message->clearLastModified();
    message->clearFileRequestType();
    message->clearResumeRequestFlags(0x80);
    message->setDirectoryRequestFlags(0x80);
    message->setDirectoryRequestPath(1, "x");
    EXPECT_FALSE(message->hasFileRequest());
    EXPECT_FALSE(message->hasResumeRequest());
    EXPECT_FALSE(message->isPathIndicateDirectory());
    EXPECT_EQ(message->getNumberOfDirectoryRequests(), 0u);
    EXPECT_EQ(chainOf(sent(*message), 12), std::vector<uint8_t>{});

    auto created = newRequest(1);
    created->clearRemoveFileRequestFlags(0x01);
    created->clearMakeDirectoryRequestType();
    created->clearRenameFileRequestFlags(0x01);
    created->clearFileStatFlags(0x80);
    EXPECT_TRUE(created->hasRenameFileRequest());
    EXPECT_TRUE(created->hasFileStat());
    EXPECT_EQ(chainOf(sent(*created), 12), (std::vector<uint8_t>{77, 82, 84, 87}));

    auto directory = newRequest(1);
    directory->setPath('/', 1, "d", false, true, false, false);
    EXPECT_TRUE(directory->isPathIndicateDirectory());
    EXPECT_FALSE(directory->isPathIndicateFile());
    directory->clearFileRequest();
    EXPECT_FALSE(directory->isPathIndicateDirectory());
}

TEST(KivpSingleFileRequestMessageTest, JumboLengthIncludesItsExtensionHeader) {
    auto message = newRequest(2);
    const std::vector<uint8_t> attributes(60000, 0xAB);
    const std::vector<uint8_t> specifier(8000, 's');
    message->setFileAttributes(1, static_cast<uint16_t>(attributes.size()), attributes.data());
    message->setFileStatSpecifier('/', static_cast<uint16_t>(specifier.size()), specifier.data());
    const Bytes wire = sent(*message);
    ASSERT_GE(wire.size(), 65536u);
    EXPECT_EQ(wire[11], 1);  // jumbo frame header first
    EXPECT_EQ(message->_length(), wire.size());
    auto back = received(wire);
    ASSERT_EQ(back->getFileAttributesLength(), attributes.size());
    EXPECT_EQ(std::memcmp(back->getFileAttributesPtr(), attributes.data(), attributes.size()), 0);
    EXPECT_EQ(back->getFileStatSpecifierLength(), specifier.size());
}

}  // namespace
