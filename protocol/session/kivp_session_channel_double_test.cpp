#include "protocol/session/kivp_session_channel_double_test.h"

namespace kiv_testing {
ChannelDoubleStatistics channelDoubleStatistics;
}  // namespace kiv_testing
