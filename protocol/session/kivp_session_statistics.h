#pragma once

#include <cstdint>
#include <mutex>

namespace _kiv::proto {

// The message kinds with counters, in the order they are kept and printed.
#define KIVP_SESSION_STATISTICS_KINDS(X) \
    X(Requests)                          \
    X(Responses)                         \
    X(FileRequests)                      \
    X(FileResponses)                     \
    X(DataChunks)                        \
    X(TextBlocks)                        \
    X(Signals)

// Received messages of a session by kind: notifying, completed, failed. Adding takes the lock so
// the receiving threads of several channels may count at once; reading does not.
class KivpSessionRxStatistics {
public:
    KivpSessionRxStatistics() = default;
    KivpSessionRxStatistics(const KivpSessionRxStatistics&) = delete;
    KivpSessionRxStatistics& operator=(const KivpSessionRxStatistics&) = delete;
    ~KivpSessionRxStatistics();

#define KIVP_RX_COUNTERS(Kind)                                                            \
    void countNumberOf##Kind##Notifying(unsigned long long n) { _add(Kind##Notifying_, n); } \
    void countNumberOf##Kind##Completed(unsigned long long n) { _add(Kind##Completed_, n); } \
    void countNumberOf##Kind##Failed(unsigned long long n) { _add(Kind##Failed_, n); }       \
    unsigned long long getNumberOf##Kind##Notifying() const { return Kind##Notifying_; }    \
    unsigned long long getNumberOf##Kind##Completed() const { return Kind##Completed_; }    \
    unsigned long long getNumberOf##Kind##Failed() const { return Kind##Failed_; }
    KIVP_SESSION_STATISTICS_KINDS(KIVP_RX_COUNTERS)
#undef KIVP_RX_COUNTERS

    void query(KivpSessionRxStatistics& out) const;
    // A null suffix prints as empty text.
    void printToStd(const char* suffix);

private:
    void _add(unsigned long long& counter, unsigned long long n) {
        std::lock_guard<std::mutex> lock(mutex_);
        counter += n;
    }

    std::mutex mutex_;
#define KIVP_RX_FIELDS(Kind)                  \
    unsigned long long Kind##Notifying_ = 0; \
    unsigned long long Kind##Completed_ = 0; \
    unsigned long long Kind##Failed_ = 0;
    KIVP_SESSION_STATISTICS_KINDS(KIVP_RX_FIELDS)
#undef KIVP_RX_FIELDS
};

// Sent messages of a session by kind: requested, sending, completed, failed.
class KivpSessionTxStatistics {
public:
    KivpSessionTxStatistics() = default;
    KivpSessionTxStatistics(const KivpSessionTxStatistics&) = delete;
    KivpSessionTxStatistics& operator=(const KivpSessionTxStatistics&) = delete;
    ~KivpSessionTxStatistics();

#define KIVP_TX_COUNTERS(Kind)                                                            \
    void countNumberOf##Kind##Requested(unsigned long long n) { _add(Kind##Requested_, n); } \
    void countNumberOf##Kind##Sending(unsigned long long n) { _add(Kind##Sending_, n); }     \
    void countNumberOf##Kind##Completed(unsigned long long n) { _add(Kind##Completed_, n); } \
    void countNumberOf##Kind##Failed(unsigned long long n) { _add(Kind##Failed_, n); }       \
    unsigned long long getNumberOf##Kind##Requested() const { return Kind##Requested_; }    \
    unsigned long long getNumberOf##Kind##Sending() const { return Kind##Sending_; }        \
    unsigned long long getNumberOf##Kind##Completed() const { return Kind##Completed_; }    \
    unsigned long long getNumberOf##Kind##Failed() const { return Kind##Failed_; }
    KIVP_SESSION_STATISTICS_KINDS(KIVP_TX_COUNTERS)
#undef KIVP_TX_COUNTERS

    void query(KivpSessionTxStatistics& out) const;
    void printToStd(const char* suffix);

private:
    void _add(unsigned long long& counter, unsigned long long n) {
        std::lock_guard<std::mutex> lock(mutex_);
        counter += n;
    }

    std::mutex mutex_;
#define KIVP_TX_FIELDS(Kind)                  \
    unsigned long long Kind##Requested_ = 0; \
    unsigned long long Kind##Sending_ = 0;   \
    unsigned long long Kind##Completed_ = 0; \
    unsigned long long Kind##Failed_ = 0;
    KIVP_SESSION_STATISTICS_KINDS(KIVP_TX_FIELDS)
#undef KIVP_TX_FIELDS
};

}  // namespace _kiv::proto
