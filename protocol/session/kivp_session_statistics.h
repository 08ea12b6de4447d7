#pragma once

#include <cstdio>
#include <mutex>

namespace _kiv::proto {

// Counters of a session's received messages by kind, each as notifying, completed and failed.
// Adding takes the lock; reading and copying do not.
class KivpSessionRxStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionRxStatistics";

    KivpSessionRxStatistics() = default;
    KivpSessionRxStatistics(const KivpSessionRxStatistics&) = delete;
    KivpSessionRxStatistics& operator=(const KivpSessionRxStatistics&) = delete;
    ~KivpSessionRxStatistics();

#define KIVP_RX_COUNTER_(Kind, State, field)                     \
    void countNumberOf##Kind##State(unsigned long long n) {      \
        std::lock_guard<std::mutex> hold(lock_);                 \
        field += n;                                              \
    }                                                            \
    unsigned long long getNumberOf##Kind##State() const { return field; }
#define KIVP_RX_KIND_(Kind, prefix)                       \
    KIVP_RX_COUNTER_(Kind, Notifying, prefix##Notifying_) \
    KIVP_RX_COUNTER_(Kind, Completed, prefix##Completed_) \
    KIVP_RX_COUNTER_(Kind, Failed, prefix##Failed_)
    KIVP_RX_KIND_(Requests, requests)
    KIVP_RX_KIND_(Responses, responses)
    KIVP_RX_KIND_(FileRequests, fileRequests)
    KIVP_RX_KIND_(FileResponses, fileResponses)
    KIVP_RX_KIND_(DataChunks, dataChunks)
    KIVP_RX_KIND_(TextBlocks, textBlocks)
    KIVP_RX_KIND_(Signals, signals)
#undef KIVP_RX_KIND_
#undef KIVP_RX_COUNTER_

    void query(KivpSessionRxStatistics& out) const;
    void printToStd(const char* suffix) const;

private:
    mutable std::mutex lock_;
#define KIVP_RX_FIELDS_(prefix) \
    unsigned long long prefix##Notifying_ = 0, prefix##Completed_ = 0, prefix##Failed_ = 0;
    KIVP_RX_FIELDS_(requests)
    KIVP_RX_FIELDS_(responses)
    KIVP_RX_FIELDS_(fileRequests)
    KIVP_RX_FIELDS_(fileResponses)
    KIVP_RX_FIELDS_(dataChunks)
    KIVP_RX_FIELDS_(textBlocks)
    KIVP_RX_FIELDS_(signals)
#undef KIVP_RX_FIELDS_
};

// Counters of a session's sent messages by kind, each as requested, sending, completed and failed.
class KivpSessionTxStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionTxStatistics";

    KivpSessionTxStatistics() = default;
    KivpSessionTxStatistics(const KivpSessionTxStatistics&) = delete;
    KivpSessionTxStatistics& operator=(const KivpSessionTxStatistics&) = delete;
    ~KivpSessionTxStatistics();

#define KIVP_TX_COUNTER_(Kind, State, field)                     \
    void countNumberOf##Kind##State(unsigned long long n) {      \
        std::lock_guard<std::mutex> hold(lock_);                 \
        field += n;                                              \
    }                                                            \
    unsigned long long getNumberOf##Kind##State() const { return field; }
#define KIVP_TX_KIND_(Kind, prefix)                       \
    KIVP_TX_COUNTER_(Kind, Requested, prefix##Requested_) \
    KIVP_TX_COUNTER_(Kind, Sending, prefix##Sending_)     \
    KIVP_TX_COUNTER_(Kind, Completed, prefix##Completed_) \
    KIVP_TX_COUNTER_(Kind, Failed, prefix##Failed_)
    KIVP_TX_KIND_(Requests, requests)
    KIVP_TX_KIND_(Responses, responses)
    KIVP_TX_KIND_(FileRequests, fileRequests)
    KIVP_TX_KIND_(FileResponses, fileResponses)
    KIVP_TX_KIND_(DataChunks, dataChunks)
    KIVP_TX_KIND_(TextBlocks, textBlocks)
    KIVP_TX_KIND_(Signals, signals)
#undef KIVP_TX_KIND_
#undef KIVP_TX_COUNTER_

    void query(KivpSessionTxStatistics& out) const;
    void printToStd(const char* suffix) const;

private:
    mutable std::mutex lock_;
#define KIVP_TX_FIELDS_(prefix) \
    unsigned long long prefix##Requested_ = 0, prefix##Sending_ = 0, prefix##Completed_ = 0, prefix##Failed_ = 0;
    KIVP_TX_FIELDS_(requests)
    KIVP_TX_FIELDS_(responses)
    KIVP_TX_FIELDS_(fileRequests)
    KIVP_TX_FIELDS_(fileResponses)
    KIVP_TX_FIELDS_(dataChunks)
    KIVP_TX_FIELDS_(textBlocks)
    KIVP_TX_FIELDS_(signals)
#undef KIVP_TX_FIELDS_
};

}  // namespace _kiv::proto
