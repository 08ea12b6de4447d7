// The record tables expanded into forwarding faces, as the command properties and the terminal's
// settings use them: every row's names and forwarded arguments must fit the record they came from.

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "library/prop/kiv_host_properties.h"
#include "library/prop/kiv_operation_properties.h"
#include "library/prop/kiv_session_properties.h"
#include "library/prop/kiv_transfer_properties.h"

namespace {

#define FACE_FIELD(slot, type, member, getter, setter, dflt)                                           \
    ::kiv::_prop::KivPropertyArg<type> getter() const { return record_.getter(); }                     \
    void setter(::kiv::_prop::KivPropertyArg<type> value) { record_.setter(value); }
#define FACE_GETTER(slot, type, member, getter, dflt) \
    ::kiv::_prop::KivPropertyArg<type> getter() const { return record_.getter(); }
#define FACE_SECRET(member, getter, setter)                                  \
    const std::string& getter() const { return record_.getter(); }           \
    void setter(const std::string& value) { record_.setter(value); }
#define FACE_TEXTS(member, adder, counter, getter)                                      \
    void adder(const std::string& value) { record_.adder(value); }                      \
    uint64_t counter() const { return record_.counter(); }                              \
    const std::string& getter(uint64_t index) const { return record_.getter(index); }
#define FACE_METHOD_P(result, name, params, args, qualifier) \
    result name params qualifier { return record_.name args; }
#define FACE_METHOD_V FACE_METHOD_P
#define FACE_METHOD_S(result, name, params, args, qualifier) \
    static result name params { return Record::name args; }
#define FACE_METHOD(slot, result, name, params, args, qualifier) \
    FACE_METHOD_##slot(result, name, params, args, qualifier)
#define FACE(TABLE) TABLE(FACE_FIELD, FACE_FIELD, FACE_GETTER, FACE_SECRET, FACE_TEXTS, FACE_METHOD)

class SessionFace {
public:
    using Record = kiv::_prop::KivSessionProperties;
    FACE(KIV_SESSION_PROPERTIES_TABLE)

private:
    Record record_;
};

class TransferFace {
public:
    using Record = kiv::_prop::KivTransferProperties;
    FACE(KIV_OPERATION_PROPERTIES_TABLE)
    FACE(KIV_TRANSFER_PROPERTIES_TABLE)

private:
    Record record_;
};

class LinkFace {
public:
    using Record = kiv::_prop::KivLinkProperties;
    FACE(KIV_OPERATION_PROPERTIES_TABLE)
    FACE(KIV_LINK_PROPERTIES_TABLE)

private:
    Record record_;
};

class HostFace {
public:
    using Record = kiv::_prop::KivHostProperties;
    FACE(KIV_HOST_PROPERTIES_TABLE)

private:
    Record record_;
};

TEST(KivPropertyTables, ForwardingFacesReachTheRecords) {
    SessionFace session;
    session.setHost("h", 7);
    session.addDigestMethod(12);
    session.setStrictHostKeyChecking(0);
    session.setPassphrase("pw");
    session.addPrivateKeyFile("k");
    session.resetPrivateKeyFileIterator();
    EXPECT_EQ(session.nextPrivateKeyfile(), "k");
    EXPECT_EQ(session.getPort(), 7);
    EXPECT_EQ(session.getNumberOfDigestMethods(), 3u);
    EXPECT_EQ(session.getStrictHostKeyChecking(), 0);
    EXPECT_EQ(session.getPassphrase(), "pw");
    EXPECT_THROW(session.setTransportProtocol(0), luzo::_rt::LuzoIllegalArgumentException);

    TransferFace transfer;
    transfer.setSyncExRsyncCompatibleLobVerbosity(2);
    transfer.setSyncExRsyncCompatibleLobQuiet(true);
    transfer.addSource("s");
    transfer.addSyncExFilter("- x");
    transfer.setBufferSize(1);
    std::tm when{};
    transfer.setRunUntil(&when);
    EXPECT_TRUE(transfer.queryRunUntil(&when));
    EXPECT_TRUE(TransferFace::isLocal(""));
    EXPECT_EQ(transfer.getSyncExRsyncCompatibleLogVerbosity(), 2);
    EXPECT_TRUE(transfer.isSyncExRsyncCompatibleLogQuiet());
    EXPECT_EQ(transfer.getSource(0), "s");
    EXPECT_EQ(transfer.getNumberOfSyncExFilters(), 1u);
    EXPECT_EQ(transfer.getBufferSize(), 1u);

    LinkFace link;
    EXPECT_TRUE(link.isPhysical());
    HostFace host;
    host.setMemoryTransferConcurrency(4, 2, 3);
    EXPECT_EQ(host.getMemoryTransferConcurrencyNumThreads(), 4u);
}

}  // namespace
