/*
 * Checks that a filter made around a socket util or a ready holder gives access to that holder and
 * really writes to the connection. The first test sends a message through the filter and reads the
 * raw bytes at the other end of a TCP pair; the second covers ownership, a filter without a holder
 * and a null util.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_nop_message.h"
#include "transport/kivt_socket_util.h"
#include "transport/kivt_tcp_pair_test.h"
#include "transport/kivt_tx_ctrl_end_point_util.h"

namespace {

using _kiv::proto::msg::KivpNopMessage;
using _kiv::proto::msg::filter::KivpMessageIOFilter;
using _kiv::transport::KivtSocketUtil;
using _kiv::transport::KivtTxCtrlEndPointUtil;

TEST(KivtTransportIOFilterTest, SocketFilterWritesMessagesToItsConnection) {
    kiv_testing::KivtTcpPair pair;
    std::unique_ptr<KivpMessageIOFilter> filter(
        KivpMessageIOFilter::createSocketIOFilter(new KivtSocketUtil(pair.takeClient(), false)));
    ASSERT_NE(filter->getTxCtrlEndPointUtil(), nullptr);
    EXPECT_TRUE(filter->isTransport());
    EXPECT_EQ(filter->getEncryptionFilter(), nullptr);
    EXPECT_EQ(filter->getDecompressionFilter(), nullptr);

    std::unique_ptr<KivpNopMessage> nop(KivpNopMessage::createInstance(false));
    // The message is fixed for sending before s_send, the same order KivtTxCtrlEndPoint::abort
    // keeps.
    nop->_fix2send();
    nop->s_send(filter.get());
    // The flush has to come before the blocking read below, which would otherwise wait for bytes
    // still buffered on the sending side.
    filter->getTxCtrlEndPointUtil()->s_flush();

    std::vector<uint8_t> wire(nop->_length());
    size_t got = 0;
    // TCP may deliver the message in pieces, so reading goes on until its full length is there.
    // The check on n ends the test at a closed connection or an error instead of looping or adding
    // -1 to got.
    while (got < wire.size()) {
        const ssize_t n = ::read(pair.server(), wire.data() + got, wire.size() - got);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    // A keep-alive NOP outside the session layer starts with the protocol header.
    EXPECT_EQ(wire[0], 0x13);
}

TEST(KivtTransportIOFilterTest, HolderIsTakenOverAndOtherKindsHaveNone) {
    kiv_testing::KivtTcpPair pair;
    // The filter owns the holder from the next line on, so the test must not delete it.
    auto* holder = new KivtTxCtrlEndPointUtil(new KivtSocketUtil(pair.takeClient(), false));
    std::unique_ptr<KivpMessageIOFilter> filter(KivpMessageIOFilter::createTxCtrlEndPointUtil(holder));
    EXPECT_EQ(filter->getTxCtrlEndPointUtil(), holder);

    std::unique_ptr<KivpMessageIOFilter> compression(KivpMessageIOFilter::createCompressionIOFilter(0x0400));
    EXPECT_EQ(compression->getTxCtrlEndPointUtil(), nullptr);

    EXPECT_THROW(KivpMessageIOFilter::createSocketIOFilter(nullptr), luzo::_rt::LuzoNullPointerException);
}

}  // namespace
