#include "protocol/session/kivp_session_statistics.h"

namespace _kiv::proto {

#define KIVP_RX_EACH_(X) X(requests) X(responses) X(fileRequests) X(fileResponses) X(dataChunks) X(textBlocks) X(signals)

KivpSessionRxStatistics::~KivpSessionRxStatistics() {
#define KIVP_ZERO_(p) p##Notifying_ = p##Completed_ = p##Failed_ = 0;
    KIVP_RX_EACH_(KIVP_ZERO_)
#undef KIVP_ZERO_
}

void KivpSessionRxStatistics::query(KivpSessionRxStatistics& out) const {
#define KIVP_COPY_(p)                     \
    out.p##Notifying_ = p##Notifying_;    \
    out.p##Completed_ = p##Completed_;    \
    out.p##Failed_ = p##Failed_;
    KIVP_RX_EACH_(KIVP_COPY_)
#undef KIVP_COPY_
}

void KivpSessionRxStatistics::printToStd(const char* suffix) const {
#define KIVP_ARGS_(p) , p##Notifying_, p##Completed_, p##Failed_
    std::printf("Session statistics (receiver%s) : req %llu/%llu/%llu resp %llu/%llu/%llu freq %llu/%llu/%llu "
                "fresp %llu/%llu/%llu dchunk %llu/%llu/%llu tblock %llu/%llu/%llu sig %llu/%llu/%llu\n",
                suffix == nullptr ? "" : suffix KIVP_RX_EACH_(KIVP_ARGS_));
#undef KIVP_ARGS_
}

KivpSessionTxStatistics::~KivpSessionTxStatistics() {
#define KIVP_ZERO_(p) p##Requested_ = p##Sending_ = p##Completed_ = p##Failed_ = 0;
    KIVP_RX_EACH_(KIVP_ZERO_)
#undef KIVP_ZERO_
}

void KivpSessionTxStatistics::query(KivpSessionTxStatistics& out) const {
#define KIVP_COPY_(p)                     \
    out.p##Requested_ = p##Requested_;    \
    out.p##Sending_ = p##Sending_;        \
    out.p##Completed_ = p##Completed_;    \
    out.p##Failed_ = p##Failed_;
    KIVP_RX_EACH_(KIVP_COPY_)
#undef KIVP_COPY_
}

void KivpSessionTxStatistics::printToStd(const char* suffix) const {
#define KIVP_ARGS_(p) , p##Requested_, p##Sending_, p##Completed_, p##Failed_
    std::printf("Session statistics (sender%s) : req %llu/%llu/%llu/%llu resp %llu/%llu/%llu/%llu "
                "freq %llu/%llu/%llu/%llu fresp %llu/%llu/%llu/%llu dchunk %llu/%llu/%llu/%llu "
                "tblock %llu/%llu/%llu/%llu sig %llu/%llu/%llu/%llu\n",
                suffix == nullptr ? "" : suffix KIVP_RX_EACH_(KIVP_ARGS_));
#undef KIVP_ARGS_
}

#undef KIVP_RX_EACH_

}  // namespace _kiv::proto
