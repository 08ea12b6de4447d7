#include "protocol/session/kivp_session_statistics.h"

#include <cstdio>

namespace _kiv::proto {

KivpSessionRxStatistics::~KivpSessionRxStatistics() {
#define KIVP_RX_ZERO(Kind) Kind##Notifying_ = Kind##Completed_ = Kind##Failed_ = 0;
    KIVP_SESSION_STATISTICS_KINDS(KIVP_RX_ZERO)
#undef KIVP_RX_ZERO
}

void KivpSessionRxStatistics::query(KivpSessionRxStatistics& out) const {
    if (&out == this) {
        return;
    }
#define KIVP_RX_COPY(Kind)                                     \
    out.Kind##Notifying_ = kivpCountOf(Kind##Notifying_);      \
    out.Kind##Completed_ = kivpCountOf(Kind##Completed_);      \
    out.Kind##Failed_ = kivpCountOf(Kind##Failed_);
    KIVP_SESSION_STATISTICS_KINDS(KIVP_RX_COPY)
#undef KIVP_RX_COPY
}

void KivpSessionRxStatistics::printToStd(const char* suffix) {
#define KIVP_RX_ARGS(Kind) \
    , kivpCountOf(Kind##Notifying_), kivpCountOf(Kind##Completed_), kivpCountOf(Kind##Failed_)
    std::printf("Session statistics (receiver%s) : req %llu/%llu/%llu resp %llu/%llu/%llu freq %llu/%llu/%llu "
                "fresp %llu/%llu/%llu dchunk %llu/%llu/%llu tblock %llu/%llu/%llu sig %llu/%llu/%llu\n",
                suffix != nullptr ? suffix : "" KIVP_SESSION_STATISTICS_KINDS(KIVP_RX_ARGS));
#undef KIVP_RX_ARGS
}

KivpSessionTxStatistics::~KivpSessionTxStatistics() {
#define KIVP_TX_ZERO(Kind) Kind##Requested_ = Kind##Sending_ = Kind##Completed_ = Kind##Failed_ = 0;
    KIVP_SESSION_STATISTICS_KINDS(KIVP_TX_ZERO)
#undef KIVP_TX_ZERO
}

void KivpSessionTxStatistics::query(KivpSessionTxStatistics& out) const {
    if (&out == this) {
        return;
    }
#define KIVP_TX_COPY(Kind)                                     \
    out.Kind##Requested_ = kivpCountOf(Kind##Requested_);      \
    out.Kind##Sending_ = kivpCountOf(Kind##Sending_);          \
    out.Kind##Completed_ = kivpCountOf(Kind##Completed_);      \
    out.Kind##Failed_ = kivpCountOf(Kind##Failed_);
    KIVP_SESSION_STATISTICS_KINDS(KIVP_TX_COPY)
#undef KIVP_TX_COPY
}

void KivpSessionTxStatistics::printToStd(const char* suffix) {
#define KIVP_TX_ARGS(Kind)                                                                       \
    , kivpCountOf(Kind##Requested_), kivpCountOf(Kind##Sending_), kivpCountOf(Kind##Completed_), \
        kivpCountOf(Kind##Failed_)
    std::printf("Session statistics (sender%s) : req %llu/%llu/%llu/%llu resp %llu/%llu/%llu/%llu "
                "freq %llu/%llu/%llu/%llu fresp %llu/%llu/%llu/%llu dchunk %llu/%llu/%llu/%llu "
                "tblock %llu/%llu/%llu/%llu sig %llu/%llu/%llu/%llu\n",
                suffix != nullptr ? suffix : "" KIVP_SESSION_STATISTICS_KINDS(KIVP_TX_ARGS));
#undef KIVP_TX_ARGS
}

}  // namespace _kiv::proto
